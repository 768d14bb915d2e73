// The one-step moves and the velocity access of Rigidbody2D over the real 2D solver: the velocity a
// move gives for one fixed step and what comes back after it, the shortest turn, and the warnings a
// static body gives.

#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Testing/Physics2DWorldTest.h"
#include "Tools/Testing/LogCapture.h"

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
} // namespace
