// Forces on rigid bodies over the real kit: the script force modes and their mass scaling, what is
// ignored (zero vectors, bodies outside the scene), and ConstantForce pushing its body in every
// fixed step, in world and body space, or logging its missing body.

#include "Runtime/BaseClasses/BehaviourUpdateManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class RigidbodyForceTest : public PhysicsWorldTest
{
protected:
    static void SetUpTestSuite()
    {
        PhysicsWorldTest::SetUpTestSuite();
        s_OwnsBehaviourManagers = GetFixedUpdateBehaviourManager() == nullptr;
        if (s_OwnsBehaviourManagers)
            InitializeBehaviourClass();
    }
    static void TearDownTestSuite()
    {
        if (s_OwnsBehaviourManagers)
            CleanupBehaviourClass();
        PhysicsWorldTest::TearDownTestSuite();
    }
    static inline bool s_OwnsBehaviourManagers = false;

    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        m_Manager->SetGravity(Vector3f(0, 0, 0));
    }
    // A sphere body in free space.
    Rigidbody* Body(const char* name, const char* extra = nullptr)
    {
        GameObject* gameObject =
            Keep(CreateGameObjectWithComponents(name, "Transform", "SphereCollider", "Rigidbody", extra, nullptr));
        return static_cast<Rigidbody*>(gameObject->FindComponentOfType(g_RigidbodyClassRecord));
    }
    static ConstantForce* ForceOf(Component& component)
    {
        return static_cast<ConstantForce*>(component.GetGameObject()->FindComponentOfType(g_ConstantForceClassRecord));
    }
    // One fixed step as the player runs it: the behaviours' pass, then the simulation.
    static void FixedStep()
    {
        GetFixedUpdateBehaviourManager()->UpdateBehaviours();
        PhysicsFixedStep(0.02f);
    }
    static void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }
};

TEST_F(RigidbodyForceTest, ForceModesReachTheKitWithTheStoredMassWhereTheyAreMassIndependent)
{
    struct Case
    {
        int32_t mode;
        Vector3f vector;
        Vector3f velocity;
    };
    // Mass 4, one step of 0.02 s.
    const Case cases[] = {
        {0, Vector3f(4, 0, 0), Vector3f(0.02f, 0, 0)}, // force
        {1, Vector3f(4, 0, 0), Vector3f(1, 0, 0)},     // impulse
        {2, Vector3f(1, 2, 0), Vector3f(1, 2, 0)},     // velocity change
        {5, Vector3f(1, 0, 0), Vector3f(0.02f, 0, 0)}, // acceleration
        {3, Vector3f(4, 0, 0), Vector3f(0.02f, 0, 0)}, // unknown modes push as forces
        {9, Vector3f(0, 0, 4), Vector3f(0, 0, 0.02f)},
    };
    float apart = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Rigidbody* body = Body("Body");
        apart += 10.0f;
        TransformOf(*body->GetGameObject())->SetPosition(Vector3f(apart, 0, 0));
        body->SetMass(4.0f);
        body->AddForce(c.vector, c.mode);
        PhysicsFixedStep(0.02f);
        ExpectNear(c.velocity, body->GetVelocity());
    }
}

TEST_F(RigidbodyForceTest, ZeroVectorsLeaveASleepingBodyAsleepWhileARealForceWakesIt)
{
    Rigidbody* body = Body("Body");
    body->GetActor()->putToSleep();
    ASSERT_TRUE(body->IsSleeping());
    body->AddForce(Vector3f(0, -0.0f, 0), 0);
    body->AddRelativeForce(Vector3f(0, 0, 0), 1);
    body->AddTorque(Vector3f(0, 0, 0), 2);
    body->AddRelativeTorque(Vector3f(-0.0f, 0, 0), 0);
    EXPECT_TRUE(body->IsSleeping());
    body->AddTorque(Vector3f(0, 1, 0), 2);
    EXPECT_FALSE(body->IsSleeping());
    PhysicsFixedStep(0.02f);
    // Less the angular drag of one step.
    EXPECT_NEAR(1.0f, body->GetAngularVelocity().y, 2e-3f);
}

TEST_F(RigidbodyForceTest, ABodyOutsideTheSceneTakesNoForce)
{
    Rigidbody* body = Body("Body");
    body->CreateBody(false);
    ASSERT_NE(nullptr, body->GetActor());
    body->AddForce(Vector3f(0, 0, 5), 1);
    body->CreateBody(true);
    PhysicsFixedStep(0.02f);
    ExpectNear(Vector3f(0, 0, 0), body->GetVelocity());
}

TEST_F(RigidbodyForceTest, ConstantForcePushesInWorldAndBodySpaceInEveryStep)
{
    Rigidbody* body = Body("Pushed", "ConstantForce");
    TransformOf(*body->GetGameObject())->SetRotation(Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));
    ConstantForce* push = ForceOf(*body);
    ASSERT_NE(nullptr, push);
    push->SetRelativeForce(Vector3f(0, 0, 10));
    FixedStep();
    // Turned 90 degrees about y, the body's forward is world +x.
    ExpectNear(Vector3f(0.2f, 0, 0), body->GetVelocity());
    FixedStep();
    ExpectNear(Vector3f(0.4f, 0, 0), body->GetVelocity());

    push->SetRelativeForce(Vector3f(0, 0, 0));
    push->SetForce(Vector3f(0, 0, 10));
    FixedStep();
    ExpectNear(Vector3f(0.4f, 0, 0.2f), body->GetVelocity());
    EXPECT_EQ(Vector3f(0, 0, 10), push->GetForce());
}

TEST_F(RigidbodyForceTest, ConstantForceTorquesTurnAboutWorldAndBodyAxes)
{
    Rigidbody* body = Body("Spun", "ConstantForce");
    // Turned 90 degrees about y: the body's x axis is world -z.
    TransformOf(*body->GetGameObject())->SetRotation(Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));
    ConstantForce* push = ForceOf(*body);
    push->SetRelativeTorque(Vector3f(1, 0, 0));
    FixedStep();
    const Vector3f spin = body->GetAngularVelocity();
    EXPECT_LT(spin.z, -1e-3f);
    EXPECT_NEAR(0.0f, spin.x, 1e-5f);

    push->SetRelativeTorque(Vector3f(0, 0, 0));
    push->SetTorque(Vector3f(1, 0, 0));
    body->SetAngularVelocity(Vector3f(0, 0, 0));
    FixedStep();
    EXPECT_GT(body->GetAngularVelocity().x, 1e-3f);
}

TEST_F(RigidbodyForceTest, ConstantForceWithResetValuesNeverWakesItsBody)
{
    Rigidbody* body = Body("Resting", "ConstantForce");
    body->GetActor()->putToSleep();
    LogCapture log;
    FixedStep();
    EXPECT_TRUE(body->IsSleeping());
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(RigidbodyForceTest, ConstantForceWithoutABodyLogsInEveryStepItRunsAndUsesABodyAddedLater)
{
    // Adding it by name would bring the Rigidbody it requires.
    GameObject* lone = Keep(CreateGameObjectWithComponents("Lone", "Transform", nullptr));
    ConstantForce* push = static_cast<ConstantForce*>(AddComponentWithoutChecks(*lone, 75));
    ASSERT_NE(nullptr, push);
    ASSERT_EQ(nullptr, lone->FindComponentOfType(g_RigidbodyClassRecord));
    push->SetForce(Vector3f(0, 10, 0));
    ASSERT_TRUE(push->IsAddedToManager());
    const char* message = "ConstantForce requires a Rigidbody component, but non is present.";
    {
        LogCapture log;
        for (int step = 0; step < 3; ++step)
            FixedStep();
        ASSERT_EQ(3, log.Count(message));
        EXPECT_EQ(push->GetInstanceID(), log.Entries()[0].instanceID);
    }
    {
        // Disabled: neither pushes nor logs; enabled again it runs at the next step.
        LogCapture log;
        push->SetEnabled(false);
        FixedStep();
        EXPECT_EQ(0, log.Count(message));
        push->SetEnabled(true);
        FixedStep();
        EXPECT_EQ(1, log.Count(message));
    }
    LogCapture log;
    AddComponentsByName(*lone, "SphereCollider", "Rigidbody", nullptr);
    Rigidbody* body = static_cast<Rigidbody*>(lone->FindComponentOfType(g_RigidbodyClassRecord));
    ASSERT_NE(nullptr, body);
    FixedStep();
    EXPECT_EQ(0, log.Count(message));
    ExpectNear(Vector3f(0, 0.2f, 0), body->GetVelocity());
}
// Stored data that holds only the torque.
struct StoredTorqueOnly
{
    Vector3f m_Torque = Vector3f(0, 5, 0);
    static const char* GetTypeName() { return "ConstantForce"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Torque, "m_Torque");
    }
};
struct CheckedForceRead
{
    ConstantForce* force;
    static const char* GetTypeName() { return "ConstantForce"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        force->Transfer(transfer);
    }
};

TEST_F(RigidbodyForceTest, ACheckedReadKeepsTheVectorsTheDataLacks)
{
    Rigidbody* body = Body("Read", "ConstantForce");
    ConstantForce* push = ForceOf(*body);
    push->SetForce(Vector3f(1, 2, 3));
    push->SetRelativeTorque(Vector3f(4, 5, 6));
    StoredTorqueOnly stored;
    StoredObject file = StoreLikeAFile(stored);
    CheckedForceRead target{push};
    EXPECT_TRUE(SafeReadStored(target, file));
    EXPECT_EQ(Vector3f(0, 5, 0), push->GetTorque());
    EXPECT_EQ(Vector3f(1, 2, 3), push->GetForce());
    EXPECT_EQ(Vector3f(4, 5, 6), push->GetRelativeTorque());
    EXPECT_EQ(Vector3f(0, 0, 0), push->GetRelativeForce());
}
} // namespace
