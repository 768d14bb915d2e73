// The wheels' game (Scripts/VehiclesGame.cs) played headless: a car of mass 1000 on four default
// wheel colliders, built by its script, one fixed step of 0.02 s a frame.
#include "Runtime/Player/Games/Testing/GameSuite.h"

namespace
{
using gametest::EndedCleanly;
using gametest::Within;

const gametest::DeclaredGame kVehiclesGame(gametest::GameSetup("Vehicles", "VehiclesGame", {"--bare-scene"}));
} // namespace

TEST(Vehicles, TheGameEndsByItsOwnQuit)
{
    EXPECT_TRUE(EndedCleanly(kVehiclesGame.Finished()));
}

// The wheels sit symmetrically about the body's centre of mass, so each carries a quarter of its
// mass, 250; at rest after a second (the suspension's damping ratio 4500 / (2 sqrt(35000 * 250))
// = 0.76 has long settled it) each spring holds its share of the weight, 250 * 9.81 = 2452.5.
TEST(Vehicles, AParkedCarRestsOnAllFourWheelsEachCarryingAQuarter)
{
    for (int wheel = 0; wheel < 4; ++wheel)
    {
        const std::string key = "wheel " + std::to_string(wheel) + " at rest";
        EXPECT_TRUE(Within(kVehiclesGame.Finished(), key, 0, 1, 1)) << key;
        EXPECT_TRUE(Within(kVehiclesGame.Finished(), key, 1, 249.99, 250.01)) << key;
        EXPECT_TRUE(Within(kVehiclesGame.Finished(), key, 2, 2452.5 * 0.97, 2452.5 * 1.03)) << key;
    }
}

// Four wheels driving with 200 each push the car forward with at most 4 * 200 / 0.5 = 1600 against
// the body's mass and the wheels' inertia (4 * 0.5 * 20 * 0.5^2 / 0.5^2 = 40 more): at most 1.538
// a second squared, 3.077 after 2 s and 3.077 units gone; the tires' slip and the wheels' damping
// take little of it (at least 80 percent stays). Rolling, the wheels turn at v / r, 19.1 rpm per
// unit a second.
TEST(Vehicles, AFourWheeledCarDrivesForwardUnderItsMotorTorque)
{
    const gametest::GameRun& run = kVehiclesGame.Finished();
    EXPECT_TRUE(Within(run, "drove after 100 steps", 0, 0.8 * 3.077, 3.08));
    EXPECT_TRUE(Within(run, "drove after 100 steps", 1, 0.8 * 3.077, 3.08));
    const std::vector<double> figures = gametest::Figures(run, "drove after 100 steps");
    ASSERT_EQ(3u, figures.size()) << run.output;
    EXPECT_NEAR(figures[0] * 19.099, figures[2], 0.15 * figures[0] * 19.099) << "rpm against speed";
}
