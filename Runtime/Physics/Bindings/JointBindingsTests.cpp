// The joints' script members over the real kit: bytes normalised to flags (the hinge's motor
// switch choosing its kit joint too), vectors kept bit for bit, the break limits stored as given
// and clamped on the way to the kit, a null connected body joining to the world, and the forces
// read with and without a kit joint.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

// The natives as the generated tables declare them.
void Joint_Set_Custom_PropConnectedBody(Joint& self, ScriptingObject* value);
void Joint_CUSTOM_INTERNAL_get_axis(Joint& self, Vector3f* value);
void Joint_CUSTOM_INTERNAL_set_axis(Joint& self, const Vector3f* value);
void Joint_CUSTOM_INTERNAL_get_connectedAnchor(Joint& self, Vector3f* value);
void Joint_CUSTOM_INTERNAL_set_connectedAnchor(Joint& self, const Vector3f* value);
bool Joint_Get_Custom_PropAutoConfigureConnectedAnchor(Joint& self);
void Joint_Set_Custom_PropAutoConfigureConnectedAnchor(Joint& self, uint8_t value);
float Joint_Get_Custom_PropBreakForce(Joint& self);
void Joint_Set_Custom_PropBreakForce(Joint& self, float value);
bool Joint_Get_Custom_PropEnableCollision(Joint& self);
void Joint_Set_Custom_PropEnableCollision(Joint& self, uint8_t value);
void Joint_CUSTOM_INTERNAL_get_currentForce(Joint& self, Vector3f* value);
void Joint_CUSTOM_INTERNAL_get_currentTorque(Joint& self, Vector3f* value);
void HingeJoint_Set_Custom_PropUseMotor(HingeJoint& self, uint8_t value);
bool Joint_Get_Custom_PropEnablePreprocessing(Joint& self);
void Joint_Set_Custom_PropEnablePreprocessing(Joint& self, uint8_t value);
bool HingeJoint_Get_Custom_PropUseMotor(HingeJoint& self);
bool HingeJoint_Get_Custom_PropUseLimits(HingeJoint& self);
void HingeJoint_Set_Custom_PropUseLimits(HingeJoint& self, uint8_t value);
bool HingeJoint_Get_Custom_PropUseSpring(HingeJoint& self);
void HingeJoint_Set_Custom_PropUseSpring(HingeJoint& self, uint8_t value);
bool CharacterJoint_Get_Custom_PropEnableProjection(CharacterJoint& self);
void CharacterJoint_Set_Custom_PropEnableProjection(CharacterJoint& self, uint8_t value);
bool ConfigurableJoint_Get_Custom_PropConfiguredInWorldSpace(ConfigurableJoint& self);
void ConfigurableJoint_Set_Custom_PropConfiguredInWorldSpace(ConfigurableJoint& self, uint8_t value);
bool ConfigurableJoint_Get_Custom_PropSwapBodies(ConfigurableJoint& self);
void ConfigurableJoint_Set_Custom_PropSwapBodies(ConfigurableJoint& self, uint8_t value);

namespace
{
class JointBindingsTest : public PhysicsWorldTest
{
protected:
    Joint& PinnedBox(const Vector3f& position, const char* kind = "FixedJoint")
    {
        GameObject* box = Keep(CreateGameObjectWithComponents("Box", "Transform", "BoxCollider", nullptr));
        TransformOf(*box)->SetPosition(position);
        std::string error;
        Component* joint = AddComponentByName(*box, kind, &error);
        EXPECT_NE(nullptr, joint) << error;
        return *static_cast<Joint*>(joint);
    }
};

TEST_F(JointBindingsTest, FlagsAreNormalisedAndVectorsKeptBitForBit)
{
    Joint& joint = PinnedBox(Vector3f(0, 3, 0));
    Joint_Set_Custom_PropAutoConfigureConnectedAnchor(joint, 2);
    EXPECT_TRUE(Joint_Get_Custom_PropAutoConfigureConnectedAnchor(joint));
    Joint_Set_Custom_PropEnableCollision(joint, 7);
    EXPECT_TRUE(Joint_Get_Custom_PropEnableCollision(joint));
    EXPECT_NE(0, joint.GetKitJoint()->getConstraintFlags() & PhysicsKit::kConstraintCollisionEnabled);

    const Vector3f odd(0.0f, -0.0f, std::numeric_limits<float>::denorm_min());
    Joint_CUSTOM_INTERNAL_set_axis(joint, &odd);
    Vector3f read(9, 9, 9);
    Joint_CUSTOM_INTERNAL_get_axis(joint, &read);
    EXPECT_EQ(0, std::memcmp(&odd, &read, sizeof(Vector3f)));

    // With auto-configure on, a set connected anchor is derived again at once; off, it stays.
    const Vector3f far(5, 5, 5);
    Joint_CUSTOM_INTERNAL_set_connectedAnchor(joint, &far);
    Joint_CUSTOM_INTERNAL_get_connectedAnchor(joint, &read);
    EXPECT_EQ(Vector3f(0, 3, 0), read);
    Joint_Set_Custom_PropAutoConfigureConnectedAnchor(joint, 0);
    Joint_CUSTOM_INTERNAL_set_connectedAnchor(joint, &far);
    Joint_CUSTOM_INTERNAL_get_connectedAnchor(joint, &read);
    EXPECT_EQ(far, read);
}

TEST_F(JointBindingsTest, EveryFlagTakesOneAndAnyOtherNonZeroByteAsOnAndZeroAsOff)
{
    struct Flag
    {
        const char* name;
        const char* kind;
        void (*set)(Joint&, uint8_t);
        bool (*get)(Joint&);
    };
    const Flag flags[] = {
        {"autoConfigureConnectedAnchor", "FixedJoint", &Joint_Set_Custom_PropAutoConfigureConnectedAnchor,
         &Joint_Get_Custom_PropAutoConfigureConnectedAnchor},
        {"enableCollision", "FixedJoint", &Joint_Set_Custom_PropEnableCollision, &Joint_Get_Custom_PropEnableCollision},
        {"enablePreprocessing", "FixedJoint", &Joint_Set_Custom_PropEnablePreprocessing,
         &Joint_Get_Custom_PropEnablePreprocessing},
        {"useMotor", "HingeJoint", [](Joint& j, uint8_t b) { HingeJoint_Set_Custom_PropUseMotor(static_cast<HingeJoint&>(j), b); },
         [](Joint& j) { return HingeJoint_Get_Custom_PropUseMotor(static_cast<HingeJoint&>(j)); }},
        {"useLimits", "HingeJoint",
         [](Joint& j, uint8_t b) { HingeJoint_Set_Custom_PropUseLimits(static_cast<HingeJoint&>(j), b); },
         [](Joint& j) { return HingeJoint_Get_Custom_PropUseLimits(static_cast<HingeJoint&>(j)); }},
        {"useSpring", "HingeJoint",
         [](Joint& j, uint8_t b) { HingeJoint_Set_Custom_PropUseSpring(static_cast<HingeJoint&>(j), b); },
         [](Joint& j) { return HingeJoint_Get_Custom_PropUseSpring(static_cast<HingeJoint&>(j)); }},
        {"enableProjection", "CharacterJoint",
         [](Joint& j, uint8_t b) { CharacterJoint_Set_Custom_PropEnableProjection(static_cast<CharacterJoint&>(j), b); },
         [](Joint& j) { return CharacterJoint_Get_Custom_PropEnableProjection(static_cast<CharacterJoint&>(j)); }},
        {"configuredInWorldSpace", "ConfigurableJoint",
         [](Joint& j, uint8_t b) {
             ConfigurableJoint_Set_Custom_PropConfiguredInWorldSpace(static_cast<ConfigurableJoint&>(j), b);
         },
         [](Joint& j) {
             return ConfigurableJoint_Get_Custom_PropConfiguredInWorldSpace(static_cast<ConfigurableJoint&>(j));
         }},
        {"swapBodies", "ConfigurableJoint",
         [](Joint& j, uint8_t b) { ConfigurableJoint_Set_Custom_PropSwapBodies(static_cast<ConfigurableJoint&>(j), b); },
         [](Joint& j) { return ConfigurableJoint_Get_Custom_PropSwapBodies(static_cast<ConfigurableJoint&>(j)); }},
    };
    const struct
    {
        uint8_t byte;
        bool on;
    } bytes[] = {{1, true}, {0, false}, {2, true}, {0, false}, {255, true}};
    for (const Flag& flag : flags)
    {
        Joint& joint = PinnedBox(Vector3f(0, 3, 0), flag.kind);
        for (const auto& b : bytes)
        {
            flag.set(joint, b.byte);
            EXPECT_EQ(b.on, flag.get(joint)) << flag.name << " " << int(b.byte);
        }
    }
}

TEST_F(JointBindingsTest, AScriptsMotorByteSwitchesTheSprungHingeBetweenItsKitJoints)
{
    // With the spring on, the motor decides: on, a revolute joint with its drive; off, the D6 joint
    // the spring needs. Any byte but 0 is on.
    HingeJoint& hinge = static_cast<HingeJoint&>(PinnedBox(Vector3f(0, 3, 0), "HingeJoint"));
    hinge.SetMotor({90.0f, 25.0f, 0});
    hinge.SetSpring({50.0f, 4.0f, 45.0f});
    hinge.SetUseSpring(true);
    ASSERT_TRUE(hinge.KitJointIsD6());
    const struct
    {
        uint8_t byte;
        bool on;
    } cases[] = {{2, true}, {0, false}, {255, true}, {0, false}, {1, true}};
    for (const auto& c : cases)
    {
        HingeJoint_Set_Custom_PropUseMotor(hinge, c.byte);
        EXPECT_EQ(c.on, hinge.GetUseMotor()) << int(c.byte);
        ASSERT_NE(nullptr, hinge.GetKitJoint());
        EXPECT_EQ(!c.on, hinge.KitJointIsD6()) << int(c.byte);
        if (c.on)
        {
            const auto& revolute = *static_cast<PhysicsKit::KitRevoluteJoint*>(hinge.GetKitJoint());
            EXPECT_NE(0, revolute.getRevoluteJointFlags() & PhysicsKit::kRevoluteJointDriveEnabled) << int(c.byte);
        }
    }
}

TEST_F(JointBindingsTest, BreakForceIsStoredAsGivenAndTheForcesReadTheKit)
{
    Joint& joint = PinnedBox(Vector3f(0, 3, 0));
    Joint_Set_Custom_PropBreakForce(joint, -1.0f);
    EXPECT_EQ(-1.0f, Joint_Get_Custom_PropBreakForce(joint));
    Joint_Set_Custom_PropBreakForce(joint, std::numeric_limits<float>::infinity());
    EXPECT_EQ(std::numeric_limits<float>::infinity(), Joint_Get_Custom_PropBreakForce(joint));
    float force = 0.0f, torque = 0.0f;
    joint.GetKitJoint()->getBreakForce(force, torque);
    EXPECT_EQ(3.4028235e38f, force);

    PhysicsFixedStep(0.02f);
    Vector3f current(0, 0, 0);
    Joint_CUSTOM_INTERNAL_get_currentForce(joint, &current);
    EXPECT_NEAR(9.81f, Magnitude(current), 0.2f);

    // A null connected body joins the body to the world; a deactivated joint has no kit joint,
    // and its forces read zero.
    Joint_Set_Custom_PropConnectedBody(joint, nullptr);
    EXPECT_EQ(0, joint.GetConnectedBody());
    joint.GetGameObject()->SetActive(false);
    Vector3f torqueRead(1, 1, 1);
    Joint_CUSTOM_INTERNAL_get_currentTorque(joint, &torqueRead);
    EXPECT_EQ(Vector3f(0, 0, 0), torqueRead);
}
} // namespace
