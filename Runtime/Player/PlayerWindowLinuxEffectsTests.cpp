// Effect renderers in the window: legacy particles and the particle system, trails, lines,
// projectors, particle lights, render modes, flares and halos, and an image filter.

#include "Runtime/Player/Testing/PlayerWindowTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerWindowTesting;

namespace
{
// "Legacy Sparks" at (-1, -1, -2), 3 units before the camera (60 degrees of view, 1024 x 768): one
// white particle half a unit wide, from a one-shot emitter, drawn facing the camera with
// "Sample/Particle". After 30 frames the pixel where (-1, -1, -2) projects, (290, 162) counted from
// the bottom, reads (255, 255, 255) within 1, and where (-1.5, -1, -2) projects, (179, 162), the
// background, with the device direct and on a render thread of its own.
TEST_F(PlayerUnderAWindowManager, TheSampleLegacyParticleDrawsOneWhiteQuadAtItsEmitter)
{
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    const std::vector<Playing> players = StartInEachMode(threadings, {}, ZANTH_PLAYER_PROGRAM_PATH, kLitSquareProbe, 30);
    ASSERT_EQ(std::size(threadings), players.size());
    const auto within1 = [](const std::string& pixel, unsigned red, unsigned green, unsigned blue) {
        unsigned rgb[3] = {};
        const unsigned expected[3] = {red, green, blue};
        return sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3 && PixelWithin(rgb, expected, 1);
    };
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(players[i].picture)) << run.output;
        ASSERT_EQ(1024u, picture.width);
        ASSERT_EQ(768u, picture.height);
        EXPECT_TRUE(within1(picture.At(290, 162), 255, 255, 255)) << picture.At(290, 162);
        EXPECT_TRUE(within1(picture.At(179, 162), 51, 102, 153)) << picture.At(179, 162);
    }
}

// "Sample Particles" at (-1.65, 0, 3), 8 units before the camera: one red particle a unit wide (83.1
// pixels) drawn as a camera-aligned billboard by the particle geometry jobs. At the tenth frame the
// pixel where its centre projects, 512 - 665.1 * 1.65 / 8 = (375, 384), reads (255, 0, 0) within 1
// and where (-1.05, 0, 3) projects, (425, 384), just right of its quad and left of the cube, the
// background; "Particles" (0, -1, -2) shows white at (512, 162) and
// the cube's lit square keeps its colour, with the device direct, behind the client without a thread
// and on a render thread of its own; graphics jobs on the render thread give the particles' pixels
// the same bytes.
TEST_F(PlayerUnderAWindowManager, TheSampleParticleSystemDrawsItsRedBillboardWhereItsCentreProjects)
{
    const std::string jobsGame = MakeGraphicsJobsSampleGame();
    ASSERT_FALSE(jobsGame.empty());
    const struct
    {
        const char* threading;
        std::string name;
    } cases[] = {{"-force-gfx-direct", ZANTH_PLAYER_PROGRAM_PATH},
                 {"-force-gfx-st", ZANTH_PLAYER_PROGRAM_PATH},
                 {"-force-gfx-mt", ZANTH_PLAYER_PROGRAM_PATH},
                 {"-force-gfx-mt", jobsGame + "/Game"}};
    std::vector<WindowPicture> pictures;
    ASSERT_NO_FATAL_FAILURE(PlayTenthFrames(cases, pictures));
    const auto within1 = [](const std::string& pixel, unsigned red, unsigned green, unsigned blue) {
        unsigned rgb[3] = {};
        const unsigned expected[3] = {red, green, blue};
        return sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3 && PixelWithin(rgb, expected, 1);
    };
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        SCOPED_TRACE(std::string(cases[i].threading) + " " + cases[i].name);
        const WindowPicture& picture = pictures[i];
        EXPECT_TRUE(within1(picture.At(375, 384), 255, 0, 0)) << picture.At(375, 384);
        EXPECT_TRUE(within1(picture.At(425, 384), 51, 102, 153)) << picture.At(425, 384);
        EXPECT_TRUE(within1(picture.At(512, 162), 255, 255, 255)) << picture.At(512, 162);
        EXPECT_TRUE(within1(picture.At(521, 393), 191, 96, 48)) << picture.At(521, 393);
        EXPECT_EQ("51,102,153", picture.At(0, 0));
    }
    // Graphics jobs give the particles' pixels the same bytes (the rest of the frame holds movers
    // that have gone as far as the time each run took to reach the tenth frame).
    const int regions[][4] = {{330, 340, 420, 430}, {440, 95, 590, 205}};
    for (const auto& region : regions)
        for (int y = region[1]; y < region[3]; ++y)
            for (int x = region[0]; x < region[2]; ++x)
                if (pictures[2].At(x, y) != pictures[3].At(x, y))
                {
                    ADD_FAILURE() << "graphics jobs change " << x << "," << y << ": " << pictures[2].At(x, y)
                                  << " against " << pictures[3].At(x, y);
                    x = region[2], y = region[3];
                }
}

// The effect renderers' sample pictures: each game with its device switch on a desktop of its own,
// the whole window at the given swap.
class EffectRenderersUnderAWindowManager : public PlayerUnderAWindowManager
{
protected:
    struct SampleRun
    {
        const char* threading;
        std::string name;
    };
    void PlayForPictures(const std::vector<SampleRun>& runs, int swap, std::vector<WindowPicture>& pictures)
    {
        std::vector<Playing> players;
        for (size_t i = 0; i < runs.size(); ++i)
        {
            ASSERT_TRUE(i == 0 || AddDesktop());
            players.push_back(StartSample({runs[i].threading}, i, runs[i].name, kLitSquareProbe, swap));
        }
        pictures.assign(players.size(), WindowPicture());
        for (size_t i = 0; i < players.size(); ++i)
        {
            SCOPED_TRACE(std::string(runs[i].threading) + " " + runs[i].name);
            ASSERT_NO_FATAL_FAILURE(FinishWithPicture(players[i], pictures[i]));
        }
    }
};

// "Trail" (sample-data-folder --particle-trail) leaves (-1.5, -1.5, -2), 3 units before the camera
// (221.7 pixels a unit), row 51.5, and drifts right a unit a second: at swap 60 (1/60 s a frame) its
// particle, 0.2 wide, stands about x -0.5 (column 401) and its trail, as wide, reaches back to the
// start (column 179.5). The trail draws with the renderer's second material, the particle's own,
// white like the particle: column 290 of it is white from row 40 to 63, within the trail's 44 rows,
// and clear 12 rows past each edge; no pixel of the picture is the error shader's magenta. With the
// device direct and on a render thread of its own.
TEST_F(EffectRenderersUnderAWindowManager, TheParticleTrailDrawsWithItsMaterialAndNoMagenta)
{
    const std::string game = MakeSampleGameWith({"--particle-trail"});
    ASSERT_FALSE(game.empty());
    std::vector<WindowPicture> pictures;
    PlayForPictures({{"-force-gfx-direct", game}, {"-force-gfx-mt", game}}, 60, pictures);
    ASSERT_FALSE(HasFatalFailure());
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        SCOPED_TRACE(i == 0 ? "direct" : "render thread");
        const WindowPicture& picture = pictures[i];
        for (int row = 40; row <= 63; ++row)
            EXPECT_EQ("255,255,255", picture.At(290, row)) << "the trail at row " << row;
        EXPECT_EQ("255,255,255", picture.At(401, 51)) << "the particle";
        for (const int row : {18, 85})
            EXPECT_EQ("51,102,153", picture.At(290, row)) << "beside the trail at row " << row;
        int magenta = 0;
        int firstX = -1, firstY = -1;
        for (unsigned y = 0; y < picture.height; ++y)
            for (unsigned x = 0; x < picture.width; ++x)
            {
                const uint8_t* pixel = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
                if (pixel[0] >= 200 && pixel[1] <= 60 && pixel[2] >= 200 && magenta++ == 0)
                {
                    firstX = static_cast<int>(x);
                    firstY = static_cast<int>(y);
                }
            }
        EXPECT_EQ(0, magenta) << "the first at " << firstX << "," << firstY;
    }
}

// "Sample Line" 5 units before the camera at y -1.2, where the view (60 degrees over 768 rows) shows
// 133 pixels a unit: its 0.2-unit ribbon crosses row 224 from the lower left, from x 246 to 778. Its
// middle blends red into blue, (128, 0, 128) within 2; its start is red; 24 rows above it the
// background shows and 24 below what the frame without it shows there; away from the line the frame
// is the one without it. With the device direct
// and on a render thread of its own.
TEST_F(EffectRenderersUnderAWindowManager, TheSampleLineDrawsARedToBlueRibbonAcrossTheLowerView)
{
    const std::string lineless = MakeSampleGameWith({"--without-line"});
    ASSERT_FALSE(lineless.empty());
    std::vector<WindowPicture> pictures;
    PlayForPictures({{"-force-gfx-direct", ZANTH_PLAYER_PROGRAM_PATH},
                     {"-force-gfx-mt", ZANTH_PLAYER_PROGRAM_PATH},
                     {"-force-gfx-direct", lineless}},
                    10, pictures);
    ASSERT_FALSE(HasFatalFailure());
    const auto read = [](const std::string& pixel, unsigned rgb[3]) {
        return sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3;
    };
    const WindowPicture& without = pictures[2];
    EXPECT_EQ("51,102,153", without.At(512, 224)) << "nothing else lies under the line";
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i == 0 ? "direct" : "render thread");
        const WindowPicture& line = pictures[i];
        unsigned middle[3] = {};
        ASSERT_TRUE(read(line.At(512, 224), middle));
        const unsigned purple[3] = {128, 0, 128};
        EXPECT_TRUE(PixelWithin(middle, purple, 2)) << line.At(512, 224);
        // Below the ribbon the particle system's burst shows, as in the frame without the line.
        EXPECT_EQ(without.At(512, 200), line.At(512, 200));
        EXPECT_EQ("51,102,153", line.At(512, 250));
        unsigned start[3] = {};
        ASSERT_TRUE(read(line.At(250, 224), start));
        EXPECT_GE(start[0], 245u) << line.At(250, 224);
        EXPECT_LE(start[2], 10u) << line.At(250, 224);
        for (const auto& point : {std::pair<int, int>{512, 384}, {521, 393}, {240, 224}, {784, 224}, {0, 0}, {1023, 767}})
            EXPECT_EQ(without.At(point.first, point.second), line.At(point.first, point.second))
                << point.first << "," << point.second;
    }
}

// "Sample Trail" (sample-data-folder --trail-scene) starts at (-2, 1.5, 0), 5 units before the
// camera, where 133 pixels make a unit: row 584 from the lower left. The game's script moves it
// 0.05 units a frame along +x, so by the sixtieth frame it has left a white ribbon from x 246 past
// x 379 (one unit along) towards 645, and nothing yet at x 778 (two units beyond the centre). With
// the device direct and on a render thread of its own.
TEST_F(EffectRenderersUnderAWindowManager, TheSampleTrailLeavesAWhiteRibbonBehindItsPath)
{
    const std::string trailScene = MakeSampleGameWith({"--trail-scene"});
    ASSERT_FALSE(trailScene.empty());
    std::vector<WindowPicture> pictures;
    PlayForPictures({{"-force-gfx-direct", trailScene}, {"-force-gfx-mt", trailScene}}, 60, pictures);
    ASSERT_FALSE(HasFatalFailure());
    for (const WindowPicture& picture : pictures)
    {
        EXPECT_EQ("255,255,255", picture.At(379, 584));
        EXPECT_EQ("51,102,153", picture.At(778, 584));
        EXPECT_EQ("51,102,153", picture.At(379, 610)) << "the ribbon is 0.2 units wide";
    }
}

// "Sample Projector" (sample-data-folder --projector-scene) looks along +z from 2.5 units before the
// cube's front face, orthographic with half a unit a side: its green square lands on the face at
// the window's centre, about 37 pixels to each side of it, and (571, 384) keeps the frame without
// the projector. With the device direct and on a render thread of its own.
TEST_F(EffectRenderersUnderAWindowManager, TheSampleProjectorThrowsAGreenSquareOntoTheCube)
{
    const std::string projected = MakeSampleGameWith({"--projector-scene"});
    const std::string plain = MakeSampleGameWith({});
    ASSERT_FALSE(projected.empty());
    ASSERT_FALSE(plain.empty());
    std::vector<WindowPicture> pictures;
    PlayForPictures({{"-force-gfx-direct", projected}, {"-force-gfx-mt", projected}, {"-force-gfx-direct", plain}}, 10,
                    pictures);
    ASSERT_FALSE(HasFatalFailure());
    const WindowPicture& without = pictures[2];
    EXPECT_NE("0,255,0", without.At(512, 384));
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i == 0 ? "direct" : "render thread");
        EXPECT_EQ("0,255,0", pictures[i].At(512, 384));
        EXPECT_EQ("0,255,0", pictures[i].At(530, 400));
        EXPECT_EQ(without.At(571, 384), pictures[i].At(571, 384));
        EXPECT_EQ(without.At(512, 440), pictures[i].At(512, 440));
    }
}

// "Sample Particles" carrying particle lights (sample-data-folder --particle-light-scene): its one
// particle, a unit before the cube's front face and drawn by nothing, carries a red point light of
// range 3 and intensity 1 copied from a disabled prefab, which reddens the face's white square (4, 4)
// beside the particle by at least 40 over the scene with the module off and leaves green and blue.
// A directional prefab's lights never reach a camera's spot or point pass: nothing changes.
TEST_F(EffectRenderersUnderAWindowManager, ParticleLightsReddenTheCubeFaceBesideTheParticle)
{
    const std::string off = MakeSampleGameWith({"--particle-light-scene-off"});
    const std::string point = MakeSampleGameWith({"--particle-light-scene"});
    const std::string directional = MakeSampleGameWith({"--particle-light-scene-directional"});
    ASSERT_FALSE(off.empty());
    ASSERT_FALSE(point.empty());
    ASSERT_FALSE(directional.empty());
    std::vector<WindowPicture> pictures;
    PlayForPictures({{"-force-gfx-direct", off}, {"-force-gfx-direct", point}, {"-force-gfx-direct", directional}}, 10,
                    pictures);
    ASSERT_FALSE(HasFatalFailure());
    int x = 0;
    int y = 0;
    SquareCentreOnWindow(4, 4, 1024, 768, 1024, 768, x, y);
    int without[3], lit[3];
    ASSERT_EQ(3, sscanf(pictures[0].At(x, y).c_str(), "%d,%d,%d", &without[0], &without[1], &without[2]));
    ASSERT_EQ(3, sscanf(pictures[1].At(x, y).c_str(), "%d,%d,%d", &lit[0], &lit[1], &lit[2]));
    EXPECT_GE(lit[0] - without[0], 40) << pictures[0].At(x, y) << " -> " << pictures[1].At(x, y);
    EXPECT_NEAR(without[1], lit[1], 1);
    EXPECT_NEAR(without[2], lit[2], 1);
    EXPECT_EQ(pictures[0].At(x, y), pictures[2].At(x, y)) << "a directional prefab lights nothing";
}

// "Sample Particles" in the other render modes (sample-data-folder --particle-mesh, -horizontal,
// -vertical, -stretched), 3 units before the camera at about 222 pixels a unit with its centre at
// (375, 384), 8 units before the camera at 83.1 pixels a unit: "SampleCube" at size 0.5 covers the
// centre in red; a horizontal quad at the camera's height is seen edge-on and leaves the background
// there, a vertical one faces the camera in red; a stretched quad, its particle held where it was
// born with a speed of one unit per second along +x, runs twice its size back: 0.75 units behind the
// centre (x -2.4, column 312) reads red and 0.6 ahead (x -1.05, column 425, left of the cube) the
// background, on the centre's row. The device direct and on a render thread of its own give the same
// bytes there.
TEST_F(EffectRenderersUnderAWindowManager, TheSampleParticleTakesTheShapeOfEachRenderMode)
{
    const std::string mesh = MakeSampleGameWith({"--particle-mesh"});
    const std::string horizontal = MakeSampleGameWith({"--particle-horizontal"});
    const std::string vertical = MakeSampleGameWith({"--particle-vertical"});
    const std::string stretched = MakeSampleGameWith({"--particle-stretched"});
    for (const std::string* game : {&mesh, &horizontal, &vertical, &stretched})
        ASSERT_FALSE(game->empty());
    std::vector<WindowPicture> pictures;
    PlayForPictures({{"-force-gfx-direct", mesh},
                     {"-force-gfx-direct", horizontal},
                     {"-force-gfx-direct", vertical},
                     {"-force-gfx-direct", stretched},
                     {"-force-gfx-mt", mesh},
                     {"-force-gfx-mt", stretched}},
                    10, pictures);
    ASSERT_FALSE(HasFatalFailure());
    const auto within1 = [](const std::string& pixel, unsigned red, unsigned green, unsigned blue) {
        unsigned rgb[3] = {};
        const unsigned expected[3] = {red, green, blue};
        return sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3 && PixelWithin(rgb, expected, 1);
    };
    EXPECT_TRUE(within1(pictures[0].At(375, 384), 255, 0, 0)) << "mesh: " << pictures[0].At(375, 384);
    EXPECT_TRUE(within1(pictures[1].At(375, 384), 51, 102, 153)) << "horizontal: " << pictures[1].At(375, 384);
    EXPECT_TRUE(within1(pictures[2].At(375, 384), 255, 0, 0)) << "vertical: " << pictures[2].At(375, 384);
    EXPECT_TRUE(within1(pictures[3].At(312, 384), 255, 0, 0)) << "stretched, behind: " << pictures[3].At(312, 384);
    EXPECT_TRUE(within1(pictures[3].At(425, 384), 51, 102, 153)) << "stretched, ahead: " << pictures[3].At(425, 384);
    const struct
    {
        size_t direct, threaded;
    } pairs[] = {{0, 4}, {3, 5}};
    for (const auto& pair : pairs)
        for (int y = 260; y < 510; y += 7)
            for (int x = 20; x < 420; x += 7)
                ASSERT_EQ(pictures[pair.direct].At(x, y), pictures[pair.threaded].At(x, y)) << x << ", " << y;
}

// The effect scene (sample-data-folder --effect-scene) at its sixtieth frame, when the flare has
// faded in: "Sample Flare" 1.8 units right of and 0.3 below the cube's centre, 5 units before the
// camera at 133 pixels a unit, draws its white quad (half a unit a side) centred on (751, 344) from
// the lower left, which keeps the background without the camera's flare layer; "Sample Halo"
// whitens (312, 517) over its radial falloff and leaves (179, 517), a unit to its left, at the
// background; "Sample Billboard" covers (312, 317) in cyan, also turned 45 degrees about x. With the
// device direct and on a render thread of its own.
TEST_F(EffectRenderersUnderAWindowManager, TheEffectSceneShowsItsFlareHaloAndBillboard)
{
    const std::string effects = MakeSampleGameWith({"--effect-scene"});
    const std::string withoutLayer = MakeSampleGameWith({"--effect-scene-without-flare-layer"});
    const std::string turned = MakeSampleGameWith({"--effect-scene-turned-billboard"});
    ASSERT_FALSE(effects.empty());
    ASSERT_FALSE(withoutLayer.empty());
    ASSERT_FALSE(turned.empty());
    std::vector<WindowPicture> pictures;
    PlayForPictures({{"-force-gfx-direct", effects},
                     {"-force-gfx-mt", effects},
                     {"-force-gfx-direct", withoutLayer},
                     {"-force-gfx-direct", turned}},
                    60, pictures);
    ASSERT_FALSE(HasFatalFailure());
    const std::string background = "51,102,153";
    EXPECT_EQ(background, pictures[2].At(751, 344)) << "no flare layer: no flare";
    EXPECT_EQ("255,255,255", pictures[2].At(312, 517)) << "halos draw for every camera";
    EXPECT_EQ("0,255,255", pictures[3].At(312, 317)) << "a billboard never tilts";
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i == 0 ? "direct" : "render thread");
        EXPECT_EQ("255,255,255", pictures[i].At(751, 344));
        EXPECT_EQ("255,255,255", pictures[i].At(312, 517));
        EXPECT_EQ(background, pictures[i].At(179, 517));
        EXPECT_EQ("0,255,255", pictures[i].At(312, 317));
    }
}

// With sample-data-folder --inverting-image-filter the game's script gives the main camera an image
// filter that blits its picture through "Sample/InvertColors": the corners read the background's
// complement (204, 153, 102) and the white square the lit tint's, (64, 159, 207) within 1, from a
// few frames after the scene is loaded to the last, with the device direct, behind the client
// without a thread and on a render thread of its own. The filter chain hands the camera's depth
// back with the window's colour, which the direct device once bound as a framebuffer object without
// colour: its picture came out white.
TEST_F(PlayerUnderAWindowManager, AnInvertingImageFilterOnTheSampleCameraShowsTheComplementOfItsPicture)
{
    const std::string game = MakeSampleGameWith({"--inverting-image-filter"});
    ASSERT_FALSE(game.empty());
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-st", "-force-gfx-mt"};
    const std::vector<Playing> players = StartInEachMode(threadings, {}, game);
    ASSERT_EQ(std::size(threadings), players.size());
    const std::string inverted = "204,153,102,255";
    ASSERT_NO_FATAL_FAILURE(CheckEachCleanEnd(
        players, [&](size_t i) { return threadings[i]; },
        [&](size_t i, const Run& run) {
            EXPECT_NE(std::string::npos, run.output.find("Sample game: the camera's picture is inverted")) << run.output;
            std::string last;
            const int invertedFrames = CountFrames(
                ReadWholeFileForTest(players[i].pixels),
                [&](const std::string& frame) {
                    return IsSquareFrameOf(frame, inverted, 64, 159, 207);
                },
                last);
            EXPECT_GE(invertedFrames, 3) << ReadWholeFileForTest(players[i].pixels);
            EXPECT_TRUE(IsSquareFrameOf(last, inverted, 64, 159, 207)) << last;
        }));
}
} // namespace
