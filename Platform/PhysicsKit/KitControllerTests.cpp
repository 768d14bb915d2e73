// The capsule controller description check: what the manager refuses before making anything.

#include "Platform/PhysicsKit/KitController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
// Only the material's address is read by the check.
PhysicsKit::KitMaterial* const kSomeMaterial = reinterpret_cast<PhysicsKit::KitMaterial*>(16);

PhysicsKit::KitCapsuleControllerDesc ValidCapsule()
{
    PhysicsKit::KitCapsuleControllerDesc desc;
    desc.material = kSomeMaterial;
    desc.radius = 0.3f;
    desc.height = 1.4f;
    desc.contactOffset = 0.08f;
    desc.stepOffset = 0.3f;
    return desc;
}
} // namespace

TEST(KitControllerTest, TheDescriptionCheckRefusesEachBadFieldAndNonFiniteSizes)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::function<void(PhysicsKit::KitCapsuleControllerDesc&)> change;
        bool valid;
    };
    const Case cases[] = {
        {"unchanged", [](auto&) {}, true},
        {"step 0", [](auto& d) { d.stepOffset = 0.0f; }, true},
        {"slope 0", [](auto& d) { d.slopeLimit = 0.0f; }, true},
        {"step at full height", [](auto& d) { d.stepOffset = 2.0f; }, true},
        {"box type", [](auto& d) { d.type = PhysicsKit::kControllerShapeBox; }, false},
        {"negative scale coefficient", [](auto& d) { d.scaleCoeff = -0.1f; }, false},
        {"volume growth below 1", [](auto& d) { d.volumeGrowth = 0.9f; }, false},
        {"negative density", [](auto& d) { d.density = -1.0f; }, false},
        {"negative slope", [](auto& d) { d.slopeLimit = -0.1f; }, false},
        {"negative step", [](auto& d) { d.stepOffset = -0.1f; }, false},
        {"zero contact offset", [](auto& d) { d.contactOffset = 0.0f; }, false},
        {"no material", [](auto& d) { d.material = nullptr; }, false},
        {"zero radius", [](auto& d) { d.radius = 0.0f; }, false},
        {"zero height", [](auto& d) { d.height = 0.0f; }, false},
        {"step above full height", [](auto& d) { d.stepOffset = 2.01f; }, false},
        {"NaN radius", [=](auto& d) { d.radius = nan; }, false},
        {"infinite radius", [=](auto& d) { d.radius = inf; }, false},
        {"infinite height", [=](auto& d) { d.height = inf; }, false},
        {"NaN slope", [=](auto& d) { d.slopeLimit = nan; }, false},
        {"NaN step", [=](auto& d) { d.stepOffset = nan; }, false},
        {"infinite contact offset", [=](auto& d) { d.contactOffset = inf; }, false},
        {"NaN position", [](auto& d) { d.position[1] = std::nan(""); }, false},
    };
    for (const Case& c : cases)
    {
        PhysicsKit::KitCapsuleControllerDesc desc = ValidCapsule();
        c.change(desc);
        EXPECT_EQ(c.valid, desc.isValid()) << c.what;
    }
}
