// The one-step moves, the pose and the velocity access of Rigidbody2D over the real 2D solver: the
// velocity a move gives for one fixed step and what comes back after it, the shortest turn, the
// teleports, the warnings a static body gives, the damping and gravity settings and sleeping.

#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Testing/Physics2DWorldTest.h"
#include "Tools/Testing/LogCapture.h"

#include <cmath>

#include <gtest/gtest.h>

namespace
{
class Rigidbody2DMotionTest : public Physics2DWorldTest
{
protected:
    // A box floating without gravity, so that only the moves change its motion.
    Rigidbody2D* MakeFloatingBox()
    {
        GameObject* box = MakeAt("Box", Vector3f(0, 0, 0), "Rigidbody2D", "BoxCollider2D");
        Rigidbody2D* body = ComponentOf<Rigidbody2D>(*box, g_Rigidbody2DClassRecord);
        body->SetGravityScale(0.0f);
        return body;
    }
};

TEST_F(Rigidbody2DMotionTest, MovePositionReachesTheTargetInOneStepThenTheOldVelocityComesBack)
{
    Rigidbody2D* body = MakeFloatingBox();
    body->SetVelocity(Vector2f(0.5f, 0));
    body->MovePosition(Vector2f(0.1f, 0.2f));
    // 50 x the distance for a fixed step of 0.02 s, with no damping; the old velocity is what reads.
    EXPECT_NEAR(5.0f, body->GetBody()->GetLinearVelocity().x, 1e-5f);
    EXPECT_NEAR(10.0f, body->GetBody()->GetLinearVelocity().y, 1e-5f);
    EXPECT_EQ(0.0f, body->GetBody()->m_linearDamping);
    EXPECT_EQ(Vector2f(0.5f, 0), body->GetVelocity());
    // A velocity set meanwhile is the one restored.
    body->SetVelocity(Vector2f(0, 0.25f));
    m_Manager->SimulateStep(0.02f);
    EXPECT_NEAR(0.1f, body->GetBody()->GetPosition().x, 1e-5f);
    EXPECT_NEAR(0.2f, body->GetBody()->GetPosition().y, 1e-5f);
    EXPECT_EQ(0.0f, body->GetBody()->GetLinearVelocity().x);
    EXPECT_EQ(0.25f, body->GetBody()->GetLinearVelocity().y);
    EXPECT_EQ(body->GetLinearDrag(), body->GetBody()->m_linearDamping);
}

TEST_F(Rigidbody2DMotionTest, MoveRotationTurnsTheShortestWay)
{
    struct Case
    {
        float from;
        float to;
        float turn;
    };
    for (const Case& test : {Case{0, 350, -10}, Case{0, 90, 90}, Case{170, -170, 20}, Case{0, -720, 0}})
    {
        SCOPED_TRACE(test.to);
        Rigidbody2D* body = MakeFloatingBox();
        body->GetBody()->SetTransform(b2Vec2(0, 0), test.from * 0.017453292f);
        body->SetAngularVelocity(30);
        body->MoveRotation(test.to);
        EXPECT_NEAR(test.turn * 0.017453292f * 50.0f, body->GetBody()->GetAngularVelocity(), 1e-3f);
        EXPECT_NEAR(30.0f, body->GetAngularVelocity(), 1e-4f);
        m_Manager->SimulateStep(0.02f);
        EXPECT_NEAR((test.from + test.turn) * 0.017453292f, body->GetBody()->GetAngle(), 1e-4f);
        EXPECT_NEAR(30.0f, body->GetAngularVelocity(), 1e-4f);
        TearDown();
        SetUp();
    }
}

TEST_F(Rigidbody2DMotionTest, AStaticBodyWarnsAndKeepsStill)
{
    Rigidbody2D* body = MakeFloatingBox();
    body->SetBodyType(kBodyTypeStatic, false);
    struct Case
    {
        const char* warning;
        void (*call)(Rigidbody2D&);
    };
    const Case cases[] = {
        {"Cannot use 'MovePosition' on a static body.", [](Rigidbody2D& b) { b.MovePosition(Vector2f(3, 3)); }},
        {"Cannot use 'MoveRotation' on a static body.", [](Rigidbody2D& b) { b.MoveRotation(45); }},
        {"Cannot use 'velocity' on a static body.", [](Rigidbody2D& b) { b.SetVelocity(Vector2f(3, 3)); }},
        {"Cannot use 'angularVelocity' on a static body.", [](Rigidbody2D& b) { b.SetAngularVelocity(45); }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.warning);
        LogCapture log;
        test.call(*body);
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(test.warning, entries[0].message);
        EXPECT_EQ(0x200u, entries[0].mode);
        EXPECT_EQ(body->GetInstanceID(), entries[0].instanceID);
        EXPECT_EQ("", entries[0].file);
    }
    m_Manager->SimulateStep(0.02f);
    EXPECT_EQ(0.0f, body->GetBody()->GetPosition().x);
    EXPECT_EQ(0.0f, body->GetBody()->GetAngle());
    EXPECT_EQ(Vector2f(0, 0), body->GetVelocity());
    EXPECT_EQ(0.0f, body->GetAngularVelocity());
}
// Without a body (an inactive game object) the pose reads from the Transform and setting it does
// nothing; the angle is the turn about z, the same for both signs of the quaternion.
TEST_F(Rigidbody2DMotionTest, WithoutABodyThePoseIsTheTransformsAndCannotBeSet)
{
    GameObject* box = MakeAt("Box", Vector3f(3, -4, 5), "Rigidbody2D");
    box->SetActive(false);
    Rigidbody2D* body = ComponentOf<Rigidbody2D>(*box, g_Rigidbody2DClassRecord);
    ASSERT_EQ(nullptr, body->GetBody());
    EXPECT_FALSE(body->IsSleeping());
    const float half = 0.5f * 90.0f * 0.017453292f;
    for (const Quaternionf& turn : {Quaternionf(0, 0, sinf(half), cosf(half)), Quaternionf(0, 0, -sinf(half), -cosf(half))})
    {
        TransformOf(*box)->SetRotation(turn);
        EXPECT_NEAR(90.0f, body->GetRotation(), 1e-4f);
    }
    body->SetPosition(Vector2f(7, 8));
    body->SetRotation(10);
    EXPECT_EQ(Vector2f(3, -4), body->GetPosition());
    EXPECT_EQ(Vector3f(3, -4, 5), TransformOf(*box)->GetPosition());
    EXPECT_NEAR(90.0f, body->GetRotation(), 1e-4f);
}

// Setting the pose moves the body at once, within range, wakes it, ends a pending one-step move
// (its velocity comes back) and leaves no previous pose to interpolate from.
TEST_F(Rigidbody2DMotionTest, SettingThePoseTeleportsTheBodyAndEndsAPendingMove)
{
    Rigidbody2D* body = MakeFloatingBox();
    body->SetVelocity(Vector2f(0.5f, 0));
    body->SetAngularVelocity(45);
    body->MovePosition(Vector2f(1, 1));
    body->MoveRotation(90);
    body->SetSleeping(true);
    body->GetPoseRecord().hasPreviousPose = true;
    body->SetPosition(Vector2f(2e6f, -3));
    EXPECT_EQ(Vector2f(1e6f, -3), body->GetPosition());
    EXPECT_FALSE(body->IsSleeping());
    EXPECT_FALSE(body->GetPoseRecord().velocityPending);
    EXPECT_EQ(0.5f, body->GetBody()->GetLinearVelocity().x);
    EXPECT_EQ(body->GetLinearDrag(), body->GetBody()->m_linearDamping);
    EXPECT_FALSE(body->GetPoseRecord().hasPreviousPose);
    // The turn still pending until the rotation is set.
    EXPECT_TRUE(body->GetPoseRecord().angularVelocityPending);
    body->SetRotation(-30);
    EXPECT_NEAR(-30.0f, body->GetRotation(), 1e-4f);
    EXPECT_NEAR(-30.0f * 0.017453292f, body->GetBody()->GetAngle(), 1e-6f);
    EXPECT_FALSE(body->GetPoseRecord().angularVelocityPending);
    EXPECT_NEAR(45.0f, body->GetAngularVelocity(), 1e-4f);
    EXPECT_EQ(Vector2f(1e6f, -3), body->GetPosition());
}

// Drags and gravity scales keep to their ranges; a drag set during a move arrives after the step;
// a gravity scale of 0, or a change of no more than 1e-6, leaves a sleeping body asleep.
TEST_F(Rigidbody2DMotionTest, DragAndGravityScaleKeepToTheirRangesAndWakeOnlyForARealChange)
{
    Rigidbody2D* body = MakeFloatingBox();
    body->SetDrag(-3);
    body->SetAngularDrag(2e6f);
    EXPECT_EQ(0.0f, body->GetLinearDrag());
    EXPECT_EQ(1e6f, body->GetAngularDrag());
    EXPECT_EQ(1e6f, body->GetBody()->m_angularDamping);
    body->MovePosition(Vector2f(0.1f, 0));
    body->SetDrag(2);
    EXPECT_EQ(2.0f, body->GetLinearDrag());
    EXPECT_EQ(0.0f, body->GetBody()->m_linearDamping);
    m_Manager->SimulateStep(0.02f);
    EXPECT_EQ(2.0f, body->GetBody()->m_linearDamping);

    struct Case
    {
        float from;
        float to;
        float stored;
        float onBody;
        bool wakes;
    };
    const Case cases[] = {{1, 0, 0, 0, false},
                          {1, 1.0000005f, 1.0000005f, 1, false},
                          {1, 1.5f, 1.5f, 1.5f, true},
                          {1, 2e6f, 1e6f, 1e6f, true},
                          {0, -2e6f, -1e6f, -1e6f, true}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.to);
        body->SetGravityScale(test.from);
        body->SetSleeping(true);
        body->SetGravityScale(test.to);
        EXPECT_EQ(test.stored, body->GetGravityScale());
        EXPECT_EQ(test.onBody, body->GetBody()->m_gravityScale);
        EXPECT_EQ(!test.wakes, body->IsSleeping());
    }
}

// Sleep stops every motion and waking restarts the clock; a static body stays asleep either way;
// a dragged Dynamic body is kinematic meanwhile and ignores forces, a Kinematic one is left alone.
TEST_F(Rigidbody2DMotionTest, SleepingAndDraggingChangeOnlyWhatTheirBodyTypeAllows)
{
    Rigidbody2D* body = MakeFloatingBox();
    body->SetVelocity(Vector2f(1, 2));
    body->SetAngularVelocity(90);
    body->AddForce(Vector2f(3, 0), 0);
    body->SetSleeping(true);
    EXPECT_TRUE(body->IsSleeping());
    EXPECT_EQ(Vector2f(0, 0), body->GetVelocity());
    EXPECT_EQ(0.0f, body->GetAngularVelocity());
    EXPECT_EQ(0.0f, body->GetBody()->m_force.x);
    body->SetSleeping(false);
    EXPECT_FALSE(body->IsSleeping());
    EXPECT_EQ(0.0f, body->GetBody()->m_sleepTime);

    body->SetDragBehaviour(true);
    EXPECT_EQ(b2_kinematicBody, body->GetBody()->GetType());
    body->AddForce(Vector2f(0, 5), 1);
    EXPECT_EQ(Vector2f(0, 0), body->GetVelocity());
    body->SetDragBehaviour(false);
    EXPECT_EQ(b2_dynamicBody, body->GetBody()->GetType());
    body->AddForce(Vector2f(0, 5), 1);
    EXPECT_GT(body->GetVelocity().y, 0.0f);

    body->SetBodyType(kBodyTypeKinematic, false);
    body->SetDragBehaviour(false);
    EXPECT_EQ(b2_kinematicBody, body->GetBody()->GetType());
    body->SetBodyType(kBodyTypeStatic, false);
    for (bool sleep : {false, true})
    {
        body->SetSleeping(sleep);
        EXPECT_TRUE(body->IsSleeping());
    }
}
// A Transform moved by a script takes its body along at once and cancels a pending one-step move;
// a frozen axis holds the new place.
TEST_F(Rigidbody2DMotionTest, MovingTheTransformTeleportsTheBodyAndCancelsAPendingMove)
{
    Rigidbody2D* body = MakeFloatingBox();
    body->SetVelocity(Vector2f(0.5f, 0));
    body->MovePosition(Vector2f(1, 1));
    body->SetConstraints(kConstraintFreezePositionX);
    GameObject& box = *body->GetGameObject();
    TransformOf(box)->SetPosition(Vector3f(4, 3, 0));
    EXPECT_EQ(Vector2f(4, 3), body->GetPosition());
    EXPECT_FALSE(body->GetPoseRecord().velocityPending);
    EXPECT_EQ(Vector2f(0.5f, 0), body->GetVelocity());
    const float half = 0.5f * 90.0f * 0.017453292f;
    TransformOf(box)->SetRotation(Quaternionf(0, 0, sinf(half), cosf(half)));
    EXPECT_NEAR(90.0f, body->GetRotation(), 1e-4f);
    EXPECT_EQ(Vector2f(4, 3), body->GetPosition());
    for (int step = 0; step < 10; ++step)
        m_Manager->SimulateStep(0.02f);
    // Held at the new x while the velocity along x is refused.
    EXPECT_NEAR(4.0f, body->GetPosition().x, 1e-3f);
    EXPECT_NEAR(4.0f, TransformOf(box)->GetPosition().x, 1e-3f);
}

// A change made by an animation that animates physics moves the body over the next step instead,
// unless the body is static; a scale change alone leaves the body where it is.
TEST_F(Rigidbody2DMotionTest, AnAnimatedTransformMovesItsBodyOverTheNextStep)
{
    Rigidbody2D* body = MakeFloatingBox();
    GameObject& box = *body->GetGameObject();
    TransformOf(box)->SetPositionWithoutNotification(Vector3f(0.1f, 0, 0));
    body->TransformChanged(0x20 | 1);
    EXPECT_EQ(Vector2f(0, 0), body->GetPosition());
    EXPECT_NEAR(5.0f, body->GetBody()->GetLinearVelocity().x, 1e-5f);
    m_Manager->SimulateStep(0.02f);
    EXPECT_NEAR(0.1f, body->GetPosition().x, 1e-5f);
    EXPECT_EQ(0.0f, body->GetBody()->GetLinearVelocity().x);

    body->TransformChanged(8);
    EXPECT_NEAR(0.1f, body->GetPosition().x, 1e-5f);
    body->SetBodyType(kBodyTypeStatic, false);
    LogCapture log;
    TransformOf(box)->SetPositionWithoutNotification(Vector3f(2, 0, 0));
    body->TransformChanged(0x20 | 1);
    // A static solver body cannot move over a step: it is put there.
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(2.0f, body->GetPosition().x);
}

// While the step writes a falling parent back, its Kinematic child's body follows the child's
// Transform; an awake Dynamic child keeps its own body and is written back at its own depth.
TEST_F(Rigidbody2DMotionTest, ChildrenOfAWrittenParentFollowOnlyWhenTheStepDoesNotMoveThem)
{
    GameObject* parent = MakeAt("Parent", Vector3f(0, 0, 0), "Rigidbody2D");
    GameObject* kinematic = MakeAt("Kinematic", Vector3f(5, 0, 0), "Rigidbody2D");
    GameObject* dynamic = MakeAt("Dynamic", Vector3f(-5, 0, 0), "Rigidbody2D");
    Parent(*kinematic, *parent);
    Parent(*dynamic, *parent);
    Rigidbody2D* kinematicBody = ComponentOf<Rigidbody2D>(*kinematic, g_Rigidbody2DClassRecord);
    Rigidbody2D* dynamicBody = ComponentOf<Rigidbody2D>(*dynamic, g_Rigidbody2DClassRecord);
    kinematicBody->SetBodyType(kBodyTypeKinematic, false);
    dynamicBody->SetGravityScale(0.0f);
    for (int step = 0; step < 5; ++step)
        m_Manager->SimulateStep(0.02f);
    const float fallen = TransformOf(*parent)->GetPosition().y;
    ASSERT_LT(fallen, -0.01f);
    EXPECT_NEAR(fallen, kinematicBody->GetPosition().y, 1e-6f);
    EXPECT_NEAR(fallen, TransformOf(*kinematic)->GetPosition().y, 1e-6f);
    // Without gravity the Dynamic child's body stays put, and so does its written-back Transform.
    EXPECT_EQ(0.0f, dynamicBody->GetPosition().y);
    EXPECT_NEAR(0.0f, TransformOf(*dynamic)->GetPosition().y, 1e-6f);
}
// Root motion through the message: a Kinematic body is put at its place plus the delta, turned to
// the target; a Dynamic one gets the animation's velocity with its own vertical velocity kept by
// the gravity weight, the rest of gravity cancelled, and turns over the next step; a static body or
// motion another component took is left alone.
TEST_F(Rigidbody2DMotionTest, RootMotionMovesKinematicBodiesAtOnceAndDynamicOnesByVelocity)
{
    const float half = 0.5f * 90.0f * 0.017453292f;
    auto motionOf = [half](float dx, float dy, float weight) {
        RootMotionData motion = {{dx, dy, 0.0f}, {0.0f, 0.0f, sinf(half), cosf(half)}, weight, false};
        return motion;
    };
    auto send = [](Rigidbody2D& body, RootMotionData& motion) {
        MessageData data = MessageData::FromPointer(kOnAnimatorMoveBuiltin.parameterType, &motion);
        body.GetGameObject()->DeliverMessage(kOnAnimatorMoveBuiltin, data);
    };

    Rigidbody2D* kinematic = MakeFloatingBox();
    kinematic->SetBodyType(kBodyTypeKinematic, false);
    kinematic->SetPosition(Vector2f(1, 1));
    RootMotionData motion = motionOf(0.5f, -0.25f, 1.0f);
    send(*kinematic, motion);
    EXPECT_TRUE(motion.handled);
    EXPECT_EQ(Vector2f(1.5f, 0.75f), kinematic->GetPosition());
    EXPECT_NEAR(90.0f, kinematic->GetRotation(), 1e-4f);
    send(*kinematic, motion);
    EXPECT_EQ(Vector2f(1.5f, 0.75f), kinematic->GetPosition());

    struct Case
    {
        float weight;
        Vector2f velocity;
        float force;
    };
    // Without a frame time the delta is the velocity; a body falling at 4 keeps that part of it.
    for (const Case& test : {Case{0.0f, Vector2f(0.5f, -0.25f), 9.81f}, Case{1.0f, Vector2f(0.5f, -4.0f), 0.0f},
                             Case{0.5f, Vector2f(0.5f, -2.125f), 4.905f}})
    {
        SCOPED_TRACE(test.weight);
        Rigidbody2D* dynamic = MakeFloatingBox();
        dynamic->SetGravityScale(1.0f);
        dynamic->SetVelocity(Vector2f(3, -4));
        RootMotionData moving = motionOf(0.5f, -0.25f, test.weight);
        send(*dynamic, moving);
        EXPECT_TRUE(moving.handled);
        EXPECT_NEAR(test.velocity.x, dynamic->GetBody()->GetLinearVelocity().x, 1e-5f);
        EXPECT_NEAR(test.velocity.y, dynamic->GetBody()->GetLinearVelocity().y, 1e-5f);
        EXPECT_NEAR(test.force, dynamic->GetBody()->m_force.y, 1e-4f);
        EXPECT_TRUE(dynamic->GetPoseRecord().angularVelocityPending);
        EXPECT_NEAR(0.5f * 3.14159265f * 50.0f, dynamic->GetBody()->GetAngularVelocity(), 1e-3f);
        TearDown();
        SetUp();
    }

    Rigidbody2D* still = MakeFloatingBox();
    still->SetBodyType(kBodyTypeStatic, false);
    RootMotionData ignored = motionOf(1, 1, 0);
    send(*still, ignored);
    EXPECT_FALSE(ignored.handled);
    EXPECT_EQ(Vector2f(0, 0), still->GetPosition());
}
} // namespace
