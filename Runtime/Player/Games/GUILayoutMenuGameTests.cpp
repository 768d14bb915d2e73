// The layout GUI's game (Scripts/GUILayoutMenuGame.cs): an options menu written with GUILayout in a
// custom skin, drawn on the shared server in a window titled "GUI Layout Menu". The tests read the
// rects the layout gave (by the arithmetic of the skin's sizes and the contents it measured), drive
// every control with the pointer and the keys sent to the game's window, and read back what the
// script answered and, from the picture the game cues once it is done, what the window showed.
#include "Runtime/Player/Games/Testing/GameInput.h"
#include "Runtime/Player/Games/Testing/GamePicture.h"
#include "Tools/Testing/AnswerWait.h"

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

namespace
{
using gametest::EndedCleanly;
using gametest::GamePicture;
using gametest::PixelNear;

const char kMenuTitle[] = "GUI Layout Menu";

const gametest::DeclaredGame kMenuGame(
    gametest::GameSetup("GUILayoutMenu", "GUILayoutMenuGame", {"--bare-scene", "--product-name", kMenuTitle}).DrawnWhenCued());

// The numbers of a line the game said after `start`.
std::vector<double> SaidNumbers(const std::string& start)
{
    std::istringstream words(kMenuGame.WaitUntilSaidStarting(start).substr(start.size()));
    std::vector<double> numbers;
    double number = 0;
    while (words >> number)
        numbers.push_back(number);
    return numbers;
}

struct Box
{
    double x, y, w, h;
};

::testing::AssertionResult SaidRect(const char* name, Box expected)
{
    const std::vector<double> r = SaidNumbers(std::string("rect ") + name + " ");
    if (r.size() != 4)
        return ::testing::AssertionFailure() << "no rect of " << name << "\n" << kMenuGame.OutputSoFar();
    if (r[0] != expected.x || r[1] != expected.y || r[2] != expected.w || r[3] != expected.h)
        return ::testing::AssertionFailure() << name << " lies at (" << r[0] << ", " << r[1] << ", " << r[2] << ", " << r[3]
                                             << "), not (" << expected.x << ", " << expected.y << ", " << expected.w << ", "
                                             << expected.h << ")";
    return ::testing::AssertionSuccess();
}

// The game's window on the shared server, for the test's own connection, once the menu is shown.
struct MenuWindow
{
    MenuWindow() : display(gametest::GameServer().Open(), &XCloseDisplay) {}
    ::testing::AssertionResult Shown()
    {
        if (!kMenuGame.WaitUntilSaid("menu shown"))
            return ::testing::AssertionFailure() << "the menu was never shown\n" << kMenuGame.OutputSoFar();
        if (display == nullptr)
            return ::testing::AssertionFailure() << "no connection to the game's server";
        window = gametest::FindWindowTitled(display.get(), DefaultRootWindow(display.get()), kMenuTitle);
        if (window == 0)
            return ::testing::AssertionFailure() << "no window titled " << kMenuTitle << "\n" << kMenuGame.OutputSoFar();
        return ::testing::AssertionSuccess();
    }
    bool Click(int x, int y) { return gametest::ClickInWindow(display.get(), window, x, y); }
    bool Drag(std::initializer_list<std::pair<int, int>> points) { return gametest::DragInWindow(display.get(), window, points); }
    bool Type(KeySym symbol, unsigned int state = 0) { return gametest::TypeKeyInWindow(display.get(), window, symbol, state); }

    std::unique_ptr<Display, int (*)(Display*)> display;
    Window window = 0;
};

// How often the game has said the whole line so far.
int TimesSaid(const std::string& line)
{
    const std::string said = "\n" + kMenuGame.OutputSoFar();
    int count = 0;
    for (size_t at = said.find("\ngame: " + line + "\n"); at != std::string::npos; at = said.find("\ngame: " + line + "\n", at + 1))
        ++count;
    return count;
}

// Waits until the game has said the whole line `times` times, or has ended.
::testing::AssertionResult SaidTimes(const std::string& line, int times)
{
    testwait::UntilAPlayerAnswers([&] { return TimesSaid(line) >= times || kMenuGame.HasEnded(); });
    if (TimesSaid(line) == times)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the game said \"" << line << "\" " << TimesSaid(line) << " times, not " << times
                                         << "\n" << kMenuGame.OutputSoFar();
}

// Waits until the game said the line; the message shows the log.
::testing::AssertionResult Said(const std::string& line)
{
    if (kMenuGame.WaitUntilSaid(line))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the game never said \"" << line << "\"\n" << kMenuGame.OutputSoFar();
}
} // namespace

// The area at (40, 40) padded by 10 holds a column from x 50, 400 wide; each control keeps its
// style's margins of 4 (the scroll view's style has none), neighbours 4 apart: x 54 and width 392
// for every stretching control. Down from 40 + 10 + 4: the label (20 high, as wide as it
// measures) at 54; the row (its option's 36, the buttons' fixed 28 at its top) at 78, "Play"
// stretching to 392 - 4 - 100 = 288 beside "Quit" at 54 + 288 + 4; the column of at most 300 (its
// children's margins lent to it) at 118, its toggle (24) at 118 and its slider (16) at 146, each 300
// wide; the field (26) at 166; the toolbar (28) at 196; the grid's two rows of 28 at 228;
// the scroll view (its option's 100, 400 wide from 50) at 288; the last row at 392, where "Apply"
// (at least 120, else as wide as it measures) ends at 54 + 392, the hint's field of 80 (26 high)
// 4 left of it, after the flexible space; below it, at 392 + 28 + 4, the note, as high as its style
// measures its text at 392 wide (a label that wraps). Above the area, the top level spans the window's width:
// its label (20 high) lies inside its margins, at 4 and 1024 - 8 wide.

TEST(GUILayoutMenu, TheMenuLaysOutEveryControlByTheSkinsSizesTheMeasuredContentsAndTheOptions)
{
    ASSERT_TRUE(Said("menu shown"));
    const std::vector<double> options = SaidNumbers("measured Options ");
    const std::vector<double> apply = SaidNumbers("measured Apply ");
    ASSERT_EQ(2u, options.size());
    ASSERT_EQ(2u, apply.size());
    EXPECT_EQ(20, options[1]) << "the label's fixed height";
    EXPECT_GT(options[0], 4) << "the label's padding and its text";
    const double applyWidth = std::max(120.0, apply[0]);
    EXPECT_TRUE(SaidRect("options", {54, 54, options[0], 20}));
    EXPECT_TRUE(SaidRect("row", {54, 78, 392, 36}));
    EXPECT_TRUE(SaidRect("play", {54, 78, 288, 28}));
    EXPECT_TRUE(SaidRect("quit", {346, 78, 100, 28}));
    EXPECT_TRUE(SaidRect("column", {54, 118, 300, 44}));
    EXPECT_TRUE(SaidRect("sound", {54, 118, 300, 24}));
    EXPECT_TRUE(SaidRect("volume", {54, 146, 300, 16}));
    EXPECT_TRUE(SaidRect("name", {54, 166, 392, 26}));
    EXPECT_TRUE(SaidRect("toolbar", {54, 196, 392, 28}));
    EXPECT_TRUE(SaidRect("grid", {54, 228, 392, 56}));
    EXPECT_TRUE(SaidRect("scroll", {50, 288, 400, 100}));
    EXPECT_TRUE(SaidRect("apply", {446 - applyWidth, 392, applyWidth, 28}));
    EXPECT_TRUE(SaidRect("hint", {446 - applyWidth - 4 - 80, 392, 80, 26}));
    EXPECT_TRUE(SaidRect("title", {4, 4, 1016, 20}));
    // The wrapping note takes the height its text needs at the width it gets, more than one line.
    const std::vector<double> note = SaidNumbers("measured note ");
    ASSERT_EQ(2u, note.size());
    EXPECT_GT(note[0], 2 * note[1]) << "wrapped onto two lines at least, with the padding";
    EXPECT_TRUE(SaidRect("note", {54, 424, 392, note[0]}));
}

// The pointer on the controls, at the places their rects give. The slider's thumb of 16 travels
// 300 - 16 = 284 for the range of 100, so at 25 it stands at 54 + 71; dragged from its middle past
// the right end it reads 100, past the left end 0, and 71 right of where the drag began 50. The toolbar's
// cells are 392 / 3 wide (x 250 lies in "Normal"), the grid's 196 x 28 (the fourth is the second of
// the second row). The scroll view shows 100 of its 196 lines' height: its bar's arrows are 12 high,
// its thumb 76 x 100 / 196 long on the track of 76 between them, and the view scrolls from 0 to 96;
// an arrow steps it by 10 and stops at either end too.
TEST(GUILayoutMenu, ThePointerSetsTheToggleSliderToolbarGridAndScrollView)
{
    MenuWindow menu;
    ASSERT_TRUE(menu.Shown());

    ASSERT_TRUE(menu.Click(60, 130));
    EXPECT_TRUE(Said("sound False"));
    ASSERT_TRUE(menu.Drag({{133, 154}, {2000, 154}, {-500, 154}, {204, 154}}));
    EXPECT_TRUE(Said("volume 100.0000"));
    EXPECT_TRUE(Said("volume 0.0000"));
    EXPECT_TRUE(Said("volume 50.0000"));
    ASSERT_TRUE(menu.Click(250, 210));
    EXPECT_TRUE(Said("toolbar 1"));
    ASSERT_TRUE(menu.Click(348, 270));
    EXPECT_TRUE(Said("grid 3"));

    // The thumb's middle at 0 is 300 + 19.4; at 86, 300 + 86 / 96 x 37.2 + 19.4; at 10, 323.3.
    ASSERT_TRUE(menu.Drag({{443, 319}, {443, 1000}}));
    EXPECT_TRUE(Said("scroll 0.0000 96.0000"));
    ASSERT_TRUE(menu.Click(443, 294));
    EXPECT_TRUE(Said("scroll 0.0000 86.0000"));
    ASSERT_TRUE(menu.Drag({{443, 352}, {443, -1000}}));
    EXPECT_TRUE(Said("scroll 0.0000 0.0000"));
    ASSERT_TRUE(menu.Click(443, 294));
    ASSERT_TRUE(menu.Click(443, 382));
    EXPECT_TRUE(Said("scroll 0.0000 10.0000"));
    ASSERT_TRUE(menu.Drag({{443, 323}, {443, 1000}}));
    ASSERT_TRUE(menu.Click(100, 92));
    EXPECT_TRUE(Said("clicked Play"));

    // The hint's text is wider than its field's 72 inside the padding: at its end the field
    // scrolls it by all that does not fit (its measured width less the padding's 8 and the 72), and
    // back to none at its start.
    const std::vector<double> hint = SaidNumbers("rect hint ");
    const std::vector<double> hintText = SaidNumbers("measured press End to see where this long hint ends ");
    ASSERT_EQ(4u, hint.size());
    ASSERT_EQ(2u, hintText.size());
    ASSERT_TRUE(menu.Click(static_cast<int>(hint[0]) + 10, 405));
    EXPECT_TRUE(Said("focus hint"));
    ASSERT_TRUE(menu.Type(XK_End));
    const std::vector<double> scrolled = SaidNumbers("hint cursor 42 scroll ");
    ASSERT_EQ(1u, scrolled.size()) << kMenuGame.OutputSoFar();
    EXPECT_NEAR(hintText[0] - 8 - 72, scrolled[0], 1.0);
    ASSERT_TRUE(menu.Type(XK_Home));
    EXPECT_TRUE(Said("hint cursor 0 scroll 0.0000"));
    ASSERT_TRUE(menu.Click(700, 700));
    EXPECT_TRUE(SaidTimes("focus none", 1));
    EXPECT_TRUE(SaidTimes("text field input False", 1));
    const std::string said = kMenuGame.OutputSoFar();
    EXPECT_EQ(std::string::npos, said.find("game: scroll 0.0000 -")) << "the up arrow at the top leaves the view there";
    EXPECT_EQ(2, TimesSaid("scroll 0.0000 96.0000")) << said;
}

// A click gives the field the keyboard (the input manager's text-field flag goes up with the next
// repaint, and the keys typed no longer reach the game's own key state) and its keys edit it: "hello",
// two steps left, Backspace and Delete, Shift+Home selecting "he", copied and pasted at the end, then
// digits up to the field's 12 characters, where an eighth is refused. A click beside it takes the
// keyboard away: the flag goes down, and the game sees the next key itself (the hint's field had
// the keyboard once before, in the pointer's test, and gave it up the same way). Clicked at its right
// end the cursor lands after the last character, and three Shift+Left select "567".
TEST(GUILayoutMenu, TheTextFieldEditsByItsKeysAndTellsTheInputManagerWhileItHasTheKeyboard)
{
    MenuWindow menu;
    ASSERT_TRUE(menu.Shown());

    ASSERT_TRUE(menu.Click(60, 179));
    EXPECT_TRUE(Said("focus name"));
    ASSERT_TRUE(SaidTimes("text field input True", 2)) << "the hint's focus, then the name's";
    for (KeySym letter : {XK_h, XK_e, XK_l, XK_l, XK_o})
        ASSERT_TRUE(menu.Type(letter));
    EXPECT_FALSE(kMenuGame.WaitUntilSaidStarting("text 'hello' cursor 5 select 5 ").empty()) << kMenuGame.OutputSoFar();
    const struct
    {
        KeySym symbol;
        unsigned int state;
        const char* said;
    } edits[] = {
        {XK_Left, 0, "text 'hello' cursor 4 select 4 "},
        {XK_Left, 0, "text 'hello' cursor 3 select 3 "},
        {XK_BackSpace, 0, "text 'helo' cursor 2 select 2 "},
        {XK_Delete, 0, "text 'heo' cursor 2 select 2 "},
        {XK_Home, ShiftMask, "text 'heo' cursor 0 select 2 "},
        {XK_c, ControlMask, "text 'heo' cursor 0 select 2 "},
        {XK_End, 0, "text 'heo' cursor 3 select 3 "},
        {XK_v, ControlMask, "text 'heohe' cursor 5 select 5 "},
    };
    for (const auto& edit : edits)
    {
        ASSERT_TRUE(menu.Type(edit.symbol, edit.state));
        EXPECT_FALSE(kMenuGame.WaitUntilSaidStarting(edit.said).empty()) << edit.said << "\n" << kMenuGame.OutputSoFar();
    }
    for (KeySym digit : {XK_1, XK_2, XK_3, XK_4, XK_5, XK_6, XK_7, XK_8})
        ASSERT_TRUE(menu.Type(digit));
    ASSERT_TRUE(menu.Type(XK_Right));
    EXPECT_FALSE(kMenuGame.WaitUntilSaidStarting("text 'heohe1234567' cursor 12 select 12 ").empty()) << kMenuGame.OutputSoFar();

    ASSERT_TRUE(menu.Click(700, 700));
    EXPECT_TRUE(SaidTimes("focus none", 2));
    EXPECT_TRUE(SaidTimes("text field input False", 2));
    ASSERT_TRUE(menu.Type(XK_x));
    EXPECT_TRUE(Said("key x down"));

    ASSERT_TRUE(menu.Click(440, 179));
    ASSERT_TRUE(SaidTimes("text field input True", 3));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(menu.Type(XK_Left, ShiftMask));
    EXPECT_FALSE(kMenuGame.WaitUntilSaidStarting("text 'heohe1234567' cursor 9 select 12 ").empty()) << kMenuGame.OutputSoFar();
    ASSERT_TRUE(menu.Type(XK_F1));

    const gametest::GameRun& run = kMenuGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_EQ(0, gametest::CountSaid(run, "key h down")) << "typed into the field, never seen by the game";
    EXPECT_EQ(2, gametest::CountSaid(run, "focus name")) << "focused by each click on it";
    EXPECT_EQ(2, gametest::CountSaid(run, "focus none")) << "unfocused by each click beside the fields";
    // The eighth digit was taken and refused: the line of the full field twice, then the Right.
    size_t full = 0;
    for (size_t at = run.output.find("game: text 'heohe1234567' cursor 12 select 12 "); at != std::string::npos;
         at = run.output.find("game: text 'heohe1234567' cursor 12 select 12 ", at + 1))
        ++full;
    EXPECT_EQ(3u, full) << run.output;
}

// The picture the game cued once done shows what the pointer and the keys left: the area in the
// box's colour, the toggle off, the slider's thumb at 50 (x 54 + 142 to 212) and its track ending
// at 354 with its column, the toolbar's second
// and the grid's fourth cell on, the view scrolled to its last position (the green last line at
// 288 + 172 - 96 = 364, the red first line gone), the bar's thumb at its track's end, the field's
// selection from the cursor positions the game said; and beside the area the fade at half black
// over the camera's background, the red texture fitted into the middle half of its square and the
// striped one cropped to fill its own.
// Pixels are addressed from the lower left: a GUI y of g is row 768 - g.
TEST(GUILayoutMenu, TheWindowShowsEveryControlsStateInTheSkinsColours)
{
    const gametest::GameRun& run = kMenuGame.Finished();
    GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(run, picture));
    const auto at = [&](int x, int guiY, gametest::Rgb colour, const char* what) {
        EXPECT_TRUE(PixelNear(picture, x, 768 - guiY, colour, 3)) << what;
    };
    at(45, 100, {30, 40, 90}, "the area's box");
    at(60, 122, {70, 70, 70}, "the toggle, off");
    at(204, 154, {220, 220, 220}, "the slider's thumb at 50");
    at(100, 154, {40, 40, 40}, "the slider's track left of it");
    at(350, 154, {40, 40, 40}, "the slider's track at its right end");
    at(358, 154, {30, 40, 90}, "the area right of the column");
    at(190, 200, {200, 120, 40}, "the toolbar's second cell, on");
    at(60, 200, {80, 80, 80}, "the toolbar's first cell, off");
    at(256, 260, {200, 120, 40}, "the grid's fourth cell, on");
    at(60, 232, {80, 80, 80}, "the grid's first cell, off");
    at(300, 374, {40, 200, 40}, "the last line, scrolled into view");
    at(300, 300, {15, 15, 15}, "the fifth line, where the first stood before the scroll");
    at(443, 370, {200, 200, 200}, "the bar's thumb at the track's end");
    at(443, 320, {40, 40, 40}, "the bar's track above it");
    at(443, 294, {150, 60, 60}, "the bar's up arrow");
    at(700, 90, {26, 51, 77}, "the fade over the camera's background");
    at(590, 90, gametest::kCameraBackground, "beside the fade");
    at(700, 300, {255, 0, 0}, "the fitted texture");
    at(700, 230, gametest::kCameraBackground, "above the fitted texture");
    // Cropped to its middle half, the striped texture shows green from the square's left edge and
    // red up to its right edge (an eighth in: texels 20 and 44 of 64), with neither end stripe.
    at(869, 275, {0, 255, 0}, "the cropped texture's left, its second stripe");
    at(981, 275, {255, 0, 0}, "the cropped texture's right, its third stripe");

    // The selection of "567": from the cursor position before the "5" to the one after the "7", a
    // line high, in the selection's light blue under the white digits.
    const std::string field = "game: text 'heohe1234567' cursor 9 select 12 from ";
    const size_t line = run.output.find(field);
    ASSERT_NE(std::string::npos, line) << run.output;
    std::istringstream figures(run.output.substr(line + field.size()));
    double fromX = 0, fromY = 0, toX = 0, height = 0;
    std::string word;
    figures >> fromX >> fromY >> word >> toX >> word >> height;
    ASSERT_GT(toX, fromX + 4) << run.output.substr(line, 200);
    ASSERT_GT(height, 4);
    const auto selection = [](gametest::Rgb p) { return gametest::SameColour(p, {102, 153, 255}, 3); };
    const int x0 = static_cast<int>(std::ceil(fromX)) + 1;
    const int x1 = static_cast<int>(toX);
    const int top = 768 - static_cast<int>(fromY + height) + 1;
    const int bottom = 768 - static_cast<int>(fromY) - 1;
    const int inside = picture.Count(x0, top, x1, bottom, selection);
    EXPECT_GT(inside * 4, (x1 - x0) * (bottom - top)) << inside << " of the selection's pixels show it";
    EXPECT_EQ(0, picture.Count(x0 - 30, top, x0 - 3, bottom, selection)) << "the text before the selection";
}
