// Joints in general: fixed joints, break limits and the forces they report, constraint setters and
// limits that refuse what is not finite, and joints whose actors leave the world or are released.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Testing/KitTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

using namespace PhysicsKit;
using namespace PhysicsKitTesting;

namespace
{
// A unit box of 1 kg held where it stands by a fixed joint to the world.
TEST_F(KitTest, AFixedJointToTheWorldHoldsABoxAgainstGravityUntilItsBreakForceIsPassed)
{
    struct Case
    {
        const char* name;
        float breakForce;
        bool breaks;
    };
    const Case cases[] = {{"unbreakable", 3.40282347e38f, false}, {"break force 20", 20.0f, false}, {"break force 5", 5.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Events.m_Broken.clear();
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        KitFixedJoint* joint = KitFixedJointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 3, 0));
        ASSERT_NE(nullptr, joint);
        EXPECT_EQ(scene, joint->getScene());
        joint->setBreakForce(c.breakForce, 3.40282347e38f);
        Step(*scene, 1);
        Vector3f force, torque;
        joint->getConstraint()->getForce(force, torque);
        // The joint carries the box's weight.
        EXPECT_NEAR(9.81f, Magnitude(force), 0.2f);
        if (c.breaks)
        {
            ASSERT_EQ(1u, m_Events.m_Broken.size());
            EXPECT_EQ(joint, m_Events.m_Broken[0]);
            EXPECT_EQ(kConstraintBroken, joint->getConstraintFlags() & kConstraintBroken);
            // Broken, it holds nothing, and still tells what it last applied.
            Step(*scene, 50);
            EXPECT_LT(body->getGlobalPose().p.y, 1.0f);
            joint->getConstraint()->getForce(force, torque);
            EXPECT_NEAR(9.81f, Magnitude(force), 0.2f);
        }
        else
        {
            Step(*scene, 149);
            EXPECT_TRUE(m_Events.m_Broken.empty());
            EXPECT_EQ(0, joint->getConstraintFlags() & kConstraintBroken);
            EXPECT_NEAR(3.0f, body->getGlobalPose().p.y, 0.001f);
            EXPECT_NEAR(0.0f, body->getGlobalPose().p.x, 0.001f);
        }
        joint->release();
        scene->release();
    }
}

// Frames are relative to the actors' poses, whatever their centres of mass: a box held 1.5 beside a
// pinned box by the pinned box's frame stays there, and once the pin goes the pair falls rigid.
TEST_F(KitTest, AFixedJointBetweenTwoBodiesKeepsTheirRelativePose)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* top = DynamicBox(*scene, At(0, 4, 0), Vector3f(0.5f, 0.5f, 0.5f));
    KitRigidDynamic* hung = DynamicBox(*scene, At(1.5f, 4, 0), Vector3f(0.25f, 0.25f, 0.25f));
    ASSERT_TRUE(hung->setMassAndUpdateInertia(1.0f, nullptr));
    hung->setCMassLocalPose(At(0.1f, 0, 0));
    // The top box is pinned where it stands; the small one hangs off it by the link alone.
    KitFixedJoint* pin = KitFixedJointCreate(*m_Sdk, top, KitPose(), nullptr, At(0, 4, 0));
    KitFixedJoint* link = KitFixedJointCreate(*m_Sdk, top, At(1.5f, 0, 0), hung, KitPose());
    ASSERT_NE(nullptr, pin);
    ASSERT_NE(nullptr, link);
    KitRigidActor* actor0 = nullptr;
    KitRigidActor* actor1 = nullptr;
    link->getActors(actor0, actor1);
    EXPECT_EQ(top, actor0);
    EXPECT_EQ(hung, actor1);
    Step(*scene, 100);
    // Two rows in a chain share the solver's few iterations: the far box sags a little.
    EXPECT_NEAR(4.0f, hung->getGlobalPose().p.y, 0.03f);
    EXPECT_NEAR(1.5f, hung->getGlobalPose().p.x, 0.01f);
    EXPECT_NEAR(4.0f, top->getGlobalPose().p.y, 0.01f);

    // Without the pin the two fall together, still 1.5 apart.
    pin->release();
    top->wakeUp();
    hung->wakeUp();
    Step(*scene, 30);
    EXPECT_LT(top->getGlobalPose().p.y, 3.0f);
    const Vector3f apart = hung->getGlobalPose().p - top->getGlobalPose().p;
    EXPECT_NEAR(1.5f, Magnitude(apart), 0.01f);
    link->release();
}

// A joint follows its actors out of the scene and back, and an actor freed under it leaves it
// holding nothing, with no rows left in the world.
TEST_F(KitTest, AJointLeavesTheWorldWithItsActorsAndForgetsAFreedOne)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
    KitFixedJoint* joint = KitFixedJointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 3, 0));
    ASSERT_NE(nullptr, joint);
    scene->removeActor(*body, false);
    EXPECT_EQ(nullptr, joint->getScene());
    scene->addActor(*body);
    EXPECT_EQ(scene, joint->getScene());
    Step(*scene, 60);
    EXPECT_NEAR(3.0f, body->getGlobalPose().p.y, 0.001f);

    // A non-finite frame is refused: the old one stays.
    const float nan = std::nanf("");
    joint->setLocalPose(kJointActor1, At(nan, 0, 0));
    EXPECT_FLOAT_EQ(3.0f, joint->getLocalPose(kJointActor1).p.y);
    // A moved world frame carries the box along.
    joint->setLocalPose(kJointActor1, At(0, 2, 0));
    body->wakeUp();
    Step(*scene, 60);
    EXPECT_NEAR(2.0f, body->getGlobalPose().p.y, 0.01f);

    body->release();
    KitRigidActor* actor0 = body;
    KitRigidActor* actor1 = body;
    joint->getActors(actor0, actor1);
    EXPECT_EQ(nullptr, actor0);
    EXPECT_EQ(nullptr, actor1);
    Step(*scene, 1);
    // Joints the engine left go with the SDK (TearDown counts the blocks).
}

// Setters refuse what their joint cannot take (a negative force limit or distance, anything not
// finite) with a report, keeping the old value, and take both ends of what they can: 0 and the
// largest finite value.
TEST_F(KitTest, JointSettersTakeZeroAndAnyFiniteSizeAndRefuseTheRestKeepingTheOldValue)
{
    KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 0, 0));
    KitRevoluteJoint* revolute = KitRevoluteJointCreate(*m_Sdk, nullptr, At(0, 1, 0), body, KitPose());
    KitDistanceJoint* distance = KitDistanceJointCreate(*m_Sdk, nullptr, At(0, 1, 0), body, KitPose());
    ASSERT_NE(nullptr, revolute);
    ASSERT_NE(nullptr, distance);
    const float big = std::numeric_limits<float>::max();
    const float nan = std::nanf("");
    struct Setter
    {
        const char* name;
        void (*set)(KitRevoluteJoint&, KitDistanceJoint&, float);
        float (*get)(const KitRevoluteJoint&, const KitDistanceJoint&);
        bool takesNegative;
    };
    const Setter setters[] = {
        {"drive force limit", [](KitRevoluteJoint& r, KitDistanceJoint&, float v) { r.setDriveForceLimit(v); },
         [](const KitRevoluteJoint& r, const KitDistanceJoint&) { return r.getDriveForceLimit(); }, false},
        {"drive velocity", [](KitRevoluteJoint& r, KitDistanceJoint&, float v) { r.setDriveVelocity(v); },
         [](const KitRevoluteJoint& r, const KitDistanceJoint&) { return r.getDriveVelocity(); }, true},
        {"minimum distance", [](KitRevoluteJoint&, KitDistanceJoint& d, float v) { d.setMinDistance(v); },
         [](const KitRevoluteJoint&, const KitDistanceJoint& d) { return d.getMinDistance(); }, false},
        {"maximum distance", [](KitRevoluteJoint&, KitDistanceJoint& d, float v) { d.setMaxDistance(v); },
         [](const KitRevoluteJoint&, const KitDistanceJoint& d) { return d.getMaxDistance(); }, false},
        {"tolerance", [](KitRevoluteJoint&, KitDistanceJoint& d, float v) { d.setTolerance(v); },
         [](const KitRevoluteJoint&, const KitDistanceJoint& d) { return d.getTolerance(); }, false},
        {"stiffness", [](KitRevoluteJoint&, KitDistanceJoint& d, float v) { d.setStiffness(v); },
         [](const KitRevoluteJoint&, const KitDistanceJoint& d) { return d.getStiffness(); }, false},
        {"damping", [](KitRevoluteJoint&, KitDistanceJoint& d, float v) { d.setDamping(v); },
         [](const KitRevoluteJoint&, const KitDistanceJoint& d) { return d.getDamping(); }, false},
    };
    for (const Setter& setter : setters)
    {
        for (float value : {0.0f, 2.5f, big, -1e-6f, -big, -INFINITY, INFINITY, nan})
        {
            SCOPED_TRACE(testing::Message() << setter.name << " set to " << value);
            const bool taken = std::isfinite(value) && (value >= 0.0f || setter.takesNegative);
            setter.set(*revolute, *distance, 1.0f);
            m_Errors.m_Codes.clear();
            setter.set(*revolute, *distance, value);
            EXPECT_EQ(taken ? value : 1.0f, setter.get(*revolute, *distance));
            EXPECT_EQ(taken ? 0u : 1u, m_Errors.m_Codes.size());
        }
    }
    revolute->release();
    distance->release();
    body->release();
}

// Sets a limit record through `set` and reads it back through `get`: a record of finite values at
// both ends of the float range is taken whole without a report; then, from a record whose field i
// holds 1 + i, one not finite in any field (the rest finite) is refused with one report and leaves
// every field of the record before as it was.
template <typename Limit, typename Set, typename Get>
void ExpectLimitTakenWholeOrRefusedWhole(RecordingErrors& errors, std::initializer_list<float Limit::*> fields, Set set,
                                         Get get)
{
    const float big = std::numeric_limits<float>::max();
    const auto expectRead = [&](const Limit& expected) {
        const Limit read = get();
        int index = 0;
        for (float Limit::*field : fields)
            EXPECT_EQ(expected.*field, read.*field) << "field " << index++;
    };
    Limit extremes;
    int index = 0;
    for (float Limit::*field : fields)
    {
        const int i = index++;
        extremes.*field = i % 3 == 0 ? big : i % 3 == 1 ? -big : 0.0f;
    }
    errors.m_Codes.clear();
    set(extremes);
    expectRead(extremes);
    EXPECT_TRUE(errors.m_Codes.empty());

    Limit before;
    index = 0;
    for (float Limit::*field : fields)
        before.*field = 1.0f + static_cast<float>(index++);
    set(before);
    int badIndex = 0;
    for (float Limit::*bad : fields)
    {
        for (float value : {std::nanf(""), INFINITY, -INFINITY})
        {
            SCOPED_TRACE(testing::Message() << "field " << badIndex << " set to " << value);
            Limit refused;
            index = 0;
            for (float Limit::*field : fields)
                refused.*field = 10.0f + static_cast<float>(index++);
            refused.*bad = value;
            errors.m_Codes.clear();
            set(refused);
            expectRead(before);
            ASSERT_EQ(1u, errors.m_Codes.size());
            EXPECT_EQ(kErrorInvalidParameter, errors.m_Codes[0]);
        }
        ++badIndex;
    }
}

// The limits of the D6 and revolute joints: a NaN or infinity in any one field would reach the
// solver, so the record goes in whole or not at all.
TEST_F(KitTest, JointLimitsAreTakenWholeOrRefusedWholeWhenAnyFieldIsNotFinite)
{
    KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 0, 0));
    KitD6Joint* d6 = KitD6JointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 1, 0));
    KitRevoluteJoint* revolute = KitRevoluteJointCreate(*m_Sdk, nullptr, At(0, 1, 0), body, KitPose());
    ASSERT_NE(nullptr, d6);
    ASSERT_NE(nullptr, revolute);
    using P = KitJointLimitParameters;
    {
        SCOPED_TRACE("D6 linear limit");
        using L = KitJointLinearLimit;
        ExpectLimitTakenWholeOrRefusedWhole<L>(
            m_Errors, {&L::value, &P::restitution, &P::bounceThreshold, &P::stiffness, &P::damping, &P::contactDistance},
            [&](const L& limit) { d6->setLinearLimit(limit); }, [&] { return d6->getLinearLimit(); });
    }
    {
        SCOPED_TRACE("D6 swing limit");
        using L = KitJointLimitCone;
        ExpectLimitTakenWholeOrRefusedWhole<L>(
            m_Errors,
            {&L::yAngle, &L::zAngle, &P::restitution, &P::bounceThreshold, &P::stiffness, &P::damping, &P::contactDistance},
            [&](const L& limit) { d6->setSwingLimit(limit); }, [&] { return d6->getSwingLimit(); });
    }
    using A = KitJointAngularLimitPair;
    const std::initializer_list<float A::*> pairFields = {&A::upper,     &A::lower,   &P::restitution,    &P::bounceThreshold,
                                                         &P::stiffness, &P::damping, &P::contactDistance};
    {
        SCOPED_TRACE("D6 twist limit");
        ExpectLimitTakenWholeOrRefusedWhole<A>(
            m_Errors, pairFields, [&](const A& limit) { d6->setTwistLimit(limit); }, [&] { return d6->getTwistLimit(); });
    }
    {
        SCOPED_TRACE("revolute limit");
        ExpectLimitTakenWholeOrRefusedWhole<A>(
            m_Errors, pairFields, [&](const A& limit) { revolute->setLimit(limit); }, [&] { return revolute->getLimit(); });
    }
    d6->release();
    revolute->release();
    body->release();
}

// A body without shapes hung from the world by a hard distance joint 1 below the anchor, with a
// maximum of 2, moves as its twin with a small sphere does (the same mass and inertia, hung 5 to the
// side): it falls the free metre, the joint catches it short of the free fall's 5 metres in the 50
// steps, and it swings back up, never past its start.
TEST_F(KitTest, AJointHoldsABodyWithoutShapesAsItHoldsOneWithShapes)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* bodies[2] = {m_Sdk->createRigidDynamic(At(0, 10, 0)), m_Sdk->createRigidDynamic(At(5, 10, 0))};
    ASSERT_NE(nullptr, bodies[1]->createShape(KitSphereGeometry(0.1f), *m_Material, kShapeSimulation));
    KitDistanceJoint* joints[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(scene->addActor(*bodies[i]));
        joints[i] = KitDistanceJointCreate(*m_Sdk, nullptr, At(5.0f * i, 11, 0), bodies[i], KitPose());
        ASSERT_NE(nullptr, joints[i]);
        joints[i]->setMaxDistance(2.0f);
        joints[i]->setDistanceJointFlags(kDistanceJointMaxEnabled);
        EXPECT_EQ(scene, joints[i]->getScene());
    }
    float lowest = 10.0f;
    float highestAfterLowest = 0.0f;
    for (int step = 0; step < 50; ++step)
    {
        Step(*scene, 1);
        const float y = bodies[0]->getGlobalPose().p.y;
        ASSERT_NEAR(bodies[1]->getGlobalPose().p.y, y, 1e-5f) << step;
        ASSERT_NEAR(0.0f, bodies[0]->getGlobalPose().p.x, 1e-5f) << step;
        if (y < lowest)
            highestAfterLowest = lowest = y;
        highestAfterLowest = std::max(highestAfterLowest, y);
    }
    EXPECT_LT(lowest, 9.0f);
    EXPECT_GT(lowest, 9.0f - 0.1f);
    EXPECT_GT(highestAfterLowest, lowest + 0.1f);
    EXPECT_LT(highestAfterLowest, 10.0f);
    for (KitDistanceJoint* joint : joints)
        joint->release();
    scene->release();
}

// A break limit is passed only by more than it: a box held by a fixed joint at its centre carries
// its weight on the linear rows alone, so a break torque of 0 holds it, while a break force of 0
// breaks the joint in the first step; held off its centre, the weight's lever breaks a torque
// limit of 0 too; without gravity the joint carries nothing, and limits of 0 hold it.
TEST_F(KitTest, ABreakLimitOfZeroIsPassedOnlyByAForceOrTorqueOnItsOwnSide)
{
    const float none = 3.40282347e38f;
    const struct
    {
        const char* name;
        float breakForce;
        float breakTorque;
        Vector3f anchor;
        bool gravity;
        bool breaks;
    } cases[] = {
        {"torque limit 0, held at the centre", none, 0.0f, Vector3f(0, 0, 0), true, false},
        {"force limit 0, held at the centre", 0.0f, none, Vector3f(0, 0, 0), true, true},
        {"torque limit 0, held off the centre", none, 0.0f, Vector3f(0.5f, 0, 0), true, true},
        {"both limits 0, carrying nothing", 0.0f, 0.0f, Vector3f(0.5f, 0, 0), false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Events.m_Broken.clear();
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        body->setGravityDisabled(!c.gravity);
        KitFixedJoint* joint = KitFixedJointCreate(*m_Sdk, body, At(c.anchor.x, c.anchor.y, c.anchor.z), nullptr,
                                                   At(c.anchor.x, 3 + c.anchor.y, c.anchor.z));
        ASSERT_NE(nullptr, joint);
        joint->setBreakForce(c.breakForce, c.breakTorque);
        Step(*scene, 5);
        EXPECT_EQ(c.breaks ? 1u : 0u, m_Events.m_Broken.size());
        EXPECT_EQ(c.breaks, (joint->getConstraintFlags() & kConstraintBroken) != 0);
        joint->release();
        scene->release();
    }
}

// What a joint reports is the force and torque on actor 0, the torque about actor 0's centre: a
// 1 kg box held by a fixed joint 1 to its -x side is pushed up by its weight, 9.81, and, at rest,
// not turned; the world in its place is pulled down as much. A kinematic box carrying that box 1 to
// its +x side by a joint at its own centre is pulled down by the weight too, and turned by it about
// -z with a lever of 1; with the two swapped, the carried box is held up and not turned.
TEST_F(KitTest, AJointReportsTheForceAndTorqueOnItsFirstActor)
{
    const float g = 9.81f;
    const struct
    {
        const char* name;
        bool carrier;
        bool carriedFirst;
        Vector3f force;
        Vector3f torque;
    } cases[] = {
        {"box first, world second", false, true, Vector3f(0, g, 0), Vector3f(0, 0, 0)},
        {"world first, box second", false, false, Vector3f(0, -g, 0), Vector3f(0, 0, 0)},
        {"carrier first, box second", true, false, Vector3f(0, -g, 0), Vector3f(0, 0, -g)},
        {"box first, carrier second", true, true, Vector3f(0, g, 0), Vector3f(0, 0, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* carried = DynamicBox(*scene, At(1, 3, 0), Vector3f(0.25f, 0.25f, 0.25f));
        // Kept awake: it would fall asleep while it still sways on the joint, and a sleeping body
        // leaves the force of its last awake step. Four seconds take the sway to under a hundredth.
        carried->setSleepThreshold(0.0f);
        KitRigidDynamic* carrier = nullptr;
        if (c.carrier)
        {
            carrier = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.25f, 0.25f, 0.25f));
            carrier->setRigidBodyFlag(kRigidBodyKinematic, true);
        }
        // Both frames meet at the carrier's centre, the world's (0, 3, 0) without one.
        const KitPose carriedFrame = At(-1, 0, 0);
        const KitPose carrierFrame = c.carrier ? KitPose() : At(0, 3, 0);
        KitFixedJoint* joint = c.carriedFirst ? KitFixedJointCreate(*m_Sdk, carried, carriedFrame, carrier, carrierFrame)
                                              : KitFixedJointCreate(*m_Sdk, carrier, carrierFrame, carried, carriedFrame);
        ASSERT_NE(nullptr, joint);
        Step(*scene, 200);
        Vector3f force, torque;
        joint->getConstraint()->getForce(force, torque);
        EXPECT_NEAR(c.force.x, force.x, 0.05f);
        EXPECT_NEAR(c.force.y, force.y, 0.05f);
        EXPECT_NEAR(c.force.z, force.z, 0.05f);
        EXPECT_NEAR(c.torque.x, torque.x, 0.05f);
        EXPECT_NEAR(c.torque.y, torque.y, 0.05f);
        EXPECT_NEAR(c.torque.z, torque.z, 0.05f);
        joint->release();
        scene->release();
    }
}

// A joint whose actor is released holds the other body no more, in whichever slot the released one
// sat, and stays out of the world when that body later leaves and rejoins its scene or the joint's
// collision switch changes: it must not come back holding the body to the world. A box joined to a
// kinematic carrier whose carrier stays is held through the same. Let go, the box falls freely for
// half a second: 9.81 * 0.02^2 * (25 * 26 / 2) = 1.275 in 25 steps; held, it moves no more than
// the few hundredths the joint lets a box sag on its lever.
TEST_F(KitTest, AJointWhoseActorIsReleasedHoldsTheOtherBodyNoMore)
{
    enum Then
    {
        kNothing,
        kLeavesAndRejoins,
        kCollisionSwitched
    };
    const struct
    {
        const char* name;
        bool carrierFirst;
        bool carrierReleased;
    } joins[] = {
        {"carrier first, released", true, true},
        {"carrier second, released", false, true},
        {"carrier first, kept", true, false},
    };
    for (const auto& join : joins)
    {
        for (Then then : {kNothing, kLeavesAndRejoins, kCollisionSwitched})
        {
            SCOPED_TRACE(testing::Message() << join.name << ", then " << static_cast<int>(then));
            KitScene* scene = MakeScene(m_Inline);
            KitRigidDynamic* carrier = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.25f, 0.25f, 0.25f));
            carrier->setRigidBodyFlag(kRigidBodyKinematic, true);
            KitRigidDynamic* box = DynamicBox(*scene, At(1, 3, 0), Vector3f(0.25f, 0.25f, 0.25f));
            box->setSleepThreshold(0.0f);
            KitFixedJoint* joint = join.carrierFirst ? KitFixedJointCreate(*m_Sdk, carrier, At(0.5f, 0, 0), box, At(-0.5f, 0, 0))
                                                     : KitFixedJointCreate(*m_Sdk, box, At(-0.5f, 0, 0), carrier, At(0.5f, 0, 0));
            ASSERT_NE(nullptr, joint);
            Step(*scene, 5);
            if (join.carrierReleased)
            {
                carrier->release();
                KitRigidActor* actor0 = nullptr;
                KitRigidActor* actor1 = nullptr;
                joint->getActors(actor0, actor1);
                EXPECT_EQ(join.carrierFirst ? nullptr : box, actor0);
                EXPECT_EQ(join.carrierFirst ? box : nullptr, actor1);
            }
            if (then == kLeavesAndRejoins)
            {
                scene->removeActor(*box);
                ASSERT_TRUE(scene->addActor(*box));
            }
            else if (then == kCollisionSwitched)
            {
                joint->setConstraintFlag(kConstraintCollisionEnabled, true);
            }
            box->setLinearVelocity(Vector3f(0, 0, 0));
            box->setAngularVelocity(Vector3f(0, 0, 0));
            const float start = box->getGlobalPose().p.y;
            Step(*scene, 25);
            const float fall = start - box->getGlobalPose().p.y;
            if (join.carrierReleased)
            {
                EXPECT_NEAR(1.275f, fall, 0.01f);
            }
            else
            {
                EXPECT_NEAR(0.0f, fall, 0.05f);
            }
            joint->release();
            if (!join.carrierReleased)
                carrier->release();
            scene->release();
        }
    }
}
} // namespace
