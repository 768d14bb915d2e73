// Lighting and shadows in the window: the sun's shadow, soft shadows, local lights' shadows, the
// six-sided sky, cascades in screen space, deferred shading and the light pre-pass, reflection
// probes and real-time GI probes.

#include "Runtime/Player/Testing/PlayerWindowTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerWindowTesting;

namespace
{
// The shadow scene's game (sample-data-folder --shadow-scene with the switches given).
std::string MakeShadowSceneGame(const std::vector<std::string>& switches)
{
    std::vector<std::string> arguments = {"--shadow-scene"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    return MakeSampleGameWith(arguments);
}

// The shadow scene seen from (0, 4, -4), 45 degrees down, in the 1024 x 768 window from its lower
// left: the ground point (0.8, -0.5, 0.3) lies 0.3 beyond the cube's +x face, and the ray from it
// back along the sun, (-0.5, 0.866, 0), enters that face at height 0.02, so it is in the cube's
// shadow; the ground point (-1.5, -0.5, 0.3) on the cube's other side sees the sun.
const char* const kShadowedGroundProbe = "598,369";

const char* const kLitGroundProbe = "352,369";

// Lit ground a few pixels on, where taps compared against the receiver's centre depth alone would
// shadow the ground in stripes.
const char* const kSoftTapsLitGroundProbe = "356,369";

// Beside the hard shadow's far edge (the top edge's shadow, x 1.077 less the map's fitting), still
// lit with hard shadows, inside the soft shadows' fall-off.
const char* const kShadowEdgeProbe = "626,369";

// The lit ground: a white square of the checker, the orange tint (1, 0.5, 0.25) at N.L 0.866 and no
// ambient.
const unsigned kLitGround[3] = {221, 110, 55};

// The probes as the swap counter takes them: the first in the centre's place, the others after the
// four corners.
std::string ProbeList(const std::vector<const char*>& probes)
{
    std::string list;
    for (const char* probe : probes)
        list += (list.empty() ? "" : " ") + std::string(probe);
    return list;
}

// The colour of the probe with that index in a frame line read with ProbeList's probes; false when
// the line has no such pixel.
bool ProbePixelAt(const std::string& pixels, size_t probe, unsigned rgb[3])
{
    std::istringstream line(pixels);
    std::string pixel;
    const size_t position = probe == 0 ? 0 : probe + 4;
    for (size_t i = 0; i <= position; ++i)
        if (!(line >> pixel))
            return false;
    return ProbePixel(pixel, rgb);
}

// The screen-space collection's refusal without its shader.
const char* const kScreenSpaceShadowsDisabledText = "Screenspace cascaded shadow map support is disabled";

::testing::AssertionResult PixelNear(const unsigned rgb[3], const unsigned expected[3])
{
    for (int i = 0; i < 3; ++i)
        if (rgb[i] + 1 < expected[i] || rgb[i] > expected[i] + 1)
            return ::testing::AssertionFailure()
                   << rgb[0] << "," << rgb[1] << "," << rgb[2] << " is not within 1 of " << expected[0] << ","
                   << expected[1] << "," << expected[2];
    return ::testing::AssertionSuccess();
}

// The sun's hard shadow of strength 1 without ambient: the ground in the cube's shadow along the sun
// reads black, the ground beside the cube reads lit, from a few frames after the scene loads to the
// last, with the device direct, on a render thread of its own, and with graphics jobs drawing the
// map and the scene on the workers; all give the same bytes.
TEST_F(PlayerUnderAWindowManager, TheGroundUnderTheCubeAlongTheSunIsBlackAndTheGroundBesideItLit)
{
    const std::string game = MakeShadowSceneGame({});
    const std::string jobsGame = MakeShadowSceneGame({"--graphics-jobs"});
    ASSERT_FALSE(game.empty());
    ASSERT_FALSE(jobsGame.empty());
    const ModeToPlay modes[] = {
        {"direct", "-force-gfx-direct", game},
        {"render thread", "-force-gfx-mt", game},
        {"render thread, graphics jobs", "-force-gfx-mt", jobsGame},
    };
    const unsigned black[3] = {0, 0, 0};
    const struct
    {
        const char* what;
        const char* probe;
        const unsigned* expected;
    } probes[] = {{"shadowed ground", kShadowedGroundProbe, black}, {"lit ground", kLitGroundProbe, kLitGround}};
    // Every player reads both probes in one run.
    const std::vector<Playing> players = StartEachModeOnItsDesktop(modes, ProbeList({kShadowedGroundProbe, kLitGroundProbe}));
    ASSERT_EQ(std::size(modes), players.size()) << "a desktop did not come up";
    std::vector<std::string> lastLines;
    ASSERT_NO_FATAL_FAILURE(CheckEachCleanEnd(
        players, [&](size_t i) { return modes[i].what; },
        [&](size_t i, const Run& run) {
            EXPECT_EQ(std::string::npos, run.output.find("Invalid DepthBufferFormat!")) << run.output;
            const std::string pixels = ReadWholeFileForTest(players[i].pixels);
            const std::vector<std::string> frames = FramesOf(pixels);
            ASSERT_FALSE(frames.empty()) << pixels;
            for (size_t p = 0; p < std::size(probes); ++p)
            {
                SCOPED_TRACE(probes[p].what);
                int matching = 0;
                for (const std::string& frame : frames)
                {
                    unsigned rgb[3];
                    matching += ProbePixelAt(frame, p, rgb) && PixelNear(rgb, probes[p].expected) ? 1 : 0;
                }
                EXPECT_GE(matching, 3) << pixels;
                unsigned rgb[3] = {};
                ASSERT_TRUE(ProbePixelAt(frames.back(), p, rgb)) << pixels;
                EXPECT_TRUE(PixelNear(rgb, probes[p].expected));
            }
            lastLines.push_back(frames.back());
        }));
    for (size_t i = 1; i < lastLines.size(); ++i)
        EXPECT_EQ(lastLines[0], lastLines[i]) << modes[i].what;
}

// Soft shadows filter the map over four taps half a texel apart: beside the hard shadow's edge,
// where hard shadows leave the ground lit, the soft edge reads between black and lit. Quality
// levels that allow hard shadows only draw the soft-shadowed sun as hard: the same bytes as the hard
// scene at the edge and in the shadow.
TEST_F(PlayerUnderAWindowManager, SoftShadowsSoftenTheEdgeAndHardOnlyQualityDrawsThemHard)
{
    const std::string hard = MakeShadowSceneGame({});
    const std::string soft = MakeShadowSceneGame({"--soft-shadows"});
    const std::string softUnderHardOnly = MakeShadowSceneGame({"--soft-shadows", "--hard-shadows-only"});
    ASSERT_FALSE(hard.empty());
    ASSERT_FALSE(soft.empty());
    ASSERT_FALSE(softUnderHardOnly.empty());
    const std::string scenes[] = {hard, soft, softUnderHardOnly};
    // Every player reads the three probes in one run.
    const std::vector<const char*> probes = {kShadowEdgeProbe, kShadowedGroundProbe, kSoftTapsLitGroundProbe};
    const std::string probeList = ProbeList(probes);
    std::vector<Playing> players;
    ASSERT_NO_FATAL_FAILURE(StartOnEachDesktop(std::size(scenes), players, [&](size_t i) {
        return StartSample({"-force-gfx-direct"}, i, scenes[i], probeList.c_str());
    }));
    std::string last[3];
    for (size_t i = 0; i < players.size(); ++i)
    {
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        last[i] = LastFrame(players[i].pixels);
    }
    for (size_t p = 0; p < probes.size(); ++p)
    {
        const std::string probe = probes[p];
        SCOPED_TRACE(probe);
        unsigned hardPixel[3] = {};
        unsigned softPixel[3] = {};
        ASSERT_TRUE(ProbePixelAt(last[0], p, hardPixel)) << last[0];
        ASSERT_TRUE(ProbePixelAt(last[1], p, softPixel)) << last[1];
        if (probe == kShadowEdgeProbe)
        {
            EXPECT_TRUE(PixelNear(hardPixel, kLitGround));
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_GT(softPixel[c], 0u) << last[1];
                EXPECT_LT(softPixel[c] + 1, kLitGround[c]) << last[1];
            }
        }
        // Far from any shadow the soft taps must not shadow the ground itself.
        if (probe == kSoftTapsLitGroundProbe)
        {
            EXPECT_TRUE(PixelNear(softPixel, kLitGround)) << last[1];
        }
    }
    EXPECT_EQ(last[0], last[2]) << "hard-only quality";
}

// The shadow scene under its spot or point light (both to the cube's -x side, above the ground): the
// ground point (1, -0.5, 0) beyond the cube's +x face, whose ray back to either light enters the
// cube, and the ground point (-1.2, -0.5, 0) under the lights with nothing between.
const char* const kLocalLightShadowedGroundProbe = "623,345";

const char* const kLocalLightLitGroundProbe = "379,345";

// Lit ground seen from the point light (-1.5, 1, 0) through the other faces of its cube map: along
// -x (-3.5, -0.5, 0), +z (-1.5, -0.5, 1.8), -z (-1.5, -0.5, -1.8) and straight down.
const char* const kPointLightOtherFaceProbes[] = {"125,345", "375,468", "301,156", "346,345"};

// A scene that a parameterised display test plays, and the pixels it probes in one run of each
// player: its name in the test's name, what the failure trace says, the sample writer's switches and
// the probed pixels.
struct SceneProbes
{
    const char* name;
    const char* what;
    std::vector<std::string> switches;
    std::vector<const char*> probes;
};

void PrintTo(const SceneProbes& scene, std::ostream* out)
{
    *out << scene.what << " at";
    for (const char* probe : scene.probes)
        *out << " " << probe;
}

// A parameterised display test's name: its case's name.
template<class Case>
std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

class PlayerLocalLightShadows : public PlayerUnderAWindowManager, public testing::WithParamInterface<SceneProbes>
{
};

// A spot light's depth map and a point light's cube of distances shadow the ground beyond the cube
// black (strength 1, no ambient, no sun), while the ground under the light reads lit, and so does
// the ground the point light sees through its cube's other faces; with the device direct, on a
// render thread, and with graphics jobs drawing the maps on the workers, all with the same bytes.
// Each player reads every probe of its scene.
TEST_P(PlayerLocalLightShadows, ShadowTheGroundBeyondTheCubeAndLightTheGroundUnderThem)
{
    const SceneProbes& scene = GetParam();
    const unsigned black[3] = {0, 0, 0};
    std::vector<std::string> jobsSwitches = scene.switches;
    jobsSwitches.push_back("--graphics-jobs");
    const std::string game = MakeShadowSceneGame(scene.switches);
    const std::string jobsGame = MakeShadowSceneGame(jobsSwitches);
    ASSERT_FALSE(game.empty());
    ASSERT_FALSE(jobsGame.empty());
    const ModeToPlay modes[] = {
        {"direct", "-force-gfx-direct", game},
        {"render thread", "-force-gfx-mt", game},
        {"render thread, graphics jobs", "-force-gfx-mt", jobsGame},
    };
    const std::vector<Playing> players = StartEachModeOnItsDesktop(modes, ProbeList(scene.probes));
    ASSERT_EQ(std::size(modes), players.size()) << "a desktop did not come up";
    std::vector<std::string> lastLines;
    ASSERT_NO_FATAL_FAILURE(CheckEachCleanEnd(
        players, [&](size_t i) { return modes[i].what; },
        [&](size_t i, const Run&) {
            const std::string last = LastFrame(players[i].pixels);
            for (size_t p = 0; p < scene.probes.size(); ++p)
            {
                SCOPED_TRACE(scene.probes[p]);
                unsigned rgb[3] = {};
                ASSERT_TRUE(ProbePixelAt(last, p, rgb)) << last;
                if (std::string(scene.probes[p]) == kLocalLightShadowedGroundProbe)
                    EXPECT_TRUE(PixelNear(rgb, black));
                else
                {
                    // The orange tint lit: red well above black, green about half of it, blue a quarter.
                    EXPECT_GT(rgb[0], 40u) << last;
                    EXPECT_GT(rgb[1], 15u) << last;
                    EXPECT_GT(rgb[0], rgb[2]) << last;
                }
            }
            lastLines.push_back(last);
        }));
    for (size_t i = 1; i < lastLines.size(); ++i)
        EXPECT_EQ(lastLines[0], lastLines[i]) << modes[i].what;
}

INSTANTIATE_TEST_SUITE_P(
    EachLight, PlayerLocalLightShadows,
    testing::Values(
        SceneProbes{"Spot", "spot light: ground beyond the cube, ground under it", {"--spot-light-shadows"},
                    {kLocalLightShadowedGroundProbe, kLocalLightLitGroundProbe}},
        SceneProbes{"Point", "point light: ground beyond the cube, under it, along -x, +z, -z and straight down",
                    {"--point-light-shadows"},
                    {kLocalLightShadowedGroundProbe, kLocalLightLitGroundProbe, kPointLightOtherFaceProbes[0],
                     kPointLightOtherFaceProbes[1], kPointLightOtherFaceProbes[2], kPointLightOtherFaceProbes[3]}}),
    CaseName<SceneProbes>);

// The six-sided sky in place of the solid clear: the cube's white square reads lit as in the plain
// sample, and the window's four corners, which look through the inside of the sky cube's front (+z)
// face, read its colour (90, 150, 230), directly and on a render thread.
TEST_F(PlayerUnderAWindowManager, TheSixSidedSkyShowsItsFrontFaceBehindTheLitCube)
{
    const std::string game = MakeSampleGameWith({"--six-sided-sky"});
    ASSERT_FALSE(game.empty());
    const char* const modes[] = {"-force-gfx-direct", "-force-gfx-mt"};
    std::vector<Playing> players;
    ASSERT_NO_FATAL_FAILURE(StartOnEachDesktop(std::size(modes), players, [&](size_t i) {
        return StartSample({modes[i]}, i, game);
    }));
    const std::string sky = "90,150,230,255";
    ASSERT_NO_FATAL_FAILURE(CheckEachCleanEnd(
        players, [&](size_t i) { return modes[i]; },
        [&](size_t i, const Run&) {
            const std::string pixels = ReadWholeFileForTest(players[i].pixels);
            std::string last;
            const int skyFrames =
                CountFrames(pixels, [&](const std::string& frame) { return IsLitSquareFrame(frame, sky); }, last);
            EXPECT_GE(skyFrames, 3) << pixels;
            EXPECT_TRUE(IsLitSquareFrame(last, sky)) << last;
        }));
}

// Two cascades collected in screen space: the camera draws its depth texture first, the sun's
// cascades are resolved against it into a screen-sized shadow term, and the ground reads it at the
// pixel. The ground in the cube's shadow and beside it reads as the single map read directly does
// (within 2), direct and on a render thread.
TEST_F(PlayerUnderAWindowManager, TwoCascadesCollectedInScreenSpaceShadowTheGroundAsTheDirectMapDoes)
{
    const std::string game = MakeShadowSceneGame({"--two-cascades"});
    ASSERT_FALSE(game.empty());
    const struct
    {
        const char* what;
        const char* threading;
    } modes[] = {{"direct", "-force-gfx-direct"}, {"render thread", "-force-gfx-mt"}};
    const unsigned black[3] = {0, 0, 0};
    const struct
    {
        const char* what;
        const char* probe;
        const unsigned* expected;
    } probes[] = {{"shadowed ground", kShadowedGroundProbe, black}, {"lit ground", kLitGroundProbe, kLitGround}};
    for (const auto& probe : probes)
    {
        SCOPED_TRACE(probe.what);
        std::vector<Playing> players;
        ASSERT_NO_FATAL_FAILURE(StartOnEachDesktop(std::size(modes), players, [&](size_t i) {
            return StartSample({modes[i].threading}, i, game, probe.probe);
        }));
        ASSERT_NO_FATAL_FAILURE(CheckEachCleanEnd(
            players, [&](size_t i) { return modes[i].what; },
            [&](size_t i, const Run& run) {
                EXPECT_EQ(std::string::npos, run.output.find(kScreenSpaceShadowsDisabledText)) << run.output;
                const std::string pixels = ReadWholeFileForTest(players[i].pixels);
                std::string last;
                const int matching = CountFrames(
                    pixels,
                    [&](const std::string& frame) {
                        unsigned rgb[3];
                        return ProbePixel(frame, rgb) && PixelWithin(rgb, probe.expected, 2);
                    },
                    last);
                EXPECT_GE(matching, 3) << pixels;
                unsigned rgb[3] = {};
                ASSERT_TRUE(ProbePixel(last, rgb)) << pixels;
                EXPECT_TRUE(PixelWithin(rgb, probe.expected, 2));
            }));
    }
}

// The white square (4, 4) of "Forward Cube" at (2, 0, 0): the front face's square centre 2.0625
// units right of the view's axis, 4.5 units before the camera.
const char* const kForwardCubeSquareProbe = "817,393";

// Its green tint (0.25, 1, 0.5) lit as the orange cube's square is, three quarters of full.
const unsigned kForwardCubeSquare[3] = {48, 191, 96};

// Each of the frame's pixels (the five and any further probes) within the tolerance of the reference
// frame's; alpha aside, which the forward path's additive passes leave at 0 where the deferred final
// pass writes 1.
::testing::AssertionResult FrameColoursWithin(const std::string& frame, const std::string& reference, unsigned tolerance)
{
    std::istringstream a(frame);
    std::istringstream b(reference);
    int pixel = 0;
    for (;; ++pixel)
    {
        std::string left;
        std::string right;
        const bool moreLeft = static_cast<bool>(a >> left);
        const bool moreRight = static_cast<bool>(b >> right);
        if (!moreLeft && !moreRight)
            break;
        unsigned x[4] = {};
        unsigned y[4] = {};
        if (!moreLeft || !moreRight || sscanf(left.c_str(), "%u,%u,%u,%u", &x[0], &x[1], &x[2], &x[3]) != 4 ||
            sscanf(right.c_str(), "%u,%u,%u,%u", &y[0], &y[1], &y[2], &y[3]) != 4)
            return ::testing::AssertionFailure() << "not the same pixels in \"" << frame << "\" and \"" << reference << "\"";
        for (int channel = 0; channel < 3; ++channel)
            if (x[channel] + tolerance < y[channel] || x[channel] > y[channel] + tolerance)
                return ::testing::AssertionFailure() << "pixel " << pixel << ": " << left << " is not within " << tolerance
                                                     << " of " << right;
    }
    if (pixel < 5)
        return ::testing::AssertionFailure() << "no five pixels in \"" << frame << "\" or \"" << reference << "\"";
    return ::testing::AssertionSuccess();
}

// Without the deferred shading setting's shader a deferred camera draws no opaque object (nor the
// clear, which the deferred passes make): no lit square, which a path 3 drawn forward would still
// show.
TEST_F(PlayerUnderAWindowManager, WithoutTheDeferredShaderADeferredCameraDrawsNoLitSquare)
{
    const std::string unshaded = MakeSampleGameWith({"--deferred-shading", "--without-deferred-shader"});
    ASSERT_FALSE(unshaded.empty());
    const Playing playing = StartSample({"-force-gfx-direct"}, 0, unshaded);
    const Run run = Finish(playing);
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    const std::string last = LastFrame(playing.pixels);
    unsigned rgb[3] = {};
    ASSERT_TRUE(ProbePixel(last, rgb)) << last;
    const unsigned lit[3] = {191, 96, 48};
    EXPECT_FALSE(PixelWithin(rgb, lit, 3)) << last;
}

class PlayerDeferredShading : public PlayerUnderAWindowManager, public testing::WithParamInterface<SceneProbes>
{
};

// Deferred shading (sample-data-folder --deferred-shading: the main camera on path 3, the cube's
// material "Sample/LitDeferred") against the same scene drawn forward, at each scene's probes: the
// lit cube's square and the four corners' clear colour; the cube only a forward pass draws, left
// over by the G-buffer; the sun's shadow from the screen-space collection, black, beside lit ground;
// the spot light; the point light whose volume holds the camera (drawn with front faces culled and
// the greater depth test), the one that ends before the camera (its sphere volume) and the one that
// reaches past the far plane (a quad). Every pixel's colour within 3 of the forward frame's, with the
// device direct and on a render thread of its own, graphics jobs off and on, all four giving the
// same bytes. Each player reads every probe of its scene.
TEST_P(PlayerDeferredShading, DrawsTheSceneAsTheForwardPathDoes)
{
    const SceneProbes& scene = GetParam();
    const std::string cleared = "51,102,153,255";
    std::vector<std::string> deferredSwitches = scene.switches;
    deferredSwitches.push_back("--deferred-shading");
    std::vector<std::string> jobsSwitches = deferredSwitches;
    jobsSwitches.push_back("--graphics-jobs");
    const std::string forward = MakeSampleGameWith(scene.switches);
    const std::string deferred = MakeSampleGameWith(deferredSwitches);
    const std::string deferredJobs = MakeSampleGameWith(jobsSwitches);
    ASSERT_FALSE(forward.empty());
    ASSERT_FALSE(deferred.empty());
    ASSERT_FALSE(deferredJobs.empty());
    const ModeToPlay modes[] = {
        {"forward", "-force-gfx-direct", forward},
        {"deferred, direct", "-force-gfx-direct", deferred},
        {"deferred, render thread", "-force-gfx-mt", deferred},
        {"deferred, direct, graphics jobs", "-force-gfx-direct", deferredJobs},
        {"deferred, render thread, graphics jobs", "-force-gfx-mt", deferredJobs},
    };
    const std::vector<Playing> players = StartEachModeOnItsDesktop(modes, ProbeList(scene.probes));
    ASSERT_EQ(std::size(modes), players.size()) << "a desktop did not come up";
    std::vector<std::string> lastLines;
    ASSERT_NO_FATAL_FAILURE(CheckEachCleanEnd(
        players, [&](size_t i) { return modes[i].what; },
        [&](size_t i, const Run& run) {
            EXPECT_EQ(std::string::npos, run.output.find("at least 2 passes")) << run.output;
            lastLines.push_back(LastFrame(players[i].pixels));
        }));
    for (size_t i = 1; i < lastLines.size(); ++i)
    {
        EXPECT_TRUE(FrameColoursWithin(lastLines[i], lastLines[0], 3)) << modes[i].what;
        EXPECT_EQ(lastLines[1], lastLines[i]) << modes[i].what;
    }
    const unsigned black[3] = {0, 0, 0};
    if (scene.switches.empty())
    {
        EXPECT_TRUE(IsSquareFrameOf(lastLines[1], cleared, 191, 96, 48)) << lastLines[1];
    }
    for (size_t p = 0; p < scene.probes.size(); ++p)
    {
        const char* const probe = scene.probes[p];
        SCOPED_TRACE(probe);
        unsigned rgb[3] = {};
        ASSERT_TRUE(ProbePixelAt(lastLines[1], p, rgb)) << lastLines[1];
        if (probe == kForwardCubeSquareProbe)
        {
            EXPECT_TRUE(PixelWithin(rgb, kForwardCubeSquare, 3)) << "the leftover is drawn forward";
        }
        if (probe == kShadowedGroundProbe)
        {
            EXPECT_TRUE(PixelNear(rgb, black));
        }
        if (probe == kLitGroundProbe)
        {
            EXPECT_TRUE(PixelWithin(rgb, kLitGround, 3));
        }
        if (probe == kLocalLightLitGroundProbe)
        {
            EXPECT_GT(rgb[0], 40u) << "the light reaches the ground under it";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachScene, PlayerDeferredShading,
    testing::Values(
        SceneProbes{"LitCube", "lit cube", {}, {kLitSquareProbe}},
        SceneProbes{"ForwardOnlyCube", "forward-only cube", {"--forward-only-cube"}, {kForwardCubeSquareProbe}},
        SceneProbes{"SunShadow", "sun's shadow: shadowed ground, lit ground", {"--shadow-scene"},
                    {kShadowedGroundProbe, kLitGroundProbe}},
        SceneProbes{"SpotLight", "spot light: shadowed ground, lit ground", {"--shadow-scene", "--spot-light-shadows"},
                    {kLocalLightShadowedGroundProbe, kLocalLightLitGroundProbe}},
        SceneProbes{"PointHoldingTheCamera", "point light holding the camera: shadowed ground, lit ground",
                    {"--shadow-scene", "--point-light-shadows"}, {kLocalLightShadowedGroundProbe, kLocalLightLitGroundProbe}},
        SceneProbes{"PointSphere", "point light's sphere: shadowed ground, lit ground",
                    {"--shadow-scene", "--point-light-shadows", "--short-light-range"},
                    {kLocalLightShadowedGroundProbe, kLocalLightLitGroundProbe}},
        SceneProbes{"PointPastTheFarPlane", "point light past the far plane: shadowed ground, lit ground",
                    {"--shadow-scene", "--point-light-shadows", "--light-range-beyond-far-plane"},
                    {kLocalLightShadowedGroundProbe, kLocalLightLitGroundProbe}}),
    CaseName<SceneProbes>);

// What the light pre-pass pictures are held to: the forward picture's probe pixel within 3 (the
// light buffer holds 8 bits of exp2(-light)).
constexpr unsigned kLightPrePassTolerance = 3;

// A light pre-pass case: the scene's switches, those only the pre-pass game takes, the probe.
struct PrePassCase
{
    const char* name;
    const char* what;
    std::vector<std::string> switches;
    std::vector<std::string> prePassOnly;
    // Every player reads them all in one run.
    std::vector<const char*> probes;
};

void PrintTo(const PrePassCase& c, std::ostream* out)
{
    *out << c.what << " at";
    for (const char* probe : c.probes)
        *out << " " << probe;
}

class PlayerLightPrePass : public PlayerUnderAWindowManager, public testing::WithParamInterface<PrePassCase>
{
};

// The sample's camera rendering with the light pre-pass (path 2): the cube drawn with
// "Sample/LitPrePass" is lit through the light buffer within 3 of its forward picture, without HDR
// and with it, in the lit cube's scene under the sun, in the shadow scene with the sun's hard shadow
// (screen-space, through the light pass) and under the point light, whose volume lies between the
// clip planes and so first tags its pixels in the stencil. A cube whose shader has only forward
// passes is left to the forward loop and drawn as it is forward. With the device direct and on a
// render thread of its own the probe's bytes are equal.
TEST_P(PlayerLightPrePass, DrawsTheForwardPictureWithinThreeLevels)
{
    const PrePassCase& c = GetParam();
    const std::string forward = MakeSampleGameWith(c.switches);
    std::vector<std::string> prePassSwitches = c.switches;
    prePassSwitches.push_back("--light-pre-pass-camera");
    prePassSwitches.insert(prePassSwitches.end(), c.prePassOnly.begin(), c.prePassOnly.end());
    const std::string prePass = MakeSampleGameWith(prePassSwitches);
    ASSERT_FALSE(forward.empty());
    ASSERT_FALSE(prePass.empty());
    const struct
    {
        const char* what;
        const char* threading;
        const std::string& game;
    } modes[] = {{"forward", "-force-gfx-direct", forward},
                 {"pre-pass, direct", "-force-gfx-direct", prePass},
                 {"pre-pass, render thread", "-force-gfx-mt", prePass}};
    const std::string probes = ProbeList(c.probes);
    std::vector<Playing> players;
    ASSERT_NO_FATAL_FAILURE(StartOnEachDesktop(std::size(modes), players, [&](size_t i) {
        return StartSample({modes[i].threading}, i, modes[i].game, probes.c_str());
    }));
    std::vector<std::string> lastLines;
    ASSERT_NO_FATAL_FAILURE(CheckEachCleanEnd(
        players, [&](size_t i) { return modes[i].what; },
        [&](size_t i, const Run& run) {
            const std::vector<std::string> frames = FramesOf(ReadWholeFileForTest(players[i].pixels));
            ASSERT_GE(frames.size(), 3u) << run.output;
            lastLines.push_back(frames.back());
        }));
    for (size_t p = 0; p < c.probes.size(); ++p)
    {
        SCOPED_TRACE(c.probes[p]);
        unsigned expected[3] = {};
        ASSERT_TRUE(ProbePixelAt(lastLines[0], p, expected)) << lastLines[0];
        for (size_t i = 1; i < lastLines.size(); ++i)
        {
            SCOPED_TRACE(modes[i].what);
            unsigned rgb[3] = {};
            ASSERT_TRUE(ProbePixelAt(lastLines[i], p, rgb)) << lastLines[i];
            EXPECT_TRUE(PixelWithin(rgb, expected, kLightPrePassTolerance));
        }
    }
    EXPECT_EQ(lastLines[1], lastLines[2]);
}

INSTANTIATE_TEST_SUITE_P(
    EachScene, PlayerLightPrePass,
    testing::Values(PrePassCase{"SunOnTheCube", "sun on the cube", {}, {}, {kLitSquareProbe}},
                    PrePassCase{"SunOnTheCubeHDR", "sun on the cube, HDR", {}, {"--hdr-camera"}, {kLitSquareProbe}},
                    PrePassCase{"ForwardOnlyCube", "forward-only cube", {"--forward-only-cube"}, {}, {kForwardCubeSquareProbe}},
                    PrePassCase{"SunsShadowAndTheSunOnTheGround", "sun's shadow, sun on the ground", {"--shadow-scene"}, {},
                                {kShadowedGroundProbe, kLitGroundProbe}},
                    PrePassCase{"PointLightOnTheGround", "point light on the ground", {"--shadow-scene", "--point-light-shadows"}, {},
                                {kLitGroundProbe}}),
    CaseName<PrePassCase>);

// Deferred shading with a reflection probe around the cube (sample-data-folder --deferred-shading
// --reflection-probe): the cube's white square reads its lit colour (191, 96, 48) plus the probe's
// one colour (32, 64, 96), which the white specular colour takes whole, within 3 (the light target
// multiplies the encoded reflection in, which adds it to the decoded light); a background pixel
// inside the probe box's outline but off the cube keeps the clear colour, and so do the window's
// corners. An HDR camera (--hdr-camera), whose light target is the camera's own and takes the
// reflections added, shows the same colour, and so does the cube drawn by graphics jobs. The device
// direct and on a render thread of its own. The probe rendered in real time every frame
// (--realtime-reflection-probe), clearing to that one colour and seeing nothing else from inside
// the cube, shows it only once the player renders the probe after its cameras.
TEST_F(PlayerUnderAWindowManager, AReflectionProbeLightsOnlyThePixelsTheGBufferCovered)
{
    const std::string game = MakeSampleGameWith({"--deferred-shading", "--reflection-probe"});
    ASSERT_FALSE(game.empty());
    const std::string realtimeGame = MakeSampleGameWith({"--deferred-shading", "--realtime-reflection-probe"});
    ASSERT_FALSE(realtimeGame.empty());
    const std::string hdrGame = MakeSampleGameWith({"--deferred-shading", "--reflection-probe", "--hdr-camera"});
    ASSERT_FALSE(hdrGame.empty());
    const std::string jobsGame = MakeSampleGameWith({"--deferred-shading", "--reflection-probe", "--graphics-jobs"});
    ASSERT_FALSE(jobsGame.empty());
    // 110 pixels right of the window's centre: off the cube (74 pixels half wide at its front face),
    // inside the box's far face (153 pixels half wide 6.5 units away).
    const char* const kBackgroundInBoxProbe = "622,384";
    const unsigned reflected[3] = {223, 160, 144};
    const unsigned background[3] = {51, 102, 153};
    // The plain game's players read both probes in one run, the others the lit square alone.
    const std::vector<const char*> bothProbes = {kLitSquareProbe, kBackgroundInBoxProbe};
    const std::vector<const unsigned*> bothExpected = {reflected, background};
    const struct
    {
        const char* threading;
        const std::string* game;
        const char* what;
        std::vector<const char*> probes;
        std::vector<const unsigned*> expected;
    } cases[] = {
        {"-force-gfx-direct", &game, "", bothProbes, bothExpected},
        {"-force-gfx-mt", &game, "", bothProbes, bothExpected},
        {"-force-gfx-direct", &hdrGame, " in HDR", {kLitSquareProbe}, {reflected}},
        {"-force-gfx-mt", &hdrGame, " in HDR", {kLitSquareProbe}, {reflected}},
        {"-force-gfx-mt", &jobsGame, " with graphics jobs", {kLitSquareProbe}, {reflected}},
        {"-force-gfx-mt", &realtimeGame, " rendered in real time", bothProbes, bothExpected},
    };
    std::vector<Playing> players;
    std::vector<std::string> probeLists;
    for (size_t i = 0; i < std::size(cases); ++i)
        probeLists.push_back(ProbeList(cases[i].probes));
    ASSERT_NO_FATAL_FAILURE(StartOnEachDesktop(std::size(cases), players, [&](size_t i) {
        return StartSample({cases[i].threading}, i, *cases[i].game, probeLists[i].c_str());
    }));
    const std::string cleared = "51,102,153,255";
    ASSERT_NO_FATAL_FAILURE(CheckEachCleanEnd(
        players, [&](size_t i) { return std::string(cases[i].threading) + cases[i].what + " at " + probeLists[i]; },
        [&](size_t i, const Run&) {
            const std::string pixels = ReadWholeFileForTest(players[i].pixels);
            const std::string last = LastFrameOf(pixels);
            for (size_t p = 0; p < cases[i].probes.size(); ++p)
            {
                unsigned rgb[3] = {};
                ASSERT_TRUE(ProbePixelAt(last, p, rgb)) << pixels;
                EXPECT_TRUE(PixelWithin(rgb, cases[i].expected[p], 3)) << cases[i].probes[p] << ": " << last;
            }
            // The four corners follow the first probe.
            std::istringstream line(last);
            std::string pixel;
            line >> pixel;
            for (int corner = 0; corner < 4; ++corner)
            {
                ASSERT_TRUE(static_cast<bool>(line >> pixel)) << last;
                EXPECT_EQ(cleared, pixel) << "corner " << corner << ": " << last;
            }
        }));
}

// The 27 coefficients the sample script logs with -sampleGIProbe ("the cube's probe lighting ..."),
// false when the line is missing or short.
bool ReadCubeProbeLighting(const std::string& output, float sh[27])
{
    const std::string marker = "Sample game: the cube's probe lighting ";
    const size_t at = output.find(marker);
    if (at == std::string::npos)
        return false;
    std::istringstream values(output.substr(at + marker.size(), output.find('\n', at) - at - marker.size()));
    for (int k = 0; k < 27; ++k)
        if (!(values >> sh[k]))
            return false;
    return true;
}

// The probe lighting at the cube's front face (normal -z) as the probe shader evaluates it, from
// the seven harmonics vectors the renderer makes of the coefficients.
void EvaluateFrontFaceProbeLighting(const float sh[27], float rgb[3])
{
    float vectors[7][4];
    for (int c = 0; c < 3; ++c)
    {
        const float* k = sh + c * 9;
        const float a[4] = {k[3], k[1], k[2], k[0] - k[6]};
        const float b[4] = {k[4], k[5], 3.0f * k[6], k[7]};
        std::memcpy(vectors[c], a, sizeof(a));
        std::memcpy(vectors[3 + c], b, sizeof(b));
        vectors[6][c] = k[8];
    }
    vectors[6][3] = 1.0f;
    const float front[3] = {0.0f, 0.0f, -1.0f};
    EvaluateSampleSH(vectors, front, rgb);
}

// The real-time GI scene, once as written and once with the GI settings' indirect scale 0: the
// cube's white square (checker white, orange tint) takes the sun at N.L cos 60 = 0.5 in both, and
// with GI on also the probes' light at its front face, which the lit ground below bounces up. The
// picture's difference is the tint times that probe lighting, which the test evaluates from the
// coefficients the script logs (within 2 levels); without GI the probes give nothing. The white
// ground before the cube takes the sun at sin 60 in both and with GI on its real-time lightmap's
// as much again, which saturates it.
TEST_F(PlayerUnderAWindowManager, TheRealtimeGIProbesLightTheCubesFrontFaceByTheirHarmonics)
{
    // What is read here is driven by the clock: the sample plays its three seconds.
    m_SampleFrames = 0;
    const std::string lit = MakeSampleGameWith({"--realtime-gi-scene"});
    ASSERT_FALSE(lit.empty());
    const std::string unlit = MakeSampleGameWith({"--realtime-gi-scene", "--realtime-gi-indirect-scale", "0"});
    ASSERT_FALSE(unlit.empty());
    // Right of the cube on the ground's near half, in the 1024 x 768 window from its lower left.
    const char* const kGroundProbe = "800,298";
    while (m_Desktops.size() < 4)
        ASSERT_TRUE(AddDesktop());
    const std::vector<std::string> switches = {"-force-gfx-direct", "-sampleGIProbe"};
    const Playing players[4] = {StartSample(switches, 0, lit), StartSample(switches, 1, unlit),
                                StartSample(switches, 2, lit, kGroundProbe), StartSample(switches, 3, unlit, kGroundProbe)};
    unsigned square[2][3] = {};
    unsigned ground[2][3] = {};
    float probe[2][3] = {};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(std::string(i % 2 == 0 ? "GI on" : "indirect scale 0") + (i < 2 ? " on the cube" : " on the ground"));
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        float sh[27];
        ASSERT_TRUE(ReadCubeProbeLighting(run.output, sh)) << run.output;
        EvaluateFrontFaceProbeLighting(sh, probe[i % 2]);
        const std::string last = LastFrame(players[i].pixels);
        ASSERT_TRUE(ProbePixel(last, i < 2 ? square[i] : ground[i - 2])) << last;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    }
    const unsigned white[3] = {255, 255, 255};
    const unsigned sunOnly[3] = {221, 221, 221};
    EXPECT_TRUE(PixelWithin(ground[0], white, 0));
    EXPECT_TRUE(PixelWithin(ground[1], sunOnly, 2));
    const float tint[3] = {1.0f, 0.5f, 0.25f};
    for (int c = 0; c < 3; ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(0.0f, probe[1][c]);
        EXPECT_NEAR(255.0f * tint[c] * 0.5f, static_cast<float>(square[1][c]), 1.0f);
        EXPECT_GT(probe[0][c], 0.0f);
        EXPECT_NEAR(255.0f * tint[c] * probe[0][c], static_cast<float>(square[0][c]) - static_cast<float>(square[1][c]),
                    2.0f);
    }
    EXPECT_GT(square[0][0], square[1][0] + 10);
}
} // namespace
