// ConstantForce2D over the real 2D solver: its place in the fixed-update manager, the forces and
// torque it adds each fixed step, the bodies it leaves alone and the repair of loaded values.

#include "Runtime/Physics2D/Effectors/ConstantForce2D.h"
#include "Runtime/Physics2D/Testing/Effector2DWorldTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
class ConstantForce2DTest : public Effector2DWorldTest
{
protected:
    void SetUp() override
    {
        Effector2DWorldTest::SetUp();
        m_OwnsBehaviourManagers = GetFixedUpdateBehaviourManager() == nullptr;
        if (m_OwnsBehaviourManagers)
            InitializeBehaviourClass();
    }
    void TearDown() override
    {
        Effector2DWorldTest::TearDown();
        if (m_OwnsBehaviourManagers)
            CleanupBehaviourClass();
    }
    ConstantForce2D* AddConstantForce(GameObject& gameObject)
    {
        return static_cast<ConstantForce2D*>(AddComponentByName(gameObject, "ConstantForce2D", nullptr));
    }
    // One fixed step as the player loop runs it: the fixed updates, then the 2D step.
    void FixedStep()
    {
        GetFixedUpdateBehaviourManager()->UpdateBehaviours();
        m_Manager->SimulateStep(kStep);
    }
    bool m_OwnsBehaviourManagers = false;
};

TEST_F(ConstantForce2DTest, ForcesAreAddedEachFixedStepBeforeThe2DStep)
{
    Rigidbody2D* body = MakeBox("Body", Vector3f(0, 0, 0));
    body->SetMass(2);
    ConstantForce2D* force = AddConstantForce(*body->GetGameObject());
    ASSERT_TRUE(force->IsInFixedUpdateList());
    force->SetForce(Vector2f(4, 0));
    for (int step = 1; step <= 3; ++step)
    {
        FixedStep();
        EXPECT_NEAR(0.04f * step, body->GetBody()->GetLinearVelocity().x, 1e-5f) << step;
    }
    force->SetEnabled(false);
    EXPECT_FALSE(force->IsInFixedUpdateList());
    FixedStep();
    EXPECT_NEAR(0.12f, body->GetBody()->GetLinearVelocity().x, 1e-5f);
}

TEST_F(ConstantForce2DTest, RelativeForceTurnsWithTheBodyAndTorqueIsInDegrees)
{
    Rigidbody2D* body = MakeBox("Body", Vector3f(0, 0, 0));
    body->GetBody()->SetTransform(b2Vec2(0, 0), 1.5707964f);
    ConstantForce2D* force = AddConstantForce(*body->GetGameObject());
    force->SetRelativeForce(Vector2f(1, 0));
    force->SetTorque(180);
    force->FixedUpdate();
    EXPECT_NEAR(0.0f, body->GetBody()->m_force.x, 1e-6f);
    EXPECT_NEAR(1.0f, body->GetBody()->m_force.y, 1e-6f);
    EXPECT_NEAR(3.1415927f, body->GetBody()->m_torque, 1e-6f);
}

TEST_F(ConstantForce2DTest, ZeroForcesStillKeepTheBodyAwake)
{
    Rigidbody2D* body = MakeBox("Body", Vector3f(0, 0, 0));
    AddConstantForce(*body->GetGameObject());
    body->GetBody()->SetAwake(false);
    FixedStep();
    EXPECT_TRUE(body->GetBody()->IsAwake());
}

TEST_F(ConstantForce2DTest, BodiesThatAreNotDynamicAndMissingBodiesAreLeftAlone)
{
    Rigidbody2D* kinematic = MakeBox("Kinematic", Vector3f(0, 0, 0), Vector2f(1, 1), kBodyTypeKinematic);
    ConstantForce2D* force = AddConstantForce(*kinematic->GetGameObject());
    force->SetForce(Vector2f(5, 5));
    force->FixedUpdate();
    EXPECT_EQ(0.0f, kinematic->GetBody()->m_force.x);
    GameObject* alone = Make("Alone");
    ConstantForce2D* unattached = AddConstantForce(*alone);
    unattached->SetForce(Vector2f(5, 5));
    unattached->FixedUpdate();
    FixedStep();
}

TEST_F(ConstantForce2DTest, ConsistencyZeroesNonFiniteValuesOnly)
{
    GameObject* gameObject = Make("Force");
    ConstantForce2D* force = AddConstantForce(*gameObject);
    const float infinity = std::numeric_limits<float>::infinity();
    force->SetForce(Vector2f(1, infinity));
    force->SetRelativeForce(Vector2f(1, 2));
    force->SetTorque(NAN);
    force->CheckConsistency();
    EXPECT_EQ(Vector2f(0, 0), force->GetForce());
    EXPECT_EQ(Vector2f(1, 2), force->GetRelativeForce());
    EXPECT_EQ(0.0f, force->GetTorque());
}
} // namespace
