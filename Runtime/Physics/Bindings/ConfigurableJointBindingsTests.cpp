// The configurable joint's script members over the real kit: a fresh joint's values, motions kept
// whatever they are and handed on, limit springs clamped with their zeros' signs and NaN bits kept,
// a secondary axis stored bit for bit, bytes normalised to flags, swapped bodies reaching the kit,
// and setters that only store once the kit joint broke.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

// The natives as the generated tables declare them.
void ConfigurableJoint_CUSTOM_INTERNAL_get_secondaryAxis(ConfigurableJoint& self, Vector3f* value);
void ConfigurableJoint_CUSTOM_INTERNAL_set_secondaryAxis(ConfigurableJoint& self, const Vector3f* value);
int32_t ConfigurableJoint_Get_Custom_PropYMotion(ConfigurableJoint& self);
void ConfigurableJoint_Set_Custom_PropYMotion(ConfigurableJoint& self, int32_t value);
int32_t ConfigurableJoint_Get_Custom_PropAngularXMotion(ConfigurableJoint& self);
void ConfigurableJoint_Set_Custom_PropAngularXMotion(ConfigurableJoint& self, int32_t value);
void ConfigurableJoint_CUSTOM_INTERNAL_get_linearLimitSpring(ConfigurableJoint& self, SoftJointLimitSpring* value);
void ConfigurableJoint_CUSTOM_INTERNAL_set_linearLimitSpring(ConfigurableJoint& self, const SoftJointLimitSpring* value);
void ConfigurableJoint_CUSTOM_INTERNAL_get_angularXLimitSpring(ConfigurableJoint& self, SoftJointLimitSpring* value);
void ConfigurableJoint_CUSTOM_INTERNAL_get_slerpDrive(ConfigurableJoint& self, JointDrive* value);
void ConfigurableJoint_CUSTOM_INTERNAL_set_slerpDrive(ConfigurableJoint& self, const JointDrive* value);
void ConfigurableJoint_CUSTOM_INTERNAL_get_targetRotation(ConfigurableJoint& self, Quaternionf* value);
void ConfigurableJoint_CUSTOM_INTERNAL_set_targetRotation(ConfigurableJoint& self, const Quaternionf* value);
bool ConfigurableJoint_Get_Custom_PropSwapBodies(ConfigurableJoint& self);
void ConfigurableJoint_Set_Custom_PropSwapBodies(ConfigurableJoint& self, uint8_t value);
bool ConfigurableJoint_Get_Custom_PropConfiguredInWorldSpace(ConfigurableJoint& self);
void ConfigurableJoint_Set_Custom_PropConfiguredInWorldSpace(ConfigurableJoint& self, uint8_t value);
float ConfigurableJoint_Get_Custom_PropProjectionAngle(ConfigurableJoint& self);
void ConfigurableJoint_Set_Custom_PropProjectionAngle(ConfigurableJoint& self, float value);

namespace
{
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

class ConfigurableJointBindingsTest : public PhysicsWorldTest
{
protected:
    ConfigurableJoint& JointedBox(const Vector3f& position)
    {
        GameObject* box = Keep(CreateGameObjectWithComponents("Box", "Transform", "BoxCollider", nullptr));
        TransformOf(*box)->SetPosition(position);
        std::string error;
        Component* joint = AddComponentByName(*box, "ConfigurableJoint", &error);
        EXPECT_NE(nullptr, joint) << error;
        return *static_cast<ConfigurableJoint*>(joint);
    }
};

TEST_F(ConfigurableJointBindingsTest, AFreshJointReadsItsDefaultsAndMotionsPassUnchanged)
{
    ConfigurableJoint& joint = JointedBox(Vector3f(0, 3, 0));
    EXPECT_FALSE(ConfigurableJoint_Get_Custom_PropSwapBodies(joint));
    Vector3f axis(9, 9, 9);
    ConfigurableJoint_CUSTOM_INTERNAL_get_secondaryAxis(joint, &axis);
    EXPECT_EQ(Vector3f(0, 1, 0), axis);
    EXPECT_EQ(2, ConfigurableJoint_Get_Custom_PropAngularXMotion(joint));
    SoftJointLimitSpring spring{5, 5};
    ConfigurableJoint_CUSTOM_INTERNAL_get_angularXLimitSpring(joint, &spring);
    EXPECT_EQ(0.0f, spring.spring);
    EXPECT_EQ(0.0f, spring.damper);

    for (int32_t motion : {3, -1, 0})
    {
        SCOPED_TRACE(motion);
        ConfigurableJoint_Set_Custom_PropYMotion(joint, motion);
        EXPECT_EQ(motion, ConfigurableJoint_Get_Custom_PropYMotion(joint));
        EXPECT_EQ(static_cast<uint32_t>(motion), static_cast<uint32_t>(joint.GetD6()->getMotion(PhysicsKit::kD6AxisY)));
        // The others stay.
        EXPECT_EQ(2, ConfigurableJoint_Get_Custom_PropAngularXMotion(joint));
    }
}

TEST_F(ConfigurableJointBindingsTest, LimitSpringsAreClampedKeepingZeroSignsAndNaNBits)
{
    ConfigurableJoint& joint = JointedBox(Vector3f(0, 3, 0));
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("0x2a");
    struct Case
    {
        float spring, damper;
        uint32_t springBits, damperBits;
    };
    const Case cases[] = {
        {-1.0f, -infinity, Bits(0.0f), Bits(0.0f)},
        {-5.0f, 7.0f, Bits(0.0f), Bits(7.0f)},
        {-0.0f, -0.0f, Bits(-0.0f), Bits(-0.0f)},
        {infinity, 3.40282347e38f, Bits(3.40282326e38f), Bits(3.40282326e38f)},
        {3.40282326e38f, 0.5f, Bits(3.40282326e38f), Bits(0.5f)},
        {nan, 1.0f, Bits(nan), Bits(1.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.spring);
        const SoftJointLimitSpring set{c.spring, c.damper};
        ConfigurableJoint_CUSTOM_INTERNAL_set_linearLimitSpring(joint, &set);
        SoftJointLimitSpring read{1, 1};
        ConfigurableJoint_CUSTOM_INTERNAL_get_linearLimitSpring(joint, &read);
        EXPECT_EQ(c.springBits, Bits(read.spring));
        EXPECT_EQ(c.damperBits, Bits(read.damper));
    }
    // The twist's spring is another field.
    SoftJointLimitSpring twist{1, 1};
    ConfigurableJoint_CUSTOM_INTERNAL_get_angularXLimitSpring(joint, &twist);
    EXPECT_EQ(0.0f, twist.spring);
}

TEST_F(ConfigurableJointBindingsTest, RecordsAndAxesCrossByAddressAndBytesBecomeFlags)
{
    ConfigurableJoint& joint = JointedBox(Vector3f(0, 3, 0));
    const Vector3f odd(0.0f, -0.0f, std::nanf("0x11"));
    ConfigurableJoint_CUSTOM_INTERNAL_set_secondaryAxis(joint, &odd);
    Vector3f read(9, 9, 9);
    ConfigurableJoint_CUSTOM_INTERNAL_get_secondaryAxis(joint, &read);
    EXPECT_EQ(0, std::memcmp(&odd, &read, sizeof(Vector3f)));

    const JointDrive drive{-2.0f, 3.0f, 4.0f};
    ConfigurableJoint_CUSTOM_INTERNAL_set_slerpDrive(joint, &drive);
    JointDrive stored;
    ConfigurableJoint_CUSTOM_INTERNAL_get_slerpDrive(joint, &stored);
    EXPECT_EQ(0.0f, stored.positionSpring);
    EXPECT_EQ(4.0f, stored.maximumForce);
    const Quaternionf rotation(0.0f, 0.0f, 2.0f, 0.0f);
    ConfigurableJoint_CUSTOM_INTERNAL_set_targetRotation(joint, &rotation);
    Quaternionf rotationRead;
    ConfigurableJoint_CUSTOM_INTERNAL_get_targetRotation(joint, &rotationRead);
    // Kept as given, not normalised.
    EXPECT_EQ(2.0f, rotationRead.z);

    ConfigurableJoint_Set_Custom_PropConfiguredInWorldSpace(joint, 128);
    EXPECT_TRUE(ConfigurableJoint_Get_Custom_PropConfiguredInWorldSpace(joint));
    EXPECT_TRUE(joint.GetConfiguredInWorldSpace());
    ConfigurableJoint_Set_Custom_PropSwapBodies(joint, 2);
    EXPECT_TRUE(ConfigurableJoint_Get_Custom_PropSwapBodies(joint));
    PhysicsKit::KitRigidActor* actors[2] = {nullptr, nullptr};
    joint.GetKitJoint()->getActors(actors[0], actors[1]);
    EXPECT_EQ(nullptr, actors[0]);
    EXPECT_NE(nullptr, actors[1]);
}

TEST_F(ConfigurableJointBindingsTest, ABrokenKitJointKeepsWhatItLastReceived)
{
    ConfigurableJoint& joint = JointedBox(Vector3f(0, 3, 0));
    joint.SetXMotion(kJointMotionLocked);
    joint.SetYMotion(kJointMotionLocked);
    joint.SetZMotion(kJointMotionLocked);
    joint.SetHighAngularXLimit(SoftJointLimit{20.0f, 0.0f, 0.0f});
    ConfigurableJoint_Set_Custom_PropAngularXMotion(joint, 1);
    PhysicsKit::KitJoint* kit = joint.GetKitJoint();
    ASSERT_NE(nullptr, kit);
    // Marked broken as a step would; without the step's report the component stays.
    kit->setConstraintFlag(PhysicsKit::kConstraintBroken, true);
    ConfigurableJoint_Set_Custom_PropAngularXMotion(joint, 0);
    EXPECT_EQ(0, ConfigurableJoint_Get_Custom_PropAngularXMotion(joint));
    EXPECT_EQ(PhysicsKit::kD6MotionLimited, joint.GetD6()->getMotion(PhysicsKit::kD6AxisTwist));
    ConfigurableJoint_Set_Custom_PropProjectionAngle(joint, 270.0f);
    EXPECT_EQ(180.0f, ConfigurableJoint_Get_Custom_PropProjectionAngle(joint));
    EXPECT_FLOAT_EQ(3.1415927f, joint.GetD6()->getProjectionAngularTolerance());
}
} // namespace
