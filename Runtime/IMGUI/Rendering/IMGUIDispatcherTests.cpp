#include "Runtime/IMGUI/Rendering/IMGUIDispatcher.h"

#include "Runtime/IMGUI/ControlIDRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace IMGUIDispatcherTesting
{
// A listener standing in for a script behaviour: it writes each call to the journal as
// "name:type" ("name:type/direct" for calls without layout), leaves its depth in the display state
// as OnGUI would through GUI.depth, and runs its handler on the event. It leaves the dispatcher's
// list as it dies, as a behaviour does: a test's listeners are locals of its body, gone before the
// fixture's tear-down.
struct FakeListener
{
    explicit FakeListener(const char* listenerName) : name(listenerName) { node.owner = AsBehaviour(); }
    ~FakeListener() { BehaviourUpdateManager::RemoveBehaviour(node); }
    FakeListener(const FakeListener&) = delete;
    FakeListener& operator=(const FakeListener&) = delete;
    Behaviour* AsBehaviour() { return reinterpret_cast<Behaviour*>(this); }

    std::string name;
    BehaviourListNode node;
    int32_t mask = 1;
    bool usesLayout = true;
    int depth = 1;
    std::function<void(GUIDisplayState&)> onEvent;
    ControlIDRegistry registry;
};

std::vector<std::string> g_Journal;
bool g_AuthorizationDialog = false;
FakeListener* g_Dialog = nullptr;

FakeListener& Fake(Behaviour* behaviour)
{
    return *reinterpret_cast<FakeListener*>(behaviour);
}

bool CallFake(Behaviour* behaviour, int layoutMode, int skinMode, int display)
{
    (void)skinMode;
    FakeListener& fake = Fake(behaviour);
    GUIDisplayState& state = *GetGUIDisplayState(display);
    g_Journal.push_back(fake.name + ":" + std::to_string(state.event->type) + (layoutMode == 0 ? "/direct" : ""));
    BeginGUIState(state, &fake.registry);
    state.depth = fake.depth;
    if (fake.onEvent)
        fake.onEvent(state);
    EndGUIState(state);
    return state.event->type == InputEvent::kUsed;
}

ControlIDRegistry* FakeRegistry(Behaviour* behaviour)
{
    return &Fake(behaviour).registry;
}
bool FakeUsesLayout(Behaviour* behaviour)
{
    return Fake(behaviour).usesLayout;
}
int32_t FakeMask(Behaviour* behaviour)
{
    return Fake(behaviour).mask;
}
Behaviour* FakeDialog()
{
    return g_Dialog != nullptr ? g_Dialog->AsBehaviour() : nullptr;
}

constexpr GUIListenerOperations kFakeOperations = {&CallFake, &FakeRegistry, &FakeUsesLayout, &FakeMask, &FakeDialog};

class IMGUIDispatcherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Journal.clear();
        g_Dialog = nullptr;
        CreateGUIDisplayStates();
    }
    void TearDown() override
    {
        DestroyGUIDisplayStates();
    }

    FakeListener& Add(FakeListener& listener)
    {
        m_Dispatcher.RegisterOnGUIListener(listener.node);
        return listener;
    }
    static InputEvent MakeEvent(int type, int display = 0)
    {
        InputEvent event(display);
        event.type = type;
        return event;
    }
    int Dispatch(int type, int display = 0, bool isInput = true)
    {
        InputEvent event = MakeEvent(type, display);
        m_Dispatcher.DispatchGUIEvent(event, isInput);
        const int result = event.type;
        event.ReleaseBuffers();
        return result;
    }
    static std::vector<std::string> TakeJournal()
    {
        std::vector<std::string> journal;
        journal.swap(g_Journal);
        return journal;
    }

    IMGUIDispatcher m_Dispatcher{kFakeOperations};
};

typedef std::vector<std::string> Journal;
const std::string kLayout = std::to_string(InputEvent::kLayout);
const std::string kRepaint = std::to_string(InputEvent::kRepaint);
const std::string kMouseDown = std::to_string(InputEvent::kMouseDown);
const std::string kKeyDown = std::to_string(InputEvent::kKeyDown);

void UseMouseDowns(GUIDisplayState& state)
{
    if (state.event->type == InputEvent::kMouseDown)
        state.event->type = InputEvent::kUsed;
}
} // namespace IMGUIDispatcherTesting
using namespace IMGUIDispatcherTesting;

TEST_F(IMGUIDispatcherTest, WithoutListenersTheEventIsLeftAloneAndTheMouseCountsAsFree)
{
    m_Dispatcher.GetSavedFocus(0).keyboardControl = 4;
    EXPECT_EQ(InputEvent::kMouseDown, Dispatch(InputEvent::kMouseDown));
    EXPECT_FALSE(m_Dispatcher.GetMouseUsed());
    EXPECT_EQ(0, GetCurrentGUIDisplay());
    // No listener used the mouse-down, but none ran either: the focus stays.
    EXPECT_EQ(4, m_Dispatcher.GetSavedFocus(0).keyboardControl);
    // An event of a display that does not exist does nothing at all.
    EXPECT_EQ(InputEvent::kMouseDown, Dispatch(InputEvent::kMouseDown, 8));
    EXPECT_EQ(InputEvent::kMouseDown, Dispatch(InputEvent::kMouseDown, -1));
}

TEST_F(IMGUIDispatcherTest, ListenersGetLayoutFirstThenInputFromTheLowestDepthAndRepaintFromTheHighest)
{
    FakeListener back("back");
    FakeListener front("front");
    FakeListener direct("direct");
    front.depth = -1;
    direct.usesLayout = false;
    Add(back);
    Add(direct);
    Add(front);

    Dispatch(InputEvent::kKeyDown);
    EXPECT_EQ((Journal{"direct:" + kKeyDown + "/direct", "back:" + kLayout, "front:" + kLayout, "front:" + kKeyDown,
                       "back:" + kKeyDown}),
              TakeJournal());
    Dispatch(InputEvent::kRepaint, 0, false);
    EXPECT_EQ((Journal{"direct:" + kRepaint + "/direct", "back:" + kLayout, "front:" + kLayout, "back:" + kRepaint,
                       "front:" + kRepaint}),
              TakeJournal());
}

TEST_F(IMGUIDispatcherTest, InputStopsAtTheFirstListenerThatUsesIt)
{
    FakeListener first("first");
    FakeListener second("second");
    first.onEvent = &UseMouseDowns;
    Add(first);
    Add(second);
    EXPECT_EQ(InputEvent::kUsed, Dispatch(InputEvent::kMouseDown));
    EXPECT_EQ((Journal{"first:" + kLayout, "second:" + kLayout, "first:" + kMouseDown}), TakeJournal());
    EXPECT_TRUE(m_Dispatcher.GetMouseUsed());

    // A direct listener that uses the event keeps it from everyone else (the layout pass that
    // follows puts the event's type back to the mouse-down).
    FakeListener direct("direct");
    direct.usesLayout = false;
    direct.onEvent = &UseMouseDowns;
    BehaviourUpdateManager::RemoveBehaviour(first.node);
    Add(direct);
    Dispatch(InputEvent::kMouseDown);
    EXPECT_EQ((Journal{"direct:" + kMouseDown + "/direct", "second:" + kLayout}), TakeJournal());
}

// A mouse button's release that a listener uses counts as the GUI's, as its press does; one that no
// listener uses leaves the mouse free. Each repaint in between starts the count afresh.
TEST_F(IMGUIDispatcherTest, AMouseReleaseAListenerUsesCountsAsTheGUIsAndAnUnusedOneDoesNot)
{
    FakeListener listener("listener");
    bool use = false;
    listener.onEvent = [&use](GUIDisplayState& state) {
        if (use && (state.event->type == InputEvent::kMouseUp || state.event->type == InputEvent::kMouseDown))
            state.event->type = InputEvent::kUsed;
    };
    Add(listener);
    for (const int type : {InputEvent::kMouseUp, InputEvent::kMouseDown})
        for (const bool used : {true, false, true})
        {
            Dispatch(InputEvent::kRepaint, 0, false);
            ASSERT_FALSE(m_Dispatcher.GetMouseUsed());
            use = used;
            EXPECT_EQ(used ? InputEvent::kUsed : type, Dispatch(type)) << type;
            EXPECT_EQ(used, m_Dispatcher.GetMouseUsed()) << type << (used ? " used" : " unused");
        }
}

// Whether the windows ate a display's last event is kept for each display, the first one too, both
// ways; a display past either end keeps nothing and answers false.
TEST_F(IMGUIDispatcherTest, WhetherTheWindowsAteTheLastEventIsKeptForEachDisplay)
{
    for (const int display : {0, static_cast<int>(kGUIDisplayCount) - 1})
        for (const bool ate : {true, false, true})
        {
            m_Dispatcher.SetDidWindowsEatLastEvent(display, ate);
            EXPECT_EQ(ate, m_Dispatcher.GetDidWindowsEatLastEvent(display)) << display;
        }
    EXPECT_TRUE(m_Dispatcher.GetDidWindowsEatLastEvent(0));
    for (const int display : {-1, static_cast<int>(kGUIDisplayCount)})
    {
        m_Dispatcher.SetDidWindowsEatLastEvent(display, true);
        EXPECT_FALSE(m_Dispatcher.GetDidWindowsEatLastEvent(display)) << display;
    }
}

TEST_F(IMGUIDispatcherTest, AListenerSeesOnlyTheDisplaysOfItsMask)
{
    FakeListener second("second");
    second.mask = 2;
    Add(second);
    Dispatch(InputEvent::kKeyDown, 0);
    EXPECT_TRUE(TakeJournal().empty());
    Dispatch(InputEvent::kKeyDown, 1);
    EXPECT_EQ((Journal{"second:" + kLayout, "second:" + kKeyDown}), TakeJournal());
}

TEST_F(IMGUIDispatcherTest, AnUnusedMouseDownClearsTheKeyboardControlOfItsDisplay)
{
    FakeListener listener("listener");
    listener.onEvent = [](GUIDisplayState& state) {
        if (state.event->type == InputEvent::kKeyDown)
            state.keyboardControl = 6;
    };
    Add(listener);
    Dispatch(InputEvent::kKeyDown);
    EXPECT_EQ(6, m_Dispatcher.GetSavedFocus(0).keyboardControl);
    Dispatch(InputEvent::kMouseDown);
    EXPECT_EQ(0, m_Dispatcher.GetSavedFocus(0).keyboardControl);
    EXPECT_FALSE(m_Dispatcher.GetMouseUsed());
}

TEST_F(IMGUIDispatcherTest, AnUnusedTabCyclesTheFocusOverTheListenersRegistries)
{
    FakeListener first("first");
    FakeListener second("second");
    // Three focusable controls in the first listener, one in the second.
    first.onEvent = [](GUIDisplayState& state) {
        for (int hint = 1; hint <= 3; ++hint)
            GetControlIDNoRect(state, hint, 1);
    };
    second.onEvent = [](GUIDisplayState& state) { GetControlIDNoRect(state, 9, 1); };
    Add(first);
    Add(second);
    Dispatch(InputEvent::kLayout, 0, false);
    const int id1 = first.registry.entries[0].id, id2 = first.registry.entries[1].id;
    const int id9 = second.registry.entries[0].id;

    struct Case
    {
        uint16_t character;
        uint32_t modifiers;
        int focused;
        int expected;
    };
    const Case cases[] = {
        {9, 0, id1, id2}, {9, InputEvent::Shift, id2, id1}, {25, 0, 0, id1}, {9, InputEvent::Shift, 0, id9},
        {9, 0, id9, id1},
    };
    for (const Case& c : cases)
    {
        m_Dispatcher.GetSavedFocus(0).keyboardControl = c.focused;
        InputEvent tab = MakeEvent(InputEvent::kKeyDown);
        tab.character = c.character;
        tab.modifiers = c.modifiers;
        m_Dispatcher.DispatchGUIEvent(tab, true);
        EXPECT_EQ(c.expected, m_Dispatcher.GetSavedFocus(0).keyboardControl) << c.character << " " << c.focused;
        tab.ReleaseBuffers();
    }
}

TEST_F(IMGUIDispatcherTest, TheAuthorizationDialogTakesTheGUIAlone)
{
    FakeListener listener("listener");
    FakeListener dialog("dialog");
    dialog.usesLayout = false;
    Add(listener);
    g_Dialog = &dialog;
    Dispatch(InputEvent::kKeyDown);
    EXPECT_EQ((Journal{"dialog:" + kLayout, "dialog:" + kKeyDown}), TakeJournal());
}

TEST_F(IMGUIDispatcherTest, TheInputPassSkipsMouseMovesAndRemovesUsedEventsHighestFirst)
{
    FakeListener listener("listener");
    // Uses the events whose button is 1.
    listener.onEvent = [](GUIDisplayState& state) {
        if (state.event->type != InputEvent::kLayout && state.event->button == 1)
            state.event->type = InputEvent::kUsed;
    };
    Add(listener);
    InputEventQueue queue;
    const int types[] = {InputEvent::kKeyDown, InputEvent::kMouseDown, InputEvent::kMouseMove, InputEvent::kKeyUp,
                         InputEvent::kMouseUp};
    const int buttons[] = {0, 1, 1, 1, 0};
    for (int i = 0; i < 5; ++i)
    {
        InputEvent event = MakeEvent(types[i], i == 4 ? 2 : 0);
        event.button = buttons[i];
        event.clickCount = i;
        queue.PushEvent(event);
        event.ReleaseBuffers();
    }
    m_Dispatcher.ProcessInputEvents(queue, 12.5);

    ASSERT_EQ(3, queue.Count());
    EXPECT_EQ(0, queue.GetEvent(0).clickCount);
    EXPECT_EQ(2, queue.GetEvent(1).clickCount);
    EXPECT_EQ(4, queue.GetEvent(2).clickCount);
    for (const std::string& entry : TakeJournal())
        EXPECT_NE(std::to_string(InputEvent::kMouseMove), entry.substr(entry.find(':') + 1)) << entry;
    // Mouse-down, mouse-up and key-down stamp their display's time; the newest event of each display
    // is its repaint template.
    EXPECT_EQ(12.5f, m_Dispatcher.GetLastInputTime(0));
    EXPECT_EQ(12.5f, m_Dispatcher.GetLastInputTime(2));
    EXPECT_EQ(0.0f, m_Dispatcher.GetLastInputTime(1));
    EXPECT_EQ(3, m_Dispatcher.GetLastEvent(0).clickCount);
    EXPECT_EQ(4, m_Dispatcher.GetLastEvent(2).clickCount);
}

TEST_F(IMGUIDispatcherTest, ARepaintIsMadeFromTheDisplaysNewestEventAndClearsTextFieldInput)
{
    static bool textFieldInput = true;
    SetTextFieldInputHooks({[] { return textFieldInput; }, [](bool value) { textFieldInput = value; }});
    FakeListener listener("listener");
    listener.mask = 1 << 3;
    InputEvent seen(0);
    listener.onEvent = [&seen](GUIDisplayState& state) {
        if (state.event->type == InputEvent::kRepaint)
            seen.CopyFrom(*state.event);
    };
    Add(listener);
    InputEventQueue queue;
    InputEvent click = MakeEvent(InputEvent::kMouseUp, 3);
    click.mousePosition[0] = 40.0f;
    queue.PushEvent(click);
    click.ReleaseBuffers();
    m_Dispatcher.ProcessInputEvents(queue, 1.0);

    m_Dispatcher.RepaintDisplay(3);
    EXPECT_FALSE(textFieldInput);
    EXPECT_EQ(InputEvent::kRepaint, seen.type);
    EXPECT_EQ(3, seen.displayIndex);
    EXPECT_EQ(40.0f, seen.mousePosition[0]);
    seen.ReleaseBuffers();
    SetTextFieldInputHooks({});
}

// Displays 0 to 7 exist: a repaint or a window flag of the last one is kept, one past it or
// below the first is refused.
TEST_F(IMGUIDispatcherTest, DisplayIndicesRunFromZeroToTheLastDisplayOnly)
{
    static bool textFieldInput = true;
    SetTextFieldInputHooks({[] { return textFieldInput; }, [](bool value) { textFieldInput = value; }});
    FakeListener listener("listener");
    listener.mask = ~0;
    Add(listener);
    for (const int display : {int(kGUIDisplayCount) - 1, int(kGUIDisplayCount), -1})
    {
        const bool exists = display == int(kGUIDisplayCount) - 1;
        textFieldInput = true;
        m_Dispatcher.RepaintDisplay(display);
        EXPECT_EQ((exists ? Journal{"listener:" + kLayout, "listener:" + kRepaint} : Journal{}), TakeJournal()) << display;
        EXPECT_EQ(!exists, textFieldInput) << display;
        m_Dispatcher.SetDidWindowsEatLastEvent(display, true);
        EXPECT_EQ(exists, m_Dispatcher.GetDidWindowsEatLastEvent(display)) << display;
    }
    SetTextFieldInputHooks({});
}

TEST_F(IMGUIDispatcherTest, AListenerThatUnlinksItselfOrRegistersAnotherDuringTheWalkIsHandled)
{
    FakeListener leaving("leaving");
    FakeListener late("late");
    FakeListener host("host");
    leaving.usesLayout = false;
    leaving.onEvent = [&leaving](GUIDisplayState&) { BehaviourUpdateManager::RemoveBehaviour(leaving.node); };
    host.usesLayout = false;
    host.onEvent = [this, &late](GUIDisplayState&) {
        if (!late.node.IsLinked())
            Add(late);
    };
    Add(leaving);
    Add(host);
    Dispatch(InputEvent::kKeyDown);
    EXPECT_EQ((Journal{"leaving:" + kKeyDown + "/direct", "host:" + kKeyDown + "/direct"}), TakeJournal());
    Dispatch(InputEvent::kKeyDown);
    EXPECT_EQ((Journal{"host:" + kKeyDown + "/direct", "late:" + kLayout, "late:" + kKeyDown}), TakeJournal());
}

TEST_F(IMGUIDispatcherTest, EventsAScriptPopsFromTheQueueDuringThePassAreNotRemovedTwice)
{
    InputEventQueue queue;
    FakeListener popper("popper");
    // Empties the queue on the last event and uses it, as a script calling Event.PopEvent would.
    popper.onEvent = [&queue](GUIDisplayState& state) {
        if (state.event->type != InputEvent::kKeyUp)
            return;
        InputEvent popped(0);
        while (queue.PopEvent(popped))
            popped.ReleaseBuffers();
        state.event->type = InputEvent::kUsed;
    };
    Add(popper);
    for (int type : {InputEvent::kKeyDown, InputEvent::kKeyDown, InputEvent::kKeyUp})
    {
        InputEvent event = MakeEvent(type);
        queue.PushEvent(event);
        event.ReleaseBuffers();
    }
    m_Dispatcher.ProcessInputEvents(queue, 0.0);
    EXPECT_EQ(0, queue.Count());
}
