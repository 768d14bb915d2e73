// The engine assembly's automatic layout and controls under the real scripting runtime, played by a
// script behaviour's OnGUI through the module's dispatcher (each input event from the queue pass,
// each repaint from the display's repaint): the rects the layout gives, a slider, a scroll view, a
// text field with its keys, its maximum length, the clipboard and the input manager's text-field
// flag, toolbars, grids, repeat buttons and windows. The scenarios are GUIScenarios in the tests'
// scripts; their styles carry sizes of their own, so the expected rects follow from the numbers.

#include "Runtime/IMGUI/Rendering/Bindings/Testing/GUIScriptTestFixtures.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Runtime/Platform/Linux/ProcessServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace gui_element_binding_tests
{
class GUILayoutScriptTest : public GUIDispatcherScriptTest
{
protected:
    // Key codes and modifier bits as the platform layer sends them.
    static constexpr int kLeft = 276;
    static constexpr int kRight = 275;
    static constexpr int kHome = 278;
    static constexpr int kEnd = 279;
    static constexpr int kUp = 273;
    static constexpr int kDown = 274;
    static constexpr int kBackspace = 8;
    static constexpr int kDelete = 127;
    static constexpr uint32_t kShift = InputEvent::Shift;
    static constexpr uint32_t kControl = InputEvent::Control;

    // The input manager's text-field flag and the window's clipboard, as the player installs them.
    static inline bool g_TextFieldInput = false;
    static inline std::string g_Clipboard;
    static char* GetClipboard(int* length)
    {
        *length = static_cast<int>(g_Clipboard.size());
        char* copy = new char[g_Clipboard.size() + 1];
        memcpy(copy, g_Clipboard.c_str(), g_Clipboard.size() + 1);
        return copy;
    }
    static void SetClipboard(const char* text, int length) { g_Clipboard.assign(text, static_cast<size_t>(length)); }
    static void FreeClipboard(char* text) { delete[] text; }
    static constexpr SystemClipboardFunctions kClipboard = {&GetClipboard, &SetClipboard, &FreeClipboard};

    void SetUp() override
    {
        GUIDispatcherScriptTest::SetUp();
        Scenarios("Reset");
        g_TextFieldInput = false;
        g_Clipboard.clear();
        SetTextFieldInputHooks({[] { return g_TextFieldInput; }, [](bool value) { g_TextFieldInput = value; }});
        SetSystemClipboardFunctions(&kClipboard);
    }
    void TearDown() override
    {
        SetSystemClipboardFunctions(nullptr);
        SetTextFieldInputHooks({});
        GUIDispatcherScriptTest::TearDown();
    }

    static ScriptingObjectPtr Scenarios(const char* method, int count = 0,
                                        const std::function<void(ManagedArgumentList&)>& add = [](ManagedArgumentList&) {})
    {
        return ScriptingTestData::CallScriptCheck(ScriptsImage(), "ZanthGUIElementTests", "GUIScenarios", method, count, add);
    }
    static void SetNumber(const char* name, float value)
    {
        Scenarios("SetNumber", 2, [&](ManagedArgumentList& list) {
            list.AddString(name);
            list.AddFloat(value);
        });
    }
    static void SetText(const char* name, const char* value)
    {
        Scenarios("SetText", 2, [&](ManagedArgumentList& list) {
            list.AddString(name);
            list.AddString(value);
        });
    }

    void Play(const char* scenario)
    {
        MonoBehaviour* behaviour = AddBehaviour(scenario, "ScenarioGUI");
        ASSERT_NE(nullptr, behaviour);
        ScriptingObjectPtr target = behaviour->GetCachedScriptingObject();
        ScriptingTestData::CallScriptCheck(ScriptsImage(), "ZanthGUIElementTests", "ScenarioGUI", "Configure", 2,
                                           [&](ManagedArgumentList& list) {
                                               list.AddManagedObject(target);
                                               list.AddString(scenario);
                                           });
    }

    // What the scenario noted since the last call.
    static std::string Noted()
    {
        ScriptingObjectPtr journal = Scenarios("TakeJournal");
        return journal != nullptr ? ScriptingStringToUtf8(journal) : "(null)";
    }

    // One event through the queue pass, as the player loop hands the display's queued events on;
    // what the scenario noted.
    static std::string Input(InputEvent event)
    {
        InputEventQueue queue;
        queue.PushEvent(event);
        event.ReleaseBuffers();
        GetIMGUIDispatcher()->ProcessInputEvents(queue, 0.0);
        return Noted();
    }
    static std::string Mouse(int type, float x, float y)
    {
        InputEvent event = MakeEvent(type, 0, x, y);
        event.clickCount = type == InputEvent::kMouseDown ? 1 : 0;
        return Input(event);
    }
    static std::string Key(int keyCode, uint16_t character, uint32_t modifiers = 0)
    {
        InputEvent event = MakeEvent(InputEvent::kKeyDown);
        event.keyCode = static_cast<uint16_t>(keyCode);
        event.character = character;
        event.modifiers = modifiers | (character == 0 ? static_cast<uint32_t>(InputEvent::FunctionKey) : 0u);
        return Input(event);
    }
    static std::string Wheel(float x, float y, float amount)
    {
        InputEvent event = MakeEvent(InputEvent::kScrollWheel, 0, x, y);
        event.delta[1] = amount;
        return Input(event);
    }
    // Presses, drags and releases in turn, each with what the scenario should note for it.
    struct MouseStep
    {
        int type;
        float x, y;
        const char* noted;
    };
    static void ExpectMouseSteps(std::initializer_list<MouseStep> steps)
    {
        for (const MouseStep& step : steps)
            EXPECT_EQ(step.noted, Mouse(step.type, step.x, step.y)) << step.noted << " at (" << step.x << ", " << step.y << ")";
    }

    // The display's repaint, as the render hook asks for it: the text-field flag cleared first.
    static std::string Repaint()
    {
        GetIMGUIDispatcher()->RepaintDisplay(0);
        return Noted();
    }
};
} // namespace gui_element_binding_tests
using gui_element_binding_tests::GUILayoutScriptTest;

// An area of 300 x 200 at (10, 20) padded by 5: its children lie from the area's corner, inside the
// padding, each with its margins of 4, neighbours 4 apart (the larger of the facing margins), a row
// without a style lending its children's outer margins to the column. Across the column the room is
// 300 - 10 = 290: a stretching entry gets 290 - 8 = 282 from x 9. First row (room 282 less two gaps
// of 4 = 274): the fixed 60 at 9, the flexible space takes the 274 - 100 left, and the entry of 40
// that does not stretch ends at 9 + 282 (x 251). Second row (room 278): the smallest width 100 (its
// largest raised to it) stretches by 278 - 130 = 148 to 248, the largest width 30 (its smallest
// lowered to it, no longer stretching) stands at 9 + 248 + 4. Down the column from 5 + 4: 20, gap
// 4, the rows of 10 at 33 and 47, gap 4, the space of 7 at 61, gap 4, the last entry of 15 at 72.
TEST_F(GUILayoutScriptTest, AnAreaLaysOutItsColumnAndRowsByTheirSizesOptionsAndMargins)
{
    Play("Layout");
    EXPECT_EQ("(9,9,282,20) (9,33,60,10) (251,33,40,10) (9,33,282,10) (9,47,248,10) (261,47,30,10) (9,72,40,15)", Repaint());
}

// A group with a style keeps its children's outer margins inside, on its own padding, along the way
// it lays them out; across they come from each child's own margins. The area lays out from its own
// corner: an entry of 10, then the column at y 10, 300 wide (it stretches) and 2 + 6 + 10 + 3 + 10 +
// 8 + 9 = 48 high; its first child 10 + 2 + 6 = 18 down, the second 10 + 3 further (the larger of the
// facing margins 1 and 3), each 3 of padding plus its own left margin across (x 8 and 4). The row
// below it at y 58, 300 wide and 2 + 3 + 10 + 8 + 9 = 32 high (the taller child with its margins):
// its first child 3 + 5 = 8 along, the second 40 + 2 further (the larger of 2 and 1), each 2 of
// padding plus its own top margin down from 58 (y 66 and 63).
TEST_F(GUILayoutScriptTest, AGroupWithAStyleKeepsItsChildrensMarginsInsideItsPadding)
{
    Play("KeptMargins");
    EXPECT_EQ("(0,10,300,48) (8,18,40,10) (4,31,40,10) (0,58,300,32) (8,66,40,10) (50,63,40,10)", Repaint());
}

// A layout view of 200 x 100 whose bars take 10 + 2: content of 400 x 400 needs both, which leave 188 x 88
// to see through, so the farthest it scrolls is 400 - 188 = 212 across and 400 - 88 = 312 down.
// Content 195 wide and 150 high needs the vertical bar, and then the horizontal one since 195 > 188:
// 7 across and 150 - 88 = 62 down. Content 185 wide still fits beside the vertical bar: none across
// and 150 - 100 = 50 down.
TEST_F(GUILayoutScriptTest, AScrollViewTakesTheRoomOfEachBarItNeedsOnce)
{
    Play("TwoBars");
    EXPECT_EQ("212,312 7,62 0,50", Repaint());
}

// Two entries of 30 to 90 side by side: a room short of their smallest sizes gives each its
// smallest (overflowing); a room between gives each the same part of the way to its largest
// ((100 - 60) / (180 - 60) = 1/3, so 50); past their largest they stretch by equal shares of the
// rest ((300 - 180) / 2 = 60 each).
TEST_F(GUILayoutScriptTest, ARowGivesItsEntriesTheirSmallestBetweenAndStretchedSizesByItsRoom)
{
    Play("Shares");
    const struct
    {
        float width;
        const char* rects;
    } cases[] = {
        {40, "(0,0,30,10) (30,0,30,10)"},
        {100, "(0,0,50,10) (50,0,50,10)"},
        {180, "(0,0,90,10) (90,0,90,10)"},
        {300, "(0,0,150,10) (150,0,150,10)"},
    };
    for (const auto& c : cases)
    {
        SetNumber("areaWidth", c.width);
        EXPECT_EQ(c.rects, Repaint()) << "area width " << c.width;
    }
}

// A later event that asks for more rects than the layout event recorded ends that OnGUI with the
// layout's error, which is logged; the layout event itself ran to its end.
TEST_F(GUILayoutScriptTest, AnEventAskingForMoreRectsThanTheLayoutRecordedIsStoppedAndLogged)
{
    Play("Mismatch");
    DeliveredLogCapture delivered;
    EXPECT_EQ("reached the end", Repaint());
    int reports = 0;
    for (const DeliveredLogEntry& entry : delivered.Entries())
        reports += entry.messageAndStackTrace.find("Getting control 1's position in a group with only 1 controls when doing Repaint") !=
                           std::string::npos
                       ? 1
                       : 0;
    EXPECT_EQ(1, reports);
    GUIDisplayState* state = GetGUIDisplayState(0);
    ASSERT_NE(nullptr, state);
    EXPECT_TRUE(state->clip.clips.empty()) << "the area's clip went with the stopped OnGUI";
}

// Laid out in the layout event, a layout window keeps its width while its content stretches and
// takes its content's height of 40, which the next window call returns; one given less than its
// content (20 x 10 for 50 x 40 that does not stretch) grows to it; the window's options bound it as
// any group's (at least 80 high, at most 150 wide). A window given its size keeps it.
TEST_F(GUILayoutScriptTest, ALayoutWindowFitsItsContentWithinItsOptionsAndAGivenWindowKeepsItsSize)
{
    Play("Window");
    EXPECT_EQ("(10,10,200,40) (300,10,100,100) (10,400,50,40) (300,400,150,80)", Repaint());
    EXPECT_EQ("(10,10,200,40) (300,10,100,100) (10,400,50,40) (300,400,150,80)", Repaint());
}

// A slider of 210 whose track runs from 5 to 205 under a thumb of 10: the thumb travels 190 for the
// range's 10. Dragged by 95 the value moves by 5; dragged past either end it stops at that end,
// whichever way the range runs; a press on the track puts the thumb's middle there (at 105: the
// thumb from 100, (100 - 5) / 190 x 10 = 5) and a drag goes on from there (19 more: 1 more). A value
// given outside the range comes back held in it without counting as a change.
TEST_F(GUILayoutScriptTest, ASliderFollowsItsDragAndStopsAtBothEndsOfItsRange)
{
    Play("Slider");
    ExpectMouseSteps({
        {InputEvent::kMouseDown, 10, 10, "MouseDown:0"},
        {InputEvent::kMouseDrag, 105, 10, "MouseDrag:5*"},
        {InputEvent::kMouseDrag, 600, 10, "MouseDrag:10*"},
        {InputEvent::kMouseDrag, -300, 10, "MouseDrag:0*"},
        {InputEvent::kMouseUp, -300, 10, "MouseUp:0"},
        {InputEvent::kMouseDown, 105, 10, "MouseDown:5*"},
        {InputEvent::kMouseDrag, 124, 10, "MouseDrag:6*"},
        {InputEvent::kMouseUp, 124, 10, "MouseUp:6"},
    });
    SetNumber("low", 10);
    SetNumber("high", 0);
    SetNumber("value", 10);
    ExpectMouseSteps({
        {InputEvent::kMouseDown, 10, 10, "MouseDown:10"},
        {InputEvent::kMouseDrag, 105, 10, "MouseDrag:5*"},
        {InputEvent::kMouseDrag, 600, 10, "MouseDrag:0*"},
        {InputEvent::kMouseDrag, -300, 10, "MouseDrag:10*"},
        {InputEvent::kMouseUp, -300, 10, "MouseUp:10"},
    });
    for (const float given : {15.0f, -5.0f})
    {
        SetNumber("value", given);
        EXPECT_EQ(given > 0 ? "Repaint:10" : "Repaint:0", Repaint());
    }
}

// The vertical slider runs down its track the same way: a press 105 down puts the thumb's middle
// there.
TEST_F(GUILayoutScriptTest, AVerticalSliderRunsDownItsTrack)
{
    Play("VerticalSlider");
    EXPECT_EQ("MouseDown:5*", Mouse(InputEvent::kMouseDown, 10, 105));
    EXPECT_EQ("MouseUp:5", Mouse(InputEvent::kMouseUp, 10, 105));
}

// A view of 200 x 100 onto a column 400 tall: the vertical bar takes 10 + 2 of the width, so the
// content is laid out 188 wide; the bar shows 100 of 400, so its thumb is a quarter of the track
// (25 of 100) and travels 75 for the 300 the view can scroll. Dragging the thumb by 30 scrolls by
// 120; past either end the view stops at its first and last position; a press below the thumb
// scrolls down by a page (100), one above it (at 10, the thumb then lying from 25) back up; the
// wheel scrolls by 20 a step, held within 0 and 300 as well.
TEST_F(GUILayoutScriptTest, AScrollViewScrollsByItsBarAndWheelBetweenItsFirstAndLastPosition)
{
    Play("ScrollView");
    EXPECT_EQ("Repaint:0 content (0,0,188,400)", Repaint());
    ExpectMouseSteps({
        {InputEvent::kMouseDown, 195, 10, "MouseDown:0"},
        {InputEvent::kMouseDrag, 195, 40, "MouseDrag:120"},
        {InputEvent::kMouseDrag, 195, 500, "MouseDrag:300"},
        {InputEvent::kMouseDrag, 195, -500, "MouseDrag:0"},
        {InputEvent::kMouseUp, 195, -500, "MouseUp:0"},
        {InputEvent::kMouseDown, 195, 80, "MouseDown:100"},
        {InputEvent::kMouseUp, 195, 80, "MouseUp:100"},
        {InputEvent::kMouseDown, 195, 10, "MouseDown:0"},
        {InputEvent::kMouseUp, 195, 10, "MouseUp:0"},
        {InputEvent::kMouseDown, 195, 80, "MouseDown:100"},
        {InputEvent::kMouseUp, 195, 80, "MouseUp:100"},
    });
    // A wheel event reaches the view after its BeginScrollView: the next event shows the new position.
    EXPECT_EQ("ScrollWheel:100", Wheel(50, 50, 3));
    EXPECT_EQ("Repaint:160 content (0,0,188,400)", Repaint());
    Wheel(50, 50, 10);
    EXPECT_EQ("Repaint:300 content (0,0,188,400)", Repaint());
    Wheel(50, 50, -30);
    EXPECT_EQ("Repaint:0 content (0,0,188,400)", Repaint());
}

// A view of 200 x 100 onto a row 400 wide: the horizontal bar takes 10 + 2 of the height (the
// content keeps its 50), and shows 200 of 400, so its thumb is half the track and travels 100 for
// the 200 the view can scroll.
TEST_F(GUILayoutScriptTest, AWideScrollViewScrollsSidewaysByItsHorizontalBar)
{
    Play("WideScrollView");
    EXPECT_EQ("Repaint:0,0 content (0,0,400,50)", Repaint());
    ExpectMouseSteps({
        {InputEvent::kMouseDown, 50, 95, "MouseDown:0,0"},
        {InputEvent::kMouseDrag, 75, 95, "MouseDrag:50,0"},
        {InputEvent::kMouseDrag, 900, 95, "MouseDrag:200,0"},
        {InputEvent::kMouseDrag, -900, 95, "MouseDrag:0,0"},
        {InputEvent::kMouseUp, -900, 95, "MouseUp:0,0"},
    });
}

// The text field named "field", focused by name, with a maximum of 6: typed characters go in at the
// cursor, the arrows, Home and End move it (with Shift, the cursor moves and the selection's other
// end stays; up and down go to the ends of a single line), Backspace and Delete take the character
// before and after it (none at the text's start and end) or the selection, a
// character replaces the selection. A full field takes nothing more, a paste only what fits. Tab
// and Enter are left to others. While the field has the keyboard every repaint sets the input
// manager's text-field flag; once a press beside it takes the keyboard away, the repaint leaves the
// flag clear. Focused by name again, the field's text is selected whole.
TEST_F(GUILayoutScriptTest, ATextFieldEditsByItsKeysWithinItsMaximumLengthAndTellsTheInputManager)
{
    Play("TextField");
    SetNumber("maxLength", 6);
    SetText("focusName", "field");
    EXPECT_EQ("''0/0 field", Repaint());
    const struct
    {
        int keyCode;
        uint16_t character;
        uint32_t modifiers;
        const char* noted;
    } keys[] = {
        {'a', 'a', 0, "'a'1/1* field"},
        {'b', 'b', 0, "'ab'2/2* field"},
        {'c', 'c', 0, "'abc'3/3* field"},
        {'d', 'd', 0, "'abcd'4/4* field"},
        {kLeft, 0, 0, "'abcd'3/3 field"},
        {kLeft, 0, 0, "'abcd'2/2 field"},
        {kLeft, 0, kShift, "'abcd'1/2 field"},
        {kBackspace, 0, 0, "'acd'1/1* field"},
        {kDelete, 0, 0, "'ad'1/1* field"},
        {kEnd, 0, 0, "'ad'2/2 field"},
        {kDelete, 0, 0, "'ad'2/2 field"},
        {kHome, 0, 0, "'ad'0/0 field"},
        {kBackspace, 0, 0, "'ad'0/0 field"},
        {kDown, 0, 0, "'ad'2/2 field"},
        {kUp, 0, 0, "'ad'0/0 field"},
        {kEnd, 0, kShift, "'ad'2/0 field"},
        {'x', 'x', 0, "'x'1/1* field"},
        {'y', 'y', 0, "'xy'2/2* field"},
        {'z', 'z', 0, "'xyz'3/3* field"},
        {'1', '1', 0, "'xyz1'4/4* field"},
        {'2', '2', 0, "'xyz12'5/5* field"},
        {'3', '3', 0, "'xyz123'6/6* field"},
        {'4', '4', 0, "'xyz123'6/6 field"},
        {'a', 'a', kControl, "'xyz123'6/0 field"},
        {'c', 'c', kControl, "'xyz123'6/0 field"},
        {kRight, 0, 0, "'xyz123'6/6 field"},
        {kBackspace, 0, 0, "'xyz12'5/5* field"},
        {kBackspace, 0, 0, "'xyz1'4/4* field"},
        {'v', 'v', kControl, "'xyz1xy'6/6* field"},
        {kLeft, 0, 0, "'xyz1xy'5/5 field"},
        {'v', 'v', kControl, "'xyz1xy'5/5 field"},
        {9, 9, 0, "'xyz1xy'5/5 field"},
        {13, 10, 0, "'xyz1xy'5/5 field"},
    };
    for (const auto& key : keys)
        EXPECT_EQ(key.noted, Key(key.keyCode, key.character, key.modifiers)) << key.noted;
    EXPECT_EQ("xyz123", g_Clipboard);

    g_TextFieldInput = false;
    EXPECT_EQ("'xyz1xy'5/5 field", Repaint());
    EXPECT_TRUE(g_TextFieldInput) << "set by the repaint of the focused field";
    // The press beside the field reaches no control: the dispatcher takes the keyboard after it.
    EXPECT_EQ("'xyz1xy'5/5 field", Mouse(InputEvent::kMouseDown, 250, 90));
    EXPECT_EQ("'xyz1xy'unfocused", Repaint());
    EXPECT_FALSE(g_TextFieldInput) << "cleared by the repaint, and not set again without a focused field";

    SetText("focusName", "field");
    Repaint();
    EXPECT_EQ("'q'1/1* field", Key('q', 'q'));
}

// A text area takes Enter as a line break; Home and End go to the ends of the cursor's line, and
// with Control to the ends of the text; an arrow without Shift ends a selection at its own side
// (Left at its start, Right at its end). Tab is still left to the focus.
TEST_F(GUILayoutScriptTest, ATextAreaBreaksLinesAndMovesWithinTheCursorsLine)
{
    Play("TextArea");
    SetText("focusName", "field");
    Repaint();
    const struct
    {
        int keyCode;
        uint16_t character;
        uint32_t modifiers;
        const char* noted;
    } keys[] = {
        {'a', 'a', 0, "'a'1/1* field"},
        {'b', 'b', 0, "'ab'2/2* field"},
        {13, 10, 0, "'ab\n'3/3* field"},
        {'c', 'c', 0, "'ab\nc'4/4* field"},
        {'d', 'd', 0, "'ab\ncd'5/5* field"},
        {kHome, 0, 0, "'ab\ncd'3/3 field"},
        {kLeft, 0, 0, "'ab\ncd'2/2 field"},
        {kHome, 0, 0, "'ab\ncd'0/0 field"},
        {kEnd, 0, kShift, "'ab\ncd'2/0 field"},
        {kEnd, 0, kControl, "'ab\ncd'5/5 field"},
        {kLeft, 0, kShift, "'ab\ncd'4/5 field"},
        {kLeft, 0, 0, "'ab\ncd'4/4 field"},
        {kHome, 0, kControl | kShift, "'ab\ncd'0/4 field"},
        {kRight, 0, 0, "'ab\ncd'4/4 field"},
        {9, 9, 0, "'ab\ncd'4/4 field"},
    };
    for (const auto& key : keys)
        EXPECT_EQ(key.noted, Key(key.keyCode, key.character, key.modifiers)) << key.noted;
}

// A text the script gave longer than the field's maximum takes no typed character, not even over a
// selection, which stays; deleting is still taken. A paste into a single-line field drops the
// pasted text's line breaks.
TEST_F(GUILayoutScriptTest, AFieldOverItsMaximumTakesOnlyDeletionsAndAPasteDropsItsLineBreaks)
{
    Play("TextField");
    SetNumber("maxLength", 6);
    SetText("text", "abcdefgh");
    SetText("focusName", "field");
    Repaint();
    EXPECT_EQ("'abcdefgh'8/8 field", Key(kRight, 0));
    EXPECT_EQ("'abcdefgh'7/8 field", Key(kLeft, 0, kShift));
    EXPECT_EQ("'abcdefgh'7/8 field", Key('x', 'x'));
    EXPECT_EQ("'abcdefg'7/7* field", Key(kBackspace, 0));
    EXPECT_EQ("'abcdefg'7/7 field", Key('x', 'x'));

    SetNumber("maxLength", -1);
    SetText("text", "");
    Key('a', 'a', kControl);
    g_Clipboard = "1\r\n2\n3";
    EXPECT_EQ("'123'3/3* field", Key('v', 'v', kControl));
}

// A password field edits as any field and shows a mask character for each of its characters, but its
// text never reaches the clipboard: copy and cut leave it as it was.
TEST_F(GUILayoutScriptTest, APasswordFieldNeitherCopiesNorCutsItsText)
{
    Play("PasswordField");
    SetText("text", "secret");
    SetText("focusName", "field");
    Repaint();
    g_Clipboard = "kept";
    EXPECT_EQ("'secret'6/0 shown '******' field", Key('a', 'a', kControl));
    EXPECT_EQ("'secret'6/0 shown '******' field", Key('c', 'c', kControl));
    EXPECT_EQ("'secret'6/0 shown '******' field", Key('x', 'x', kControl));
    EXPECT_EQ("kept", g_Clipboard);
    EXPECT_EQ("''0/0 shown ''* field", Key(kBackspace, 0));
    EXPECT_EQ("'k'1/1 shown '*'* field", Key('k', 'k'));
}

// A toolbar of three cells of 30 x 20: a press and release on a cell selects it; a release on
// another cell than the pressed one, or a click beside the cells, selects nothing.
TEST_F(GUILayoutScriptTest, AToolbarSelectsTheCellClickedAndNothingElse)
{
    Play("Toolbar");
    EXPECT_EQ("grid (0,0,90,20)", Repaint());
    ExpectMouseSteps({
        {InputEvent::kMouseDown, 45, 10, "MouseDown:0"},
        {InputEvent::kMouseUp, 45, 10, "MouseUp:1*"},
        {InputEvent::kMouseDown, 75, 10, "MouseDown:1"},
        {InputEvent::kMouseUp, 15, 10, "MouseUp:1"},
        {InputEvent::kMouseDown, 95, 10, "MouseDown:1"},
        {InputEvent::kMouseUp, 95, 10, "MouseUp:1"},
    });
}

// A grid of five cells of 30 x 20 in rows of two lies in three rows (60 x 60): a click in the first
// column of the third row selects the fifth cell, one on the empty sixth cell nothing.
TEST_F(GUILayoutScriptTest, AGridSelectsItsCellsRowByRowAndNotItsEmptyCell)
{
    Play("SelectionGrid");
    EXPECT_EQ("grid (0,0,60,60)", Repaint());
    ExpectMouseSteps({
        {InputEvent::kMouseDown, 45, 45, "MouseDown:0"},
        {InputEvent::kMouseUp, 45, 45, "MouseUp:0"},
        {InputEvent::kMouseDown, 15, 45, "MouseDown:0"},
        {InputEvent::kMouseUp, 15, 45, "MouseUp:4*"},
    });
}

// A repeat button answers true in each repaint while it is held with the mouse over it, false while
// the mouse is dragged off it, and true again at a release over it.
TEST_F(GUILayoutScriptTest, ARepeatButtonAnswersWhileHeldOverIt)
{
    Play("RepeatButton");
    EXPECT_EQ("MouseDown:False", Mouse(InputEvent::kMouseDown, 50, 10));
    EXPECT_EQ("Repaint:True", Repaint());
    EXPECT_EQ("Repaint:True", Repaint());
    EXPECT_EQ("MouseDrag:False", Mouse(InputEvent::kMouseDrag, 150, 10));
    EXPECT_EQ("Repaint:False", Repaint());
    Mouse(InputEvent::kMouseDrag, 50, 10);
    EXPECT_EQ("MouseUp:True", Mouse(InputEvent::kMouseUp, 50, 10));
    EXPECT_EQ("Repaint:False", Repaint());
}
