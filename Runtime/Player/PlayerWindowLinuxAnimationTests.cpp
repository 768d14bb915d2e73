// Animation seen in the window: the animated cube's rise and its clock, clips and state requests
// from the script, the turning cube fixture, and root motion.

#include "Runtime/Player/Testing/PlayerWindowTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerWindowTesting;

namespace
{
// "AnimatedRig"'s Animator lifts "AnimatedCube" from (-1.75, -1, 0) to (-1.75, 1, 0) over its first
// two seconds. Its front face's centre at the end, (-1.75, 1, -0.25), lies 4.75 units before the
// camera (60 degrees of view, 1024 x 768: 384 / tan 30 / 4.75 = 140.0 pixels per unit), at (267, 524)
// from the bottom left. The first frame shows the background there, the cube still at the bottom;
// the last frame the cube's lit face, the orange tint (red over green over blue), with the device
// direct and on a render thread of its own.
TEST_F(PlayerUnderAWindowManager, TheAnimatedCubeRisesFromTheBackgroundIntoItsEndPlace)
{
    // What is read here is driven by the clock: the sample plays its three seconds.
    m_SampleFrames = 0;
    const double perUnit = 384.0 / std::tan(30.0 * 3.14159265358979 / 180.0) / 4.75;
    const long x = std::lround(512.0 + kAnimatedCubeEnd[0] * perUnit);
    const long y = std::lround(384.0 + kAnimatedCubeEnd[1] * perUnit);
    ASSERT_EQ(267, x);
    ASSERT_EQ(524, y);
    const std::string probe = std::to_string(x) + "," + std::to_string(y);
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    const std::vector<Playing> players = StartInEachMode(threadings, {}, ZANTH_PLAYER_PROGRAM_PATH, probe.c_str());
    ASSERT_EQ(std::size(threadings), players.size());
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        const std::vector<std::string> frames = FramesOf(ReadWholeFileForTest(players[i].pixels));
        ASSERT_GE(frames.size(), 2u);
        EXPECT_EQ(0u, frames.front().rfind("51,102,153,255", 0)) << frames.front();
        unsigned r = 0, g = 0, b = 0;
        ASSERT_EQ(3, sscanf(frames.back().c_str(), "%u,%u,%u", &r, &g, &b)) << frames.back();
        EXPECT_TRUE(r > g && g > b && r >= 64) << frames.back();
        EXPECT_NE(std::string::npos, run.output.find("Sample game: animated cube at y 1.00")) << run.output;
    }
}

// A loaded machine's first frames can each take longer than the game clock's longest step (a third of
// a second), so game time falls behind real time: with its first four swaps held 1.5 s (6 s of real
// time, 1.3 s of game time), the sample still quits only once its three seconds of game time have
// passed, with the animated cube at the end of its two-second rise.
TEST_F(PlayerUnderAWindowManager, TheAnimatedCubeEndsItsRiseWhenTheFirstFramesComeSlowly)
{
    // What is read here is driven by the clock: the sample plays its three seconds.
    m_SampleFrames = 0;
    setenv("ZANTH_SWAP_DELAY_MS", "1500", 1);
    setenv("ZANTH_SWAP_DELAYED_SWAPS", "4", 1);
    Playing player = StartSample({"-force-gfx-direct"});
    unsetenv("ZANTH_SWAP_DELAY_MS");
    unsetenv("ZANTH_SWAP_DELAYED_SWAPS");
    const Run run = Finish(player);
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_NE(std::string::npos, run.output.find("Sample game: animated cube at y 1.00")) << run.output;
}

// A loaded machine can spend the sample's three seconds before it shows a frame. With its first
// picture held 3 s (the swap counter's wait before passing the first swap on), the three seconds
// count from that picture: the frames show the scene (the lit square) from the first on, and the
// last comes at least 2.9 s after the first, the swaps' own times. Counted from the script's start
// they would all but be spent by the first picture, and the game clock, which takes at most a third
// of a second from a slow frame, would hold the quit only 2.7 s more. With the device direct and on
// a render thread of its own.
TEST_F(PlayerUnderAWindowManager, TheSamplesThreeSecondsCountFromItsFirstFrameShown)
{
    // What is read here is driven by the clock: the sample plays its three seconds.
    m_SampleFrames = 0;
    setenv("ZANTH_SWAP_FIRST_PICTURE_DELAY_MS", "3000", 1);
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    const std::vector<Playing> players = StartInEachMode(threadings);
    unsetenv("ZANTH_SWAP_FIRST_PICTURE_DELAY_MS");
    ASSERT_EQ(std::size(threadings), players.size());
    const std::string cleared = "51,102,153,255";
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_NE(std::string::npos, run.output.find("Sample game: quitting")) << run.output;
        const std::vector<std::string> frames = FramesOf(ReadWholeFileForTest(players[i].pixels));
        ASSERT_FALSE(frames.empty());
        EXPECT_TRUE(IsLitSquareFrame(frames.front(), cleared)) << frames.front();
        std::map<long, double> times;
        std::istringstream lines(ReadWholeFileForTest(players[i].times));
        long swap = 0;
        double seconds = 0.0;
        while (lines >> swap >> seconds)
            times[swap] = seconds;
        ASSERT_EQ(1u, times.count(1)) << ReadWholeFileForTest(players[i].times);
        ASSERT_EQ(frames.size(), times.size());
        EXPECT_GE(times.rbegin()->second - times.begin()->second, 2.9)
            << times.size() << " frames from " << times.begin()->second << " s to " << times.rbegin()->second << " s";
    }
}

// sample-data-folder --clip-playable stores "AnimatedRig" without its controller; the game's script
// plays "SampleRise" on it through a clip playable at speed 2, stepping 1/60 s a frame, so that 30
// frames take the clip to its first second and "AnimatedCube" from local y -1 to 0. Its front face's
// centre, (-1.75, 0, -0.25), lies 4.75 units before the camera at 140.0 pixels a unit: (267, 384)
// from the bottom left, where the first frame shows the background (the cube a unit lower) and the
// thirtieth the cube's lit face, half a unit high (70 pixels): 0.5 units above and below it the
// picture shows no face. With the device direct and on a render thread of its own.
TEST_F(PlayerUnderAWindowManager, AClipPlayableFromTheScriptRaisesTheAnimatedCubeHalfwayInHalfTheTime)
{
    const std::string game = MakeSampleGameWith({"--clip-playable"});
    ASSERT_FALSE(game.empty());
    const double perUnit = 384.0 / std::tan(30.0 * 3.14159265358979 / 180.0) / 4.75;
    const long x = std::lround(512.0 + kAnimatedCubeStart[0] * perUnit);
    const long y = 384;
    const long halfUnit = std::lround(0.5 * perUnit);
    ASSERT_EQ(267, x);
    ASSERT_EQ(70, halfUnit);
    const std::string probe = std::to_string(x) + "," + std::to_string(y);
    const int frames = 30;
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    const std::vector<Playing> players = StartInEachMode(threadings, {}, game, probe.c_str(), frames);
    ASSERT_EQ(std::size(threadings), players.size());
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        EXPECT_NE(std::string::npos,
                  run.output.find("Sample game: the rig plays SampleRise through a clip playable at speed 2"))
            << run.output;
        const std::string said = "Sample game: after 30 frames of the clip playable the animated cube is at local y ";
        const size_t at = run.output.find(said);
        ASSERT_NE(std::string::npos, at) << run.output;
        const float localY = std::strtof(run.output.c_str() + at + said.size(), nullptr);
        EXPECT_NEAR(0.0f, localY, 0.02f) << run.output.substr(at, 120);
        const std::vector<std::string> pixels = FramesOf(ReadWholeFileForTest(players[i].pixels));
        ASSERT_GE(pixels.size(), 2u);
        EXPECT_EQ(0u, pixels.front().rfind("51,102,153,255", 0)) << pixels.front();
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(players[i].picture)) << run.output;
        unsigned r = 0, g = 0, b = 0;
        const std::string centre = picture.At(x, y);
        ASSERT_EQ(3, sscanf(centre.c_str(), "%u,%u,%u", &r, &g, &b)) << centre;
        EXPECT_TRUE(r > g && g > b && r >= 64) << centre;
        EXPECT_EQ("51,102,153", picture.At(x, y + halfUnit));
        EXPECT_EQ("51,102,153", picture.At(x, y - halfUnit));
    }
}

// sample-data-folder --animator-play: at the rig's start SampleAnimatorPlay sets the controller's
// float "Speed" by name, says what it reads by its hash, plays "Rise" on layer 0 from half its
// two seconds and says whether the current state's short name hash is that of "Rise", so that the first frame already shows "AnimatedCube" at local y 0 (within that
// frame's motion) where without the request it stands a unit lower. Its front face's centre is then
// at (267, 384) from the bottom left, the probe the clip playable test reads; half a unit above and
// below it the picture shows no face. With the device direct and on a render thread of its own.
TEST_F(PlayerUnderAWindowManager, AStateRequestFromTheScriptShowsTheAnimatedCubeHalfwayUpOnTheFirstFrame)
{
    const std::string game = MakeSampleGameWith({"--animator-play"});
    ASSERT_FALSE(game.empty());
    const double perUnit = 384.0 / std::tan(30.0 * 3.14159265358979 / 180.0) / 4.75;
    const long x = std::lround(512.0 + kAnimatedCubeStart[0] * perUnit);
    const long y = 384;
    const long halfUnit = std::lround(0.5 * perUnit);
    ASSERT_EQ(267, x);
    const std::string probe = std::to_string(x) + "," + std::to_string(y);
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    const std::vector<Playing> players = StartInEachMode(threadings, {}, game, probe.c_str(), 1);
    ASSERT_EQ(std::size(threadings), players.size());
    char speedLine[96];
    snprintf(speedLine, sizeof(speedLine), "Sample game: the rig's Speed reads %.2f by its hash", kAnimatorPlaySpeed);
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        EXPECT_NE(std::string::npos, run.output.find(speedLine)) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("Sample game: the rig's current state is Rise: True")) << run.output;
        const std::vector<std::string> pixels = FramesOf(ReadWholeFileForTest(players[i].pixels));
        ASSERT_GE(pixels.size(), 1u);
        unsigned r = 0, g = 0, b = 0;
        ASSERT_EQ(3, sscanf(pixels.front().c_str(), "%u,%u,%u", &r, &g, &b)) << pixels.front();
        EXPECT_TRUE(r > g && g > b && r >= 64) << "the first frame: " << pixels.front();
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(players[i].picture)) << run.output;
        EXPECT_EQ(std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b), picture.At(x, y));
        EXPECT_EQ("51,102,153", picture.At(x, y + halfUnit));
        EXPECT_EQ("51,102,153", picture.At(x, y - halfUnit));
    }
}

// The legacy animation fixture (sample-data-folder --turning-cube): the cube's Animation turns it
// 60 degrees about y in its first second and holds it there. The first frame shows the unturned
// cube's lit white square; once turned, the front face's normal (-0.866, 0, -0.5) meets the sun
// head-on (N.L 1), and its white square (4, 4), now at (-0.402, 0.0625, -0.304), lies 57 pixels
// left of the window's centre: the orange tint at 1 + 0.25 ambient, (255, 159, 80). Direct and on a
// render thread, the turned frames read the same bytes.
const char* const kSixtyDegreesSquareProbe = "455,393";

TEST_F(PlayerUnderAWindowManager, TheTurningCubeFixtureTurnsTheCubeSixtyDegreesInItsFirstSecond)
{
    // The first second of game time is 60 frames at 1/60 s a frame: the sample quits 30 frames
    // after the turn ends, past a render thread's frames behind.
    m_SampleFrames = 90;
    const std::string game = MakeSampleGameWith({"--turning-cube"});
    ASSERT_FALSE(game.empty());
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    std::vector<Playing> unturned;
    std::vector<Playing> turned;
    for (size_t i = 0; i < std::size(threadings); ++i)
    {
        ASSERT_TRUE(2 * i < m_Desktops.size() || AddDesktop());
        unturned.push_back(StartSample({threadings[i]}, 2 * i, game, kLitSquareProbe));
        ASSERT_TRUE(2 * i + 1 < m_Desktops.size() || AddDesktop());
        turned.push_back(StartSample({threadings[i]}, 2 * i + 1, game, kSixtyDegreesSquareProbe));
    }
    const std::string cleared = "51,102,153,255";
    std::vector<std::string> lastTurned;
    for (size_t i = 0; i < std::size(threadings); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        for (const Playing* playing : {&unturned[i], &turned[i]})
        {
            const Run run = Finish(*playing);
            ASSERT_TRUE(run.exited) << run.output << run.errors;
            EXPECT_EQ(0, run.status) << run.output << run.errors;
            EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        }
        const std::vector<std::string> first = FramesOf(ReadWholeFileForTest(unturned[i].pixels));
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(IsLitSquareFrame(first[0], cleared)) << first[0];
        const std::vector<std::string> frames = FramesOf(ReadWholeFileForTest(turned[i].pixels));
        ASSERT_FALSE(frames.empty());
        EXPECT_FALSE(IsSquareFrameOf(frames[0], cleared, 255, 159, 80)) << frames[0];
        EXPECT_TRUE(IsSquareFrameOf(frames.back(), cleared, 255, 159, 80)) << frames.back();
        lastTurned.push_back(frames.back());
    }
    EXPECT_EQ(lastTurned[0], lastTurned[1]);
}

// The rig's OnAnimatorMove sets its root to (1, 0, 0) and applies the built-in root motion: the rig
// stands there, its cube one unit right of where the clip starts it; with a kinematic body taking
// the motion the rig stays at the origin. Read at the 60th swap, the cube halfway up its rise, with
// the device direct and on a render thread.
TEST_F(PlayerUnderAWindowManager, TheBuiltinRootMotionAScriptAppliesMovesTheRigUnlessABodyTakesIt)
{
    const std::string game = MakeSampleGameWith({"--root-motion"});
    ASSERT_FALSE(game.empty());
    const double perUnit = 384.0 / std::tan(30.0 * 3.14159265358979 / 180.0) / 4.75;
    const long home = std::lround(512.0 + kAnimatedCubeStart[0] * perUnit);
    const long moved = std::lround(512.0 + (kAnimatedCubeStart[0] + 1.0) * perUnit);
    const long y = 384;
    ASSERT_EQ(267, home);
    ASSERT_EQ(407, moved);
    const std::string probe = std::to_string(moved) + "," + std::to_string(y);
    const int frames = 60;
    struct Case
    {
        std::string what;
        std::vector<std::string> switches;
        const char* position;
        long cube;
        long background;
    };
    std::vector<Case> cases;
    for (const char* threading : {"-force-gfx-direct", "-force-gfx-mt"})
    {
        cases.push_back({std::string("applied ") + threading, {threading}, "(1.00, 0.00, 0.00)", moved, home});
        cases.push_back({std::string("taken by a body ") + threading, {threading, "-sampleRootMotionTaken"},
                         "(0.00, 0.00, 0.00)", home, moved});
    }
    std::vector<Playing> players;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        ASSERT_TRUE(i == 0 || AddDesktop());
        players.push_back(StartSample(cases[i].switches, i, game, probe.c_str(), frames));
    }
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        EXPECT_NE(std::string::npos, run.output.find("Sample game: the rig moves from OnAnimatorMove")) << run.output;
        const std::string said = "Sample game: after 60 frames of root motion the animated rig is at ";
        const size_t at = run.output.find(said);
        ASSERT_NE(std::string::npos, at) << run.output;
        EXPECT_EQ(cases[i].position, run.output.substr(at + said.size(), strlen(cases[i].position)));
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(players[i].picture)) << run.output;
        unsigned r = 0, g = 0, b = 0;
        const std::string centre = picture.At(cases[i].cube, y);
        ASSERT_EQ(3, sscanf(centre.c_str(), "%u,%u,%u", &r, &g, &b)) << centre;
        EXPECT_TRUE(r > g && g > b && r >= 64) << centre;
        EXPECT_EQ("51,102,153", picture.At(cases[i].background, y));
    }
}
} // namespace
