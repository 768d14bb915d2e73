// The falling boxes game (Scripts/FallingBoxesGame.cs) drawn in a 1024 x 768 window with the
// writer's own quality settings, anisotropic filtering on: a thousand boxes, ten layers of ten by
// ten columns a unit apart, box n starting at height 1 + n / 100, each layer a quarter unit aside
// from the one below so that the columns topple onto the ground, whose face is at height 0.
// Gravity is 9.81 down, one fixed step of 0.02 s a frame: every step's pile is drawn.
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <cmath>
#include <string>

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;
using gametest::Figures;

const int kBoxes = 1000;

const gametest::DeclaredGame kFallingBoxesGame(
    gametest::GameSetup("FallingBoxes", "FallingBoxesGame", {"--falling-boxes", std::to_string(kBoxes)})
        .Drawn()
        .WithPlayerSwitches({"-screen-fullscreen", "0", "-screen-width", "1024", "-screen-height", "768"})
        .WithVariable("LP_NUM_THREADS", "4"));
} // namespace

// The game draws its 200 timed frames and quits by itself, within the suite's alarm. How long the
// slowest frame took depends on the machine: it is recorded (slowest_frame_seconds,
// frames_over_one_second in the test's properties), not bounded.
TEST(FallingBoxes, TheGameDrawsItsTimedFramesAndEndsByItsOwnQuit)
{
    const gametest::GameRun& run = kFallingBoxesGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_EQ(1, CountSaid(run, "boxes " + std::to_string(kBoxes)));
    EXPECT_EQ(1, CountSaid(run, "finished"));
    const std::vector<double> frames = Figures(run, "frames");
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ(200.0, frames[0]);
    RecordProperty("slowest_frame_seconds", std::to_string(frames[1]));
    RecordProperty("frames_over_one_second", std::to_string(static_cast<int>(frames[2])));
}

// After a second every box is finite, above the ground's face and below where it started: the
// boxes fall, land and topple, and none is flung up, through the ground or out of reach.
TEST(FallingBoxes, AfterASecondEveryBoxStandsAboveTheGroundAndBelowItsStart)
{
    const gametest::GameRun& run = kFallingBoxesGame.Finished();
    for (int n = 0; n < kBoxes; ++n)
    {
        const std::string key = "box " + std::to_string(n) + " after 50 steps at";
        const std::vector<double> at = Figures(run, key);
        ASSERT_EQ(3u, at.size()) << key << "\n" << run.output.substr(0, 4000);
        const double start = 1.0 + n / 100;
        EXPECT_TRUE(std::isfinite(at[0]) && std::isfinite(at[2])) << key;
        EXPECT_GT(at[1], 0.0) << key;
        EXPECT_LT(at[1], start) << key;
    }
}
