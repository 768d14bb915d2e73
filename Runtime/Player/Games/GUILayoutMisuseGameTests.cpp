// The layout GUI's game of mistakes (Scripts/GUILayoutMisuseGame.cs), drawn in a window titled "GUI
// Layout Misuse": each mistake of one repaint is reported once, the last one (a control the layout
// event never recorded) ends that OnGUI, and the next frames lay out and draw as before.
#include "Runtime/Player/Games/Testing/GameSuite.h"

namespace
{
const gametest::DeclaredGame kMisuseGame(gametest::GameSetup(
    "GUILayoutMisuse", "GUILayoutMisuseGame", {"--bare-scene", "--product-name", "GUI Layout Misuse"}).Drawn());
} // namespace

TEST(GUILayoutMisuse, EachMistakeIsReportedOnceAndTheNextFrameLaysOutAsBefore)
{
    const gametest::GameRun& run = kMisuseGame.Finished();
    ASSERT_TRUE(gametest::EndedCleanly(run));
    EXPECT_EQ(1, gametest::CountSaid(run, "misused")) << run.output;
    EXPECT_EQ(1, gametest::CountSaid(run, "recovered")) << run.output;
    for (const char* report : {"GUILayoutUtility.GetLastRect: no control has been laid out in this group yet.",
                               "GUILayout: a group ends that was not begun (EndHorizontal, EndVertical, EndScrollView and EndArea "
                               "each end one Begin call).",
                               "GUI.EndScrollView: no scroll view was begun.",
                               "GUI.SelectionGrid: xCount is 0; a grid needs at least one cell to a row.",
                               "Getting control 0's position in a group with only 0 controls when doing Repaint"})
        EXPECT_EQ(1, gametest::CountInLog(run, report)) << report << "\n" << run.output;
}
