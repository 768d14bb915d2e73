// Revolute joints: the velocity drive, and free spin measured between the two bodies.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Testing/KitTestFixture.h"

#include <gtest/gtest.h>

using namespace PhysicsKit;
using namespace PhysicsKitTesting;

namespace
{
// A box hinged to the world about x, without gravity or damping, given a spin and then driven: the
// drive brings it to its velocity; with free spin it only ever speeds the box up, so a box already
// spinning past the velocity, in its sense, keeps its spin. A velocity of 0 counts as the forward
// sense: free spin lets a forward spin run on and still stops a backward one.
TEST_F(KitTest, ARevoluteDriveReachesItsVelocityAndWithFreeSpinOnlySpeedsUp)
{
    const struct
    {
        const char* name;
        bool enabled;
        bool freeSpin;
        float target;
        float start;
        float end;
    } cases[] = {
        {"driven from rest", true, false, 3.0f, 0.0f, 3.0f},
        {"driven down from faster", true, false, 3.0f, 6.0f, 3.0f},
        {"free spin from rest", true, true, 3.0f, 0.0f, 3.0f},
        {"free spin already faster", true, true, 3.0f, 6.0f, 6.0f},
        {"free spin backwards from rest", true, true, -3.0f, 0.0f, -3.0f},
        {"free spin already faster backwards", true, true, -3.0f, -6.0f, -6.0f},
        {"driven at 0, turning forward", true, false, 0.0f, 2.0f, 0.0f},
        {"free spin at 0, turning forward", true, true, 0.0f, 2.0f, 2.0f},
        {"free spin at 0, turning backward", true, true, 0.0f, -2.0f, 0.0f},
        // Velocity and force limit set, the drive itself off: nothing turns the box.
        {"not enabled, from rest", false, false, 3.0f, 0.0f, 0.0f},
        {"not enabled, turning", false, true, 3.0f, 1.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        body->setGravityDisabled(true);
        body->setAngularDamping(0.0f);
        KitRevoluteJoint* joint = KitRevoluteJointCreate(*m_Sdk, nullptr, At(0, 3, 0), body, KitPose());
        ASSERT_NE(nullptr, joint);
        joint->setDriveVelocity(c.target);
        joint->setDriveForceLimit(100.0f);
        joint->setRevoluteJointFlag(kRevoluteJointDriveEnabled, c.enabled);
        joint->setRevoluteJointFlag(kRevoluteJointDriveFreeSpin, c.freeSpin);
        body->setAngularVelocity(Vector3f(c.start, 0.0f, 0.0f));
        Step(*scene, 30);
        EXPECT_NEAR(c.end, body->getAngularVelocity().x, 0.05f);
        joint->release();
        scene->release();
    }
}

// A body at rest already turns as fast as a drive of velocity 0 asks, so free spin lets it go: a
// weight of 1 kg (a box of half-size 0.1) hinged to the world about x a unit beside the axis, let
// fall from level, swings forward as freely as without a drive, and a drive without free spin
// holds it; turned backward by its fall it is let go for the first step alone and then held. Free,
// after ten steps of 0.02 s it turns at about g t / I = 9.81 * 0.2 / 1.0067 = 1.95, a little less
// as its arm tilts by the 0.2 radians it has swung.
TEST_F(KitTest, AFreeSpinningDriveAtVelocityZeroLetsABodyAtRestGoForwardOnly)
{
    const struct
    {
        const char* name;
        float side;
        bool enabled;
        bool freeSpin;
        float end;
    } cases[] = {
        {"forward, no drive", 1.0f, false, false, 1.94f},
        {"forward, free spin", 1.0f, true, true, 1.94f},
        {"forward, driven", 1.0f, true, false, 0.0f},
        {"backward, no drive", -1.0f, false, false, -1.94f},
        {"backward, free spin", -1.0f, true, true, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, c.side), Vector3f(0.1f, 0.1f, 0.1f));
        body->setAngularDamping(0.0f);
        KitRevoluteJoint* joint = KitRevoluteJointCreate(*m_Sdk, nullptr, At(0, 3, 0), body, At(0, 0, -c.side));
        ASSERT_NE(nullptr, joint);
        joint->setDriveVelocity(0.0f);
        joint->setDriveForceLimit(100.0f);
        joint->setRevoluteJointFlag(kRevoluteJointDriveEnabled, c.enabled);
        joint->setRevoluteJointFlag(kRevoluteJointDriveFreeSpin, c.freeSpin);
        Step(*scene, 10);
        EXPECT_NEAR(c.end, body->getAngularVelocity().x, 0.02f);
        joint->release();
        scene->release();
    }
}

// Free spin compares the second body's spin with the first's: a wheel hinged about x on a heavy
// hub (a thousand times its mass) that spins at 3 is driven to 2 faster than the hub when it runs
// slower than that, and left alone when it already runs 2 or more ahead of it, in either sense.
TEST_F(KitTest, ARevoluteDrivesFreeSpinMeasuresTheSecondBodysSpinAgainstTheFirsts)
{
    const struct
    {
        const char* name;
        float hub;
        float wheel;
        float target;
        float end;
    } cases[] = {
        {"wheel 1 ahead of the hub", 3.0f, 4.0f, 2.0f, 5.0f},
        {"wheel 3 ahead of the hub", 3.0f, 6.0f, 2.0f, 6.0f},
        {"wheel 3 ahead of a hub turning back", -3.0f, 0.0f, 2.0f, 0.0f},
        {"wheel 1 behind, driven back", 3.0f, 2.0f, -2.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* hub = nullptr;
        KitRigidDynamic* wheel = nullptr;
        HubAndWheel(*scene, hub, wheel);
        KitRevoluteJoint* joint = KitRevoluteJointCreate(*m_Sdk, hub, KitPose(), wheel, At(-2, 0, 0));
        ASSERT_NE(nullptr, joint);
        joint->setDriveVelocity(c.target);
        joint->setDriveForceLimit(100.0f);
        joint->setRevoluteJointFlag(kRevoluteJointDriveEnabled, true);
        joint->setRevoluteJointFlag(kRevoluteJointDriveFreeSpin, true);
        hub->setAngularVelocity(Vector3f(c.hub, 0.0f, 0.0f));
        wheel->setAngularVelocity(Vector3f(c.wheel, 0.0f, 0.0f));
        Step(*scene, 30);
        EXPECT_NEAR(c.hub, hub->getAngularVelocity().x, 0.05f);
        EXPECT_NEAR(c.end, wheel->getAngularVelocity().x, 0.05f);
        joint->release();
        scene->release();
    }
}
} // namespace
