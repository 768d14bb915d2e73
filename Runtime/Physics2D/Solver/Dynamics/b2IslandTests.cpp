#include "Runtime/Physics2D/Solver/Common/b2StackAllocator.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Testing/b2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace b2testing;

namespace
{
// The tuning record as the 2D physics settings' reset writes it (degrees converted).
b2SolverSettings IslandTestResetSettings()
{
    b2SolverSettings settings = b2_initialSolverSettings;
    settings.maxRotationSpeed = 360.0f * b2_degreesToRadians;
    settings.maxAngularCorrection = 8.0f * b2_degreesToRadians;
    settings.angularSleepTolerance = 2.0f * b2_degreesToRadians;
    return settings;
}
} // namespace

TEST(Island, VelocitiesIntegrateGravityForcesAndDamping)
{
    std::unique_ptr<b2World> world = MakeWorld();
    b2Body* damped = AddCircle(world.get(), b2Vec2(0.0f, 0.0f), 0.5f);
    damped->m_gravityScale = 0.0f;
    damped->m_linearDamping = 1.0f;
    damped->m_angularDamping = 1.0f;
    damped->m_linearVelocity.Set(3.0f, 0.0f);
    damped->m_angularVelocity = 2.0f;

    b2Body* floating = AddCircle(world.get(), b2Vec2(10.0f, 0.0f), 0.5f);
    floating->m_gravityScale = 0.0f;
    floating->m_linearVelocity.Set(0.0f, 1.5f);

    b2Body* pushed = AddCircle(world.get(), b2Vec2(20.0f, 0.0f), 0.5f);
    pushed->m_gravityScale = 2.0f;
    pushed->m_force.Set(1.0f, 0.0f);
    pushed->m_torque = 0.5f;

    b2Body* kinematic = AddCircle(world.get(), b2Vec2(30.0f, 0.0f), 0.5f, b2_kinematicBody);
    kinematic->m_linearVelocity.Set(1.0f, 0.0f);

    for (int32_t step = 1; step <= 3; ++step)
    {
        StepScenario(world.get());
        float factor = powf(1.0f / 1.02f, static_cast<float>(step));
        EXPECT_NEAR(3.0f * factor, damped->m_linearVelocity.x, 1e-5f);
        EXPECT_NEAR(2.0f * factor, damped->m_angularVelocity, 1e-5f);
    }
    EXPECT_EQ(b2Vec2(0.0f, 1.5f), floating->m_linearVelocity);
    // One step of force (forces are cleared after each step): h·F/m and h·T/I; gravity at twice
    // its scale for every step.
    EXPECT_NEAR(0.02f / pushed->m_mass, pushed->m_linearVelocity.x, 1e-6f);
    EXPECT_NEAR(3.0f * 0.02f * 2.0f * -9.81f, pushed->m_linearVelocity.y, 1e-5f);
    EXPECT_NEAR(0.02f * 0.5f * pushed->m_invI, pushed->m_angularVelocity, 1e-6f);
    EXPECT_EQ(b2Vec2_zero, pushed->m_force) << "forces are cleared after each step";
    EXPECT_EQ(0.0f, pushed->m_torque);
    EXPECT_EQ(b2Vec2(1.0f, 0.0f), kinematic->m_linearVelocity);
    EXPECT_NEAR(30.06f, kinematic->GetPosition().x, 1e-5f);
}

TEST(Island, PerStepTranslationAndRotationLimitsCutTheVelocityForGood)
{
    ScopedSolverSettings restore;
    b2SetSolverSettings(IslandTestResetSettings());
    EXPECT_FLOAT_EQ(39.47842f, b2GetMaxRotationSpeedSquared());

    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    b2Body* fast = AddCircle(world.get(), b2Vec2(0.0f, 0.0f), 0.5f);
    fast->m_linearVelocity.Set(10000.0f, 0.0f);
    b2Body* spinning = AddCircle(world.get(), b2Vec2(0.0f, 50.0f), 0.5f);
    spinning->m_angularVelocity = 500.0f;
    b2Body* kinematic = AddCircle(world.get(), b2Vec2(0.0f, -50.0f), 0.5f, b2_kinematicBody);
    kinematic->m_linearVelocity.Set(0.0f, -20000.0f);

    StepScenario(world.get());
    EXPECT_FLOAT_EQ(100.0f, fast->GetPosition().x);
    EXPECT_FLOAT_EQ(5000.0f, fast->m_linearVelocity.x);
    EXPECT_NEAR(b2_twoPi, spinning->GetAngle(), 1e-5f);
    EXPECT_NEAR(314.159f, spinning->m_angularVelocity, 1e-3f);
    EXPECT_FLOAT_EQ(-150.0f, kinematic->GetPosition().y) << "kinematic bodies are limited too";
    EXPECT_FLOAT_EQ(-5000.0f, kinematic->m_linearVelocity.y);

    // Under the limit nothing is cut.
    StepScenario(world.get());
    EXPECT_FLOAT_EQ(200.0f, fast->GetPosition().x);
    EXPECT_FLOAT_EQ(5000.0f, fast->m_linearVelocity.x);
}

TEST(Island, ARestingIslandSleepsAfterTwentyFiveStepsUnlessABodyMayNot)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    b2Body* resting = AddCircle(world.get(), b2Vec2(0.0f, 0.0f), 0.5f);
    b2Body* insomniac = AddCircle(world.get(), b2Vec2(10.0f, 0.0f), 0.5f);
    insomniac->m_flags &= ~b2Body::e_autoSleepFlag;
    // Below both tolerances.
    resting->m_linearVelocity.Set(0.005f, 0.0f);
    resting->m_angularVelocity = 0.01f;

    StepScenario(world.get(), 24);
    EXPECT_TRUE(resting->IsAwake());
    EXPECT_NEAR(0.48f, resting->m_sleepTime, 1e-5f);
    StepScenario(world.get());
    EXPECT_FALSE(resting->IsAwake());
    EXPECT_EQ(0.0f, resting->m_sleepTime);
    EXPECT_EQ(b2Vec2_zero, resting->m_linearVelocity);
    EXPECT_EQ(0.0f, resting->m_angularVelocity);

    StepScenario(world.get(), 500);
    EXPECT_TRUE(insomniac->IsAwake());
    EXPECT_EQ(0.0f, insomniac->m_sleepTime);

    // Moving faster than a tolerance resets the sleep time.
    resting->SetAwake(true);
    StepScenario(world.get(), 10);
    resting->m_angularVelocity = 0.05f;
    StepScenario(world.get());
    EXPECT_EQ(0.0f, resting->m_sleepTime);

    // With sleep off for the world nothing sleeps, and turning it off wakes every body.
    resting->SetAwake(false);
    world->SetAllowSleeping(false);
    EXPECT_TRUE(resting->IsAwake());
    resting->m_angularVelocity = 0.0f;
    StepScenario(world.get(), 50);
    EXPECT_TRUE(resting->IsAwake());
}

TEST(Island, AnIslandWhosePositionsDidNotConvergeStaysAwake)
{
    ScopedSolverSettings restore;
    b2SolverSettings settings = b2_initialSolverSettings;
    settings.maxLinearCorrection = 0.001f;
    b2SetSolverSettings(settings);

    for (bool deep : {false, true})
    {
        std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
        AddGroundBox(world.get(), 10.0f);
        // Resting in its slop, or sunk half a unit into the ground with no speed at all.
        b2Body* box = AddBox(world.get(), b2Vec2(0.0f, deep ? 0.0f : 0.515f), 0.5f, 0.5f);
        for (int32_t i = 0; i < 25; ++i)
            world->Step(0.02f, 8, 1);
        EXPECT_EQ(deep, box->IsAwake()) << deep;
        EXPECT_LT(box->GetPosition().y, 0.52f);
    }
}

TEST(Island, PostSolveReportsEachIslandContactAfterThePositionsAreWritten)
{
    std::unique_ptr<b2World> world = MakeWorld();
    RecordingContactListener listener;
    world->SetContactListener(&listener);
    AddGroundBox(world.get(), 10.0f);
    b2Body* box = AddBox(world.get(), b2Vec2(0.0f, 0.51f), 0.5f, 0.5f);
    b2Vec2 positionAtPostSolve = b2Vec2_zero;
    int32_t postSolves = 0;
    struct PositionProbe : RecordingContactListener
    {
        void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override
        {
            RecordingContactListener::PostSolve(contact, impulse);
            *position = body->GetPosition();
            ++*calls;
        }
        b2Body* body;
        b2Vec2* position;
        int32_t* calls;
    } probe;
    probe.body = box;
    probe.position = &positionAtPostSolve;
    probe.calls = &postSolves;
    world->SetContactListener(&probe);

    StepScenario(world.get());
    EXPECT_EQ(1, postSolves);
    EXPECT_EQ(box->GetPosition(), positionAtPostSolve);
    ASSERT_EQ(ContactEvent::kPostSolve, probe.events.back().kind);
    EXPECT_EQ(2, probe.events.back().count);
    EXPECT_GT(probe.events.back().normalImpulse0, 0.0f);
    EXPECT_EQ("BPS", probe.Letters());

    // Without a listener the step runs the same and reports nothing.
    world->SetContactListener(nullptr);
    StepScenario(world.get(), 5);
    EXPECT_EQ(1, postSolves);
    (void)listener;
}

TEST(StackAllocatorLimit, AThirtyThirdLiveEntryEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            b2StackAllocator* stack = new b2StackAllocator;
            for (int32_t i = 0; i < 33; ++i)
                stack->Allocate(16);
        },
        "more than 32 live entries");

    b2StackAllocator* stack = new b2StackAllocator;
    for (int32_t i = 0; i < b2_maxStackEntries; ++i)
        stack->Allocate(16);
    EXPECT_EQ(32, stack->GetEntryCount());
    for (int32_t i = 0; i < b2_maxStackEntries; ++i)
        stack->Free(nullptr);
    EXPECT_EQ(0, stack->GetIndex());
    delete stack;
}
