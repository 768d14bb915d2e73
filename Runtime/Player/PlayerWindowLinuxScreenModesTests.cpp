// Fullscreen under a real window manager: downscaled fullscreen presented scaled onto the whole
// window and left for windowed from the script, and native fullscreen.

#include "Runtime/Player/Testing/PlayerWindowTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerWindowTesting;

namespace
{
// Fullscreen below the desktop's size: the manager makes the window fill the desktop, the game draws
// into the downscaled viewport and presents it scaled up; its script goes back to windowed, which
// releases the viewport and gives the real back buffer back, and the player ends with 0, the device
// direct, behind the client without a thread and on a render thread of its own. When the manager
// answers the fullscreen request is its own affair: the script leaves fullscreen only once the
// player has set up the viewport for that answer and presented frames through it. A manager held
// until the game has drawn frames of its own answers late: no viewport before, the same road after.
TEST_F(PlayerUnderAWindowManager, DownscaledFullscreenPresentsGoesWindowedFromTheScriptAndEndsWithZero)
{
    struct Mode
    {
        const char* threading;
        bool lateManager;
    };
    // The four at once, each on a desktop of its own.
    const Mode modes[] = {{"-force-gfx-direct", false}, {"-force-gfx-st", false}, {"-force-gfx-mt", false},
                          {"-force-gfx-mt", true}};
    const char* const downscaled = "Setting up downscaled viewport at 1280 x 720";
    std::vector<Playing> players;
    std::vector<std::string> cues;
    for (size_t i = 0; i < std::size(modes); ++i)
    {
        ASSERT_TRUE(i == 0 || AddDesktop());
        if (modes[i].lateManager)
        {
            ASSERT_TRUE(Manager(i).Hold());
        }
        cues.push_back(MakeTemporaryFolderForTest() + "/go-windowed");
        players.push_back(StartSample({"-screen-fullscreen", "1", "-screen-width", "1280", "-screen-height", "720",
                                       "-sampleGoWindowed", cues[i], modes[i].threading},
                                      i));
    }
    auto trace = [&](size_t i) { return std::string(modes[i].threading) + (modes[i].lateManager ? " late manager" : ""); };
    for (size_t i = 0; i < players.size(); ++i)
    {
        if (modes[i].lateManager)
        {
            EXPECT_TRUE(WaitForSwaps(players[i], 5)) << trace(i);
            EXPECT_FALSE(SaidLine(players[i], downscaled)) << trace(i);
            EXPECT_TRUE(Manager(i).Resume()) << trace(i);
        }
        EXPECT_TRUE(WaitForLineThenFrames(players[i], downscaled, 3)) << trace(i);
        // Made whatever came: the script ends only after it.
        EXPECT_TRUE(MakeCueFile(cues[i])) << cues[i];
    }
    ASSERT_NO_FATAL_FAILURE(CheckEachCleanEnd(
        players, trace,
        [&](size_t, const Run& run) {
            EXPECT_TRUE(HasLinesInOrder(run.output, {"Desktop is 1920 x 1080 @ 60 Hz", "Changing real window size to 1920 x 1080",
                                                     downscaled,
                                                     "Sample game: going windowed from fullscreen 1280 x 720",
                                                     "requesting resize 1280 x 720", "resizing window to 1280 x 720",
                                                     "Sample game: OnApplicationQuit"}))
                << run.output;
            EXPECT_GE(run.swaps, 10) << run.output;
            EXPECT_EQ(std::string::npos, run.output.find("XError")) << run.output;
        }));
}

// Fullscreen below the desktop's size, read in the window's own pixels: the manager makes the
// window fill the 1920 x 1080 desktop and the game's picture, drawn at the smaller logical size,
// covers all of it. The checker's white square (4, 4) lit (191, 96, 48) and its dark neighbours
// (3, 4) and (4, 3), the texel 128 of 255 under the same light (96, 48, 24), sit where the stretch
// puts them, and right of and below the face and in the four corners the camera's background
// (51, 102, 153) is seen, at 1024 x 640 and at 800 x 600, with the device direct and on a render
// thread of its own, and with a manager held until the game has drawn frames of its own. The
// picture is of a frame presented after the player set up the viewport for the manager's answer,
// whenever that came, so its frame is not known beforehand: the probes keep to what stands still
// (above the face the falling cube lands in the game's first seconds).
TEST_F(PlayerUnderAWindowManager, DownscaledFullscreenScalesTheWholePictureOntoTheWholeWindow)
{
    struct Case
    {
        int width;
        int height;
        const char* threading;
        bool lateManager;
    };
    const Case cases[] = {{1024, 640, "-force-gfx-direct", false},
                          {1024, 640, "-force-gfx-mt", false},
                          {800, 600, "-force-gfx-direct", false},
                          {800, 600, "-force-gfx-mt", false},
                          {1024, 640, "-force-gfx-direct", true}};
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ASSERT_TRUE(i == 0 || AddDesktop());
        if (cases[i].lateManager)
        {
            ASSERT_TRUE(Manager(i).Hold());
        }
        players.push_back(StartSample({"-screen-fullscreen", "1", "-screen-width", std::to_string(cases[i].width),
                                       "-screen-height", std::to_string(cases[i].height), cases[i].threading},
                                      i, ZANTH_PLAYER_PROGRAM_PATH, kLitSquareProbe, 0, nullptr, true));
    }
    for (size_t i = 0; i < players.size(); ++i)
    {
        const std::string downscaled = "Setting up downscaled viewport at " + std::to_string(cases[i].width) + " x " +
                                       std::to_string(cases[i].height);
        if (cases[i].lateManager)
        {
            EXPECT_TRUE(WaitForSwaps(players[i], 5)) << cases[i].threading;
            EXPECT_FALSE(SaidLine(players[i], downscaled)) << cases[i].threading;
            EXPECT_TRUE(Manager(i).Resume()) << cases[i].threading;
        }
        EXPECT_TRUE(WaitForLineThenFrames(players[i], downscaled, 3)) << cases[i].threading;
        EXPECT_TRUE(AskForPicture(players[i])) << cases[i].threading;
        // Closed whatever came: the game stays open until then.
        EXPECT_TRUE(CloseSampleWindow(i)) << cases[i].threading;
    }
    const int realWidth = 1920;
    const int realHeight = 1080;
    for (size_t i = 0; i < players.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " " + c.threading +
                     (c.lateManager ? " late manager" : ""));
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_TRUE(HasLinesInOrder(run.output, {"Setting up downscaled viewport at " + std::to_string(c.width) + " x " +
                                                 std::to_string(c.height)}))
            << run.output;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(players[i].picture)) << run.output;
        ASSERT_EQ(static_cast<unsigned>(realWidth), picture.width);
        ASSERT_EQ(static_cast<unsigned>(realHeight), picture.height);
        struct Probe
        {
            const char* what;
            int column;
            int row;
            unsigned red, green, blue;
        };
        const Probe probes[] = {{"white square (4, 4)", 4, 4, 191, 96, 48},
                                {"dark square (3, 4)", 3, 4, 96, 48, 24},
                                {"dark square (4, 3)", 4, 3, 96, 48, 24},
                                {"white square (0, 0)", 0, 0, 191, 96, 48},
                                {"dark square (7, 0)", 7, 0, 96, 48, 24},
                                {"beside the face, right", 11, 4, 51, 102, 153},
                                {"below the face", 4, -2, 51, 102, 153}};
        for (const Probe& probe : probes)
        {
            int x = 0;
            int y = 0;
            SquareCentreOnWindow(probe.column, probe.row, c.width, c.height, realWidth, realHeight, x, y);
            EXPECT_TRUE(IsNearColour(picture.At(x, y), probe.red, probe.green, probe.blue))
                << probe.what << " at " << x << "," << y << ": " << picture.At(x, y);
        }
        for (const auto& corner : {std::pair<int, int>{0, 0}, {realWidth - 1, 0}, {0, realHeight - 1},
                                   {realWidth - 1, realHeight - 1}})
            EXPECT_EQ("51,102,153", picture.At(corner.first, corner.second)) << corner.first << "," << corner.second;
    }
}

// Fullscreen at the desktop's size: no downscaled viewport, frames presented, and the script's quit
// ends the player through its OnApplicationQuit.
TEST_F(PlayerUnderAWindowManager, NativeFullscreenPlaysUntilTheScriptQuits)
{
    const Run run = Finish(StartSample({"-screen-fullscreen", "1", "-screen-width", "1920", "-screen-height", "1080"}));
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_TRUE(HasLinesInOrder(run.output, {"Desktop is 1920 x 1080 @ 60 Hz", "Sample game: quitting",
                                             "Sample game: OnApplicationQuit"}))
        << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Setting up downscaled viewport")) << run.output;
    EXPECT_GE(run.swaps, 10) << run.output;
    EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
}
} // namespace
