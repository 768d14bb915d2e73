// Forces, impulses and the world/body conversions of Rigidbody2D over the real 2D solver: what each
// kind changes in the body, which bodies ignore them, and the conversions of a turned, moving body.

#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Testing/Physics2DWorldTest.h"

#include <gtest/gtest.h>

namespace
{
class Rigidbody2DForcesTest : public Physics2DWorldTest
{
protected:
    // A unit box of density 1 (mass 1, centre at the body origin) at (1, 2), turned 90 degrees.
    Rigidbody2D* MakeTurnedBox()
    {
        GameObject* box = MakeAt("Box", Vector3f(1, 2, 0), "Rigidbody2D", "BoxCollider2D");
        Rigidbody2D* body = ComponentOf<Rigidbody2D>(*box, g_Rigidbody2DClassRecord);
        body->GetBody()->SetTransform(b2Vec2(1, 2), 1.5707964f);
        return body;
    }
    static void ExpectNear(const Vector2f& expected, const Vector2f& actual)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-5f);
        EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    }
};

TEST_F(Rigidbody2DForcesTest, ForcesAccumulateImpulsesChangeTheVelocityAtOnce)
{
    struct Case
    {
        const char* name;
        void (*apply)(Rigidbody2D&, int32_t kind);
        int32_t kind;
        b2Vec2 force;
        float torque;
        b2Vec2 velocity;
        float angularVelocity;
    };
    const Case cases[] = {
        {"force", [](Rigidbody2D& b, int32_t k) { b.AddForce(Vector2f(2, 0), k); }, 0, b2Vec2(2, 0), 0, b2Vec2(0, 0), 0},
        {"kind 2 is an impulse", [](Rigidbody2D& b, int32_t k) { b.AddForce(Vector2f(2, 0), k); }, 2, b2Vec2(0, 0), 0,
         b2Vec2(2, 0), 0},
        // Body space (1, 0) is world (0, 1) on the turned body.
        {"relative impulse", [](Rigidbody2D& b, int32_t k) { b.AddRelativeForce(Vector2f(1, 0), k); }, 1, b2Vec2(0, 0),
         0, b2Vec2(0, 1), 0},
        // One unit right of the centre, pushing up: torque 1.
        {"force at a position",
         [](Rigidbody2D& b, int32_t k) { b.AddForceAtPosition(Vector2f(0, 1), Vector2f(2, 2), k); }, 0, b2Vec2(0, 1),
         1, b2Vec2(0, 0), 0},
        {"torque", [](Rigidbody2D& b, int32_t k) { b.AddTorque(3, k); }, 0, b2Vec2(0, 0), 3, b2Vec2(0, 0), 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Rigidbody2D* body = MakeTurnedBox();
        body->GetBody()->SetAwake(false);
        test.apply(*body, test.kind);
        const b2Body& solver = *body->GetBody();
        EXPECT_TRUE(solver.IsAwake());
        EXPECT_NEAR(test.force.x, solver.m_force.x, 1e-5f);
        EXPECT_NEAR(test.force.y, solver.m_force.y, 1e-5f);
        EXPECT_NEAR(test.torque, solver.m_torque, 1e-5f);
        EXPECT_NEAR(test.velocity.x, solver.GetLinearVelocity().x, 1e-5f);
        EXPECT_NEAR(test.velocity.y, solver.GetLinearVelocity().y, 1e-5f);
        EXPECT_NEAR(test.angularVelocity, solver.GetAngularVelocity(), 1e-5f);
        TearDown();
        SetUp();
    }
}

TEST_F(Rigidbody2DForcesTest, AnImpulseAtAPositionTurnsTheBodyByTheInverseInertia)
{
    Rigidbody2D* body = MakeTurnedBox();
    const float inverseInertia = body->GetBody()->m_invI;
    ASSERT_GT(inverseInertia, 0.0f);
    body->AddForceAtPosition(Vector2f(0, 1), Vector2f(2, 2), 1);
    EXPECT_NEAR(inverseInertia, body->GetBody()->GetAngularVelocity(), 1e-5f);
    EXPECT_NEAR(1.0f, body->GetBody()->GetLinearVelocity().y, 1e-5f);
}

TEST_F(Rigidbody2DForcesTest, KinematicAndStaticBodiesIgnoreForces)
{
    for (const int32_t type : {kBodyTypeKinematic, kBodyTypeStatic})
    {
        SCOPED_TRACE(type);
        Rigidbody2D* body = MakeTurnedBox();
        body->SetBodyType(type, false);
        const bool wasAwake = body->GetBody()->IsAwake();
        body->AddForce(Vector2f(5, 5), 0);
        body->AddForce(Vector2f(5, 5), 1);
        body->AddForceAtPosition(Vector2f(5, 5), Vector2f(3, 3), 1);
        body->AddTorque(5, 1);
        EXPECT_EQ(0.0f, body->GetBody()->m_force.x);
        EXPECT_EQ(0.0f, body->GetBody()->GetLinearVelocity().x);
        EXPECT_EQ(0.0f, body->GetBody()->GetAngularVelocity());
        EXPECT_EQ(wasAwake, body->GetBody()->IsAwake());
        TearDown();
        SetUp();
    }
}

TEST_F(Rigidbody2DForcesTest, ConversionsUseTheBodysPoseAndTheVelocityAtAPoint)
{
    Rigidbody2D* body = MakeTurnedBox();
    ExpectNear(Vector2f(1, 0), body->GetPoint(Vector2f(1, 3)));
    ExpectNear(Vector2f(1, 3), body->GetRelativePoint(Vector2f(1, 0)));
    ExpectNear(Vector2f(1, 0), body->GetVector(Vector2f(0, 1)));
    ExpectNear(Vector2f(0, 1), body->GetRelativeVector(Vector2f(1, 0)));
    body->GetBody()->m_linearVelocity = b2Vec2(1, 0);
    body->GetBody()->m_angularVelocity = 2.0f;
    // v + w x (p - c) at one unit above the centre: (1 - 2, 0).
    ExpectNear(Vector2f(-1, 0), body->GetPointVelocity(Vector2f(1, 3)));
    ExpectNear(Vector2f(-1, 0), body->GetRelativePointVelocity(Vector2f(1, 0)));
    EXPECT_TRUE(body->OverlapPoint(Vector2f(1.2f, 2.3f)));
    EXPECT_FALSE(body->OverlapPoint(Vector2f(3, 3)));

    body->SetBodyType(kBodyTypeStatic, false);
    ExpectNear(Vector2f(0, 0), body->GetPointVelocity(Vector2f(1, 3)));
}
} // namespace
