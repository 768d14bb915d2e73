// What the sample game draws in the window, read back from the swap counter's pixels and pictures:
// the lit cube face, the networked cube, the sun edge-on, the script's screenshot, primitives,
// sprites, the splash screen, the default sample's parts, property blocks, the checker and culling.

#include "Runtime/Player/Testing/PlayerWindowTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerWindowTesting;

namespace
{
// The white square (4, 4) of the cube turned -30 degrees about y (its front face edge-on to the
// sun): the face's centre moves to (0.25, 0, -0.433) and the square's centre, (0.304, 0.0625,
// -0.402), lies 4.598 units before the camera, 44 pixels right of the window's centre.
const char* const kTurnedSquareProbe = "556,393";

// Without the sun's share only the ambient 0.25 of the orange tint remains: (64, 32, 16) within 1.
bool IsAmbientOnlySquareFrame(const std::string& pixels, const std::string& cleared)
{
    return IsSquareFrameOf(pixels, cleared, 64, 32, 16);
}

// The sample scene's main camera clears the window with its background colour (0.2, 0.4, 0.6, 1) and
// draws the cube's front face lit by the sun at N·L 0.5 and the flat ambient: the centre of the
// checker's white square (4, 4) reads the orange tint at three quarters, the four corners the
// background, from a few frames after the
// scene is loaded to the last, with the device direct, behind the client without a thread, on a
// render thread of its own, and with graphics jobs drawing on the workers; all give the same bytes.
TEST_F(PlayerUnderAWindowManager, TheSampleCameraDrawsTheLitCubeFaceOnItsBackgroundColour)
{
    const std::string jobsGame = MakeGraphicsJobsSampleGame();
    ASSERT_FALSE(jobsGame.empty());
    struct Case
    {
        const char* what;
        const char* threading;
        std::string name;
    };
    const Case cases[] = {
        {"direct", "-force-gfx-direct", ZANTH_PLAYER_PROGRAM_PATH},
        {"client without a thread", "-force-gfx-st", ZANTH_PLAYER_PROGRAM_PATH},
        {"render thread", "-force-gfx-mt", ZANTH_PLAYER_PROGRAM_PATH},
        {"render thread, graphics jobs", "-force-gfx-mt", jobsGame + "/Game"},
    };
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ASSERT_TRUE(i == 0 || AddDesktop());
        players.push_back(StartSample({cases[i].threading}, i, cases[i].name));
    }
    const std::string cleared = "51,102,153,255";
    std::vector<std::string> lastLines;
    ASSERT_NO_FATAL_FAILURE(CheckEachCleanEnd(
        players, [&](size_t i) { return cases[i].what; },
        [&](size_t i, const Run&) {
            std::string last;
            const int litFrames = CountFrames(
                ReadWholeFileForTest(players[i].pixels),
                [&](const std::string& frame) {
                    return IsLitSquareFrame(frame, cleared);
                },
                last);
            EXPECT_GE(litFrames, 3) << ReadWholeFileForTest(players[i].pixels);
            EXPECT_TRUE(IsLitSquareFrame(last, cleared)) << last;
            lastLines.push_back(last);
        }));
    for (size_t i = 1; i < lastLines.size(); ++i)
        EXPECT_EQ(lastLines[0], lastLines[i]) << cases[i].what;
}

// Two sample players on 127.0.0.1: the server serves the cube's network view (scene id 1, observing
// its transform) and moves the cube 10 units along +x two seconds in; the client sees it arrive
// there and its picture's centre, where the cube stood, then shows the background as the corners do.
TEST_F(PlayerUnderAWindowManager, TheNetworkedSampleCubeMovesOnTheClientWhenTheServerMovesIt)
{
    const std::string port = std::to_string(FreeUdpPortForTest());
    ASSERT_TRUE(AddDesktop());
    const Playing server = StartSample({"-sampleNetServer", port}, 0);
    const Playing client = StartSample({"-sampleNetClient", port}, 1, ZANTH_PLAYER_PROGRAM_PATH, "512,384");
    const Run clientRun = Finish(client);
    const Run serverRun = Finish(server);
    ASSERT_TRUE(clientRun.exited) << clientRun.output << clientRun.errors;
    ASSERT_TRUE(serverRun.exited) << serverRun.output << serverRun.errors;
    EXPECT_EQ(0, clientRun.status) << clientRun.output;
    EXPECT_EQ(0, serverRun.status) << serverRun.output;
    EXPECT_NE(std::string::npos, serverRun.output.find("Sample game: moved the networked cube to 10\n")) << serverRun.output;
    EXPECT_NE(std::string::npos, serverRun.output.find("Sample game: player 1 joined\n")) << serverRun.output;
    EXPECT_NE(std::string::npos, clientRun.output.find("Sample game: connected to the server\n")) << clientRun.output;
    EXPECT_NE(std::string::npos, clientRun.output.find("Sample game: networked cube at 10\n")) << clientRun.output;
    const std::string cleared = "51,102,153,255";
    EXPECT_EQ(cleared + " " + cleared + " " + cleared + " " + cleared + " " + cleared, LastFrame(client.pixels));
    EXPECT_FALSE(HasSanitizerReport(clientRun.errors)) << clientRun.errors;
    EXPECT_FALSE(HasSanitizerReport(serverRun.errors)) << serverRun.errors;
}

// With -sampleScriptDrawnCube the game's script switches the cube's renderer off and queues its mesh
// and material with Graphics.DrawMesh in every Update: the frame is the sample frame, the white
// square lit (191, 96, 48) within 1 on the background, directly and on a render thread of its own.
TEST_F(PlayerUnderAWindowManager, ACubeDrawnFromTheScriptsUpdateGivesTheSampleFrame)
{
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    const std::vector<Playing> players = StartInEachMode(threadings, {"-sampleScriptDrawnCube"});
    ASSERT_EQ(std::size(threadings), players.size());
    const std::string cleared = "51,102,153,255";
    ASSERT_NO_FATAL_FAILURE(CheckEachCleanEnd(
        players, [&](size_t i) { return threadings[i]; },
        [&](size_t i, const Run& run) {
            EXPECT_NE(std::string::npos, run.output.find("Sample game: the script draws the cube")) << run.output;
            std::string last;
            const int litFrames = CountFrames(
                ReadWholeFileForTest(players[i].pixels),
                [&](const std::string& frame) {
                    return IsLitSquareFrame(frame, cleared);
                },
                last);
            EXPECT_GE(litFrames, 3) << ReadWholeFileForTest(players[i].pixels);
            EXPECT_TRUE(IsLitSquareFrame(last, cleared)) << last;
        }));
}

// The sun's share leaves the white square in two ways: the cube turned so that its front face stands
// edge-on to the sun (N·L 0), and the sun's game object switched off. Either way the square reads
// the ambient quarter of the tint, (64, 32, 16), in every device mode, graphics jobs included.
TEST_F(PlayerUnderAWindowManager, AFaceEdgeOnToTheSunAndACubeWithoutItShowOnlyTheAmbient)
{
    const std::string jobsGame = MakeGraphicsJobsSampleGame();
    ASSERT_FALSE(jobsGame.empty());
    const ModeToPlay modes[] = {
        {"direct", "-force-gfx-direct", ZANTH_PLAYER_PROGRAM_PATH},
        {"client without a thread", "-force-gfx-st", ZANTH_PLAYER_PROGRAM_PATH},
        {"render thread", "-force-gfx-mt", ZANTH_PLAYER_PROGRAM_PATH},
        {"render thread, graphics jobs", "-force-gfx-mt", jobsGame + "/Game"},
    };
    struct Scene
    {
        const char* what;
        const char* sampleSwitch;
        const char* probe;
        const char* logged;
    };
    const Scene scenes[] = {
        {"turned cube", "-sampleTurnCube", kTurnedSquareProbe, "Sample game: the cube is turned edge-on to the sun"},
        {"sun off", "-sampleLightOff", kLitSquareProbe, "Sample game: the sun is off"},
    };
    const std::string cleared = "51,102,153,255";
    for (const Scene& scene : scenes)
    {
        SCOPED_TRACE(scene.what);
        std::vector<Playing> players;
        ASSERT_NO_FATAL_FAILURE(StartOnEachDesktop(std::size(modes), players, [&](size_t i) {
            return StartSample({modes[i].threading, scene.sampleSwitch}, i, modes[i].name, scene.probe);
        }));
        ASSERT_NO_FATAL_FAILURE(CheckEachCleanEnd(
            players, [&](size_t i) { return modes[i].what; },
            [&](size_t i, const Run& run) {
                EXPECT_NE(std::string::npos, run.output.find(scene.logged)) << run.output;
                const std::string pixels = ReadWholeFileForTest(players[i].pixels);
                std::string last;
                const int ambientFrames = CountFrames(
                    pixels,
                    [&](const std::string& frame) {
                        return IsAmbientOnlySquareFrame(frame, cleared);
                    },
                    last);
                EXPECT_GE(ambientFrames, 3) << pixels;
                EXPECT_TRUE(IsAmbientOnlySquareFrame(last, cleared)) << last;
            }));
    }
}

// The sample script asks for a screenshot of its tenth frame; once the player has ended (the writer
// thread is waited for at clean-up) the file is an RGB PNG of the window, 1024 x 768, its corners
// the background and the checker's white square (4, 4) lit, with the device direct and on a render
// thread; super-sized by 2 it is 2048 x 1536 with the same colours at doubled positions.
TEST_F(PlayerUnderAWindowManager, TheSampleScriptsScreenshotIsAnRGBPictureOfTheWindow)
{
    const struct
    {
        const char* threading;
        int superSize;
    } cases[] = {{"-force-gfx-direct", 0}, {"-force-gfx-mt", 0}, {"-force-gfx-direct", 2}};
    const std::string folder = MakeTemporaryFolderForTest();
    std::vector<Playing> players;
    std::vector<std::string> shots;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ASSERT_TRUE(i == 0 || AddDesktop());
        shots.push_back(folder + "/shot" + std::to_string(i) + ".png");
        players.push_back(StartSample({cases[i].threading, "-sampleScreenshot", shots[i], "-sampleScreenshotSuperSize",
                                       std::to_string(cases[i].superSize)},
                                      i));
    }
    const auto within1 = [](const std::string& pixel, unsigned red, unsigned green, unsigned blue) {
        unsigned rgb[3] = {};
        const unsigned expected[3] = {red, green, blue};
        return sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3 && PixelWithin(rgb, expected, 1);
    };
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(std::string(cases[i].threading) + " super-size " + std::to_string(cases[i].superSize));
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_NE(std::string::npos, run.output.find("Sample game: screenshot asked for")) << run.output;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        const std::string bytes = ReadWholeFileForTest(shots[i]);
        ASSERT_GT(bytes.size(), 25u) << run.output;
        EXPECT_EQ(2, bytes[25]) << "the PNG's colour type: RGB";
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(shots[i]));
        const int scale = cases[i].superSize < 2 ? 1 : cases[i].superSize;
        const int width = 1024 * scale;
        const int height = 768 * scale;
        ASSERT_EQ(static_cast<unsigned>(width), picture.width);
        ASSERT_EQ(static_cast<unsigned>(height), picture.height);
        for (const auto& [x, y] : {std::pair{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}})
            EXPECT_TRUE(within1(picture.At(x, y), 51, 102, 153)) << x << "," << y << ": " << picture.At(x, y);
        EXPECT_TRUE(within1(picture.At(521 * scale, 393 * scale), 191, 96, 48)) << picture.At(521 * scale, 393 * scale);
    }
}

// The sample script makes one of each primitive kind through GameObject.CreatePrimitive (and asks for
// the kinds -1 and 6, which make none): each has its built-in mesh, the collider its kind takes,
// fitted as the kind asks (capsules 2 high, mesh colliders on the object's own mesh), and one
// material, the same for all: the "Standard" material, white and lit by the scene's sun (N.L 0.5 on
// a face that looks at the camera, white) over its ambient quarter grey. Each is drawn where the
// script says its centre shows: the flat kinds' faces there read 0.75 x 255, the round kinds a
// lit grey, brighter than the ambient alone; the cube's bottom face, turned from the sun, reads the
// ambient alone, 0.25 x 255. It spans 1.75 units under the camera from 4.75 to 5.25 units away,
// rows 606 to 629, about the cube's column 578.
TEST_F(PlayerUnderAWindowManager, EveryPrimitiveKindAScriptCreatesHasItsPartsAndIsDrawn)
{
    const std::string shot = MakeTemporaryFolderForTest() + "/primitives.png";
    const Run run = Finish(StartSample({"-samplePrimitives", "-sampleScreenshot", shot}));
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    const struct
    {
        const char* name;
        const char* parts;
        bool flat;
    } kinds[] = {
        {"Sphere", "mesh Sphere 325, SphereCollider radius 0.50", false},
        {"Capsule", "mesh Capsule 350, CapsuleCollider height 2.00 radius 0.50", false},
        {"Cylinder", "mesh Cylinder 102, CapsuleCollider height 2.00 radius 0.50", false},
        {"Cube", "mesh SampleCube 24, BoxCollider size 1.00 1.00 1.00", true},
        {"Plane", "mesh Plane 121, MeshCollider mesh Plane", true},
        {"Quad", "mesh Quad 4, MeshCollider mesh Quad", true},
    };
    for (const char* none : {"-1", "6"})
        EXPECT_NE(std::string::npos, run.output.find(std::string("Sample game: primitive ") + none + " is none\n"))
            << none << run.output;
    WindowPicture picture;
    ASSERT_TRUE(picture.Load(shot)) << run.output;
    const unsigned lit = 191;
    const unsigned ambientOnly = 64;
    EXPECT_TRUE(IsNearColour(picture.At(578, 617), ambientOnly, ambientOnly, ambientOnly)) << picture.At(578, 617);
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        // The transform, the filter, the collider and the renderer; one shared material.
        const std::string prefix = std::string("Sample game: primitive ") + kind.name + " " + kind.parts +
                                   ", materials 1 shared, components 4, at ";
        const size_t at = run.output.find(prefix);
        ASSERT_NE(std::string::npos, at) << run.output;
        int x = -1, y = -1;
        ASSERT_EQ(2, sscanf(run.output.c_str() + at + prefix.size(), "%d %d", &x, &y)) << run.output;
        const std::string colour = picture.At(x, y);
        if (kind.flat)
        {
            EXPECT_TRUE(IsNearColour(colour, lit, lit, lit)) << colour << " at " << x << "," << y;
            continue;
        }
        unsigned rgb[3] = {};
        ASSERT_EQ(3, sscanf(colour.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2])) << colour;
        EXPECT_TRUE(rgb[0] == rgb[1] && rgb[1] == rgb[2]) << "white lit by white: " << colour << " at " << x << "," << y;
        EXPECT_GT(rgb[0], ambientOnly + 2) << "the sun lights it: " << colour << " at " << x << "," << y;
    }
}

// The sample script's reads of the tooltip, the copy buffer, the style lookups of the loading thread
// and the texture coordinates of ray hits: a tooltip set inside OnGUI reads back as both tooltips and
// clears with null; the copy buffer holds what the script put there (the window owns the selection);
// the loading thread's lookups find the style's own background and font; a ray a quarter right and
// a tenth up of a quad's centre lands at uv (0.75, 0.6) of its only channel, and a sphere has none.
TEST_F(PlayerUnderAWindowManager, TheSampleScriptReadsTooltipCopyBufferStyleObjectsAndHitTextureCoordinates)
{
    const Run run = Finish(StartSample({"-sampleBindingRows"}));
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    for (const char* line : {
             "Sample game: tooltip [] then [tip \u00e9] mouse [tip \u00e9]",
             "Sample game: tooltip cleared []",
             "Sample game: copy buffer [copied \u00e9]",
             "Sample game: loading-thread background same SampleBackground, font same Arial.ttf",
             "Sample game: quad hit uv 0.75 0.60, second 0.75 0.60",
             "Sample game: sphere hit uv 0.00 0.00",
         })
        EXPECT_NE(std::string::npos, run.output.find(std::string(line) + "\n")) << line << run.output;
}

// How far a splash frame's centre has faded from the background towards the logo, 0 to 1, when the
// corner reads the background and the centre lies on the line between the two colours (each channel
// within a level and a half); -1 for any other frame.
double LogoFadeOf(const std::string& frame, const unsigned logo[3], const unsigned background[3])
{
    unsigned pixels[2][4] = {};
    if (sscanf(frame.c_str(), "%u,%u,%u,%u %u,%u,%u,%u", &pixels[0][0], &pixels[0][1], &pixels[0][2], &pixels[0][3],
               &pixels[1][0], &pixels[1][1], &pixels[1][2], &pixels[1][3]) != 8 ||
        !PixelWithin(pixels[1], background, 1))
        return -1.0;
    // The fade that best explains all three channels (least squares along the line), which each
    // must then follow.
    double along = 0.0;
    double length = 0.0;
    for (int c = 0; c < 3; ++c)
    {
        const double step = static_cast<double>(logo[c]) - background[c];
        along += (static_cast<double>(pixels[0][c]) - background[c]) * step;
        length += step * step;
    }
    const double fade = along / length;
    if (fade < -0.02 || fade > 1.02)
        return -1.0;
    for (int c = 0; c < 3; ++c)
    {
        const double expected = background[c] + fade * (static_cast<double>(logo[c]) - background[c]);
        if (std::abs(expected - pixels[0][c]) > 1.5)
            return -1.0;
    }
    return std::clamp(fade, 0.0, 1.0);
}

// The splash screen's game (sample-data-folder --splash-screen): the engine logo alone, opaque
// white drawn in the dark style, over the background (0.4, 0.2, 0.6). While the logo shows, the
// corner reads the background (102, 51, 153) and the logo's centre, where the cube's white square
// will be, fades from the background to the dark logo colour (34, 44, 54) and back over the logo's
// two seconds; once they are over the main loop starts the first scene and the square reads lit on
// the camera's background, with the device direct and on a render thread of its own. The frames
// come when the machine draws them: how far the logo has faded in any one of them is the player's
// clock's business, so the frames are checked for showing the logo at the fade they show, fading
// in once and out once, before the first scene.
TEST_F(PlayerUnderAWindowManager, TheSplashScreenShowsTheEngineLogoThenTheFirstScene)
{
    const std::string game = MakeSampleGameWith({"--splash-screen"});
    ASSERT_FALSE(game.empty());
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    const std::vector<Playing> players = StartInEachMode(threadings, {}, game);
    ASSERT_EQ(std::size(threadings), players.size());
    const unsigned logo[3] = {34, 44, 54};
    const unsigned splashBackground[3] = {102, 51, 153};
    const unsigned litSquare[3] = {191, 96, 48};
    const unsigned cameraBackground[3] = {51, 102, 153};
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        const std::string pixels = ReadWholeFileForTest(players[i].pixels);
        const std::vector<std::string> frames = FramesOf(pixels);
        size_t firstScene = frames.size();
        for (size_t f = 0; f < frames.size() && firstScene == frames.size(); ++f)
        {
            if (IsFrameOf(frames[f], litSquare, cameraBackground))
                firstScene = f;
        }
        ASSERT_LT(firstScene, frames.size()) << pixels;
        ASSERT_GT(firstScene, 0u) << pixels;
        // Every frame before the scene is the splash: the logo at some fade over its background,
        // its fade rising to its most and then falling, never rising again.
        double brightest = 0.0;
        bool falling = false;
        double previous = 0.0;
        for (size_t f = 0; f < firstScene; ++f)
        {
            const double fade = LogoFadeOf(frames[f], logo, splashBackground);
            ASSERT_GE(fade, 0.0) << "frame " << f << " is no splash frame:\n" << pixels;
            EXPECT_FALSE(falling && fade > previous + 0.02) << "frame " << f << " fades in again:\n" << pixels;
            falling = falling || fade < previous - 0.02;
            brightest = std::max(brightest, fade);
            previous = fade;
        }
        // The logo was drawn: its centre moved off the background by more than a level of red.
        EXPECT_GT(brightest * (splashBackground[0] - logo[0]), 1.0) << pixels;
        EXPECT_TRUE(IsFrameOf(frames.back(), litSquare, cameraBackground)) << frames.back();
    }
}

// "Sample Sprite" in front of the cube's upper-right corner, 4 units before the camera: its opaque
// yellow square, 48 of the texture's 64 pixels a side at 64 per unit, reads (255, 255, 0) within 1 at
// its centre and where it covers the cube's corner; its transparent margin shows what lies behind:
// the background beside the cube, and over the cube the pixel a frame without the sprite has there.
// The window's centre and corners keep the frame without the sprite's, with the device direct and on
// a render thread of its own.
TEST_F(PlayerUnderAWindowManager, TheSampleSpriteDrawsItsYellowOverTheCubesCornerAndItsMarginClear)
{
    const std::string spriteless = MakeSampleGameWith({"--without-sprite"});
    ASSERT_FALSE(spriteless.empty());
    const struct
    {
        const char* threading;
        std::string name;
    } cases[] = {{"-force-gfx-direct", ZANTH_PLAYER_PROGRAM_PATH},
                 {"-force-gfx-mt", ZANTH_PLAYER_PROGRAM_PATH},
                 {"-force-gfx-direct", spriteless},
                 {"-force-gfx-mt", spriteless}};
    std::vector<WindowPicture> pictures;
    ASSERT_NO_FATAL_FAILURE(PlayTenthFrames(cases, pictures));
    const auto within1 = [](const std::string& pixel, unsigned red, unsigned green, unsigned blue) {
        unsigned rgb[3] = {};
        const unsigned expected[3] = {red, green, blue};
        return sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3 && PixelWithin(rgb, expected, 1);
    };
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(cases[i].threading);
        const WindowPicture& sprite = pictures[i];
        const WindowPicture& without = pictures[i + 2];
        EXPECT_TRUE(within1(sprite.At(637, 509), 255, 255, 0)) << sprite.At(637, 509);
        EXPECT_TRUE(within1(sprite.At(580, 452), 255, 255, 0)) << sprite.At(580, 452);
        EXPECT_FALSE(within1(without.At(580, 452), 51, 102, 153)) << "the cube lies under the sprite's corner";
        EXPECT_TRUE(within1(sprite.At(560, 509), 51, 102, 153)) << sprite.At(560, 509);
        EXPECT_FALSE(within1(without.At(570, 450), 51, 102, 153)) << "the cube lies under the margin";
        EXPECT_EQ(without.At(570, 450), sprite.At(570, 450));
        for (const auto& point : {std::pair<int, int>{512, 384}, {521, 393}, {0, 0}, {1023, 0}, {0, 767}, {1023, 767}})
            EXPECT_EQ(without.At(point.first, point.second), sprite.At(point.first, point.second))
                << point.first << "," << point.second;
        EXPECT_EQ("51,102,153", sprite.At(0, 0));
    }
}

// The default sample at game times 0.3 s and 1.8 s (swaps 18 and 108, game time stepped 1/60 s a
// frame), seen from "Main Camera" five units back: 665.1 pixels at a unit's distance (384 / tan 30),
// positions from the window's lower left. Each part shows its own colour where the scene puts it:
// - the cube's lit white square at (521, 393), (191, 96, 48) within 1, at both;
// - "Dropped Box" (half size, from (0, 2, 0)) after 15 fixed steps of 0.02 s has fallen
//   9.81 * 0.02^2 * 15 * 16 / 2 = 0.471 to y 1.529, its front face 4.75 units away (140.0 a unit):
//   row 598 at x 512, where it rests at y 0.75 (row 489) shows the background; at 1.8 s it rests
//   there and row 598 is clear;
// - the animated cube (x -1.75, face 4.75 away) rises a unit a second from y -1: y -0.7 (row 286)
//   at 0.3 s, y 0.8 (row 496) at 1.8 s, in column 267, each row clear at the other moment;
// - "Agent" walks, square to the camera, from (-2, 0, -2) towards (-3.2, 0, 1.5) (3.7 units) at 1.2
//   a second after its acceleration of 8 (s = 1.2 t - 0.09): at 0.3 s its centre is at (-2.088, 0,
//   -1.745), at 1.8 s (-2.671, 0, -0.042); its half-unit square's corners at eye height project to
//   columns -5 (the window's edge, 0) to 163 and 99 to 203 of row 384;
// - "Sample Fountain"'s particles leave (-1.68, -1.57, -2), column 139.5, row 35.9, at 1.6 up under
//   1.962 down, drifting -0.25: the arc's top, 0.652 up and 0.204 left at age 0.8155, lies at
//   (94, 181), where at 0.3 s no particle has climbed yet (the oldest at most 0.392 up, row 123) and
//   at 1.8 s the particles about the top overlap; every cyan pixel lies within the arc's box
//   (columns 45 to 151 at most, rows 25 to 192, the particles' half width 11 pixels beyond it);
// - "Circling Trail" about (-0.92, 1.62, 0), 133.0 pixels a unit, (389.6, 599.5) with a radius of
//   59.9 pixels, its head at 180 t degrees, its points living 0.4 s (72 degrees): white at 20 and
//   40 degrees behind the head, the background at 90 and 180 degrees ahead of it;
// - the sprite's yellow at (637, 509), the line's middle (128, 0, 128) within 2 at (512, 224), the
//   red particle (-1.65, 0, 3) at (375, 384), the legacy spark white at (290, 162), the still burst
//   white at (512, 162), the generated quad (2.6, -2, 0) at (858, 118) not the background, and white
//   glyphs in "Sample Text"'s rectangle (51, 700, 95, 30) and in the GUI label's (804, 20, 200, 40
//   from the top left, rows 708 to 748).
TEST_F(PlayerUnderAWindowManager, TheDefaultSampleShowsEachPartInAPlaceOfItsOwnAndMovesItsMoversAsPredicted)
{
    const int swaps[] = {18, 108};
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(swaps); ++i)
    {
        ASSERT_TRUE(i == 0 || AddDesktop());
        players.push_back(StartSample({"-force-gfx-direct"}, i, ZANTH_PLAYER_PROGRAM_PATH, kLitSquareProbe, swaps[i]));
    }
    WindowPicture pictures[2];
    for (size_t i = 0; i < players.size(); ++i)
    {
        ASSERT_NO_FATAL_FAILURE(FinishWithPicture(players[i], pictures[i]));
    }
    const auto rgbOf = [](const WindowPicture& picture, int x, int y, unsigned rgb[3]) {
        return sscanf(picture.At(x, y).c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3;
    };
    const auto near = [&](const WindowPicture& picture, int x, int y, unsigned r, unsigned g, unsigned b, unsigned within) {
        unsigned rgb[3] = {};
        const unsigned expected[3] = {r, g, b};
        return rgbOf(picture, x, y, rgb) && PixelWithin(rgb, expected, within);
    };
    const auto background = [&](const WindowPicture& picture, int x, int y) { return near(picture, x, y, 51, 102, 153, 1); };
    // The checkered sample material, lit or in the ambient alone: red over green over blue.
    const auto orange = [&](const WindowPicture& picture, int x, int y) {
        unsigned rgb[3] = {};
        return rgbOf(picture, x, y, rgb) && rgb[0] > rgb[1] && rgb[1] > rgb[2] && rgb[0] >= 20;
    };
    const auto white = [&](const WindowPicture& picture, int x, int y) {
        unsigned rgb[3] = {};
        return rgbOf(picture, x, y, rgb) && rgb[0] >= 200 && rgb[1] >= 200 && rgb[2] >= 200;
    };
    const auto cyan = [&](const WindowPicture& picture, int x, int y) {
        unsigned rgb[3] = {};
        return rgbOf(picture, x, y, rgb) && rgb[0] < 40 && rgb[1] >= 200 && rgb[2] >= 200;
    };
    const auto anyIn = [](const WindowPicture& picture, int left, int bottom, int right, int top, const auto& is) {
        for (int y = bottom; y <= top; ++y)
            for (int x = left; x <= right; ++x)
                if (is(picture, x, y))
                    return true;
        return false;
    };
    const double trailCentre[2] = {389.6, 599.5};
    const double trailRadius = 59.9;
    const auto onTheCircle = [&](double degrees, int axis) {
        const double radians = degrees * 3.14159265358979 / 180.0;
        return static_cast<int>(std::lround(trailCentre[axis] + trailRadius * (axis == 0 ? std::cos(radians) : std::sin(radians))));
    };
    const struct
    {
        const char* when;
        double trailHeadDegrees;
        int boxRow, clearBoxRow;
        int riseRow, clearRiseRow;
        int agentLeft, agentRight;
        bool fountainTopFilled;
    } moments[] = {{"0.3 s", 54.0, 598, 489, 286, 496, 0, 163, false}, {"1.8 s", 324.0, 489, 598, 496, 286, 99, 203, true}};
    for (size_t i = 0; i < std::size(moments); ++i)
    {
        const auto& moment = moments[i];
        const WindowPicture& picture = pictures[i];
        SCOPED_TRACE(moment.when);
        EXPECT_TRUE(near(picture, 521, 393, 191, 96, 48, 1)) << "the lit cube: " << picture.At(521, 393);
        EXPECT_TRUE(orange(picture, 512, moment.boxRow)) << "the dropped box: " << picture.At(512, moment.boxRow);
        EXPECT_TRUE(background(picture, 512, moment.clearBoxRow)) << picture.At(512, moment.clearBoxRow);
        EXPECT_TRUE(orange(picture, 267, moment.riseRow)) << "the animated cube: " << picture.At(267, moment.riseRow);
        EXPECT_TRUE(background(picture, 267, moment.clearRiseRow)) << picture.At(267, moment.clearRiseRow);
        int agentLeft = -1, agentRight = -1;
        for (int x = 0; x < 228; ++x)
            if (orange(picture, x, 384))
            {
                agentLeft = agentLeft < 0 ? x : agentLeft;
                agentRight = x;
            }
        EXPECT_NEAR(moment.agentLeft, agentLeft, 5) << "the agent's left edge";
        EXPECT_NEAR(moment.agentRight, agentRight, 5) << "the agent's right edge";
        EXPECT_EQ(moment.fountainTopFilled, cyan(picture, 94, 181)) << "the fountain's top: " << picture.At(94, 181);
        EXPECT_TRUE(anyIn(picture, 110, 20, 160, 140, cyan)) << "the fountain's rising particles";
        bool cyanElsewhere = false;
        for (int y = 0; y < 768 && !cyanElsewhere; ++y)
            for (int x = 0; x < 1024 && !cyanElsewhere; ++x)
                if ((x < 45 || x > 151 || y < 25 || y > 192) && cyan(picture, x, y))
                {
                    cyanElsewhere = true;
                    ADD_FAILURE() << "a fountain particle outside its arc at " << x << "," << y;
                }
        for (const double behind : {20.0, 40.0})
        {
            const double at = moment.trailHeadDegrees - behind;
            EXPECT_TRUE(white(picture, onTheCircle(at, 0), onTheCircle(at, 1)))
                << "the trail " << behind << " degrees behind its head: " << picture.At(onTheCircle(at, 0), onTheCircle(at, 1));
        }
        for (const double ahead : {90.0, 180.0})
        {
            const double at = moment.trailHeadDegrees + ahead;
            EXPECT_TRUE(background(picture, onTheCircle(at, 0), onTheCircle(at, 1)))
                << "the circle " << ahead << " degrees ahead of the trail's head: "
                << picture.At(onTheCircle(at, 0), onTheCircle(at, 1));
        }
        EXPECT_TRUE(near(picture, 637, 509, 255, 255, 0, 1)) << "the sprite: " << picture.At(637, 509);
        EXPECT_TRUE(near(picture, 512, 224, 128, 0, 128, 2)) << "the line: " << picture.At(512, 224);
        EXPECT_TRUE(near(picture, 375, 384, 255, 0, 0, 1)) << "the red particle: " << picture.At(375, 384);
        EXPECT_TRUE(near(picture, 290, 162, 255, 255, 255, 1)) << "the legacy spark: " << picture.At(290, 162);
        EXPECT_TRUE(near(picture, 512, 162, 255, 255, 255, 1)) << "the still burst: " << picture.At(512, 162);
        EXPECT_FALSE(background(picture, 858, 118)) << "the generated quad: " << picture.At(858, 118);
        EXPECT_TRUE(anyIn(picture, 51, 700, 146, 730, white)) << "the sample text";
        EXPECT_TRUE(anyIn(picture, 804, 708, 1004, 748, white)) << "the GUI label";
        for (const auto& corner : {std::pair<int, int>{0, 0}, {1023, 0}, {0, 767}, {1023, 767}})
            EXPECT_TRUE(background(picture, corner.first, corner.second)) << corner.first << "," << corner.second;
    }
}

// A late picture of the sample scene stands where the frame count puts it, however slowly the frames
// come: the built sample's tenth frame, played as fast as it draws and with every swap held a quarter
// of a second (as a loaded machine draws: ten frames then take over two seconds of real time), is the
// same picture to the last byte. Its generated checker, whose script turns "color1" green after a
// second, still shows the centre square's default (191, 191, 191) within 2 at (858, 118) from the
// lower left (the quad 2.6 right of and 2 below the centre, 5 units before the camera at 133 pixels a
// unit): a picture run steps game time by 1/60 s a frame, so the tenth frame is 0.15 s into the game.
TEST_F(PlayerUnderAWindowManager, ALatePictureOfTheSampleIsTheSameWhenItsFramesComeSlowly)
{
    ASSERT_TRUE(AddDesktop());
    const char* const swapDelays[] = {nullptr, "250"};
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(swapDelays); ++i)
    {
        // The child takes the swap counter's setting with the environment it forks with.
        if (swapDelays[i] != nullptr)
            setenv("ZANTH_SWAP_DELAY_MS", swapDelays[i], 1);
        players.push_back(StartSample({"-force-gfx-direct"}, i, ZANTH_PLAYER_PROGRAM_PATH, kLitSquareProbe, 10));
        unsetenv("ZANTH_SWAP_DELAY_MS");
    }
    WindowPicture pictures[std::size(swapDelays)];
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(swapDelays[i] == nullptr ? "unheld swaps" : "swaps held");
        ASSERT_NO_FATAL_FAILURE(FinishWithPicture(players[i], pictures[i]));
        EXPECT_TRUE(IsNearColour(pictures[i].At(858, 118), 191, 191, 191)) << pictures[i].At(858, 118);
    }
    EXPECT_EQ("", FirstDifference(pictures[0], pictures[1]));
}

// The draws the swap counter saw before the swap given: each one's index or vertex count.
std::vector<int> DrawsBeforeSwap(const std::string& draws, long swap)
{
    std::istringstream lines(draws);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        long number = 0;
        if (!(fields >> number) || number != swap)
            continue;
        std::vector<int> counts;
        int count = 0;
        while (fields >> count)
            counts.push_back(count);
        return counts;
    }
    return {};
}

// The sprite grid (sample-data-folder --sprite-grid): a hundred renderers of the sample sprite in
// one material make one batch, drawn as one draw of 100 quads' 600 indices, one draw more than the
// frame without sprites has; every sprite's centre, at 166.3 pixels per unit 4 units before the
// camera, reads yellow, with the device direct and on a render thread.
TEST_F(PlayerUnderAWindowManager, AGridOfAHundredSpritesDrawsAsOneBatchWithEveryCentreYellow)
{
    const std::string grid = MakeSampleGameWith({"--sprite-grid"});
    const std::string spriteless = MakeSampleGameWith({"--without-sprite"});
    ASSERT_FALSE(grid.empty());
    ASSERT_FALSE(spriteless.empty());
    const struct
    {
        const char* threading;
        std::string name;
    } cases[] = {{"-force-gfx-direct", grid},
                 {"-force-gfx-mt", grid},
                 {"-force-gfx-direct", spriteless},
                 {"-force-gfx-mt", spriteless}};
    const long pictureSwap = 10;
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ASSERT_TRUE(i == 0 || AddDesktop());
        players.push_back(StartSample({cases[i].threading}, i, cases[i].name, kLitSquareProbe, pictureSwap));
    }
    std::vector<WindowPicture> pictures(players.size());
    std::vector<std::vector<int>> draws(players.size());
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(std::string(cases[i].threading) + " " + cases[i].name);
        ASSERT_NO_FATAL_FAILURE(FinishWithPicture(players[i], pictures[i]));
        draws[i] = DrawsBeforeSwap(ReadWholeFileForTest(players[i].draws), pictureSwap);
        ASSERT_FALSE(draws[i].empty()) << ReadWholeFileForTest(players[i].draws);
    }
    const float pixelsPerUnit = 147.8f * 4.5f / 4.0f;
    const float first = -0.5f * 0.4f * 9.0f;
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(cases[i].threading);
        const std::vector<int>& gridDraws = draws[i];
        const std::vector<int>& plainDraws = draws[i + 2];
        EXPECT_EQ(1, std::count(gridDraws.begin(), gridDraws.end(), 600)) << testing::PrintToString(gridDraws);
        // The scene's other quads (the legacy particle's, the generated texture's) draw in both frames.
        EXPECT_EQ(std::count(plainDraws.begin(), plainDraws.end(), 6), std::count(gridDraws.begin(), gridDraws.end(), 6))
            << "no sprite drawn alone";
        EXPECT_EQ(plainDraws.size() + 1, gridDraws.size())
            << testing::PrintToString(gridDraws) << " beside " << testing::PrintToString(plainDraws);
        for (int n = 0; n < 100; ++n)
        {
            const int x = static_cast<int>(512.0f + (first + 0.4f * static_cast<float>(n % 10)) * pixelsPerUnit);
            const int y = static_cast<int>(384.0f + (first + 0.4f * static_cast<float>(n / 10)) * pixelsPerUnit);
            unsigned rgb[3] = {};
            const unsigned yellow[3] = {255, 255, 0};
            const std::string pixel = pictures[i].At(x, y);
            // The white legacy particle stands nearer the camera than the grid: sprites behind it
            // show it, as the frame without sprites does (the red particle billboard stands behind
            // the grid).
            const std::string without = pictures[i + 2].At(x, y);
            if (without == "255,255,255")
            {
                EXPECT_EQ(without, pixel) << "sprite " << n << " behind a particle";
                continue;
            }
            EXPECT_TRUE(sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3 && PixelWithin(rgb, yellow, 1))
                << "sprite " << n << " at " << x << "," << y << ": " << pixel;
        }
        EXPECT_EQ("51,102,153", pictures[i].At(0, 0));
    }
}

// The sample script gives the cube a property block whose _Color (0, 1, 0, 1) stands in for the
// material's tint: the white square reads the green lit the same way, 0.75 of full green, over the
// same background; once the script takes the block away the frames read the plain orange again.
// Directly and on a render thread, which carries the block's values across to the device; and with
// every swap held 700 ms, as on a loaded machine, where the block's time alone would span two frames.
TEST_F(PlayerUnderAWindowManager, ThePropertyBlocksColourReplacesTheCubesTintUntilTheScriptClearsIt)
{
    // What is read here is driven by the clock: the sample plays its three seconds.
    m_SampleFrames = 0;
    struct Case
    {
        const char* what;
        const char* threading;
        const char* swapDelay;
    };
    const Case cases[] = {{"direct", "-force-gfx-direct", nullptr},
                          {"render thread", "-force-gfx-mt", nullptr},
                          {"direct, slow frames", "-force-gfx-direct", "700"}};
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ASSERT_TRUE(i == 0 || AddDesktop());
        if (cases[i].swapDelay != nullptr)
            setenv("ZANTH_SWAP_DELAY_MS", cases[i].swapDelay, 1);
        players.push_back(StartSample({cases[i].threading, "-sampleGreenBlock"}, i));
        unsetenv("ZANTH_SWAP_DELAY_MS");
    }
    const std::string cleared = "51,102,153,255";
    const std::string corners = " " + cleared + " " + cleared + " " + cleared + " " + cleared;
    ASSERT_NO_FATAL_FAILURE(CheckEachCleanEnd(
        players, [&](size_t i) { return cases[i].what; },
        [&](size_t i, const Run& run) {
            EXPECT_TRUE(HasLinesInOrder(run.output, {"Sample game: the cube's block is green",
                                                     "Sample game: the cube's block is cleared"}))
                << run.output;
            const std::string pixels = ReadWholeFileForTest(players[i].pixels);
            std::istringstream lines(pixels);
            std::string line;
            int greenFrames = 0;
            int plainFrames = 0;
            int lastGreen = -1;
            int firstPlain = -1;
            for (int frame = 0; std::getline(lines, line); ++frame)
            {
                const size_t space = line.find(' ');
                const std::string frameLine = space == std::string::npos ? std::string() : line.substr(space + 1);
                unsigned r = 0;
                unsigned g = 0;
                unsigned b = 0;
                unsigned a = 0;
                int used = 0;
                const bool read = sscanf(frameLine.c_str(), "%u,%u,%u,%u%n", &r, &g, &b, &a, &used) == 4;
                const bool background = read && frameLine.substr(static_cast<size_t>(used)) == corners;
                if (background && r <= 1 && g >= 190 && g <= 192 && b <= 1)
                {
                    ++greenFrames;
                    lastGreen = frame;
                }
                else if (IsLitSquareFrame(frameLine, cleared))
                {
                    ++plainFrames;
                    if (firstPlain < 0)
                        firstPlain = frame;
                }
            }
            EXPECT_GE(greenFrames, 3) << pixels;
            EXPECT_GE(plainFrames, 3) << pixels;
            // No plain frame before the block, and none green after it went.
            EXPECT_LT(lastGreen, firstPlain) << pixels;
        }));
}

// "Sample Procedural Quad" in front of the cube at the window's centre (sample-data-folder
// --procedural-quad-at-centre): its texture is generated while the scene loads, so the script's
// start finds the material done and the very first frame shows the checker's centre square in
// "color1"'s default, white lit by the sun at N·L 0.5 and the ambient 0.25, (191, 191, 191) within 1;
// after the script's green "color1" and immediate rebuild it shows (0, 191, 0) within 1. No frame
// shows anything else there, and the device direct and on a render thread give the same bytes.
TEST_F(PlayerUnderAWindowManager, TheGeneratedCheckerShowsItsDefaultColourFirstAndGreenAfterTheScriptsRebuild)
{
    // The script turns the checker green one second of game time in, at about the 61st frame at
    // 1/60 s a frame: the sample quits 29 frames after that, past a render thread's frames behind.
    m_SampleFrames = 90;
    const std::string game = MakeSampleGameWith({"--procedural-quad-at-centre"});
    ASSERT_FALSE(game.empty());
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    const std::vector<Playing> players = StartInEachMode(threadings, {}, game, "512,384");
    ASSERT_EQ(std::size(threadings), players.size());
    const std::string cleared = "51,102,153,255";
    std::vector<std::string> lastFrames;
    ASSERT_NO_FATAL_FAILURE(CheckEachCleanEnd(
        players, [&](size_t i) { return threadings[i]; },
        [&](size_t i, const Run& run) {
            EXPECT_TRUE(HasLinesInOrder(run.output, {"Sample game: the generated checker is processing: False",
                                                     "Sample game: the generated checker is green, processing: False"}))
                << run.output;
            const std::vector<std::string> frames = FramesOf(ReadWholeFileForTest(players[i].pixels));
            ASSERT_GE(frames.size(), 3u);
            int firstGreen = -1;
            int whiteFrames = 0;
            for (size_t frame = 0; frame < frames.size(); ++frame)
            {
                const bool white = IsSquareFrameOf(frames[frame], cleared, 191, 191, 191);
                const bool green = IsSquareFrameOf(frames[frame], cleared, 0, 191, 0);
                EXPECT_TRUE(white || green) << frame << ": " << frames[frame];
                EXPECT_FALSE(white && firstGreen >= 0) << frame << ": white after green";
                whiteFrames += white ? 1 : 0;
                if (green && firstGreen < 0)
                    firstGreen = int(frame);
            }
            EXPECT_TRUE(IsSquareFrameOf(frames.front(), cleared, 191, 191, 191)) << frames.front();
            EXPECT_GE(whiteFrames, 3);
            EXPECT_GT(firstGreen, 0);
            lastFrames.push_back(frames.back());
        }));
    ASSERT_EQ(2u, lastFrames.size());
    EXPECT_EQ(lastFrames[0], lastFrames[1]);
}

// The sample's script watches a sphere on the cube through a culling group the main camera culls:
// it comes into view with the first culled frame, goes out of it once the script has moved it behind
// the camera, and the frames after that bring no change; the group is disposed at the quit, so no
// undisposed group is reported.
TEST_F(PlayerUnderAWindowManager, TheMainCamerasCullingReportsTheCubesSphereComingAndGoing)
{
    const Run run = Finish(StartSample({"-sampleCullingGroup"}));
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_TRUE(HasLinesInOrder(run.output, {"Sample game: watching the cube", "Sample game: culling changes: 0 visible",
                                             "Sample game: culling changes: 0 invisible", "Sample game: culling changes: none",
                                             "Sample game: OnApplicationQuit"}))
        << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Culling group was not disposed")) << run.output;
    EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
}
} // namespace
