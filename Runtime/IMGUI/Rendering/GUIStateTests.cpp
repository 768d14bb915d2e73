#include "Runtime/IMGUI/Rendering/GUIState.h"

#include "Runtime/IMGUI/ControlIDRegistry.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Math/Rect.h"

#include <gtest/gtest.h>

#include <vector>

namespace GUIStateTesting
{
class GUIStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateGUIDisplayStates();
        m_State = GetGUIDisplayState(0);
        ASSERT_NE(nullptr, m_State);
    }
    void TearDown() override { DestroyGUIDisplayStates(); }

    InputEvent& Event() { return *m_State->event; }
    void SetEventType(int type) { Event().type = type; }

    GUIDisplayState* m_State = nullptr;
};

constexpr int I = InputEvent::kIgnore;
} // namespace GUIStateTesting
using GUIStateTesting::GUIStateTest;
using GUIStateTesting::I;

TEST_F(GUIStateTest, DisplayStatesStartAsWhiteEnabledFocusShownWithAnIgnoredEventOfTheirOwn)
{
    for (int d = 0; d < kGUIDisplayCount; ++d)
    {
        const GUIDisplayState* state = GetGUIDisplayState(d);
        ASSERT_NE(nullptr, state);
        EXPECT_EQ(d, state->displayIndex);
        EXPECT_EQ(d, state->event->displayIndex);
        EXPECT_EQ(InputEvent::kIgnore, state->event->type);
        EXPECT_TRUE(state->ownsEvent);
        EXPECT_EQ(1, state->enabled);
        EXPECT_EQ(0, state->depth);
        EXPECT_EQ(1, state->focusShown);
        EXPECT_EQ(1.0f, state->contentColor.a);
        EXPECT_EQ(GetSharedControlState(), state->shared);
    }
    EXPECT_EQ(nullptr, GetGUIDisplayState(-1));
    EXPECT_EQ(nullptr, GetGUIDisplayState(8));
    EXPECT_EQ(1, GetSharedControlState()->nextPermanentID);
}

// What one OnGUI call changed does not reach the next: each begins enabled, unchanged, at depth 1
// and in white.
TEST_F(GUIStateTest, EachOnGUICallBeginsAsTheFirstDidAfterOneThatChangedTheState)
{
    ControlIDRegistry registry;
    const ColorRGBA red(1.0f, 0.0f, 0.0f, 1.0f);
    for (int call = 0; call < 2; ++call)
    {
        BeginGUIState(*m_State, &registry);
        EXPECT_EQ(1, m_State->enabled) << call;
        EXPECT_EQ(0, m_State->changed) << call;
        EXPECT_EQ(1, m_State->depth) << call;
        EXPECT_EQ(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), m_State->color) << call;
        EXPECT_EQ(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), m_State->contentColor) << call;
        m_State->enabled = 0;
        m_State->changed = 1;
        m_State->depth = 5;
        m_State->color = m_State->backgroundColor = m_State->contentColor = red;
        EndGUIState(*m_State);
    }
}

// A tooltip lives as long as the OnGUI call whose control set it; the pending name likewise. Both
// tooltips are set again within the next call when its controls set them.
TEST_F(GUIStateTest, TheTooltipsAndThePendingNameDoNotOutliveTheirOnGUICall)
{
    ControlIDRegistry registry;
    const uint16_t tip[] = {'t', 'i', 'p'};
    for (int call = 0; call < 2; ++call)
    {
        BeginGUIState(*m_State, &registry);
        EXPECT_TRUE(m_State->mouseTooltip.empty()) << call;
        EXPECT_TRUE(m_State->keyboardTooltip.empty()) << call;
        SetMouseTooltip(*m_State, tip, 3);
        SetKeyboardTooltip(*m_State, tip, 2);
        SetNextControlName(*m_State, "field");
        EXPECT_EQ(3u, m_State->mouseTooltip.size()) << call;
        EXPECT_EQ(2u, m_State->keyboardTooltip.size()) << call;
        EndGUIState(*m_State);
        EXPECT_TRUE(m_State->mouseTooltip.empty()) << call;
        EXPECT_TRUE(m_State->keyboardTooltip.empty()) << call;
        EXPECT_EQ(nullptr, m_State->nextControlName) << call;
    }
}

TEST_F(GUIStateTest, TheDisplayStackRefusesThe129thPushAndAnswersDisplayZeroWhenEmpty)
{
    EXPECT_EQ(0, GetCurrentGUIDisplay());
    PopGUIDisplay();
    EXPECT_EQ(0, GetCurrentGUIDisplay());
    ASSERT_TRUE(PushGUIDisplay(3));
    EXPECT_EQ(GetGUIDisplayState(3), GetCurrentGUIDisplayState());
    for (int i = 1; i < kGUIDisplayStackCapacity; ++i)
        ASSERT_TRUE(PushGUIDisplay(i % 2 == 0 ? 5 : 6)) << i;
    const int top = GetCurrentGUIDisplay();
    EXPECT_FALSE(PushGUIDisplay(7));
    EXPECT_EQ(top, GetCurrentGUIDisplay());
    for (int i = 0; i < kGUIDisplayStackCapacity - 1; ++i)
        PopGUIDisplay();
    EXPECT_EQ(3, GetCurrentGUIDisplay());
    PopGUIDisplay();
}

TEST_F(GUIStateTest, EventTypeForGUIHidesWhatADisabledGUIOrAClipMissDoesNotTake)
{
    struct Case
    {
        int type;
        int disabled;
        int enabledOutsideClip;
    };
    const Case cases[] = {
        {InputEvent::kMouseDown, I, I},
        {InputEvent::kMouseUp, I, I},
        {InputEvent::kMouseDrag, I, InputEvent::kMouseDrag},
        {InputEvent::kKeyDown, I, InputEvent::kKeyDown},
        {InputEvent::kRepaint, InputEvent::kRepaint, InputEvent::kRepaint},
        {InputEvent::kLayout, InputEvent::kLayout, InputEvent::kLayout},
        {InputEvent::kUsed, InputEvent::kUsed, InputEvent::kUsed},
        {InputEvent::kDragUpdated, I, I},
        {InputEvent::kDragPerform, I, I},
        {InputEvent::kNeverQueued, I, I},
        {InputEvent::kScrollWheel, I, InputEvent::kScrollWheel},
    };
    for (const Case& c : cases)
    {
        SetEventType(c.type);
        m_State->enabled = 1;
        m_State->clip.mouseInTopClip = true;
        EXPECT_EQ(c.type, GetEventTypeForGUI(*m_State, Event())) << c.type;
        m_State->enabled = 0;
        EXPECT_EQ(c.disabled, GetEventTypeForGUI(*m_State, Event())) << c.type;
        m_State->enabled = 1;
        m_State->clip.mouseInTopClip = false;
        EXPECT_EQ(c.enabledOutsideClip, GetEventTypeForGUI(*m_State, Event())) << c.type;
    }
}

TEST_F(GUIStateTest, WhileAControlHoldsTheMouseEventsOutsideTheClipReachOnlyItOrTheKeyboardControl)
{
    GetSharedControlState()->hotControl = 7;
    m_State->keyboardControl = 9;
    m_State->clip.mouseInTopClip = false;
    struct Case
    {
        int type;
        int enabled;
        int id;
        int expected;
    };
    const Case cases[] = {
        {InputEvent::kMouseUp, 1, 7, InputEvent::kMouseUp},
        {InputEvent::kMouseUp, 1, 8, I},
        {InputEvent::kMouseUp, 1, 9, I},
        {InputEvent::kMouseDrag, 0, 7, I},
        {InputEvent::kMouseMove, 1, 7, InputEvent::kMouseMove},
        {InputEvent::kKeyDown, 1, 9, InputEvent::kKeyDown},
        {InputEvent::kKeyUp, 1, 7, InputEvent::kKeyUp},
        {InputEvent::kScrollWheel, 1, 8, I},
        {InputEvent::kKeyDown, 0, 9, I},
        {InputEvent::kRepaint, 0, 8, InputEvent::kRepaint},
        {InputEvent::kDragPerform, 1, 8, InputEvent::kDragPerform},
    };
    for (const Case& c : cases)
    {
        SetEventType(c.type);
        m_State->enabled = c.enabled;
        EXPECT_EQ(c.expected, GetTypeForControl(*m_State, Event(), c.id)) << c.type << " " << c.id;
    }
    // Inside the clip every control sees mouse events; without a hot control the GUI filter holds.
    m_State->enabled = 1;
    m_State->clip.mouseInTopClip = true;
    SetEventType(InputEvent::kMouseDown);
    EXPECT_EQ(InputEvent::kMouseDown, GetTypeForControl(*m_State, Event(), 8));
    GetSharedControlState()->hotControl = 0;
    m_State->clip.mouseInTopClip = false;
    EXPECT_EQ(I, GetTypeForControl(*m_State, Event(), 7));
}

TEST_F(GUIStateTest, ControlIDsStayStableBetweenEventsWhileTheRequestsRepeat)
{
    ControlIDRegistry registry;
    SetEventType(InputEvent::kLayout);
    BeginGUIState(*m_State, &registry);
    const int a = GetControlIDNoRect(*m_State, 5, 0);
    const int b = GetControlIDNoRect(*m_State, 7, 0);
    EndGUIState(*m_State);
    EXPECT_NE(a, b);

    SetEventType(InputEvent::kRepaint);
    BeginGUIState(*m_State, &registry);
    EXPECT_EQ(a, GetControlIDNoRect(*m_State, 5, 0));
    EXPECT_EQ(b, GetControlIDNoRect(*m_State, 7, 0));
    EndGUIState(*m_State);

    // Skipping the first request still finds the second.
    BeginGUIState(*m_State, &registry);
    EXPECT_EQ(b, GetControlIDNoRect(*m_State, 7, 0));
    EndGUIState(*m_State);

    // A new hint in between appends, and every later request of that call misses too.
    BeginGUIState(*m_State, &registry);
    EXPECT_EQ(a, GetControlIDNoRect(*m_State, 5, 0));
    const int c = GetControlIDNoRect(*m_State, 6, 0);
    const int b2 = GetControlIDNoRect(*m_State, 7, 0);
    EndGUIState(*m_State);
    EXPECT_NE(b, b2);
    BeginGUIState(*m_State, &registry);
    EXPECT_EQ(a, GetControlIDNoRect(*m_State, 5, 0));
    EXPECT_EQ(c, GetControlIDNoRect(*m_State, 6, 0));
    EXPECT_EQ(b2, GetControlIDNoRect(*m_State, 7, 0));
    // A used event gets no id; outside OnGUI every request is a fresh permanent id.
    SetEventType(InputEvent::kUsed);
    EXPECT_EQ(-1, GetControlIDNoRect(*m_State, 5, 0));
    EndGUIState(*m_State);
    const int permanent = GetSharedControlState()->nextPermanentID;
    EXPECT_EQ(permanent, GetControlIDNoRect(*m_State, 5, 0));
    EXPECT_EQ(permanent + 1, GetSharedControlState()->nextPermanentID);
    EXPECT_EQ(0, m_State->nesting);
}

TEST_F(GUIStateTest, ARectIsKeptForFocusableControlsOutsideLayout)
{
    ControlIDRegistry registry;
    const Rectf rect(1.0f, 2.0f, 3.0f, 4.0f);
    SetEventType(InputEvent::kLayout);
    BeginGUIState(*m_State, &registry);
    GetControlIDWithRect(*m_State, 1, 1, rect);
    GetControlIDWithRect(*m_State, 2, 0, rect);
    EndGUIState(*m_State);
    ASSERT_EQ(2u, registry.entries.size());
    EXPECT_EQ(-1.0f, registry.entries[0].rect.x);
    SetEventType(InputEvent::kRepaint);
    BeginGUIState(*m_State, &registry);
    GetControlIDWithRect(*m_State, 1, 1, rect);
    GetControlIDWithRect(*m_State, 2, 0, rect);
    EndGUIState(*m_State);
    EXPECT_EQ(4.0f, registry.entries[0].rect.height);
    EXPECT_EQ(-1.0f, registry.entries[1].rect.x);
}

namespace
{
// Runs a key-down through each registry, asking for focusable ids in the given order.
void RunKeyDown(GUIDisplayState& state, std::vector<ControlIDRegistry*>& registries,
                const std::vector<std::vector<int>>& hints)
{
    state.event->type = InputEvent::kKeyDown;
    for (size_t r = 0; r < registries.size(); ++r)
    {
        BeginGUIState(state, registries[r]);
        for (int hint : hints[r])
            GetControlIDNoRect(state, hint, 1);
        EndGUIState(state);
    }
}
} // namespace

TEST_F(GUIStateTest, TabMovesTheFocusToTheNeighbourAndOnToTheNextRegistryWrapping)
{
    ControlIDRegistry first;
    ControlIDRegistry second;
    std::vector<ControlIDRegistry*> registries = {&first, &second};
    const std::vector<std::vector<int>> hints = {{10, 11, 12}, {20, 21}};
    SetEventType(InputEvent::kLayout);
    RunKeyDown(*m_State, registries, hints);
    const int id10 = first.entries[0].id, id11 = first.entries[1].id, id12 = first.entries[2].id;
    const int id20 = second.entries[0].id, id21 = second.entries[1].id;

    struct Case
    {
        int focused;
        bool forward;
        int expected;
    };
    const Case cases[] = {
        {id11, true, id12}, {id11, false, id10}, {id12, true, id20}, {id21, true, id10},
        {id20, false, id12}, {0, true, id10},    {0, false, id21},
    };
    for (const Case& c : cases)
    {
        m_State->keyboardControl = c.focused;
        RunKeyDown(*m_State, registries, hints);
        CycleKeyboardControl(*m_State, registries.data(), 2, c.forward);
        EXPECT_EQ(c.expected, m_State->keyboardControl) << c.focused << (c.forward ? " forward" : " backward");
    }
    // Registries without focusable controls give no focus.
    ControlIDRegistry empty;
    ControlIDRegistry* none[] = {&empty};
    EXPECT_EQ(0, FindNextKeyboardControl(none, 1, true));
    EXPECT_EQ(0, FindNextKeyboardControl(none, 1, false));
}

TEST_F(GUIStateTest, ControlNamesGoToTheNextNamedRequestAndFocusByName)
{
    ControlIDRegistry registry;
    SetEventType(InputEvent::kRepaint);
    BeginGUIState(*m_State, &registry);
    SetNextControlName(*m_State, "field");
    // Focus type 2 never takes the name, which waits for the next request.
    GetControlIDNoRect(*m_State, 1, 2);
    const int named = GetControlIDNoRect(*m_State, 2, 1);
    SetNextControlName(*m_State, "other");
    const int second = GetControlIDNoRect(*m_State, 3, 1);
    // The same name given to a later control moves to it.
    SetNextControlName(*m_State, "field");
    const int third = GetControlIDNoRect(*m_State, 4, 1);
    EndGUIState(*m_State);
    ASSERT_NE(nullptr, m_State->namedControls);
    EXPECT_EQ(2u, m_State->namedControls->size());
    EXPECT_NE(named, third);

    FocusControl(*m_State, "field");
    EXPECT_EQ(third, m_State->keyboardControl);
    EXPECT_EQ("field", GetNameOfFocusedControl(*m_State));
    FocusControl(*m_State, "other");
    EXPECT_EQ(second, m_State->keyboardControl);
    FocusControl(*m_State, "missing");
    EXPECT_EQ(0, m_State->keyboardControl);
    EXPECT_EQ("", GetNameOfFocusedControl(*m_State));
}

TEST_F(GUIStateTest, AReplacedEventPointerFreesTheOwnedRecordOnce)
{
    InputEvent outside(2);
    outside.type = InputEvent::kKeyUp;
    SetEventPointer(*m_State, m_State->event);
    EXPECT_TRUE(m_State->ownsEvent);
    SetEventPointer(*m_State, &outside);
    EXPECT_FALSE(m_State->ownsEvent);
    EXPECT_EQ(&outside, m_State->event);
    EXPECT_EQ(InputEvent::kKeyUp, GetEventTypeForGUI(*m_State, *m_State->event));

    // SetCurrentEvent copies into whatever record is current.
    InputEvent source(0);
    source.type = InputEvent::kMouseDrag;
    SetCurrentEvent(*m_State, source);
    EXPECT_EQ(InputEvent::kMouseDrag, outside.type);
    outside.ReleaseBuffers();
    source.ReleaseBuffers();
    // The state refers to a record the test owns: the states' release must not free it.
    SetEventPointer(*m_State, nullptr);
}

TEST_F(GUIStateTest, TooltipsKeepTheirWholeTextDownToOneCharacterAndANonPositiveLengthClearsThem)
{
    const uint16_t text[] = {'a', 'b'};
    struct Case
    {
        int32_t length;
        size_t kept;
    };
    for (const Case& c : {Case{2, 2}, Case{1, 1}, Case{0, 0}, Case{-1, 0}})
    {
        m_State->mouseTooltip.assign(3, 'x');
        m_State->keyboardTooltip.assign(3, 'x');
        SetMouseTooltip(*m_State, text, c.length);
        SetKeyboardTooltip(*m_State, text, c.length);
        ASSERT_EQ(c.kept, m_State->mouseTooltip.size()) << c.length;
        ASSERT_EQ(c.kept, m_State->keyboardTooltip.size()) << c.length;
        for (size_t i = 0; i < c.kept; ++i)
        {
            EXPECT_EQ(text[i], m_State->mouseTooltip[i]);
            EXPECT_EQ(text[i], m_State->keyboardTooltip[i]);
        }
    }
}
