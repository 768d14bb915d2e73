// The immediate-mode GUI's game (Scripts/GUIGame.cs), drawn on the shared server in a window titled
// "GUI Game": its button "Press" in (100, 100, 200, 60) from the top left, drawn with the sample
// skin's "button" texture (a fill of (80, 80, 80) inside a lighter 1-texel border), and a button
// with the tooltip "tip" in (400, 100, 100, 60). The tests rest the pointer on the tooltip's button
// and move it away, then press the mouse beside the button "Press" and then on it, with events sent
// to the game's window.
#include "Runtime/Player/Games/Testing/GameInput.h"
#include "Runtime/Player/Games/Testing/GamePicture.h"

#include <memory>

namespace
{
using gametest::EndedCleanly;
using gametest::GamePicture;
using gametest::PixelNear;

const char kGUIGameTitle[] = "GUI Game";

const gametest::DeclaredGame kGUIGame(
    gametest::GameSetup("GUI", "GUIGame", {"--bare-scene", "--product-name", kGUIGameTitle}).Drawn(10));
} // namespace

// The repaint that finds the pointer resting on the tooltip's button reads its tooltip; the first
// repaint after the pointer left, and every later one, reads none.
TEST(GUI, ATooltipShowsWhileThePointerRestsOnItsControlAndIsGoneInTheRepaintAfterItLeaves)
{
    ASSERT_TRUE(kGUIGame.WaitUntilSaid("button shown")) << kGUIGame.OutputSoFar();
    const std::unique_ptr<Display, int (*)(Display*)> display(gametest::GameServer().Open(), &XCloseDisplay);
    ASSERT_NE(nullptr, display);
    const Window window = gametest::FindWindowTitled(display.get(), DefaultRootWindow(display.get()), kGUIGameTitle);
    ASSERT_NE(0u, window) << kGUIGame.OutputSoFar();
    struct Rest
    {
        int x, y;
        const char* tooltip;
    };
    // Inside the tooltip's button at its middle and just inside its corner, then out of it, past its
    // right edge, and on the other button.
    for (const Rest& rest : {Rest{450, 130, "tip"}, Rest{600, 400, ""}, Rest{401, 101, "tip"}, Rest{501, 130, ""},
                             Rest{200, 130, ""}})
    {
        ASSERT_TRUE(gametest::MovePointerInWindow(display.get(), window, rest.x, rest.y));
        const std::string at = "repaint at " + std::to_string(rest.x) + ".0000 " + std::to_string(rest.y) + ".0000 ";
        EXPECT_EQ(at + "tooltip '" + rest.tooltip + "'", kGUIGame.WaitUntilSaidStarting(at)) << kGUIGame.OutputSoFar();
    }
}

// A press beside the button reaches the GUI as a mouse press there and clicks nothing; a press and
// release on the button clicks it once, and the game answers by quitting ten frames later. Before
// any pointer came near, the button's inside showed the skin's fill and the window around it the
// camera's background.
TEST(GUI, TheButtonAnswersAClickOnItAndOnlyThere)
{
    ASSERT_TRUE(kGUIGame.WaitUntilSaid("button shown")) << kGUIGame.OutputSoFar();
    {
        // Closed on every way out, a failed assertion's too: the leak check reads the program's end.
        const std::unique_ptr<Display, int (*)(Display*)> display(gametest::GameServer().Open(), &XCloseDisplay);
        ASSERT_NE(nullptr, display);
        const Window window = gametest::FindWindowTitled(display.get(), DefaultRootWindow(display.get()), kGUIGameTitle);
        ASSERT_NE(0u, window) << kGUIGame.OutputSoFar();
        ASSERT_TRUE(gametest::ClickInWindow(display.get(), window, 600, 400));
        EXPECT_TRUE(kGUIGame.WaitUntilSaid("mouse down at 600.0000 400.0000")) << kGUIGame.OutputSoFar();
        EXPECT_EQ(std::string::npos, kGUIGame.OutputSoFar().find("button clicked")) << kGUIGame.OutputSoFar();
        ASSERT_TRUE(gametest::ClickInWindow(display.get(), window, 200, 130));
    }

    const gametest::GameRun& run = kGUIGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_EQ(1, gametest::CountSaid(run, "mouse down at 200.0000 130.0000"));
    EXPECT_EQ(1, gametest::CountSaid(run, "button clicked 1"));
    EXPECT_EQ(0, gametest::CountSaid(run, "button clicked 2"));

    // The button spans rows 608 to 668 from the lower left (768 - 160 to 768 - 100), columns 100 to
    // 300; its label sits in the middle, so column 110 shows the fill.
    GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(run, picture));
    EXPECT_TRUE(PixelNear(picture, 110, 638, {80, 80, 80}, 2)) << "the button's fill";
    EXPECT_TRUE(PixelNear(picture, 90, 638, gametest::kCameraBackground, 1)) << "left of the button";
    EXPECT_TRUE(PixelNear(picture, 110, 600, gametest::kCameraBackground, 1)) << "below the button";
}
