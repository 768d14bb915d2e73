#include "Runtime/IMGUI/GUIInterface.h"
#include "Runtime/IMGUI/GUIStyle.h"

#include "Runtime/Mono/GUIBindingFunctions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// A stand-in for a managed shell: the object header, then the native address field.
struct FakeShell
{
    alignas(16) unsigned char bytes[64];
    FakeShell() { memset(bytes, 0xCD, sizeof(bytes)); }
    ScriptingObjectPtr Object() { return reinterpret_cast<ScriptingObjectPtr>(bytes); }
    void* Native() const
    {
        void* native;
        memcpy(&native, bytes + GetScriptingObjectLayout().headerSize, sizeof(native));
        return native;
    }
};
} // namespace

TEST(GUIStyleBindingFunctions, EachInitPutsADefaultValueBehindTheShellAndCleanupFreesIt)
{
    InstallIMGUIBindingFunctions();
    GUIBindingFunctions& functions = GetGUIBindingFunctions();
    ASSERT_NE(nullptr, functions.styleInit);

    // Each Init puts a value with the defaults behind the shell; Cleanup frees it and clears the field.
    FakeShell style;
    functions.styleInit(style.Object());
    const GUIStyle* native = static_cast<const GUIStyle*>(style.Native());
    ASSERT_NE(nullptr, native);
    EXPECT_TRUE(native->m_RichText);
    EXPECT_TRUE(native->m_StretchWidth);
    EXPECT_EQ(1.0f, native->m_States[4].textColor.a);
    functions.styleCleanup(style.Object());
    EXPECT_EQ(nullptr, style.Native());

    FakeShell state;
    functions.styleStateInit(state.Object());
    ASSERT_NE(nullptr, state.Native());
    EXPECT_EQ(0, static_cast<const GUIStyleState*>(state.Native())->background.instanceID);
    EXPECT_EQ(1.0f, static_cast<const GUIStyleState*>(state.Native())->textColor.a);
    functions.styleStateCleanup(state.Object());

    FakeShell offset;
    functions.rectOffsetInit(offset.Object());
    ASSERT_NE(nullptr, offset.Native());
    const RectOffset* offsets = static_cast<const RectOffset*>(offset.Native());
    EXPECT_EQ(0, offsets->left | offsets->right | offsets->top | offsets->bottom);
    functions.rectOffsetCleanup(offset.Object());
    EXPECT_EQ(nullptr, offset.Native());

    GetGUIBindingFunctions() = GUIBindingFunctions{};
}

TEST(GUIStyleBindingFunctions, AnOffsetsFieldsAreLeftRightTopBottomByIndex)
{
    InstallIMGUIBindingFunctions();
    GUIBindingFunctions& functions = GetGUIBindingFunctions();
    FakeShell offset;
    functions.rectOffsetInit(offset.Object());
    for (int field = 0; field < 4; ++field)
        functions.rectOffsetSet(offset.Object(), field, 10 * (field + 1));
    const RectOffset* native = static_cast<const RectOffset*>(offset.Native());
    EXPECT_EQ(10, native->left);
    EXPECT_EQ(20, native->right);
    EXPECT_EQ(30, native->top);
    EXPECT_EQ(40, native->bottom);
    for (int field = 0; field < 4; ++field)
        EXPECT_EQ(10 * (field + 1), functions.rectOffsetGet(offset.Object(), field)) << field;
    functions.rectOffsetCleanup(offset.Object());
    GetGUIBindingFunctions() = GUIBindingFunctions{};
}

// Adding an offset grows the rectangle on every side and removing it shrinks it back: left 1,
// right 2, top 3, bottom 4 around (10, 20, 100, 50).
TEST(GUIStyleBindingFunctions, AddingAnOffsetGrowsEachSideAndRemovingItShrinksThemBack)
{
    InstallIMGUIBindingFunctions();
    GUIBindingFunctions& functions = GetGUIBindingFunctions();
    FakeShell offset;
    functions.rectOffsetInit(offset.Object());
    for (int field = 0; field < 4; ++field)
        functions.rectOffsetSet(offset.Object(), field, field + 1);
    const float rect[4] = {10, 20, 100, 50};
    float added[4];
    functions.rectOffsetApply(offset.Object(), rect, added, true);
    EXPECT_EQ((std::vector<float>{9, 17, 103, 57}), std::vector<float>(added, added + 4));
    float removed[4];
    functions.rectOffsetApply(offset.Object(), rect, removed, false);
    EXPECT_EQ((std::vector<float>{11, 23, 97, 43}), std::vector<float>(removed, removed + 4));
    float back[4];
    functions.rectOffsetApply(offset.Object(), added, back, false);
    EXPECT_EQ(std::vector<float>(rect, rect + 4), std::vector<float>(back, back + 4));
    functions.rectOffsetCleanup(offset.Object());
    GetGUIBindingFunctions() = GUIBindingFunctions{};
}
