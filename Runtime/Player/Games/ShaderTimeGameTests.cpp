// The shader time game (Scripts/ShaderTimeGame.cs) drawn on the shared server: the centre of the
// window, where the camera at (0, 0, -5) sees the two-unit quad of "Sample/Time", read back by the
// script at the ends of frames 31 and 91, and the window the player showed at its 60th swap.
#include "Runtime/Player/Games/Testing/GamePicture.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <cmath>
#include <vector>

namespace
{
const gametest::DeclaredGame kShaderTimeGame(
    gametest::GameSetup("ShaderTime", "ShaderTimeGame", {"--bare-scene", "--time-shader"}).Drawn(60));

// What "read N" says: frame, time since the scene loaded, delta, smoothed delta, then the bytes.
struct TimeRead
{
    double frame = 0.0;
    double time = 0.0;
    double delta = 0.0;
    double smoothed = 0.0;
    double rgb[3] = {0.0, 0.0, 0.0};
};

::testing::AssertionResult SaidTimeRead(const gametest::GameRun& run, const std::string& key, TimeRead& read)
{
    const std::vector<double> figures = gametest::Figures(run, key);
    if (figures.size() != 7)
        return ::testing::AssertionFailure() << "the game said no \"" << key << "\" of seven figures\n" << run.output;
    read.frame = figures[0];
    read.time = figures[1];
    read.delta = figures[2];
    read.smoothed = figures[3];
    for (int c = 0; c < 3; ++c)
        read.rgb[c] = figures[4 + c];
    return ::testing::AssertionSuccess();
}

// The shader's colour in levels at time t with delta dt: a quarter of t, the sine of t / 2, and
// 1 / dt (the delta clamped to [0.005, 0.2] first) over 255.
void TimeShaderLevels(double t, double dt, double levels[3])
{
    const double clamped = std::fmin(std::fmax(dt, 0.005), 0.2);
    levels[0] = 255.0 * t / 4.0;
    levels[1] = 255.0 * std::sin(t / 2.0);
    levels[2] = 1.0 / clamped;
}

// The bytes are the shader's output rounded to 8 bits, and the said times carry four decimals (a
// quarter of a level at most): within a level of the figures.
constexpr double kLevelTolerance = 1.0;
} // namespace

// With time stepping 1/60 s from the first frame's Start, frame 31 renders at 0.5 s and frame 91
// at 1.5 s since the scene loaded, each with a delta and a smoothed delta of 1/60: the centre shows
// (31.9, 63.1, 60) and then (95.6, 173.8, 60). Between them red grows by 255 / 4 for the second
// that passed and green by 255 (sin 0.75 - sin 0.25) = 110.7. A shader clock stuck at 0 shows
// (0, 0, 200) in both, its delta clamped up to 0.005.
TEST(ShaderTime, TheQuadsColourFollowsTheGameClockFromFrameToFrame)
{
    const gametest::GameRun& run = kShaderTimeGame.Finished();
    ASSERT_TRUE(gametest::EndedCleanly(run));
    TimeRead first;
    TimeRead second;
    ASSERT_TRUE(SaidTimeRead(run, "read 1", first));
    ASSERT_TRUE(SaidTimeRead(run, "read 2", second));
    EXPECT_EQ(31.0, first.frame);
    EXPECT_EQ(91.0, second.frame);
    EXPECT_NEAR(0.5, first.time, 0.001) << run.output;
    EXPECT_NEAR(1.0, second.time - first.time, 0.001) << run.output;
    for (const TimeRead* read : {&first, &second})
    {
        EXPECT_NEAR(1.0 / 60.0, read->delta, 0.0001) << run.output;
        EXPECT_NEAR(1.0 / 60.0, read->smoothed, 0.0001) << run.output;
        double levels[3];
        TimeShaderLevels(read->time, read->delta, levels);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(levels[c], read->rgb[c], kLevelTolerance) << "frame " << read->frame << " channel " << c;
    }
    const double secondPassed = second.time - first.time;
    EXPECT_NEAR(255.0 / 4.0 * secondPassed, second.rgb[0] - first.rgb[0], 2.0 * kLevelTolerance);
    EXPECT_NEAR(255.0 * (std::sin(second.time / 2.0) - std::sin(first.time / 2.0)), second.rgb[1] - first.rgb[1],
                2.0 * kLevelTolerance);
    EXPECT_NEAR(0.0, second.rgb[2] - first.rgb[2], 2.0 * kLevelTolerance);
}

// The 60th swap falls between the two reads, and both red and green grow over that second: the
// window the player showed then lies between them at the quad's centre, and the quad ends where
// the camera's 133 pixels a unit put its edge, 133 pixels from the centre.
TEST(ShaderTime, TheWindowShowsTheQuadInAColourBetweenTheTwoReads)
{
    gametest::GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(kShaderTimeGame.Finished(), picture));
    TimeRead first;
    TimeRead second;
    ASSERT_TRUE(SaidTimeRead(kShaderTimeGame.Finished(), "read 1", first));
    ASSERT_TRUE(SaidTimeRead(kShaderTimeGame.Finished(), "read 2", second));
    const gametest::Rgb centre = picture.At(512, 384);
    EXPECT_GT(centre.r, first.rgb[0] + kLevelTolerance);
    EXPECT_LT(centre.r, second.rgb[0] - kLevelTolerance);
    EXPECT_GT(centre.g, first.rgb[1] + kLevelTolerance);
    EXPECT_LT(centre.g, second.rgb[1] - kLevelTolerance);
    EXPECT_TRUE(gametest::PixelNear(picture, 512 + 120, 384, centre, 1)) << "inside the quad's right edge";
    EXPECT_TRUE(gametest::PixelNear(picture, 512 + 150, 384, gametest::kCameraBackground, 1)) << "beyond it";
}
