// Distance joints: the minimum and maximum held hard or as a spring, the damper, and bodies that
// start outside the range.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Testing/KitTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace PhysicsKit;
using namespace PhysicsKitTesting;

namespace
{
// The joint's maximum held as a spring of that stiffness and damping, its minimum off.
void SpringAtTheMaximum(KitDistanceJoint& joint, float maximum, float stiffness, float damping)
{
    joint.setMaxDistance(maximum);
    joint.setStiffness(stiffness);
    joint.setDamping(damping);
    joint.setDistanceJointFlags(kDistanceJointMaxEnabled | kDistanceJointSpringEnabled);
}

// A box hangs 2 units below a world point on a distance joint whose maximum is 2. Held hard, it
// stays by the maximum's point (y 3) through a second; as a spring of no stiffness and no damping
// nothing holds it there, and it has sunk half a unit below. The bounds are loose: the hard stop
// rebounds by up to a tenth of a unit about that point.
TEST_F(KitTest, ADistanceJointsMaximumHoldsHardUnlessItIsASpring)
{
    const struct
    {
        const char* name;
        uint16_t flags;
        bool held;
    } cases[] = {
        {"hard", kDistanceJointMaxEnabled, true},
        {"spring of nothing", kDistanceJointMaxEnabled | kDistanceJointSpringEnabled, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.1f, 0.1f, 0.1f));
        KitDistanceJoint* joint = KitDistanceJointCreate(*m_Sdk, nullptr, At(0, 5, 0), body, KitPose());
        ASSERT_NE(nullptr, joint);
        joint->setMaxDistance(2.0f);
        joint->setStiffness(0.0f);
        joint->setDamping(0.0f);
        joint->setDistanceJointFlags(c.flags);
        float lowest = 3.0f;
        for (int step = 0; step < 50; ++step)
        {
            Step(*scene, 1);
            lowest = std::min(lowest, body->getGlobalPose().p.y);
        }
        if (c.held)
            EXPECT_GT(lowest, 2.9f);
        else
            EXPECT_LT(lowest, 2.5f);
        joint->release();
        scene->release();
    }
}

// Past its maximum a spring acts implicitly: one step of h = 0.02 takes the outward speed s of a
// 1 kg box (the row's mass, its anchor at the box's centre) x = 0.5 beyond the maximum to
// (s - h k x) / (1 + h c + h^2 k), the speed at which the spring and damper would act at the end of
// the step, and the box moves on by h times that. So a stiffness of 10^6 pulls it back by
// 0.02 * 10000 / 401 = 0.4988 of its 0.5, never past the maximum, where an explicit spring would
// throw it 200 units; a damper alone slows it, and a spring and damper can cancel its speed.
// Inside the range nothing acts and the box keeps its speed.
TEST_F(KitTest, ADistanceJointsSpringPullsBackByItsImplicitStep)
{
    const float h = 0.02f;
    const struct
    {
        const char* name;
        float start;
        float speed;
        float stiffness;
        float damping;
    } cases[] = {
        {"a spring from rest", 2.5f, 0.0f, 100.0f, 0.0f},
        {"a stiff spring from rest", 2.5f, 0.0f, 1e6f, 0.0f},
        {"a damper alone", 2.5f, 2.0f, 0.0f, 10.0f},
        {"a spring and damper that cancel the speed", 2.5f, 1.0f, 100.0f, 10.0f},
        {"a spring and damper, heading in", 2.5f, -1.0f, 100.0f, 10.0f},
        {"inside the range", 1.5f, 0.5f, 100.0f, 10.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(c.start, 5, 0), Vector3f(0.1f, 0.1f, 0.1f));
        body->setGravityDisabled(true);
        body->setLinearVelocity(Vector3f(c.speed, 0, 0));
        KitDistanceJoint* joint = KitDistanceJointCreate(*m_Sdk, nullptr, At(0, 5, 0), body, KitPose());
        ASSERT_NE(nullptr, joint);
        SpringAtTheMaximum(*joint, 2.0f, c.stiffness, c.damping);
        Step(*scene, 1, h);
        const float excess = c.start - 2.0f;
        const float speed = excess > 0.0f ? (c.speed - h * c.stiffness * excess) /
                                                (1.0f + h * c.damping + h * h * c.stiffness)
                                          : c.speed;
        EXPECT_NEAR(speed, body->getLinearVelocity().x, 1e-4f * (1.0f + std::fabs(speed)));
        EXPECT_NEAR(c.start + h * speed, body->getGlobalPose().p.x, 1e-4f);
        joint->release();
        scene->release();
    }
}

// The force and torque given for a step are in the spring's target as gravity is: a unit box of
// 1 kg (inertia 1/6) without gravity, its anchor 0.5 along x from its centre, hangs from a world point
// 2.5 above the anchor on a spring of k = 100 with a maximum of 2 (x = 0.5). Through the anchor the
// row's mass is 1 / (1 + 0.5^2 * 6) = 0.4. A force of 10 N straight down puts 10 h = 0.2 m/s into
// the anchor's outward speed before the row acts; a torque of 1 N m about z turns the box at
// 6 h = 0.12 rad/s, the anchor up at 0.06 m/s. Either way the step ends with the anchor moving at
// (0.4 s - h k x) / (0.4 + h^2 k): from the force -2.0909 m/s, from the torque -2.3273 (from
// neither, -2.2727).
TEST_F(KitTest, ADistanceJointsSpringTakesInTheStepsForceAndTorque)
{
    const float h = 0.02f;
    const struct
    {
        const char* name;
        Vector3f force;
        Vector3f torque;
        float outward;
    } cases[] = {
        {"a force away from the hook", Vector3f(0, -10, 0), Vector3f(0, 0, 0), 0.2f},
        {"a torque turning the anchor towards it", Vector3f(0, 0, 0), Vector3f(0, 0, 1), -0.06f},
        {"neither", Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 5, 0), Vector3f(0.5f, 0.5f, 0.5f));
        body->setGravityDisabled(true);
        body->setAngularDamping(0.0f);
        KitDistanceJoint* joint = KitDistanceJointCreate(*m_Sdk, nullptr, At(0.5f, 7.5f, 0), body, At(0.5f, 0, 0));
        ASSERT_NE(nullptr, joint);
        SpringAtTheMaximum(*joint, 2.0f, 100.0f, 0.0f);
        body->addForce(c.force, kForceModeForce);
        body->addTorque(c.torque, kForceModeForce);
        Step(*scene, 1, h);
        const float mass = 0.4f;
        const float expected = (mass * c.outward - h * 100.0f * 0.5f) / (mass + h * h * 100.0f);
        // Away from the hook is down; the arm is the anchor's as the step began.
        const Vector3f anchorVelocity = body->getLinearVelocity() + Cross(body->getAngularVelocity(), Vector3f(0.5f, 0, 0));
        EXPECT_NEAR(expected, -anchorVelocity.y, 1e-4f);
        joint->release();
        scene->release();
    }
}

// Under gravity a weight on a spring hangs where the spring holds its weight: m g / k beyond the
// maximum, 0.1962 m for 2 kg on k = 100 and 1.962 m on k = 10, 0.0981 m for 1 kg on k = 100 beyond
// a maximum of 1 (the row's mass is the weight's own: the anchor sits at its centre). Each case
// starts from rest on the maximum and is held within 2 % of m g / k after 10 s (the slowest, k = 10
// with c = 10 on 2 kg, is overdamped and closes its gap by e^-1.38 a second). Started at rest
// where it hangs it stays: a step's gravity, g h = 0.196 m/s, is met by the spring's pull and the
// weight moves at under a millimetre a second. Without gravity nothing pulls it beyond the
// maximum's tolerance. From a world point and from a kinematic hook alike.
TEST_F(KitTest, AWeightOnASpringHangsItsWeightOverTheStiffnessBeyondTheMaximum)
{
    const float g = 9.81f;
    const struct
    {
        const char* name;
        float mass;
        float stiffness;
        float damping;
        float maximum;
        bool kinematicHook;
        bool gravity;
    } cases[] = {
        {"2 kg on k 100 from a world point", 2.0f, 100.0f, 10.0f, 0.0f, false, true},
        {"2 kg on k 100 from a kinematic hook", 2.0f, 100.0f, 10.0f, 0.0f, true, true},
        {"2 kg on k 10 from a kinematic hook", 2.0f, 10.0f, 10.0f, 0.0f, true, true},
        {"1 kg on k 100 beyond a maximum of 1", 1.0f, 100.0f, 5.0f, 1.0f, false, true},
        {"2 kg on k 100 without gravity", 2.0f, 100.0f, 10.0f, 0.0f, true, false},
    };
    for (const auto& c : cases)
    {
        for (const bool fromWhereItHangs : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.name << (fromWhereItHangs ? ", from where it hangs" : ", from the maximum"));
            const float hangs = c.gravity ? c.mass * g / c.stiffness : 0.0f;
            const Vector3f hook(0, 10, 0);
            KitScene* scene = MakeScene(m_Inline);
            KitRigidDynamic* hookBody = nullptr;
            if (c.kinematicHook)
            {
                hookBody = DynamicBox(*scene, KitPose(hook, Quaternionf(0, 0, 0, 1)), Vector3f(0.1f, 0.1f, 0.1f));
                hookBody->setRigidBodyFlag(kRigidBodyKinematic, true);
            }
            const float start = c.maximum + (fromWhereItHangs ? hangs : 0.0f);
            KitRigidDynamic* body = DynamicBox(*scene, At(0, hook.y - start, 0), Vector3f(0.1f, 0.1f, 0.1f));
            body->setMassAndUpdateInertia(c.mass);
            body->setGravityDisabled(!c.gravity);
            // Asleep, it would stop as soon as it moved slower than 0.1 m/s for two seconds: 4 cm
            // short on k = 10, mid-swing on the lightly damped spring.
            body->setSleepThreshold(0.0f);
            KitDistanceJoint* joint = KitDistanceJointCreate(*m_Sdk, hookBody, c.kinematicHook ? KitPose() : KitPose(hook, Quaternionf(0, 0, 0, 1)),
                                                             body, KitPose());
            ASSERT_NE(nullptr, joint);
            SpringAtTheMaximum(*joint, c.maximum, c.stiffness, c.damping);
            Step(*scene, 1);
            if (fromWhereItHangs)
            {
                EXPECT_NEAR(0.0f, body->getLinearVelocity().y, 1e-3f);
            }
            Step(*scene, 499);
            const float below = hook.y - body->getGlobalPose().p.y - c.maximum;
            if (c.gravity)
            {
                EXPECT_NEAR(hangs, below, 0.02f * hangs);
            }
            else
            {
                EXPECT_NEAR(0.0f, below, joint->getTolerance());
            }
            joint->release();
            scene->release();
        }
    }
}

// A spring's damper beyond the maximum slows the joint's own point leaving the range however that
// point moves, by the body's spin alone too: a box without gravity on either end of the joint by a
// point half a unit from its centre, right at the maximum, spun so that the point heads out, loses
// about half its spin a step to a damper of 1 (the row's mass is about 1 / 38.5 kg, h c 0.02) and
// never turns back; spun the other way, the point heads in and the spin is kept.
TEST_F(KitTest, ADistanceJointsDamperResistsAnOffCentrePointSpunOutOfRange)
{
    for (const bool boxFirst : {true, false})
    {
        for (const float spin : {-2.0f, 2.0f})
        {
            SCOPED_TRACE(testing::Message() << (boxFirst ? "box first, " : "box second, ") << spin);
            KitScene* scene = MakeScene(m_Inline);
            KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.1f, 0.1f, 0.1f));
            body->setGravityDisabled(true);
            body->setAngularDamping(0.0f);
            KitDistanceJoint* joint = boxFirst ? KitDistanceJointCreate(*m_Sdk, body, At(0.5f, 0, 0), nullptr, At(0.5f, 5, 0))
                                               : KitDistanceJointCreate(*m_Sdk, nullptr, At(0.5f, 5, 0), body, At(0.5f, 0, 0));
            ASSERT_NE(nullptr, joint);
            SpringAtTheMaximum(*joint, 2.0f, 0.0f, 1.0f);
            // About z: the point at +x moves along +y with a positive spin, towards the anchor above.
            body->setAngularVelocity(Vector3f(0, 0, spin));
            Step(*scene, 10);
            if (spin < 0.0f)
            {
                EXPECT_LT(std::fabs(body->getAngularVelocity().z), 0.2f);
                EXPECT_LE(body->getAngularVelocity().z, 0.0f);
            }
            else
                EXPECT_NEAR(spin, body->getAngularVelocity().z, 1e-3f);
            joint->release();
            scene->release();
        }
    }
}

// A box 2.5 m above its anchor with a minimum of 2.5: gravity pulls it in, and the minimum keeps
// it about 2.5 away, neither much short of it nor thrown far past it; without the minimum it
// falls through.
TEST_F(KitTest, ADistanceJointsMinimumHoldsABoxFromFallingOntoItsAnchor)
{
    const struct
    {
        const char* name;
        uint16_t flags;
        bool held;
    } cases[] = {
        {"minimum on", kDistanceJointMinEnabled, true},
        {"minimum off", 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(3, 3.5f, 0), Vector3f(0.1f, 0.1f, 0.1f));
        KitDistanceJoint* joint = KitDistanceJointCreate(*m_Sdk, nullptr, At(3, 1, 0), body, KitPose());
        ASSERT_NE(nullptr, joint);
        joint->setMinDistance(2.5f);
        joint->setDistanceJointFlags(c.flags);
        float lowest = 3.5f;
        float highest = 3.5f;
        for (int step = 0; step < 100; ++step)
        {
            Step(*scene, 1);
            lowest = std::min(lowest, body->getGlobalPose().p.y);
            highest = std::max(highest, body->getGlobalPose().p.y);
        }
        if (c.held)
        {
            // A hard side bounces the box back with the speed that takes back its excess (the
            // tolerance and a step's fall, some 4 cm) in little more than a step: it rises tenths
            // of a metre past the minimum, never metres.
            EXPECT_GT(lowest, 3.4f);
            EXPECT_LT(highest, 4.0f);
        }
        else
        {
            EXPECT_LT(body->getGlobalPose().p.y, 1.0f);
        }
        joint->release();
        scene->release();
    }
}

// A distance joint made with its body already out of its range brings it back: pushed out to the
// minimum, pulled in to the maximum. Within the tolerance of either end nothing moves it. An
// endless damping (the one that stops a body: any finite one only slows it) takes each step's
// correcting speed off before the next, so the body stops where the joint put it instead of
// flying on.
TEST_F(KitTest, ADistanceJointBringsBackABodyThatStartsOutsideItsRange)
{
    const struct
    {
        const char* name;
        uint16_t flags;
        float start;
        float lowest;
        float highest;
    } cases[] = {
        {"too near, minimum on", kDistanceJointMinEnabled, 1.0f, 1.9f, 2.1f},
        {"too far, maximum on", kDistanceJointMaxEnabled, 3.0f, 1.9f, 2.1f},
        {"too near, both on", kDistanceJointMinEnabled | kDistanceJointMaxEnabled, 1.0f, 1.9f, 2.1f},
        {"too far, both on", kDistanceJointMinEnabled | kDistanceJointMaxEnabled, 3.0f, 1.9f, 2.1f},
        {"too near, only the maximum on", kDistanceJointMaxEnabled, 1.0f, 1.0f, 1.0f},
        {"too far, only the minimum on", kDistanceJointMinEnabled, 3.0f, 3.0f, 3.0f},
        {"within the tolerance under the minimum", kDistanceJointMinEnabled, 1.99f, 1.99f, 1.99f},
        {"within the tolerance over the maximum", kDistanceJointMaxEnabled, 2.01f, 2.01f, 2.01f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = nullptr;
        KitDistanceJoint* joint = BoxOnARangeOfTwo(*scene, c.start, INFINITY, body);
        ASSERT_NE(nullptr, joint);
        joint->setDistanceJointFlags(c.flags);
        // Three steps to take the excess back, then it must stay in bounds.
        Step(*scene, 3);
        for (int step = 0; step < 20; ++step)
        {
            Step(*scene, 1);
            const Vector3f p = body->getGlobalPose().p;
            const float length = std::sqrt(p.x * p.x + (p.y - 5.0f) * (p.y - 5.0f) + p.z * p.z);
            EXPECT_GE(length, c.lowest - 1e-4f) << step;
            EXPECT_LE(length, c.highest + 1e-4f) << step;
        }
        joint->release();
        scene->release();
    }
}

// Out of its range, a distance joint only pulls back towards it: half a unit out it asks for
// 0.8 * 0.5 / 0.02 = 20 per second back, so a body already heading back at 40 keeps its speed,
// while one heading away at 40 is turned round, past the maximum and under the minimum alike.
TEST_F(KitTest, ADistanceJointOutOfItsRangeOnlyPullsBackTowardsIt)
{
    const struct
    {
        const char* name;
        uint16_t flags;
        float start;
        float speed;
        bool kept;
    } cases[] = {
        {"past the maximum, heading back", kDistanceJointMaxEnabled, 2.5f, -40.0f, true},
        {"past the maximum, heading away", kDistanceJointMaxEnabled, 2.5f, 40.0f, false},
        {"under the minimum, heading back", kDistanceJointMinEnabled, 1.5f, 40.0f, true},
        {"under the minimum, heading away", kDistanceJointMinEnabled, 1.5f, -40.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = nullptr;
        KitDistanceJoint* joint = BoxOnARangeOfTwo(*scene, c.start, 0.0f, body);
        ASSERT_NE(nullptr, joint);
        joint->setTolerance(0.0f);
        joint->setDistanceJointFlags(c.flags);
        body->setLinearVelocity(Vector3f(c.speed, 0, 0));
        Step(*scene, 1);
        const float speed = body->getLinearVelocity().x;
        if (c.kept)
            EXPECT_NEAR(c.speed, speed, 1e-3f);
        else
            EXPECT_LT(speed * c.speed, 0.0f) << speed;
        joint->release();
        scene->release();
    }
}
} // namespace
