// Bodies in the window: a hundred sprites in one batch, the 2D fixture's falling cube, the character
// and the humanoid, the falling box and the pinned box.

#include "Runtime/Player/Testing/PlayerWindowTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerWindowTesting;

namespace
{
// The 2D physics fixture (sample-data-folder --physics2d-scene) under a window: the orthographic
// camera of size 5 shows 76.8 pixels a unit, and one fixed step is taken a frame. At swap 206, after
// the 200 steps, the cube rests with its centre at y -0.985 (the ground's top at -1.5, both skins
// of 0.01 between): its white checker square (4, 4), 0.0625 units up and right of the face's centre,
// reads the lit orange (191, 96, 48), and where the cube started, 3 units above the axis, the
// background shows.
TEST_F(PlayerUnderAWindowManager, TheFallingCubeOfThe2DFixtureIsDrawnWhereItCameToRest)
{
    const std::string game = MakeSampleGameWith({"--physics2d-scene"});
    ASSERT_FALSE(game.empty());
    const long pictureSwap = 206;
    const Playing playing = StartSample({"-force-gfx-direct"}, 0, game, kLitSquareProbe, pictureSwap);
    const Run run = Finish(playing);
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    EXPECT_NE(std::string::npos, run.output.find("Sample game: the Falling Cube after 200 fixed steps at ")) << run.output;
    WindowPicture picture;
    ASSERT_TRUE(picture.Load(playing.picture)) << run.output;
    ASSERT_EQ(1024u, picture.width);
    ASSERT_EQ(768u, picture.height);
    const float pixelsPerUnit = 768.0f / (2.0f * 5.0f);
    const int restSquareX = static_cast<int>(512.0f + 0.0625f * pixelsPerUnit);
    const int restSquareY = static_cast<int>(384.0f + (-0.985f + 0.0625f) * pixelsPerUnit);
    unsigned rgb[3] = {};
    const unsigned litOrange[3] = {191, 96, 48};
    const std::string rest = picture.At(restSquareX, restSquareY);
    EXPECT_TRUE(sscanf(rest.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3 && PixelWithin(rgb, litOrange, 2))
        << rest << " at " << restSquareX << "," << restSquareY;
    EXPECT_EQ("51,102,153", picture.At(512, static_cast<int>(384.0f + 3.0f * pixelsPerUnit)));
    EXPECT_EQ("51,102,153", picture.At(0, 0));
}

// The lit scene with "Character" (sample-data-folder --character: a character controller of height
// 2, radius 0.3 and skin 0.08 at (0, 3, 0)): the script's simple moves of no speed land it on the
// cube, whose top is at y 0.5, so its centre stands at 0.5 + 1 + 0.08; the first thing it touches
// is the cube.
TEST_F(PlayerUnderAWindowManager, TheCharacterFallsOntoTheCubeAndStandsOnItsSkin)
{
    // What is read here is driven by the clock: the sample plays its three seconds.
    m_SampleFrames = 0;
    const std::string game = MakeSampleGameWith({"--character"});
    ASSERT_FALSE(game.empty());
    const Run run = Finish(StartSample({"-force-gfx-direct"}, 0, game));
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    const std::string touched = "Sample game: the character touched Cube";
    const size_t first = run.output.find(touched);
    ASSERT_NE(std::string::npos, first) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find(touched, first + touched.size())) << run.output;
    const std::string prefix = "Sample game: the character stands at y ";
    const size_t at = run.output.find(prefix);
    ASSERT_NE(std::string::npos, at) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find(prefix, at + prefix.size())) << run.output;
    float y = 0.0f;
    ASSERT_EQ(1, sscanf(run.output.c_str() + at + prefix.size(), "%f", &y)) << run.output;
    EXPECT_NEAR(1.58f, y, 0.01f);
    EXPECT_EQ(std::string::npos, run.output.find("Falling Box")) << run.output;
}

// The switches that put a body in the lit scene show it. "HumanoidRig" (sample-data-folder
// --humanoid) stands at (2.5, 0, 0), its left upper arm's box (0.28 long, 0.08 thick) hanging from
// the shoulder at (2.33, 1.45), about 5.1 units before the camera (130 pixels a unit): within 0.4
// units of the shoulder it lies in columns 760 to 850 and rows 520 to 640, where the default
// scene draws nothing. Seen side-on the box covers about 36 x 10 pixels; the clip turns the arm up
// by 30 degrees between its plateaus (swaps 10 and 90 at 1/60 s a frame), which moves the box's
// outer half (from 10 / sin 30 = 20 pixels out) clear of where it was, about 2 x 16 x 10 pixels.
// At least a third of each must show. The rig is drawn as a figure: the game says where the camera
// projects the centre of each of its fourteen boxes (its trunk's five, its head, both arms' upper
// and lower and both legs' upper and lower) at a frame of each plateau, and each picture shows the
// figure's checker there, where the default scene shows the background. The arm's turn lifts its
// upper box's centre, half its 0.28 bone out from the shoulder, by 0.14 times the rise of the
// arm's direction the game says (0.5 of a unit: 0.07 units, 9.2 pixels), off the place it held:
// each plateau's picture shows the background at the other's. The legs hang from the hips: each
// upper leg's box centre at least 0.15 units (20 pixels) below the hips' box centre, each lower
// leg's as far below its upper leg's (the bones are 0.42 and 0.45 long; the knees bend by less
// than a right angle at their muscles' zero). "Character Body" (--character), 0.6 x 2 x 0.6 on the
// character, starts with its bottom at y 2 and comes to rest with it on the cube's top, its front
// face (4.7 units away, 141.5 pixels a unit) over the probe at (517, 620), y 1.67: its checker
// square (4, 4), white, lit (191, 96, 48); the default scene shows the background there once its
// dropped box has come to rest on the cube (it falls for under half a second).
TEST_F(PlayerUnderAWindowManager, TheHumanoidAndCharacterSwitchesShowTheirBodiesMoving)
{
    m_SampleFrames = 0;
    const std::string humanoid = MakeSampleGameWith({"--humanoid"});
    ASSERT_FALSE(humanoid.empty());
    const std::string character = MakeSampleGameWith({"--character"});
    ASSERT_FALSE(character.empty());
    const char* const kCharacterBodyProbe = "517,620";
    const struct
    {
        const std::string game;
        const char* what;
        int pictureSwap;
    } runs[] = {
        {ZANTH_PLAYER_PROGRAM_PATH, "the default scene", 90},
        {humanoid, "the humanoid's first plateau", 10},
        {humanoid, "the humanoid's second plateau", 90},
        {character, "the character", 0},
    };
    std::vector<Playing> players;
    ASSERT_NO_FATAL_FAILURE(StartOnEachDesktop(std::size(runs), players, [&](size_t i) {
        return StartSample({}, i, runs[i].game, kCharacterBodyProbe, runs[i].pictureSwap);
    }));
    WindowPicture pictures[3];
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(runs[i].what);
        ASSERT_NO_FATAL_FAILURE(FinishWithPicture(players[i], pictures[i]));
    }
    const Run characterRun = Finish(players[3]);
    ASSERT_TRUE(characterRun.exited) << characterRun.output << characterRun.errors;
    EXPECT_EQ(0, characterRun.status) << characterRun.output << characterRun.errors;
    EXPECT_NE(std::string::npos, characterRun.output.find("Sample game: the character stands at y 1.58"))
        << characterRun.output;

    const auto count = [](const auto& drawn) {
        int pixels = 0;
        for (int y = 520; y < 640; ++y)
            for (int x = 760; x < 850; ++x)
                pixels += drawn(x, y) ? 1 : 0;
        return pixels;
    };
    const std::string background = "51,102,153";
    EXPECT_EQ(0, count([&](int x, int y) { return pictures[0].At(x, y) != background; })) << "the default scene";
    EXPECT_LE(120, count([&](int x, int y) { return pictures[1].At(x, y) != background; })) << "the arm's box";
    EXPECT_LE(100, count([&](int x, int y) { return pictures[1].At(x, y) != pictures[2].At(x, y); }))
        << "the arm's rise";

    // The scene is drawn once the four corners show the camera's background.
    const std::string cornerBackground = background + ",255";
    const std::vector<std::string> frames = FramesOf(ReadWholeFileForTest(players[3].pixels));
    std::string firstDrawn;
    for (const std::string& frame : frames)
    {
        const size_t corners = frame.find(' ');
        if (corners != std::string::npos && frame.substr(corners + 1) == cornerBackground + " " + cornerBackground + " " +
                                                                            cornerBackground + " " + cornerBackground)
        {
            firstDrawn = frame;
            break;
        }
    }
    ASSERT_FALSE(firstDrawn.empty()) << ReadWholeFileForTest(players[3].pixels);
    unsigned rgb[3] = {};
    ASSERT_TRUE(ProbePixel(firstDrawn, rgb)) << firstDrawn;
    const unsigned cleared[3] = {51, 102, 153};
    EXPECT_TRUE(PixelWithin(rgb, cleared, 0)) << "the body starts above the probe";
    ASSERT_TRUE(ProbePixel(frames.back(), rgb)) << frames.back();
    const unsigned lit[3] = {191, 96, 48};
    EXPECT_TRUE(PixelWithin(rgb, lit, 3)) << "the body at rest";
    // The default scene's dropped box, which passes the probe as it falls, rests below it.
    const std::string defaultLast = LastFrameOf(ReadWholeFileForTest(players[0].pixels));
    ASSERT_TRUE(ProbePixel(defaultLast, rgb)) << defaultLast;
    EXPECT_TRUE(PixelWithin(rgb, cleared, 0)) << "the default scene";

    // The figure, box by box, on each plateau's picture.
    const char* const parts[] = {"Hips", "Spine", "Chest", "Upper Chest", "Neck", "Head", "Upper Arm", "Lower Arm",
                                 "Right Upper Arm", "Right Lower Arm", "Left Upper Leg", "Left Lower Leg",
                                 "Right Upper Leg", "Right Lower Leg"};
    const auto checker = [](const std::string& pixel) {
        unsigned r = 0, g = 0, b = 0;
        return sscanf(pixel.c_str(), "%u,%u,%u", &r, &g, &b) == 3 && r > g && g > b && r >= 20;
    };
    const struct
    {
        int picture;
        const char* frame;
    } plateaus[] = {{1, "15"}, {2, "75"}};
    float upperArm[2][2] = {};
    float armRise[2] = {};
    std::map<std::string, float> rows;
    for (size_t p = 0; p < std::size(plateaus); ++p)
    {
        const std::string output = ReadWholeFileForTest(players[plateaus[p].picture].output);
        const WindowPicture& picture = pictures[plateaus[p].picture];
        SCOPED_TRACE(std::string("frame ") + plateaus[p].frame);
        const std::string placeSaid = std::string(" at frame ") + plateaus[p].frame + " on screen at ";
        EXPECT_EQ(static_cast<int>(std::size(parts)), playertest::CountOccurrences(output, placeSaid))
            << "one box for each part, no other";
        for (const char* part : parts)
        {
            const std::string said = std::string("Sample game: humanoid box Humanoid ") + part + " at frame " +
                                     plateaus[p].frame + " on screen at ";
            const size_t at = output.find("\n" + said);
            float x = 0.0f, y = 0.0f;
            ASSERT_NE(std::string::npos, at) << said << "\n" << output;
            ASSERT_EQ(2, sscanf(output.c_str() + at + 1 + said.size(), "%f %f", &x, &y)) << said;
            const int column = static_cast<int>(std::lround(x));
            const int row = static_cast<int>(std::lround(y));
            EXPECT_TRUE(checker(picture.At(column, row))) << part << " at " << column << "," << row << ": "
                                                          << picture.At(column, row);
            EXPECT_EQ(background, pictures[0].At(column, row)) << part << ": the default scene there";
            if (std::string(part) == "Upper Arm")
            {
                upperArm[p][0] = x;
                upperArm[p][1] = y;
            }
            rows[part] = y;
        }
        for (const char* side : {"Left", "Right"})
        {
            EXPECT_LT(rows[side + std::string(" Upper Leg")], rows["Hips"] - 20.0f) << side;
            EXPECT_LT(rows[side + std::string(" Lower Leg")], rows[side + std::string(" Upper Leg")] - 20.0f) << side;
        }
        const size_t arm = output.find(std::string("Sample game: humanoid frame ") + plateaus[p].frame + " ");
        ASSERT_NE(std::string::npos, arm) << output;
        float direction[3] = {};
        const size_t left = output.find(" left arm (", arm);
        ASSERT_NE(std::string::npos, left) << output;
        ASSERT_EQ(3, sscanf(output.c_str() + left, " left arm (%f, %f, %f)", &direction[0], &direction[1],
                            &direction[2]));
        armRise[p] = direction[1];
    }
    // Half the upper arm's bone times the rise of its direction, at 130 pixels a unit.
    const float expectedRise = 0.14f * (armRise[1] - armRise[0]) * 130.0f;
    EXPECT_NEAR(9.2f, expectedRise, 0.5f) << "the arm's direction rises by half a unit";
    EXPECT_NEAR(expectedRise, upperArm[1][1] - upperArm[0][1], 1.0f) << "the upper arm's box rises with it";
    for (int p = 0; p < 2; ++p)
    {
        const int column = static_cast<int>(std::lround(upperArm[1 - p][0]));
        const int row = static_cast<int>(std::lround(upperArm[1 - p][1]));
        EXPECT_EQ(background, pictures[1 + p].At(column, row))
            << "plateau " << p << " at the other plateau's upper arm place " << column << "," << row;
    }
}

// The lit scene with "Falling Box" (sample-data-folder --falling-box: half the cube's size, from
// (0, 2, 0)): one fixed step a frame, and after 150 the script says where the box stands: at rest on the cube, its
// centre at y 0.75. The probe sits on its front face's white checker square (4, 4), 0.03125 units up
// and right of the face's centre at 4.75 units before the camera (140 pixels a unit): the
// background shows there in the first frame the scene is drawn, the lit box in the last.
const char* const kRestingBoxSquareProbe = "516,493";

TEST_F(PlayerUnderAWindowManager, TheFallingBoxComesToRestOnTheCubeAndIsDrawnThere)
{
    const std::string game = MakeSampleGameWith({"--falling-box"});
    ASSERT_FALSE(game.empty());
    const Playing playing = StartSample({"-force-gfx-direct"}, 0, game, kRestingBoxSquareProbe);
    const Run run = Finish(playing);
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    ASSERT_TRUE(ReadReportedPlace(run.output, "Sample game: the Falling Box after 150 fixed steps at ", x, y, z))
        << run.output;
    EXPECT_NEAR(0.0f, x, 0.01f);
    EXPECT_NEAR(0.75f, y, 0.02f);
    EXPECT_NEAR(0.0f, z, 0.01f);
    // The box's script hears its landing once, with the managed collision the physics module made.
    const std::string landed = "Sample game: the box hit Cube with ";
    const size_t hit = run.output.find(landed);
    ASSERT_NE(std::string::npos, hit) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find(landed, hit + landed.size())) << run.output;
    int contacts = 0;
    ASSERT_EQ(1, sscanf(run.output.c_str() + hit + landed.size(), "%d contacts", &contacts)) << run.output;
    EXPECT_GE(contacts, 1);
    EXPECT_LE(contacts, 4);

    const std::string background = "51,102,153,255";
    std::istringstream lines(ReadWholeFileForTest(playing.pixels));
    std::string line;
    std::string firstDrawn;
    std::string last;
    while (std::getline(lines, line))
    {
        const size_t space = line.find(' ');
        last = space == std::string::npos ? std::string() : line.substr(space + 1);
        // The scene is drawn once the corners show the camera's background.
        const size_t corners = last.find(' ');
        if (firstDrawn.empty() && corners != std::string::npos &&
            last.substr(corners + 1) == background + " " + background + " " + background + " " + background)
            firstDrawn = last;
    }
    ASSERT_FALSE(firstDrawn.empty()) << ReadWholeFileForTest(playing.pixels);
    EXPECT_EQ(background, firstDrawn.substr(0, firstDrawn.find(' '))) << firstDrawn;
    unsigned rgb[3] = {};
    ASSERT_TRUE(ProbePixel(last, rgb)) << last;
    const unsigned lit[3] = {191, 96, 48};
    EXPECT_TRUE(PixelWithin(rgb, lit, 3)) << last;
}

// "Pinned Box" (sample-data-folder --pinned-box: half the cube's size at (1.5, 1.5, 0), a fixed joint
// to the world): one fixed step a frame; after 150 the script says where the box stands, and at the
// start where its centre shows. The probe sits on its front face's white checker square as the
// falling box's does, 1.5 units (210 pixels at the face) right of and above the window's centre. Pinned, the
// lit box shows there to the end; with -sampleBreakPin its joint breaks at the box's weight in the
// first step and the box falls out of the picture, leaving the background there.
const char* const kPinnedBoxSquareProbe = "726,598";

TEST_F(PlayerUnderAWindowManager, ThePinnedBoxStaysWhereItsJointHoldsItUntilThePinBreaks)
{
    const std::string game = MakeSampleGameWith({"--pinned-box"});
    ASSERT_FALSE(game.empty());
    for (bool breakPin : {false, true})
    {
        SCOPED_TRACE(breakPin ? "pin broken" : "pinned");
        std::vector<std::string> switches = {"-force-gfx-direct"};
        if (breakPin)
            switches.push_back("-sampleBreakPin");
        const Playing playing = StartSample(switches, 0, game, kPinnedBoxSquareProbe);
        const Run run = Finish(playing);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        const std::string centre = "Sample game: the Pinned Box's centre shows at ";
        const size_t centreAt = run.output.find(centre);
        ASSERT_NE(std::string::npos, centreAt) << run.output;
        float screenX = 0.0f;
        float screenY = 0.0f;
        ASSERT_EQ(2, sscanf(run.output.c_str() + centreAt + centre.size(), "%f %f", &screenX, &screenY));
        // The box's centre, 5 units before the camera (133 pixels a unit); the probe lies on its front
        // face, a quarter unit nearer, beside the face's centre.
        EXPECT_NEAR(711.5f, screenX, 1.0f);
        EXPECT_NEAR(583.5f, screenY, 1.0f);

        const std::string prefix = "Sample game: the Pinned Box after 150 fixed steps at ";
        const size_t at = run.output.find(prefix);
        ASSERT_NE(std::string::npos, at) << run.output;
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        ASSERT_EQ(3, sscanf(run.output.c_str() + at + prefix.size(), "%f %f %f", &x, &y, &z)) << run.output;
        const bool broke = run.output.find("Sample game: the pin broke at 9.8") != std::string::npos;
        EXPECT_EQ(breakPin, broke) << run.output;
        if (!breakPin)
        {
            EXPECT_NEAR(1.5f, x, 0.001f);
            EXPECT_NEAR(1.5f, y, 0.001f);
        }
        else
        {
            EXPECT_LT(y, -10.0f);
        }

        std::istringstream lines(ReadWholeFileForTest(playing.pixels));
        std::string line;
        std::string last;
        while (std::getline(lines, line))
        {
            const size_t space = line.find(' ');
            if (space != std::string::npos)
                last = line.substr(space + 1);
        }
        unsigned rgb[3] = {};
        ASSERT_TRUE(ProbePixel(last, rgb)) << last;
        const unsigned lit[3] = {191, 96, 48};
        const unsigned background[3] = {51, 102, 153};
        EXPECT_TRUE(PixelWithin(rgb, breakPin ? background : lit, 3)) << last;
    }
}
} // namespace
