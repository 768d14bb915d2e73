#include "Runtime/IMGUI/Rendering/GUIWindows.h"

#include "Runtime/IMGUI/Rendering/GUIContent.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/IMGUI/Rendering/IMGUIDispatcher.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

namespace GUIWindowsTesting
{
const char kNestedWindow[] =
    "GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.";
const char kTwoModalWindows[] = "You cannot show two modal windows at once";
const char kNewerWindowNotModal[] = "Attempting to show modal windows at once; the newer windows will not be modal";
const char kDragOutsideWindow[] = "Dragwindow can only be called within a window callback";

// Stand-ins for the managed objects: any non-null pointer is an object, a handle is its place in
// the table, and freeing twice is counted as a fault.
struct FakeManaged
{
    std::vector<bool> live;
    int doubleFrees = 0;
    std::map<int, std::function<void(GUIDisplayState&)>> windowFunctions;
    std::vector<std::string> journal;

    int LiveCount() const
    {
        int count = 0;
        for (bool alive : live)
            count += alive ? 1 : 0;
        return count;
    }
};
FakeManaged* g_Managed = nullptr;

ScriptingGCHandle FakeNewHandle(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return kScriptingGCHandleNone;
    g_Managed->live.push_back(true);
    return static_cast<ScriptingGCHandle>(g_Managed->live.size() - 1);
}

void FakeFreeHandle(ScriptingGCHandle handle)
{
    if (handle == kScriptingGCHandleNone)
        return;
    if (!g_Managed->live[handle])
        ++g_Managed->doubleFrees;
    g_Managed->live[handle] = false;
}

const GUIStyle* FakeStyleOf(ScriptingGCHandle)
{
    return nullptr;
}

void FakeCallFunction(const GUIWindow& window)
{
    GUIDisplayState& state = *GetCurrentGUIDisplayState();
    g_Managed->journal.push_back("window" + std::to_string(window.id) + ":" + std::to_string(state.event->type));
    auto found = g_Managed->windowFunctions.find(window.id);
    if (found != g_Managed->windowFunctions.end())
        found->second(state);
}

constexpr GUIWindowOperations kFakeWindowOperations = {&FakeNewHandle, &FakeFreeHandle, &FakeStyleOf,
                                                       &FakeCallFunction};

// A script behaviour's OnGUI: the clip and state brackets a real call has, its depth, its body.
// It leaves the dispatcher's list as it dies, as a behaviour does: a test's scripts are locals of
// its body, gone before the fixture's tear-down.
struct Script
{
    explicit Script(const char* scriptName) : name(scriptName) { node.owner = reinterpret_cast<Behaviour*>(this); }
    ~Script() { BehaviourUpdateManager::RemoveBehaviour(node); }
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;
    std::string name;
    BehaviourListNode node;
    int depth = 1;
    std::function<void(GUIDisplayState&)> onGUI;
    ControlIDRegistry registry;
};

Script& ScriptOf(Behaviour* behaviour)
{
    return *reinterpret_cast<Script*>(behaviour);
}

bool CallScript(Behaviour* behaviour, int, int, int display)
{
    Script& script = ScriptOf(behaviour);
    GUIDisplayState& state = *GetGUIDisplayState(display);
    g_Managed->journal.push_back(script.name + ":" + std::to_string(state.event->type));
    BeginOnGUI(state.clip, *state.event);
    BeginGUIState(state, &script.registry);
    state.depth = script.depth;
    if (script.onGUI)
        script.onGUI(state);
    EndGUIState(state);
    EndOnGUI(state.clip, *state.event);
    return state.event->type == InputEvent::kUsed;
}
ControlIDRegistry* ScriptRegistry(Behaviour* behaviour)
{
    return &ScriptOf(behaviour).registry;
}
bool ScriptUsesLayout(Behaviour*)
{
    return true;
}
int32_t ScriptMask(Behaviour*)
{
    return 1;
}
Behaviour* NoDialog()
{
    return nullptr;
}
constexpr GUIListenerOperations kScriptOperations = {&CallScript, &ScriptRegistry, &ScriptUsesLayout, &ScriptMask,
                                                     &NoDialog};

ScriptingObjectPtr FakeObject(uintptr_t n)
{
    return reinterpret_cast<ScriptingObjectPtr>(n * 16);
}

Rectf OpenWindow(GUIDisplayState& state, int id, const Rectf& rect, bool modal = false)
{
    GUIContent title;
    return DoWindow(state, id, rect, FakeObject(1), title, FakeObject(2), FakeObject(3), false, modal);
}

// Window 1, then the modal window 9 away from it; notes each event other than a layout that the
// calling script goes on to see.
void OpenPlainAndModal(GUIDisplayState& state, std::vector<int>& saw)
{
    OpenWindow(state, 1, Rectf(0.0f, 0.0f, 100.0f, 100.0f));
    OpenWindow(state, 9, Rectf(200.0f, 200.0f, 50.0f, 50.0f), true);
    if (state.event->type != InputEvent::kLayout)
        saw.push_back(state.event->type);
}

class GUIWindowsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Managed = &m_Managed;
        SetGUIWindowOperations(&kFakeWindowOperations);
        CreateGUIDisplayStates();
        GetSharedControlState()->hotControl = 0;
    }
    void TearDown() override
    {
        m_Dispatcher.reset();
        DestroyGUIDisplayStates();
        SetGUIWindowOperations(nullptr);
        EXPECT_EQ(0, m_Managed.doubleFrees);
        EXPECT_EQ(0, m_Managed.LiveCount()) << "every handle is freed with its window";
        g_Managed = nullptr;
    }

    Script& Add(Script& script)
    {
        m_Dispatcher->RegisterOnGUIListener(script.node);
        return script;
    }
    // One event through the dispatcher, the mouse where given; answers the type it ended with.
    int Dispatch(int type, float x = 0.0f, float y = 0.0f, bool isInput = true)
    {
        InputEvent event(0);
        event.type = type;
        event.mousePosition[0] = x;
        event.mousePosition[1] = y;
        m_Dispatcher->DispatchGUIEvent(event, isInput);
        const int result = event.type;
        event.ReleaseBuffers();
        return result;
    }
    int Repaint() { return Dispatch(InputEvent::kRepaint, m_MouseX, m_MouseY, false); }
    // One press of Tab through the dispatcher; answers the display's keyboard control after it.
    int PressTab()
    {
        InputEvent tab(0);
        tab.type = InputEvent::kKeyDown;
        tab.character = 9;
        m_Dispatcher->DispatchGUIEvent(tab, true);
        tab.ReleaseBuffers();
        return m_Dispatcher->GetSavedFocus(0).keyboardControl;
    }
    // The display's windows between dispatches.
    GUIWindowList* Windows() { return m_Dispatcher->GetSavedFocus(0).windows; }
    std::vector<int> WindowOrder()
    {
        std::vector<int> ids;
        if (Windows() != nullptr)
            for (const GUIWindow* window : Windows()->windows)
                ids.push_back(window->id);
        return ids;
    }
    std::vector<std::string> TakeJournal()
    {
        std::vector<std::string> journal;
        journal.swap(m_Managed.journal);
        return journal;
    }
    // The journal's calls for events of that type, in order, taking the whole journal.
    std::vector<std::string> TakeJournalOf(int type)
    {
        const std::string suffix = ":" + std::to_string(type);
        std::vector<std::string> calls;
        for (const std::string& entry : TakeJournal())
            if (entry.size() >= suffix.size() && entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0)
                calls.push_back(entry);
        return calls;
    }

    FakeManaged m_Managed;
    std::unique_ptr<IMGUIDispatcher> m_Dispatcher = std::make_unique<IMGUIDispatcher>(kScriptOperations);
    float m_MouseX = -1.0f;
    float m_MouseY = -1.0f;
};

const std::string kLayout = std::to_string(InputEvent::kLayout);
const std::string kRepaint = std::to_string(InputEvent::kRepaint);
const std::string kMouseDown = std::to_string(InputEvent::kMouseDown);
const std::string kIgnore = std::to_string(InputEvent::kIgnore);

TEST_F(GUIWindowsTest, AWindowCallInsideAWindowFunctionAnswersNothingAndLogsEachTime)
{
    LogCapture log;
    Rectf nested(1.0f, 1.0f, 1.0f, 1.0f);
    m_Managed.windowFunctions[1] = [&nested](GUIDisplayState& state) {
        nested = OpenWindow(state, 2, Rectf(5.0f, 5.0f, 10.0f, 10.0f));
    };
    Script script("script");
    script.onGUI = [](GUIDisplayState& state) { OpenWindow(state, 1, Rectf(0.0f, 0.0f, 100.0f, 100.0f)); };
    Add(script);

    Repaint();
    EXPECT_EQ(Rectf(0.0f, 0.0f, 0.0f, 0.0f), nested);
    // The layout ran the function once and the repaint once.
    EXPECT_EQ(2, log.Count(kNestedWindow));
    for (const CapturedLogEntry& entry : log.Entries())
    {
        EXPECT_EQ("", entry.file);
        EXPECT_NE(0u, entry.mode & kLogModeError);
    }
    EXPECT_EQ(std::vector<int>{1}, WindowOrder());
}

TEST_F(GUIWindowsTest, ADraggedWindowAnswersItsDraggedRectangleOnceThenTheScriptsAgain)
{
    const Rectf scriptRect(10.0f, 10.0f, 100.0f, 50.0f);
    std::vector<Rectf> answers;
    m_Managed.windowFunctions[1] = [](GUIDisplayState& state) { DragWindow(state, Rectf(0.0f, 0.0f, 100.0f, 20.0f)); };
    Script script("script");
    script.onGUI = [&](GUIDisplayState& state) {
        if (state.event->type != InputEvent::kLayout)
            return;
        answers.push_back(OpenWindow(state, 1, scriptRect));
        answers.push_back(OpenWindow(state, 1, scriptRect));
    };
    Add(script);

    // Grabbed 10 to the right of and 5 below the corner, on the title strip.
    EXPECT_EQ(InputEvent::kUsed, Dispatch(InputEvent::kMouseDown, 20.0f, 15.0f));
    EXPECT_NE(0, GetSharedControlState()->hotControl);
    EXPECT_EQ(1, Windows()->focusedWindow);
    EXPECT_EQ(InputEvent::kUsed, Dispatch(InputEvent::kMouseDrag, 60.0f, 45.0f));
    answers.clear();
    EXPECT_EQ(InputEvent::kUsed, Dispatch(InputEvent::kMouseUp, 60.0f, 45.0f));
    EXPECT_EQ(0, GetSharedControlState()->hotControl);

    ASSERT_EQ(2u, answers.size());
    EXPECT_EQ(Rectf(50.0f, 40.0f, 100.0f, 50.0f), answers[0]) << "the drag moved the window";
    EXPECT_EQ(scriptRect, answers[1]) << "the moved flag lasts one call";

    // A press below the title strip is no drag.
    answers.clear();
    Dispatch(InputEvent::kMouseDown, 20.0f, 40.0f);
    EXPECT_EQ(0, GetSharedControlState()->hotControl);
}

TEST_F(GUIWindowsTest, DragWindowOutsideAWindowFunctionOnlyLogs)
{
    LogCapture log;
    GUIDisplayState& state = *GetGUIDisplayState(0);
    DragWindow(state, Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    OpenWindow(state, 1, Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    DragWindow(state, Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    EXPECT_EQ(2, log.Count(kDragOutsideWindow));
    EXPECT_EQ(0, GetSharedControlState()->hotControl);
}

TEST_F(GUIWindowsTest, AWindowNoLayoutCalledVanishesAndTakesTheFocusWithIt)
{
    bool showSecond = true;
    Script script("script");
    script.onGUI = [&](GUIDisplayState& state) {
        OpenWindow(state, 1, Rectf(0.0f, 0.0f, 50.0f, 50.0f));
        if (showSecond)
            OpenWindow(state, 2, Rectf(100.0f, 100.0f, 50.0f, 50.0f));
    };
    Add(script);
    Dispatch(InputEvent::kMouseDown, 120.0f, 120.0f);
    ASSERT_EQ(2, Windows()->focusedWindow);

    showSecond = false;
    Repaint();
    EXPECT_EQ(std::vector<int>{1}, WindowOrder());
    EXPECT_EQ(-1, Windows()->focusedWindow);
    EXPECT_EQ(Rectf(0.0f, 0.0f, 0.0f, 0.0f), GetWindowRect(*GetGUIDisplayState(0), 2));
}

TEST_F(GUIWindowsTest, AClickOnAnOverlappingPairRaisesAndFocusesTheFrontOneAlone)
{
    Script script("script");
    script.onGUI = [](GUIDisplayState& state) {
        OpenWindow(state, 1, Rectf(0.0f, 0.0f, 50.0f, 50.0f));
        OpenWindow(state, 2, Rectf(100.0f, 100.0f, 50.0f, 50.0f));
        OpenWindow(state, 3, Rectf(110.0f, 110.0f, 50.0f, 50.0f));
    };
    Add(script);
    Repaint();
    ASSERT_EQ((std::vector<int>{1, 2, 3}), WindowOrder());
    TakeJournal();

    Dispatch(InputEvent::kMouseDown, 120.0f, 120.0f);
    EXPECT_EQ((std::vector<int>{2, 1, 3}), WindowOrder());
    EXPECT_EQ(2, Windows()->focusedWindow);
    for (size_t i = 0; i < Windows()->windows.size(); ++i)
        EXPECT_EQ(static_cast<int>(i), Windows()->windows[i]->depth);
    const std::vector<std::string> journal = TakeJournal();
    EXPECT_EQ(1, std::count(journal.begin(), journal.end(), "window2:" + kMouseDown));
    EXPECT_EQ(0, std::count(journal.begin(), journal.end(), "window3:" + kMouseDown));

    // A click on no window unfocuses.
    Dispatch(InputEvent::kMouseDown, 500.0f, 500.0f);
    EXPECT_EQ(-1, Windows()->focusedWindow);
}

TEST_F(GUIWindowsTest, WindowsAreDrawnBackToFrontOverDepthOneAndUnderDepthMinusOne)
{
    Script below("below");
    below.onGUI = [](GUIDisplayState& state) {
        OpenWindow(state, 1, Rectf(0.0f, 0.0f, 50.0f, 50.0f));
        OpenWindow(state, 2, Rectf(10.0f, 10.0f, 50.0f, 50.0f));
    };
    Script above("above");
    above.depth = -1;
    Add(below);
    Add(above);
    Repaint();
    const std::vector<std::string> journal = TakeJournal();
    const std::vector<std::string> expected = {"below:" + kLayout,  "above:" + kLayout,   "window1:" + kLayout,
                                               "window2:" + kLayout, "below:" + kRepaint, "window2:" + kRepaint,
                                               "window1:" + kRepaint, "above:" + kRepaint};
    EXPECT_EQ(expected, journal);
}

// Depth 0 is the windows' own: a listener at depth 0 stands in front of them, one at depth 1 or
// more behind. A repaint draws back to front (2, 1, the windows, 0); input goes front to back (0,
// the windows, 1, 2), so a press over a window reaches it before any listener behind it.
TEST_F(GUIWindowsTest, TheWindowsStandBehindTheListenersAtDepthZeroAndInFrontOfThoseAtDepthOne)
{
    Script front("front");
    front.depth = 0;
    front.onGUI = [](GUIDisplayState& state) { OpenWindow(state, 1, Rectf(0.0f, 0.0f, 50.0f, 50.0f)); };
    Script behind("behind");
    behind.depth = 1;
    Script far("far");
    far.depth = 2;
    Add(far);
    Add(behind);
    Add(front);
    Repaint();
    TakeJournal();
    Repaint();
    EXPECT_EQ((std::vector<std::string>{"far:" + kRepaint, "behind:" + kRepaint, "window1:" + kRepaint, "front:" + kRepaint}),
              TakeJournalOf(InputEvent::kRepaint));

    Dispatch(InputEvent::kMouseDown, 10.0f, 10.0f);
    EXPECT_EQ((std::vector<std::string>{"front:" + kMouseDown, "window1:" + kMouseDown, "behind:" + kMouseDown,
                                        "far:" + kMouseDown}),
              TakeJournalOf(InputEvent::kMouseDown));
}

TEST_F(GUIWindowsTest, AModalWindowTakesEveryClickAndHidesItFromTheRest)
{
    LogCapture log;
    std::vector<int> scriptSaw;
    Script script("script");
    script.onGUI = [&](GUIDisplayState& state) {
        OpenPlainAndModal(state, scriptSaw);
        // A second modal window is refused with the script's rectangle, and the modal one stays.
        if (state.event->type == InputEvent::kLayout)
        {
            EXPECT_EQ(Rectf(1.0f, 2.0f, 3.0f, 4.0f), OpenWindow(state, 10, Rectf(1.0f, 2.0f, 3.0f, 4.0f), true));
        }
        FocusWindow(state, 1);
    };
    Add(script);
    Repaint();
    TakeJournal();
    scriptSaw.clear();

    EXPECT_EQ(InputEvent::kIgnore, Dispatch(InputEvent::kMouseDown, 50.0f, 50.0f));
    const std::vector<std::string> journal = TakeJournal();
    EXPECT_EQ(1, std::count(journal.begin(), journal.end(), "window9:" + kMouseDown));
    EXPECT_EQ(0, std::count(journal.begin(), journal.end(), "window1:" + kMouseDown));
    EXPECT_EQ(std::vector<int>{InputEvent::kIgnore}, scriptSaw);
    EXPECT_EQ(9, Windows()->focusedWindow) << "focusing another id is ignored while the modal window shows";
    EXPECT_EQ(std::vector<int>{1}, WindowOrder()) << "the modal window is not in the array";
    ASSERT_NE(nullptr, Windows()->modalWindow);
    EXPECT_EQ(9, Windows()->modalWindow->id);

    int refusals = 0;
    for (const CapturedLogEntry& entry : log.Entries())
    {
        if (entry.message != kTwoModalWindows)
            continue;
        ++refusals;
        EXPECT_EQ("Runtime/IMGUI/GUIWindows", entry.file);
        EXPECT_EQ(152, entry.line);
    }
    EXPECT_EQ(2, refusals) << "once for each layout";
}

// While a modal window shows, a pointer move, drag or release goes to it alone and reaches no other
// control: the script's own controls see it ignored. A control that holds the mouse (the hot one)
// lets the event on, so that the drag it follows can end where the pointer goes; a key is no pointer
// event and goes on either way.
TEST_F(GUIWindowsTest, AModalWindowHidesPointerMovesAndReleasesUnlessAControlHoldsTheMouse)
{
    std::vector<int> scriptSaw;
    Script script("script");
    script.onGUI = [&](GUIDisplayState& state) {
        OpenPlainAndModal(state, scriptSaw);
    };
    Add(script);
    Repaint();
    struct Case
    {
        int type;
        int hotControl;
        bool hidden;
    };
    const Case cases[] = {
        {InputEvent::kMouseUp, 0, true},    {InputEvent::kMouseMove, 0, true},  {InputEvent::kMouseDrag, 0, true},
        {InputEvent::kMouseUp, 5, false},   {InputEvent::kMouseMove, 5, false}, {InputEvent::kMouseDrag, 5, false},
        {InputEvent::kKeyDown, 0, false},
    };
    for (const Case& c : cases)
    {
        GetSharedControlState()->hotControl = c.hotControl;
        TakeJournal();
        scriptSaw.clear();
        // Over window 1, away from the modal one.
        Dispatch(c.type, 50.0f, 50.0f);
        const std::string type = std::to_string(c.type);
        const std::vector<std::string> journal = TakeJournal();
        EXPECT_EQ(1, std::count(journal.begin(), journal.end(), "window9:" + type)) << type << " hot " << c.hotControl;
        EXPECT_EQ(0, std::count(journal.begin(), journal.end(), "window1:" + type)) << type << " hot " << c.hotControl;
        EXPECT_EQ(std::vector<int>{c.hidden ? InputEvent::kIgnore : c.type}, scriptSaw) << type << " hot " << c.hotControl;
    }
    GetSharedControlState()->hotControl = 0;
}

// In a repaint the window under the mouse draws as the top one (its hover shows) while no modal
// window is shown; with one shown, no window of the array does, the one under the mouse either.
TEST_F(GUIWindowsTest, OnlyTheWindowUnderTheMouseRepaintsAsTheTopOneAndNoneWhileAModalOneShows)
{
    std::map<int, int> top;
    for (int id : {1, 2})
        m_Managed.windowFunctions[id] = [&top, id](GUIDisplayState& state) {
            if (state.event->type == InputEvent::kRepaint)
                top[id] = state.shared->topWindowRepaint ? 1 : 0;
        };
    bool modal = false;
    Script script("script");
    script.onGUI = [&](GUIDisplayState& state) {
        OpenWindow(state, 1, Rectf(0.0f, 0.0f, 100.0f, 100.0f));
        OpenWindow(state, 2, Rectf(150.0f, 0.0f, 100.0f, 100.0f));
        if (modal)
            OpenWindow(state, 9, Rectf(300.0f, 300.0f, 50.0f, 50.0f), true);
    };
    Add(script);
    m_MouseX = 50.0f;
    m_MouseY = 50.0f;
    for (const bool shown : {false, true, false})
    {
        modal = shown;
        // The layout that opens or drops the modal window, then the repaint read.
        Repaint();
        top.clear();
        Repaint();
        EXPECT_EQ((std::map<int, int>{{1, shown ? 0 : 1}, {2, 0}}), top) << (shown ? "modal" : "plain");
    }
}

// A repaint with the pointer over a window, here over its empty part where no control lies, marks the
// mouse as the GUI's, so that the game does not take the pointer there for its own; over no window the
// next repaint leaves it the game's again.
TEST_F(GUIWindowsTest, ARepaintWithThePointerOverAWindowMarksTheMouseAsTheGUIs)
{
    Script script("script");
    script.onGUI = [](GUIDisplayState& state) { OpenWindow(state, 1, Rectf(0.0f, 0.0f, 100.0f, 100.0f)); };
    Add(script);
    // The layout that opens the window.
    Repaint();
    const struct
    {
        float x, y;
        bool used;
    } cases[] = {{50.0f, 50.0f, true}, {150.0f, 50.0f, false}, {99.0f, 99.0f, true}, {50.0f, 150.0f, false}};
    for (const auto& c : cases)
    {
        m_MouseX = c.x;
        m_MouseY = c.y;
        Repaint();
        EXPECT_EQ(c.used, m_Dispatcher->GetMouseUsed()) << "pointer at (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(GUIWindowsTest, AShownWindowCalledModalWhileAnotherIsModalStaysPlain)
{
    LogCapture log;
    GUIDisplayState& state = *GetGUIDisplayState(0);
    OpenWindow(state, 1, Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    OpenWindow(state, 2, Rectf(0.0f, 0.0f, 10.0f, 10.0f), true);
    OpenWindow(state, 1, Rectf(0.0f, 0.0f, 10.0f, 10.0f), true);
    ASSERT_EQ(1, log.Count(kNewerWindowNotModal));
    EXPECT_EQ(190, log.Entries()[0].line);
    EXPECT_EQ(2, state.windows->modalWindow->id);
    ASSERT_EQ(1u, state.windows->windows.size());
    EXPECT_EQ(1, state.windows->windows[0]->id);
    // Without a modal one, a shown window called modal leaves the array for the modal slot.
    OpenWindow(state, 3, Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    DestroyGUIWindowList(state.windows);
    state.windows = nullptr;
    OpenWindow(state, 4, Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    OpenWindow(state, 4, Rectf(0.0f, 0.0f, 10.0f, 10.0f), true);
    EXPECT_TRUE(state.windows->windows.empty());
    EXPECT_EQ(4, state.windows->modalWindow->id);
}

TEST_F(GUIWindowsTest, DepthsOrderRaiseAndLowerWindows)
{
    GUIDisplayState& state = *GetGUIDisplayState(0);
    for (int id = 10; id < 14; ++id)
        OpenWindow(state, id, Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    SortWindows(*state.windows);
    BringWindowToBack(state, 10);
    EXPECT_EQ(4, state.windows->windows[0]->depth);
    BringWindowToFront(state, 13);
    EXPECT_EQ(-1, state.windows->windows[3]->depth);
    EXPECT_TRUE(state.windows->needsSort);
    SortWindows(*state.windows);
    std::vector<int> order;
    for (const GUIWindow* window : state.windows->windows)
        order.push_back(window->id);
    EXPECT_EQ((std::vector<int>{13, 11, 12, 10}), order);
    // Two windows new in one pass start at -1 and land in front of the older ones.
    OpenWindow(state, 20, Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    OpenWindow(state, 21, Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    SortWindows(*state.windows);
    EXPECT_EQ(20, state.windows->windows[0]->id);
    EXPECT_EQ(21, state.windows->windows[1]->id);
    BringWindowToFront(state, 99);
    EXPECT_FALSE(state.windows->needsSort) << "unknown ids are ignored";
}

TEST_F(GUIWindowsTest, MoveGetRectAndBounds)
{
    GUIDisplayState& state = *GetGUIDisplayState(0);
    EXPECT_EQ(Rectf(0.0f, 0.0f, 0.0f, 0.0f), GetWindowsBounds(state));
    MoveWindow(state, 1, Rectf(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(Rectf(0.0f, 0.0f, 0.0f, 0.0f), GetWindowRect(state, 1));

    OpenWindow(state, 1, Rectf(-50.0f, -40.0f, 20.0f, 10.0f));
    EXPECT_EQ(Rectf(-50.0f, -40.0f, 50.0f, 40.0f), GetWindowsBounds(state)) << "the start's right and bottom are 0";
    OpenWindow(state, 2, Rectf(30.0f, 5.0f, 10.0f, 100.0f), true);
    EXPECT_EQ(Rectf(-50.0f, -40.0f, 90.0f, 145.0f), GetWindowsBounds(state));

    MoveWindow(state, 1, Rectf(-50.0f, -40.0f, 20.0f, 10.0f));
    EXPECT_FALSE(state.windows->windows[0]->moved) << "an equal rectangle is no move";
    MoveWindow(state, 2, Rectf(7.0f, 8.0f, 9.0f, 10.0f));
    EXPECT_TRUE(state.windows->modalWindow->moved);
    EXPECT_EQ(Rectf(7.0f, 8.0f, 9.0f, 10.0f), GetWindowRect(state, 2));
    EXPECT_EQ(Rectf(7.0f, 8.0f, 9.0f, 10.0f), OpenWindow(state, 2, Rectf(0.0f, 0.0f, 1.0f, 1.0f), true));
}

TEST_F(GUIWindowsTest, TabInsideTheFocusedWindowCyclesOverItsControlsAlone)
{
    std::vector<int> windowIDs;
    std::vector<int> scriptIDs;
    m_Managed.windowFunctions[1] = [&](GUIDisplayState& state) {
        if (state.event->type == InputEvent::kKeyDown || state.event->type == InputEvent::kLayout)
            windowIDs = {GetControlIDNoRect(state, 5, 1), GetControlIDNoRect(state, 5, 1)};
    };
    Script script("script");
    script.onGUI = [&](GUIDisplayState& state) {
        OpenWindow(state, 1, Rectf(0.0f, 0.0f, 100.0f, 100.0f));
        scriptIDs = {GetControlIDNoRect(state, 5, 1), GetControlIDNoRect(state, 5, 1)};
    };
    Add(script);
    Dispatch(InputEvent::kMouseDown, 10.0f, 10.0f);
    ASSERT_EQ(1, Windows()->focusedWindow);
    for (int press = 0; press < 3; ++press)
    {
        const int focus = PressTab();
        EXPECT_TRUE(focus == windowIDs[0] || focus == windowIDs[1]) << focus;
        EXPECT_NE(scriptIDs[0], focus);
        EXPECT_NE(scriptIDs[1], focus);
    }
}

// With a modal window up, Tab cycles over its controls only while it has the focus. A layout pass
// takes the focus from it (only an array window keeps it there), so each key press first finds no
// window focused, and each press lands on the script's own controls, none of the window's; a script
// that focuses the window as it handles the press sends that press to one of the window's controls.
TEST_F(GUIWindowsTest, WithAModalWindowUpTabReachesItsControlsOnlyWhileItHasTheFocus)
{
    std::vector<int> windowIDs;
    std::vector<int> scriptIDs;
    bool focusTheWindow = false;
    m_Managed.windowFunctions[9] = [&](GUIDisplayState& state) {
        if (state.event->type == InputEvent::kKeyDown || state.event->type == InputEvent::kLayout)
            windowIDs = {GetControlIDNoRect(state, 5, 1), GetControlIDNoRect(state, 5, 1)};
    };
    Script script("script");
    script.onGUI = [&](GUIDisplayState& state) {
        OpenWindow(state, 9, Rectf(200.0f, 200.0f, 50.0f, 50.0f), true);
        scriptIDs = {GetControlIDNoRect(state, 5, 1), GetControlIDNoRect(state, 5, 1)};
        if (focusTheWindow && state.event->type == InputEvent::kKeyDown)
            FocusWindow(state, 9);
    };
    Add(script);
    Repaint();
    ASSERT_NE(nullptr, Windows());
    ASSERT_NE(nullptr, Windows()->modalWindow);
    for (const bool focused : {false, true, false})
    {
        focusTheWindow = focused;
        for (int press = 0; press < 3; ++press)
        {
            const int focus = PressTab();
            const std::vector<int>& expected = focused ? windowIDs : scriptIDs;
            const std::vector<int>& other = focused ? scriptIDs : windowIDs;
            EXPECT_TRUE(focus == expected[0] || focus == expected[1]) << focus << ", focused " << focused;
            EXPECT_TRUE(focus != other[0] && focus != other[1]) << focus << ", focused " << focused;
        }
    }
}

// Inside a window function the keyboard focus shows only in the focused window, and only while
// the display shows it; the display's own setting comes back after each call.
TEST_F(GUIWindowsTest, OnlyTheFocusedWindowShowsTheKeyboardFocusAndOnlyWhileTheDisplayDoes)
{
    GUIDisplayState& state = *GetGUIDisplayState(0);
    std::vector<int> shown;
    for (int id : {1, 2})
        m_Managed.windowFunctions[id] = [&](GUIDisplayState& inside) { shown.push_back(inside.focusShown); };
    OpenWindow(state, 1, Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    OpenWindow(state, 2, Rectf(20.0f, 0.0f, 10.0f, 10.0f));
    ASSERT_EQ(2u, state.windows->windows.size());
    state.windows->focusedWindow = 1;
    const struct
    {
        int displayShows;
        std::vector<int> expected;
    } cases[] = {{1, {1, 0}}, {0, {0, 0}}};
    for (const auto& c : cases)
    {
        state.focusShown = c.displayShows;
        shown.clear();
        state.event->type = InputEvent::kLayout;
        BeginOnGUI(state.clip, *state.event);
        for (GUIWindow* window : state.windows->windows)
            if (window->id == 1)
                CallWindow(*window, state);
        for (GUIWindow* window : state.windows->windows)
            if (window->id == 2)
                CallWindow(*window, state);
        EndOnGUI(state.clip, *state.event);
        EXPECT_EQ(c.expected, shown) << c.displayShows;
        EXPECT_EQ(c.displayShows, state.focusShown) << c.displayShows;
    }
}

TEST_F(GUIWindowsTest, NamedControlsInAWindowFocusTheirWindow)
{
    GUIDisplayState& state = *GetGUIDisplayState(0);
    m_Managed.windowFunctions[4] = [](GUIDisplayState& inside) {
        SetNextControlName(inside, "field");
        GetControlIDNoRect(inside, 3, 1);
    };
    OpenWindow(state, 4, Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    state.event->type = InputEvent::kLayout;
    BeginOnGUI(state.clip, *state.event);
    CallWindow(*state.windows->windows[0], state);
    EndOnGUI(state.clip, *state.event);
    ASSERT_NE(nullptr, state.namedControls);
    EXPECT_EQ(4, state.namedControls->at("field").windowID);
    FocusControl(state, "field");
    EXPECT_EQ(4, state.windows->focusedWindow);
    FocusControl(state, "nothing");
    EXPECT_EQ(-1, state.windows->focusedWindow);
}
} // namespace GUIWindowsTesting
