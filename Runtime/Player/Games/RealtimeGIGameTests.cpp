// The real-time GI game (Scripts/RealtimeGIGame.cs) on the sample's real-time GI scene at an
// indirect scale of 3 under a sun dimmed to 0.4: drawn on the shared server and read back from the
// window the player showed at its 90th swap, and its script render at frame 60 read back by the
// script, in a window and in a player started with -batchmode (which keeps its OpenGL device).
#include "Runtime/Player/Games/Testing/GamePicture.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
const std::vector<std::string> kRealtimeGIWriterSwitches = {"--realtime-gi-scene", "--realtime-gi-indirect-scale", "3"};
const gametest::DeclaredGame kRealtimeGIGame(gametest::GameSetup("RealtimeGI", "RealtimeGIGame", kRealtimeGIWriterSwitches).Drawn(90));
const gametest::DeclaredGame kRealtimeGIBatchGame(
    gametest::GameSetup("RealtimeGI", "RealtimeGIGame", kRealtimeGIWriterSwitches).InBatchModeOnTheDevice());

// The sun, intensity 0.4, falls 60 degrees down. The white ground right of the cube (800, 298), clear
// of its shadow, takes it at N.L sin 60 = 0.866025: 0.4 * 0.866025 = 0.346410 of its white. The GI
// system's light there is the sun's irradiance on the ground (nothing else bounces onto a flat
// ground) in linear terms: the light's 0.4 through the sRGB curve, ((0.4 + 0.055) / 1.055)^2.4 =
// 0.132868, times sin 60 times the indirect scale 3, 0.345202. The runtime stores that for a
// gamma-space player as RGBM of its gamma value 0.345202^(1/2.2) = 0.616642: the smallest
// multiplier alpha ceil((0.616642 / 5)^2.2 * 255) = 3, decoded as 5 * (3 / 255)^(1/2.2) = 0.663684,
// and the level round(0.616642 / 0.663684 * 255) = 237, which the lightmap shader decodes to
// 237 / 255 * 0.663684 = 0.616836 and adds to the sun's: 255 * (0.346410 + 0.616836) = 245.6.
constexpr double kGroundLevel = 245.6;
// The cube's white checker square at (521, 393) faces the camera (normal -z) and takes the sun at
// N.L cos 60 = 0.5, so 0.4 * 0.5 = 0.2, plus the probes' harmonics at its normal, times its tint
// (1, 0.5, 0.25).
constexpr double kSunOnTheCube = 0.4 * 0.5;
constexpr double kCubeTint[3] = {1.0, 0.5, 0.25};
// Both figures are worked out to a hundredth of a level: the pixel differs from them by the 8-bit
// rounding of the shader's output, under a level.
constexpr double kTolerance = 1.0;

// The harmonics at the front face's normal (0, 0, -1) as the probe shader evaluates the engine's
// coefficients (nine per channel, red first): the constant, linear and quadratic terms there are
// k0 - k6, -k2 and 3 k6.
double FrontFaceHarmonics(const std::vector<double>& sh, int channel)
{
    const double* k = sh.data() + channel * 9;
    return k[0] - k[6] - k[2] + 3.0 * k[6];
}

// "game: render X Y R G B" for the pixel, its three bytes; empty when the game did not say it.
std::vector<double> RenderedPixel(const gametest::GameRun& run, int x, int y)
{
    const std::string marker = "\ngame: render " + std::to_string(x) + " " + std::to_string(y) + " ";
    const std::string text = "\n" + run.output;
    const size_t at = text.find(marker);
    std::vector<double> rgb;
    if (at == std::string::npos)
        return rgb;
    const char* cursor = text.c_str() + at + marker.size();
    for (int c = 0; c < 3; ++c)
    {
        char* end = nullptr;
        rgb.push_back(std::strtod(cursor, &end));
        cursor = end;
    }
    return rgb;
}
} // namespace

// The script's render, in a window and in batch mode: the ground's real-time lightmap and the cube's
// probe light (which only a GI albedo of the lit ground gives) as worked out above, and the two
// modes alike within 2 of 255 at both pixels.
TEST(RealtimeGI, TheScriptsRenderTakesTheLightmapAndTheProbesAlikeInAWindowAndInBatchMode)
{
    std::vector<double> ground[2], cube[2];
    const gametest::DeclaredGame* games[2] = {&kRealtimeGIGame, &kRealtimeGIBatchGame};
    for (int mode = 0; mode < 2; ++mode)
    {
        SCOPED_TRACE(mode == 0 ? "in a window" : "-batchmode");
        const gametest::GameRun& run = games[mode]->Finished();
        ASSERT_TRUE(gametest::EndedCleanly(run));
        const std::vector<double> sh = gametest::Figures(run, "probes");
        ASSERT_EQ(27u, sh.size()) << run.output;
        ground[mode] = RenderedPixel(run, 800, 298);
        cube[mode] = RenderedPixel(run, 521, 393);
        ASSERT_EQ(3u, ground[mode].size()) << run.output;
        ASSERT_EQ(3u, cube[mode].size()) << run.output;
        for (int c = 0; c < 3; ++c)
        {
            SCOPED_TRACE(c);
            EXPECT_NEAR(kGroundLevel, ground[mode][c], kTolerance);
            EXPECT_NEAR(255.0 * kCubeTint[c] * (kSunOnTheCube + FrontFaceHarmonics(sh, c)), cube[mode][c], kTolerance);
            // The probes' share is what a fault in their bounce takes away: several levels of it.
            EXPECT_GT(255.0 * kCubeTint[c] * FrontFaceHarmonics(sh, c), 3.0);
        }
    }
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(ground[0][c], ground[1][c], 2.0) << c;
        EXPECT_NEAR(cube[0][c], cube[1][c], 2.0) << c;
    }
}

// The window the player showed at its 90th swap holds the same light as the script's render.
TEST(RealtimeGI, TheGroundAndTheCubeShowTheirIndirectLightInTheWindow)
{
    const gametest::GameRun& run = kRealtimeGIGame.Finished();
    ASSERT_TRUE(gametest::EndedCleanly(run));
    const std::vector<double> sh = gametest::Figures(run, "probes");
    ASSERT_EQ(27u, sh.size()) << run.output;
    gametest::GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(run, picture));
    const int ground = static_cast<int>(std::lround(kGroundLevel));
    EXPECT_TRUE(gametest::PixelNear(picture, 800, 298, {ground, ground, ground}, 1));
    int cube[3];
    for (int c = 0; c < 3; ++c)
        cube[c] = static_cast<int>(std::lround(255.0 * kCubeTint[c] * (kSunOnTheCube + FrontFaceHarmonics(sh, c))));
    EXPECT_TRUE(gametest::PixelNear(picture, 521, 393, {cube[0], cube[1], cube[2]}, 1));
}
