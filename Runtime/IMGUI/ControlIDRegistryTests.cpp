// The control-id registry's own bookkeeping: what a new OnGUI call clears, and the walk over the
// registries that Tab and Shift+Tab take when the focused registry has no neighbour to offer.
#include "Runtime/IMGUI/ControlIDRegistry.h"

#include <gtest/gtest.h>

namespace
{
ControlIDRegistry::RequestContext KeyDown(int keyboardControl, int* nextPermanentID)
{
    return ControlIDRegistry::RequestContext{ControlIDRegistry::kEventKeyDown, true, keyboardControl, nextPermanentID};
}

// A registry whose key-down saw the given focusable ids, with the focus on `focused` (0 for none).
void RunKeyDown(ControlIDRegistry& registry, std::initializer_list<int> hints, int focused, int* nextPermanentID)
{
    registry.Reset();
    for (int hint : hints)
        registry.GetControlID(hint, 1, KeyDown(focused, nextPermanentID), nullptr);
}
} // namespace

TEST(ControlIDRegistry, ResetRestartsTheMatchingAndClearsTheFocusBookkeepingButKeepsTheIds)
{
    int nextID = 100;
    ControlIDRegistry registry;
    // The second of three controls has the focus: every field of the bookkeeping is set.
    RunKeyDown(registry, {1, 2, 3}, 101, &nextID);
    ASSERT_TRUE(registry.focusedHere);
    ASSERT_EQ(ControlIDRegistry::kFoundNextFocusable, registry.cycleState);
    ASSERT_EQ(100, registry.beforeFocused);
    ASSERT_EQ(102, registry.afterFocused);

    registry.Reset();
    EXPECT_FALSE(registry.focusedHere);
    EXPECT_EQ(ControlIDRegistry::kSearchingKeyboardControl, registry.cycleState);
    EXPECT_EQ(-1, registry.firstFocusable);
    EXPECT_EQ(-1, registry.lastFocusable);
    EXPECT_EQ(-1, registry.beforeFocused);
    EXPECT_EQ(-1, registry.afterFocused);
    EXPECT_EQ(0u, registry.position);
    EXPECT_EQ(3u, registry.entries.size());
    // The same requests find the same ids again.
    const ControlIDRegistry::RequestContext layout{ControlIDRegistry::kEventLayout, true, 0, &nextID};
    EXPECT_EQ(100, registry.GetControlID(1, 1, layout, nullptr));
    EXPECT_EQ(101, registry.GetControlID(2, 1, layout, nullptr));
    EXPECT_EQ(103, nextID);
}

TEST(ControlIDRegistry, TabWalksOnToTheNextRegistryWithAFocusableControlAndShiftTabBack)
{
    int nextID = 1;
    // Three owners in the order their OnGUI ran: ids 1 and 2, none, ids 3 and 4.
    ControlIDRegistry first, empty, last;
    ControlIDRegistry* registries[] = {&first, &empty, &last};
    struct Case
    {
        const char* what;
        int focused;
        bool forward;
        int expected;
    };
    const Case cases[] = {
        {"forward inside the first", 1, true, 2},
        {"forward off the first skips the empty one", 2, true, 3},
        {"forward off the last wraps to the first", 4, true, 1},
        {"backward inside the last", 4, false, 3},
        {"backward off the last skips the empty one", 3, false, 2},
        {"backward off the first wraps to the last", 1, false, 4},
        {"forward with no focus: the first control", 0, true, 1},
        {"backward with no focus: the last control", 0, false, 4},
    };
    for (const Case& c : cases)
    {
        nextID = 1;
        first.entries.clear();
        empty.entries.clear();
        last.entries.clear();
        RunKeyDown(first, {10, 11}, c.focused, &nextID);
        RunKeyDown(empty, {}, c.focused, &nextID);
        RunKeyDown(last, {30, 31}, c.focused, &nextID);
        EXPECT_EQ(c.expected, FindNextKeyboardControl(registries, 3, c.forward)) << c.what;
    }
}

TEST(ControlIDRegistry, EveryFocusTypeButNoneAndPassiveIsFocusable)
{
    const struct
    {
        int focusType;
        bool focusable;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {-1, true}, {100, true}};
    for (const auto& c : cases)
        EXPECT_EQ(c.focusable, ControlIDRegistry::IsFocusable(c.focusType)) << c.focusType;
}

TEST(ControlIDRegistry, OutsideLayoutARectIsKeptForFocusableControlsOnly)
{
    int nextID = 1;
    ControlIDRegistry registry;
    const Rectf rect(1, 2, 3, 4);
    const ControlIDRegistry::RequestContext repaint{7, true, 0, &nextID};
    const ControlIDRegistry::RequestContext layout{ControlIDRegistry::kEventLayout, true, 0, &nextID};
    registry.GetControlID(1, 1, layout, &rect);
    registry.GetControlID(2, 0, repaint, &rect);
    registry.GetControlID(3, 3, repaint, &rect);
    ASSERT_EQ(3u, registry.entries.size());
    EXPECT_EQ(-1.0f, registry.entries[0].rect.x) << "layout";
    EXPECT_EQ(-1.0f, registry.entries[1].rect.x) << "not focusable";
    EXPECT_EQ(4.0f, registry.entries[2].rect.height) << "focusable";
}
