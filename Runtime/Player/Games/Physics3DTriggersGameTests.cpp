// The trigger passes game (Scripts/Physics3DTriggersGame.cs) played headless: a frozen trigger box
// in each of four lanes, a controller, a kinematic body, a dynamic body and a controller walking on
// a floor each walked through its own trigger and back at 2 units a second, one fixed step of
// 0.02 s a frame.
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <string>

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;
using gametest::Within;

const gametest::DeclaredGame kTriggersGame(gametest::GameSetup("Physics3DTriggers", "Physics3DTriggersGame", {"--bare-scene"}));

// The mover's enters and exits, then those of anything else, as the trigger heard them.
::testing::AssertionResult Heard(const std::string& key, double moverEnters, double moverExits, double otherEnters,
                                 double otherExits)
{
    const double expected[] = {moverEnters, moverExits, otherEnters, otherExits};
    for (size_t i = 0; i < 4; ++i)
    {
        const ::testing::AssertionResult within = Within(kTriggersGame.Finished(), key, i, expected[i], expected[i]);
        if (!within)
            return within;
    }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(Physics3DTriggers, TheGameEndsByItsOwnQuit)
{
    EXPECT_TRUE(EndedCleanly(kTriggersGame.Finished()));
    EXPECT_EQ(1, CountSaid(kTriggersGame.Finished(), "finished"));
}

// Each pass of each kind of mover through its trigger is one enter and one exit, the way there and
// again the way back: two of each in all, and nothing from anything else.
TEST(Physics3DTriggers, EachKindOfMoverEntersAndExitsOncePerPass)
{
    for (const char* mover : {"controller", "kinematic", "dynamic"})
    {
        EXPECT_TRUE(Heard(std::string(mover) + " there", 1, 1, 0, 0)) << mover;
        EXPECT_TRUE(Heard(std::string(mover) + " back", 2, 2, 0, 0)) << mover;
    }
}

// The trigger whose bottom face lies on the floor hears the floor come in once, at the start, and
// never leave: an enter beside the walker's one enter and one exit per pass, told apart by the
// collider it names.
TEST(Physics3DTriggers, ATriggerOnTheFloorHearsTheFloorOnceBesideEachPass)
{
    EXPECT_TRUE(Heard("floor walker there", 1, 1, 1, 0));
    EXPECT_TRUE(Heard("floor walker back", 2, 2, 1, 0));
}

// Every mover is where 400 steps of 0.04 there and back put it: at x -4, within the log's rounding.
TEST(Physics3DTriggers, EveryMoverIsBackWhereItStarted)
{
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(Within(kTriggersGame.Finished(), "back at x", i, -4.0 - 1e-3, -4.0 + 1e-3)) << i;
}
