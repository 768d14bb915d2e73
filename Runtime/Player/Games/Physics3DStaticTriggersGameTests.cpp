// The static triggers game (Scripts/Physics3DStaticTriggersGame.cs) played headless: a character
// controller collecting coins that are triggers without a rigid body, a kinematic body pushed
// through static triggers and a static wall, and static colliders moved onto sleeping bodies, one
// fixed step of 0.02 s a frame; every object counts what it hears by the other collider's name.
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <string>

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;
using gametest::Within;

const gametest::DeclaredGame kStaticTriggersGame(
    gametest::GameSetup("Physics3DStaticTriggers", "Physics3DStaticTriggersGame", {"--bare-scene"}));

// What the listener heard of the other, as it said it: trigger enters, trigger exits, collision
// enters.
::testing::AssertionResult Heard(const std::string& listener, const std::string& other, double enters, double exits,
                                 double hits)
{
    const std::string key = listener + " heard " + other;
    const double expected[] = {enters, exits, hits};
    for (size_t i = 0; i < 3; ++i)
    {
        const ::testing::AssertionResult within =
            Within(kStaticTriggersGame.Finished(), key, i, expected[i], expected[i]);
        if (!within)
            return within;
    }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(Physics3DStaticTriggers, TheGameEndsByItsOwnQuit)
{
    EXPECT_TRUE(EndedCleanly(kStaticTriggersGame.Finished()));
    EXPECT_EQ(1, CountSaid(kStaticTriggersGame.Finished(), "finished"));
}

// The controller walks straight through the four coins to x 9 (180 strides of 0.05): each coin it
// passes is one enter and one exit on both sides, the one on a kinematic body as well, and the
// coin that destroys itself on its enter is heard once and never again, with no exit.
TEST(Physics3DStaticTriggers, AControllerCollectsEachCoinOnceByName)
{
    const gametest::GameRun& run = kStaticTriggersGame.Finished();
    EXPECT_TRUE(Within(run, "collector at x", 0, 9.0 - 1e-3, 9.0 + 1e-3));
    for (const char* coin : {"Coin1", "Coin3", "Token"})
    {
        EXPECT_TRUE(Heard("Collector", coin, 1, 1, 0)) << coin;
        EXPECT_TRUE(Heard(coin, "Collector", 1, 1, 0)) << coin;
    }
    EXPECT_TRUE(Heard("Collector", "Coin2", 1, 0, 0));
    EXPECT_EQ(1, CountSaid(run, "Coin2 heard Collector and goes"));
}

// The kinematic body meets both static gates, one enter and one exit each on both sides, and goes
// through the wall that is no trigger without a collision message on either side; the dynamic body
// thrown against the same wall is heard hitting it once, so the wall does listen.
TEST(Physics3DStaticTriggers, AKinematicBodyMeetsStaticTriggersButNoStaticWall)
{
    const gametest::GameRun& run = kStaticTriggersGame.Finished();
    EXPECT_TRUE(Within(run, "pusher at x", 0, 9.0 - 1e-3, 9.0 + 1e-3));
    for (const char* gate : {"Gate1", "Gate2"})
    {
        EXPECT_TRUE(Heard("Pusher", gate, 1, 1, 0)) << gate;
        EXPECT_TRUE(Heard(gate, "Pusher", 1, 1, 0)) << gate;
    }
    EXPECT_TRUE(Heard("Pusher", "Wall", 0, 0, 0));
    EXPECT_TRUE(Heard("Wall", "Pusher", 0, 0, 0));
    EXPECT_TRUE(Heard("Wall", "Thrown", 0, 0, 1));
    EXPECT_TRUE(Heard("Thrown", "Wall", 0, 0, 1));
}

// A static trigger moved onto a sleeping body, and a static box moved onto a sleeping body's
// trigger, are heard on the step they arrive, while both bodies still sleep, and heard leaving
// once moved away: one enter and one exit on each side.
TEST(Physics3DStaticTriggers, AStaticColliderMovedOntoASleepingBodyMeetsItsTrigger)
{
    const gametest::GameRun& run = kStaticTriggersGame.Finished();
    EXPECT_EQ(1, CountSaid(run, "at step 30 asleep 1 1 heard 0 0"));
    EXPECT_EQ(1, CountSaid(run, "after the arrival asleep 1 1 heard 1 1"));
    EXPECT_TRUE(Heard("Zone", "Sleeper", 1, 1, 0));
    EXPECT_TRUE(Heard("Sleeper", "Zone", 1, 1, 0));
    EXPECT_TRUE(Heard("Sensor", "Crate", 1, 1, 0));
    EXPECT_TRUE(Heard("Crate", "Sensor", 1, 1, 0));
}
