// Mass, inertia and constraints of Rigidbody2D over the real 2D solver: auto mass from the
// colliders, the mass and inertia settings and their ranges, frozen rotation and the joints that
// freeze a position axis, and the warnings.

#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Testing/Physics2DWorldTest.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
const char* const kMassWarning = "Mass cannot be set on the rigid-body when it is using auto-mass.";
const char* const kConstraintsWarning = "Cannot use 'constraints' on a static body.";

class Rigidbody2DMassTest : public Physics2DWorldTest
{
protected:
    Rigidbody2D* MakeBody(const char* collider, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject* gameObject = MakeAt("Body", position, "Rigidbody2D", collider);
        return ComponentOf<Rigidbody2D>(*gameObject, g_Rigidbody2DClassRecord);
    }
};

TEST_F(Rigidbody2DMassTest, AutoMassIsTheAreaOfTheSolidCollidersOrOne)
{
    Rigidbody2D* circle = MakeBody("CircleCollider2D");
    circle->SetUseAutoMass(true);
    EXPECT_NEAR(0.7853982f, circle->GetMass(), 1e-6f);
    EXPECT_NEAR(0.7853982f, circle->GetBody()->GetMass(), 1e-6f);

    Rigidbody2D* trigger = MakeBody("CircleCollider2D", Vector3f(5, 0, 0));
    ComponentOf<Collider2D>(*trigger->GetGameObject(), g_Collider2DClassRecord)->SetIsTrigger(true);
    trigger->SetUseAutoMass(true);
    EXPECT_EQ(1.0f, trigger->GetMass());
}

TEST_F(Rigidbody2DMassTest, MassAndInertiaSettingsAreClampedAndScaleTheShapesInertia)
{
    Rigidbody2D* body = MakeBody("BoxCollider2D");
    // A 2 x 1 box of density 1 has mass 2 and inertia 2 * 5 / 12 about its centre.
    ComponentOf<BoxCollider2D>(*body->GetGameObject(), g_BoxCollider2DClassRecord)->SetSize(Vector2f(2, 1));
    body->SetMass(4);
    EXPECT_NEAR(2.0f * (2.0f * 5.0f / 12.0f), body->GetInertia(), 1e-5f);
    EXPECT_NEAR(0.25f, body->GetBody()->m_invMass, 1e-6f);
    struct Case
    {
        float value;
        float stored;
    };
    for (const Case& test : {Case{0, 1e-4f}, Case{1e9f, 1e6f}, Case{3, 3}})
    {
        body->SetMass(test.value);
        EXPECT_EQ(test.stored, body->GetMass());
        body->SetInertia(test.value);
        EXPECT_EQ(test.stored, body->GetInertia());
    }
    body->SetCenterOfMass(Vector2f(0.5f, 0));
    EXPECT_EQ(Vector2f(0.5f, 0), body->GetCenterOfMass());
    EXPECT_EQ(Vector2f(0.5f, 0), body->GetWorldCenterOfMass());
    // The custom centre outlives a change of the collider.
    ComponentOf<BoxCollider2D>(*body->GetGameObject(), g_BoxCollider2DClassRecord)->SetSize(Vector2f(3, 1));
    EXPECT_EQ(Vector2f(0.5f, 0), body->GetCenterOfMass());

    body->SetUseAutoMass(true);
    LogCapture log;
    body->SetMass(7);
    EXPECT_EQ(1, log.Count(kMassWarning));
    EXPECT_NEAR(3.0f, body->GetMass(), 1e-5f);
}

TEST_F(Rigidbody2DMassTest, FrozenRotationIgnoresTorque)
{
    Rigidbody2D* body = MakeBody("BoxCollider2D");
    body->SetFreezeRotation(true);
    EXPECT_EQ(kConstraintFreezeRotation, body->GetConstraints());
    EXPECT_EQ(0.0f, body->GetBody()->m_invI);
    body->AddTorque(10, 1);
    body->AddForceAtPosition(Vector2f(0, 10), Vector2f(1, 0), 1);
    EXPECT_EQ(0.0f, body->GetBody()->GetAngularVelocity());
    body->SetFreezeRotation(false);
    EXPECT_GT(body->GetBody()->m_invI, 0.0f);
}

TEST_F(Rigidbody2DMassTest, AFrozenAxisHoldsThroughAnImpulseAndIsReanchoredWhereTheBodyIs)
{
    struct Case
    {
        int32_t constraints;
        Vector2f impulse;
        bool holdsX;
        bool holdsY;
    };
    for (const Case& test : {Case{kConstraintFreezePositionX, Vector2f(5, 0), true, false},
                             Case{kConstraintFreezePositionY, Vector2f(5, 0), false, true},
                             Case{kConstraintFreezePositionX | kConstraintFreezePositionY, Vector2f(5, 5), true, true}})
    {
        SCOPED_TRACE(test.constraints);
        Rigidbody2D* body = MakeBody("BoxCollider2D", Vector3f(2, 3, 0));
        body->SetConstraints(test.constraints);
        EXPECT_EQ(test.holdsX, body->GetFreezeJoint(true) != nullptr);
        EXPECT_EQ(test.holdsY, body->GetFreezeJoint(false) != nullptr);
        body->AddForce(test.impulse, 1);
        for (int32_t step = 0; step < 50; ++step)
            m_Manager->SimulateStep(0.02f);
        const b2Vec2 position = body->GetBody()->GetPosition();
        EXPECT_EQ(test.holdsX, fabsf(position.x - 2.0f) < 1e-3f) << position.x;
        EXPECT_EQ(test.holdsY, fabsf(position.y - 3.0f) < 1e-3f) << position.y;
        TearDown();
        SetUp();
    }
}

TEST_F(Rigidbody2DMassTest, ConstraintsOnAStaticBodyAreStoredWithOneWarningAndNoJoint)
{
    Rigidbody2D* body = MakeBody("BoxCollider2D");
    body->SetBodyType(kBodyTypeStatic, false);
    LogCapture log;
    body->SetConstraints(kConstraintFreezePositionX);
    body->SetConstraints(kConstraintFreezePositionX);
    EXPECT_EQ(1, log.Count(kConstraintsWarning));
    EXPECT_EQ(kConstraintFreezePositionX, body->GetConstraints());
    EXPECT_EQ(nullptr, body->GetFreezeJoint(true));
    body->SetConstraints(0);
    EXPECT_EQ(1u, log.Entries().size());
}
} // namespace
