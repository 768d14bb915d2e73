// The cameraless GUI game (Scripts/CameralessGUIGame.cs): a scene from which the script takes the
// camera and the light before the first frame still runs its scripts' every per-frame call and
// quits when told; drawn (in a window titled "Cameraless GUI"), its OnGUI still draws its button
// "Press" in (100, 100, 200, 60) from the top left, with the sample skin's "button" fill of
// (80, 80, 80), and answers a click on it.
#include "Runtime/Player/Games/Testing/GameInput.h"
#include "Runtime/Player/Games/Testing/GamePicture.h"

#include <memory>

namespace
{
using gametest::EndedCleanly;

const char kCameralessTitle[] = "Cameraless GUI";

const gametest::DeclaredGame kCameralessGUIGame(gametest::GameSetup(
    "CameralessGUI", "CameralessGUIGame", {"--bare-scene", "--product-name", kCameralessTitle}).Drawn(10));

const gametest::DeclaredGame kCameralessHeadlessGame(
    gametest::GameSetup("CameralessHeadless", "CameralessGUIGame", {"--bare-scene"}).WithPlayerSwitches({"-gameQuitsAlone"}));

const char kLeftNothing[] = "left cameras 0 lights 0 main none";
} // namespace

// Headless, nothing draws, and every per-frame call still runs: by the quit, in the 30th Update,
// the frame clock stands at 30 x 0.02 s = 0.6 s and the fixed steps of 0.02 s have run at 0, 0.02,
// ... 0.6 s, 31 of them (the first step after the clock's reset runs at 0); LateUpdate has run 29
// times (the line comes before the 30th frame's); no repaint reached OnGUI.
TEST(CameralessHeadless, ScriptsRunAndQuitInASceneWithoutCameraOrLight)
{
    const gametest::GameRun& run = kCameralessHeadlessGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_EQ(1, gametest::CountSaid(run, kLeftNothing)) << run.output;
    EXPECT_EQ(1, gametest::CountSaid(run, "played frames 30 fixed 31 late 29 repaints none")) << run.output;
    EXPECT_EQ(1, gametest::CountSaid(run, "finished")) << run.output;
}

// With no camera at all, the GUI draws over the window and hears the pointer: a press beside the
// button clicks nothing, a click on it clicks it once, and the game quits ten frames later.
TEST(CameralessGUI, TheButtonDrawsAndAnswersWithoutACamera)
{
    ASSERT_TRUE(kCameralessGUIGame.WaitUntilSaid("button shown")) << kCameralessGUIGame.OutputSoFar();
    {
        const std::unique_ptr<Display, int (*)(Display*)> display(gametest::GameServer().Open(), &XCloseDisplay);
        ASSERT_NE(nullptr, display);
        const Window window =
            gametest::FindWindowTitled(display.get(), DefaultRootWindow(display.get()), kCameralessTitle);
        ASSERT_NE(0u, window) << kCameralessGUIGame.OutputSoFar();
        ASSERT_TRUE(gametest::ClickInWindow(display.get(), window, 600, 400));
        EXPECT_TRUE(kCameralessGUIGame.WaitUntilSaid("mouse down at 600.0000 400.0000"))
            << kCameralessGUIGame.OutputSoFar();
        EXPECT_EQ(std::string::npos, kCameralessGUIGame.OutputSoFar().find("button clicked"))
            << kCameralessGUIGame.OutputSoFar();
        ASSERT_TRUE(gametest::ClickInWindow(display.get(), window, 200, 130));
    }

    const gametest::GameRun& run = kCameralessGUIGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_EQ(1, gametest::CountSaid(run, kLeftNothing)) << run.output;
    EXPECT_EQ(1, gametest::CountSaid(run, "button clicked 1")) << run.output;
    EXPECT_EQ(0, gametest::CountSaid(run, "button clicked 2")) << run.output;
    EXPECT_EQ(1, gametest::CountInLog(run, "repaints some")) << run.output;

    // The button spans rows 608 to 668 from the lower left, columns 100 to 300; column 110 is clear
    // of its label.
    gametest::GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(run, picture));
    EXPECT_TRUE(gametest::PixelNear(picture, 110, 638, {80, 80, 80}, 2)) << "the button's fill";
}
