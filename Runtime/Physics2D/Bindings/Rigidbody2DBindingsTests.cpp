// The 2D rigid body's script members under the real scripting runtime (the readers in
// Testing/Rigidbody2DBindingScripts.cs) over the real 2D solver: what a script reads back after it
// sets, the warnings, the moves and forces over a step, and the empty exception of every member once
// the body is gone.
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Physics2D/Testing/Physics2DBindingTest.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class Rigidbody2DBindingTest : public Physics2DBindingTest
{
protected:
    void SetUp() override
    {
        Physics2DBindingTest::SetUp();
        m_Cube = MakeAt("Cube", Vector3f(0, 2, 0), "Rigidbody2D", "BoxCollider2D");
        m_Body = ComponentOf<Rigidbody2D>(*m_Cube, g_Rigidbody2DClassRecord);
    }

    std::string CallBody(const char* method, std::initializer_list<float> numbers = {})
    {
        return Call("Rigidbody2DCalls", method, {GetManagedWrapper(m_Body)}, numbers);
    }

    ScriptingObjectPtr Ground()
    {
        if (m_Ground == nullptr)
        {
            m_Ground = MakeAt("Ground", Vector3f(0, -1, 0), "BoxCollider2D");
            ComponentOf<BoxCollider2D>(*m_Ground, g_BoxCollider2DClassRecord)->SetSize(Vector2f(10, 1));
        }
        return GetManagedWrapper(m_Ground->FindComponentOfType(g_Collider2DClassRecord));
    }

    GameObject* m_Cube = nullptr;
    GameObject* m_Ground = nullptr;
    Rigidbody2D* m_Body = nullptr;
};

TEST_F(Rigidbody2DBindingTest, EveryMemberOfADestroyedBodyRaisesAnEmptyNullReferenceException)
{
    ScriptingObjectPtr wrapper = GetManagedWrapper(m_Body);
    ScriptingObjectPtr ground = Ground();
    DestroyObjectWithRules(m_Body, false);
    std::string expected = "64 ";
    for (int i = 0; i < 64; ++i)
        expected += "NullReferenceException:empty;";
    EXPECT_EQ(expected, Call("Rigidbody2DCalls", "AfterDestroy", {wrapper, ground}));
}

TEST_F(Rigidbody2DBindingTest, ScriptBooleansOfAnyNonZeroByteStoreOne)
{
    for (float raw : {2.0f, 255.0f, 1.0f})
        EXPECT_EQ("1 1 1 1 1", CallBody("Booleans", {raw})) << raw;
    EXPECT_EQ("0 0 0 0 0", CallBody("Booleans", {0.0f}));
}

TEST_F(Rigidbody2DBindingTest, AStaticBodyWarnsWithItselfAsContextAndKeepsNoVelocity)
{
    m_Body->SetBodyType(kBodyTypeStatic, false);
    LogCapture log;
    EXPECT_EQ("(0 0)", CallBody("SetVelocity", {3, 4}));
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Cannot use 'velocity' on a static body.", entries[0].message);
    EXPECT_EQ(m_Body->GetInstanceID(), entries[0].instanceID);
    EXPECT_EQ(b2Vec2(0, 0), m_Body->GetBody()->GetLinearVelocity());
}

TEST_F(Rigidbody2DBindingTest, MovePositionReachesTheTargetInOneStepAndKeepsTheOldVelocity)
{
    m_Body->SetGravityScale(0.0f);
    // The velocity before the move is what scripts read until the step has used the move.
    EXPECT_EQ("(0 0)", CallBody("MoveTo", {1.5f, 3}));
    m_Manager->SimulateStep(0.02f);
    EXPECT_EQ("(1.5 3) 0", CallBody("Pose"));
    EXPECT_EQ(b2Vec2(0, 0), m_Body->GetBody()->GetLinearVelocity());
}

// The runtime prints floats to nine digits: 30.0000019 is the float nearest 30.000002, 1000000.06
// the one at 1000000.0625.
TEST_F(Rigidbody2DBindingTest, TeleportsClampAndRotationsConvertInSinglePrecision)
{
    EXPECT_EQ("90 30.0000019 1000000.06 (1000000 -1000000)", CallBody("Rotations"));
}

TEST_F(Rigidbody2DBindingTest, MassIsClampedAndAutoMassRefusesIt)
{
    EXPECT_EQ("0.0001", CallBody("Mass", {0}));
    EXPECT_EQ("0.0001", CallBody("Mass", {-2}));
    EXPECT_EQ("1000000", CallBody("Mass", {5e6f}));
    m_Body->SetUseAutoMass(true);
    const std::string autoMass = CallBody("Mass", {3});
    LogCapture log;
    EXPECT_EQ(autoMass, CallBody("Mass", {7}));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Mass cannot be set on the rigid-body when it is using auto-mass.", log.Entries()[0].message);
}

TEST_F(Rigidbody2DBindingTest, ABodyTypeOutOfRangeIsStoredAndMakesTheSolverBodyStatic)
{
    EXPECT_EQ("7", CallBody("BodyType", {7}));
    EXPECT_EQ(7, m_Body->GetBodyType());
    EXPECT_EQ(b2_staticBody, m_Body->GetBody()->GetType());
    EXPECT_EQ("1", CallBody("BodyType", {1}));
    EXPECT_EQ(b2_kinematicBody, m_Body->GetBody()->GetType());
}

TEST_F(Rigidbody2DBindingTest, AnImpulseChangesTheVelocityByImpulseOverMass)
{
    EXPECT_EQ("(1 0) 0", CallBody("Impulse", {2, 2}));
    EXPECT_EQ("(0.25 0) 0", CallBody("Impulse", {4, 1}));
}

// Turned by 90 degrees at (0, 2): the body's x axis points up the world's y.
TEST_F(Rigidbody2DBindingTest, FrameConversionsFollowTheBodysPose)
{
    const std::string text = CallBody("Frames", {90});
    EXPECT_EQ("(0 2) (-4.371139E-08 3) (1 0) (-4.371139E-08 1) (1 -4.371139E-08)", text);
}

TEST_F(Rigidbody2DBindingTest, APointOnASpinningBodyMovesAtTheSpinTimesItsLever)
{
    EXPECT_EQ("90 (0 1.57079637) (0 0)", CallBody("Spin"));
}

TEST_F(Rigidbody2DBindingTest, ConstraintsDragsAndModesReadBackAsStored)
{
    EXPECT_EQ("5 True 1 False 0 1000000 -1000000", CallBody("Constraints"));
    EXPECT_EQ("7 5 2", CallBody("Modes"));
    EXPECT_FALSE(m_Body->GetBody()->IsBullet());
}

TEST_F(Rigidbody2DBindingTest, SleepZeroesTheVelocityAndWakeUpLeavesItZero)
{
    EXPECT_EQ("True False (0 0) False (0 0)", CallBody("Sleeping"));
}

TEST_F(Rigidbody2DBindingTest, TheBodysMaterialReachesItsCollidersAndNullClearsIt)
{
    ScriptingObjectPtr collider = WrapperOf<Collider2D>(*m_Cube, g_Collider2DClassRecord);
    EXPECT_EQ("True 0.7 0.5 True 0.4 0", Call("Rigidbody2DCalls", "Material", {GetManagedWrapper(m_Body), collider}));
    EXPECT_EQ(0, m_Body->GetSharedMaterial());
}

TEST_F(Rigidbody2DBindingTest, CustomInertiaAndCentreOfMassHoldOnADynamicBody)
{
    EXPECT_EQ("0.0001 (0.25 -0.5) (0.25 -0.5)", CallBody("MassFrame"));
}

// The cube's bottom (1.5) is two units above the ground's top (-0.5); the sweep stops within the
// solver's skin.
TEST_F(Rigidbody2DBindingTest, TheBodysQueriesAndSweepSeeTheSceneButNotItself)
{
    ScriptingObjectPtr ground = Ground();
    EXPECT_EQ("False True False 1 True 1.99 True 0",
              Call("Rigidbody2DCalls", "Queries", {GetManagedWrapper(m_Body), ground}));
    EXPECT_EQ("False False False", Call("Rigidbody2DCalls", "Touching", {GetManagedWrapper(m_Body), ground}));
    for (int i = 0; i < 200; ++i)
        m_Manager->SimulateStep(0.02f);
    EXPECT_EQ("True True False", Call("Rigidbody2DCalls", "Touching", {GetManagedWrapper(m_Body), ground}));
}

// Falling, then turned kinematic: it keeps its velocity and gravity no longer acts on it.
TEST_F(Rigidbody2DBindingTest, ABodyTurnedKinematicMidFallStopsFeelingGravity)
{
    for (int i = 0; i < 10; ++i)
        m_Manager->SimulateStep(0.02f);
    m_Body->SetVelocity(Vector2f(0, 0));
    EXPECT_EQ("(0 0)", CallBody("MakeKinematic"));
    const float y = m_Body->GetPosition().y;
    for (int i = 0; i < 50; ++i)
        m_Manager->SimulateStep(0.02f);
    EXPECT_EQ(y, m_Body->GetPosition().y);
}
} // namespace
