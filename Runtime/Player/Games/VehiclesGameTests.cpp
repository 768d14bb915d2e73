// The wheels' game (Scripts/VehiclesGame.cs) played headless: a car of mass 1000 on four default
// wheel colliders, its front axle nearer its centre than its rear one, built by its script, one
// fixed step of 0.02 s a frame.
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

// The body's centre of mass is its box's centre; the front wheels (0 and 1) stand 1.5 ahead of it
// and the rear ones 2.5 behind, 1 to either side. The sprung masses are the smallest that add up to
// the mass and balance about the centre: m = l0 + l2 z with 4 l0 - 2 l2 = 1000 and
// -2 l0 + 17 l2 = 0, so l2 = 31.25 and l0 = 265.625: 312.5 on each front wheel and 187.5 on each
// rear one, as the lever rule 1000 x 2.5 / 4 / 2 gives (an even share, 250, would hold for a centre
// midway between the axles). At rest after a second (the suspension's damping ratio
// 4500 / (2 sqrt(35000 m)) is 0.68 and more, long settled) the body's balance on its four springs
// has each hold that share of the weight, 3065.625 and 1839.375, within the 3 percent its settling
// is given (two diagonal springs read about a percent under their share after that second).
TEST(Vehicles, AParkedCarRestsOnAllFourWheelsEachCarryingItsShare)
{
    const double sprung[4] = {312.5, 312.5, 187.5, 187.5};
    for (int wheel = 0; wheel < 4; ++wheel)
    {
        const std::string key = "wheel " + std::to_string(wheel) + " at rest";
        EXPECT_TRUE(Within(kVehiclesGame.Finished(), key, 0, 1, 1)) << key;
        EXPECT_TRUE(Within(kVehiclesGame.Finished(), key, 1, sprung[wheel] - 0.01, sprung[wheel] + 0.01)) << key;
        EXPECT_TRUE(Within(kVehiclesGame.Finished(), key, 2, sprung[wheel] * 9.81 * 0.97, sprung[wheel] * 9.81 * 1.03)) << key;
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
