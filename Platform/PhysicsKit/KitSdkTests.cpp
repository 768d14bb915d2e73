// The kit's SDK: one at a time, its allocator and error level, materials in creation order and their
// release, friction combine modes, and a world left running freed with the SDK.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Testing/KitTestFixture.h"
#include "Platform/PhysicsKit/VehicleSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace PhysicsKit;
using namespace PhysicsKitTesting;

namespace
{
TEST_F(KitTest, SdkIsOneAtATimeAndMaterialsKeepCreationOrder)
{
    ByteCountingAllocator other;
    EXPECT_EQ(nullptr, CreateSdk(kKitVersion, KitTolerancesScale(), other, m_Errors));
    KitMaterial* second = m_Sdk->createMaterial(0.1f, 0.2f, 7.0f);
    EXPECT_EQ(1.0f, second->getRestitution());
    KitMaterial* buffer[2] = {};
    ASSERT_EQ(2u, m_Sdk->getMaterials(buffer, 2, 0));
    EXPECT_EQ(m_Material, buffer[0]);
    EXPECT_EQ(second, buffer[1]);
    EXPECT_FALSE(m_Sdk->hasVisualDebugger());
    m_Sdk->release();
    m_Sdk = nullptr;
    EXPECT_EQ(0, m_Allocator.m_Bytes.load());
    EXPECT_EQ(nullptr, CreateSdk(0x03030200, KitTolerancesScale(), m_Allocator, m_Errors));
}

// Objects made outside the SDK's own calls (a vehicle) take their block from the live SDK's
// allocator; once it is released nothing reaches that allocator, and the next SDK brings its own.
TEST_F(KitTest, TheSdksAllocatorServesUntilItsReleaseAndTheNextSdkBringsItsOwn)
{
    const int64_t held = m_Allocator.m_Blocks.load();
    KitVehicleNoDrive* vehicle = KitVehicleNoDrive::allocate(4);
    ASSERT_NE(nullptr, vehicle);
    EXPECT_EQ(held + 1, m_Allocator.m_Blocks.load());
    vehicle->release();
    EXPECT_EQ(held, m_Allocator.m_Blocks.load());

    m_Sdk->release();
    m_Sdk = nullptr;
    KitVehicleNoDrive* orphan = KitVehicleNoDrive::allocate(4);
    EXPECT_EQ(nullptr, orphan);
    EXPECT_EQ(0, m_Allocator.m_Blocks.load());
    if (orphan != nullptr)
        orphan->release();

    ByteCountingAllocator other;
    KitSdk* next = CreateSdk(kKitVersion, KitTolerancesScale(), other, m_Errors);
    ASSERT_NE(nullptr, next);
    const int64_t nextHeld = other.m_Blocks.load();
    vehicle = KitVehicleNoDrive::allocate(4);
    ASSERT_NE(nullptr, vehicle);
    EXPECT_EQ(nextHeld + 1, other.m_Blocks.load());
    EXPECT_EQ(0, m_Allocator.m_Blocks.load());
    vehicle->release();
    next->release();
    EXPECT_EQ(0, other.m_Blocks.load());
}

TEST_F(KitTest, ReleasedMaterialsLeaveTheRestInCreationOrderAndTheirPlacesFree)
{
    // The fixture's material came first: m, then a..d.
    KitMaterial* a = m_Sdk->createMaterial(0.1f, 0.1f, 0.0f);
    KitMaterial* b = m_Sdk->createMaterial(0.2f, 0.2f, 0.0f);
    KitMaterial* c = m_Sdk->createMaterial(0.3f, 0.3f, 0.0f);
    KitMaterial* d = m_Sdk->createMaterial(0.4f, 0.4f, 0.0f);
    auto listed = [this](uint32_t start) {
        KitMaterial* buffer[8] = {};
        std::vector<KitMaterial*> out(buffer, buffer + m_Sdk->getMaterials(buffer, 8, start));
        return out;
    };
    b->release(); // from the middle
    EXPECT_EQ((std::vector<KitMaterial*>{m_Material, a, c, d}), listed(0));
    m_Material->release(); // the first: the next oldest becomes index 0
    m_Material = nullptr;
    EXPECT_EQ((std::vector<KitMaterial*>{a, c, d}), listed(0));
    d->release(); // the newest
    EXPECT_EQ((std::vector<KitMaterial*>{a, c}), listed(0));
    EXPECT_EQ((std::vector<KitMaterial*>{c}), listed(1));
    EXPECT_EQ((std::vector<KitMaterial*>{}), listed(2));
    EXPECT_EQ(2u, m_Sdk->getNbMaterials());
    KitMaterial* e = m_Sdk->createMaterial(0.5f, 0.5f, 0.0f); // a new one goes last
    EXPECT_EQ((std::vector<KitMaterial*>{a, c, e}), listed(0));
    KitMaterial* first = nullptr;
    ASSERT_EQ(1u, m_Sdk->getMaterials(&first, 1, 0));
    EXPECT_EQ(a, first);

    // The limit counts the materials alive: 3 + 65532 fill it, and a release makes room for one.
    std::vector<KitMaterial*> filler;
    for (int i = 0; i < 65532; ++i)
        filler.push_back(m_Sdk->createMaterial(1.0f, 1.0f, 0.0f));
    ASSERT_NE(nullptr, filler.back());
    EXPECT_EQ(nullptr, m_Sdk->createMaterial(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(65535u, m_Sdk->getNbMaterials());
    c->release();
    KitMaterial* late = m_Sdk->createMaterial(0.7f, 0.7f, 0.0f);
    ASSERT_NE(nullptr, late);
    KitMaterial* tail[2] = {};
    ASSERT_EQ(2u, m_Sdk->getMaterials(tail, 2, 65533));
    EXPECT_EQ(filler.back(), tail[0]);
    EXPECT_EQ(late, tail[1]);
    // Released oldest first, they empty the table; the SDK's release frees the rest (checked on
    // tear-down by the allocator's count).
    for (KitMaterial* material : filler)
        material->release();
    EXPECT_EQ((std::vector<KitMaterial*>{a, e, late}), listed(0));
}

// A released material is forgotten by every shape that holds it, whatever its body: a body of one
// shape, a body of many (past the 64 the release reads at a time), a body in a scene and one that
// never joined one. The shapes keep the materials that stay, in their order; a material that no
// shape holds leaves them all as they were.
TEST_F(KitTest, AReleasedMaterialIsForgottenByEveryShapeThatHoldsIt)
{
    KitScene* scene = MakeScene(m_Inline);
    KitMaterial* gone = m_Sdk->createMaterial(0.1f, 0.1f, 0.0f);
    KitMaterial* unheld = m_Sdk->createMaterial(0.2f, 0.2f, 0.0f);
    auto held = [](const KitShape& shape) {
        KitMaterial* buffer[4] = {};
        return std::vector<KitMaterial*>(buffer, buffer + shape.getMaterials(buffer, 4));
    };
    KitMaterial* goneAlone[] = {gone};
    KitMaterial* goneFirst[] = {gone, m_Material};
    KitMaterial* goneLast[] = {m_Material, gone};

    // One shape on a body in the scene, one on a body that never joined it.
    KitShape* lone = nullptr;
    StaticBox(*scene, At(0, 0, 0), Vector3f(1, 1, 1), &lone);
    lone->setMaterials(goneAlone, 1);
    KitRigidDynamic* loose = m_Sdk->createRigidDynamic(At(5, 0, 0));
    KitShape* looseShape = loose->createShape(KitSphereGeometry(0.5f), *m_Material, kShapeSimulation);
    looseShape->setMaterials(goneFirst, 2);
    // 70 shapes on one body: the first, one in the middle and the last hold the material.
    KitRigidDynamic* many = DynamicBox(*scene, At(0, 10, 0), Vector3f(0.1f, 0.1f, 0.1f));
    std::vector<KitShape*> parts(1);
    many->getShapes(parts.data(), 1, 0);
    while (parts.size() < 70)
        parts.push_back(many->createShape(KitSphereGeometry(0.1f), *m_Material, kShapeSimulation));
    parts[0]->setMaterials(goneFirst, 2);
    parts[40]->setMaterials(goneAlone, 1);
    parts[69]->setMaterials(goneLast, 2);

    unheld->release();
    EXPECT_EQ((std::vector<KitMaterial*>{gone}), held(*lone));
    EXPECT_EQ((std::vector<KitMaterial*>{gone, m_Material}), held(*looseShape));
    EXPECT_EQ((std::vector<KitMaterial*>{gone, m_Material}), held(*parts[0]));
    EXPECT_EQ((std::vector<KitMaterial*>{m_Material, gone}), held(*parts[69]));

    gone->release();
    EXPECT_EQ(0u, lone->getNbMaterials());
    EXPECT_EQ((std::vector<KitMaterial*>{}), held(*lone));
    EXPECT_EQ((std::vector<KitMaterial*>{m_Material}), held(*looseShape));
    EXPECT_EQ((std::vector<KitMaterial*>{m_Material}), held(*parts[0]));
    EXPECT_EQ((std::vector<KitMaterial*>{}), held(*parts[40]));
    EXPECT_EQ((std::vector<KitMaterial*>{m_Material}), held(*parts[69]));
    EXPECT_EQ((std::vector<KitMaterial*>{m_Material}), held(*parts[20]));
    // The shapes that lost their only material still step with the rest.
    Step(*scene, 2);
    loose->release();
}

TEST_F(KitTest, AMaterialChangedWhileBodiesTouchReachesTheirContacts)
{
    KitScene* scene = MakeScene(m_Inline);
    KitMaterial* ice = m_Sdk->createMaterial(0.0f, 0.0f, 0.0f);
    ASSERT_NE(nullptr, ice);
    KitShape* groundShape = nullptr;
    StaticBox(*scene, At(0, -0.5f, 0), Vector3f(50, 0.5f, 50), &groundShape);
    KitShape* boxShape = nullptr;
    KitRigidDynamic* box = DynamicBox(*scene, At(0, 0.5f, 0), Vector3f(0.5f, 0.5f, 0.5f), &boxShape);
    KitMaterial* materials[] = {ice};
    groundShape->setMaterials(materials, 1);
    boxShape->setMaterials(materials, 1);
    box->setLinearVelocity(Vector3f(4, 0, 0));
    Step(*scene, 20);
    // Without friction the box slides on.
    EXPECT_GT(box->getLinearVelocity().x, 3.9f);
    // The same material made rough stops it, the pair being the one it was.
    ice->setStaticFriction(1.0f);
    ice->setDynamicFriction(1.0f);
    Step(*scene, 50);
    EXPECT_LT(std::fabs(box->getLinearVelocity().x), 0.01f);
}

// A box of friction 0.8 and restitution 1 (both combined by the maximum) resting on the ground is
// pushed down at 5 or along at 3: while its material lives it bounces back up at 5 in the next step
// and stops sliding within 3 / (0.8 * 9.81) = 0.38 s; once the material is released under the touching pair,
// the box's shape holds none, and the pair neither bounces nor rubs.
TEST_F(KitTest, AReleasedMaterialLeavesTheContactsItGaveWithoutFrictionOrBounce)
{
    const struct
    {
        const char* name;
        bool released;
        Vector3f push;
        int steps;
        Vector3f end;
    } cases[] = {
        {"kept, pushed down", false, Vector3f(0, -5, 0), 1, Vector3f(0, 5, 0)},
        {"released, pushed down", true, Vector3f(0, -5, 0), 1, Vector3f(0, 0, 0)},
        {"kept, pushed along", false, Vector3f(3, 0, 0), 25, Vector3f(0, 0, 0)},
        {"released, pushed along", true, Vector3f(3, 0, 0), 25, Vector3f(3, 0, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitMaterial* rough = m_Sdk->createMaterial(0.8f, 0.8f, 1.0f);
        ASSERT_NE(nullptr, rough);
        rough->setFrictionCombineMode(kCombineMaximum);
        rough->setRestitutionCombineMode(kCombineMaximum);
        StaticBox(*scene, At(0, -0.5f, 0), Vector3f(20, 0.5f, 20));
        KitRigidDynamic* box = m_Sdk->createRigidDynamic(At(0, 0.5f, 0));
        box->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *rough, kShapeSimulation);
        box->setMassAndUpdateInertia(1.0f);
        scene->addActor(*box);
        Step(*scene, 20);
        if (c.released)
            rough->release();
        box->setLinearVelocity(c.push);
        Step(*scene, c.steps);
        EXPECT_NEAR(c.end.x, box->getLinearVelocity().x, 0.3f);
        EXPECT_NEAR(c.end.y, box->getLinearVelocity().y, 0.3f);
        scene->release();
        if (!c.released)
            rough->release();
    }
}

TEST_F(KitTest, ReleasingTheSdkFreesEveryBlockOfAWorldLeftRunning)
{
    ThreadDispatcher dispatcher(2);
    KitScene* scene = MakeScene(dispatcher);
    StaticBox(*scene, At(0, 0, 0), Vector3f(20, 0.5f, 20));
    for (int i = 0; i < 20; ++i)
        DynamicBox(*scene, At(static_cast<float>(i % 5) * 1.5f, 1.0f + static_cast<float>(i / 5) * 1.2f, 0),
                   Vector3f(0.5f, 0.5f, 0.5f));
    // A loose actor that never joined the scene.
    m_Sdk->createRigidStatic(At(0, 0, 0))->createShape(KitSphereGeometry(1.0f), *m_Material, kShapeSimulation);
    Step(*scene, 20);
    EXPECT_GT(m_Allocator.m_Bytes.load(), 0);
    ASSERT_TRUE(scene->simulate(0.02f, nullptr));
    // A step still in flight: the release waits for it.
    m_Sdk->release();
    m_Sdk = nullptr;
    dispatcher.Join();
    EXPECT_EQ(0, m_Allocator.m_Bytes.load());
}

// The SDK reports only the errors its level names: an invalid parameter is reported under a level
// that has it, and not under one that has only other codes, nor under none.
TEST_F(KitTest, TheErrorLevelChoosesWhichErrorsAreReported)
{
    const struct
    {
        uint32_t level;
        bool reported;
    } cases[] = {{0xFFFFFFFFu, true}, {kErrorInvalidParameter, true}, {kErrorInvalidOperation, false}, {0u, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        m_Sdk->setErrorLevel(c.level);
        m_Errors.m_Codes.clear();
        EXPECT_EQ(nullptr, m_Sdk->createMaterial(std::nanf(""), 0, 0));
        ASSERT_EQ(c.reported ? 1u : 0u, m_Errors.m_Codes.size());
        if (c.reported)
        {
            EXPECT_EQ(kErrorInvalidParameter, m_Errors.m_Codes[0]);
        }
    }
    m_Sdk->setErrorLevel(0xFFFFFFFFu);
}

// Two materials' frictions combine by the higher of their modes: a box of friction 0.1 (its mode
// the case's) sliding at 3 on ground of 0.9 (average) stops after 9 / (2 mu 9.81): the average 0.5
// lets it go 0.92, the minimum 0.1 4.59, the product 0.09 5.10 and the maximum 0.9 0.51.
TEST_F(KitTest, FrictionsCombineByTheHigherOfTheTwoModes)
{
    const struct
    {
        KitCombineMode mode;
        float friction;
    } cases[] = {{kCombineAverage, 0.5f}, {kCombineMinimum, 0.1f}, {kCombineMultiply, 0.09f}, {kCombineMaximum, 0.9f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        KitScene* scene = MakeScene(m_Inline);
        KitMaterial* groundMaterial = m_Sdk->createMaterial(0.9f, 0.9f, 0.0f);
        KitMaterial* boxMaterial = m_Sdk->createMaterial(0.1f, 0.1f, 0.0f);
        boxMaterial->setFrictionCombineMode(c.mode);
        KitRigidStatic* ground = m_Sdk->createRigidStatic(At(0, -0.5f, 0));
        ground->createShape(KitBoxGeometry(Vector3f(20, 0.5f, 20)), *groundMaterial, kShapeSimulation);
        scene->addActor(*ground);
        KitRigidDynamic* box = m_Sdk->createRigidDynamic(At(-10, 0.5f, 0));
        box->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *boxMaterial, kShapeSimulation);
        box->setMassAndUpdateInertia(1.0f);
        scene->addActor(*box);
        Step(*scene, 5);
        const float start = box->getGlobalPose().p.x;
        box->setLinearVelocity(Vector3f(3, 0, 0));
        Step(*scene, 300);
        const float expected = 9.0f / (2.0f * c.friction * 9.81f);
        EXPECT_NEAR(expected, box->getGlobalPose().p.x - start, 0.15f * expected);
        EXPECT_NEAR(0.0f, box->getLinearVelocity().x, 1e-3f);
        scene->release();
        groundMaterial->release();
        boxMaterial->release();
    }
}
} // namespace
