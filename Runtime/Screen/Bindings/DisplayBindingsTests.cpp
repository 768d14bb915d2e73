// The Display bindings under the managed runtime, driven by Testing/DisplayBindingScripts.cs, over a
// table of two displays that records what reaches it, as the display manager's would.
#include "Runtime/Screen/Bindings/Testing/ScreenBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Screen/DisplayFunctions.h"

#include <gtest/gtest.h>

#include <string>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
std::string g_DisplayCalls;

bool IsTestDisplay(int display)
{
    return display >= 0 && display < 2;
}

void TestSystemSize(int display, int& width, int& height)
{
    if (IsTestDisplay(display))
        width = 1920 + display, height = 1080;
}

void TestRenderingSize(int display, int& width, int& height)
{
    if (IsTestDisplay(display))
        width = 1280 + display, height = 720;
}

// Answers surfaces of its own in the two words, as the manager hands out its buffers.
void TestRenderingBuffers(int display, void** color, void** depth)
{
    g_DisplayCalls += "buffers" + std::to_string(display) + (*color == nullptr && *depth == nullptr ? "(empty) " : "(set) ");
    *color = reinterpret_cast<void*>(uintptr_t(0x1230 + display));
    *depth = reinterpret_cast<void*>(uintptr_t(0x4560 + display));
}

void TestRenderingResolution(int display, int width, int height)
{
    g_DisplayCalls += "resolution" + std::to_string(display) + ":" + std::to_string(width) + "x" + std::to_string(height) + " ";
}

bool TestActivate(int display)
{
    g_DisplayCalls += "activate" + std::to_string(display) + " ";
    return true;
}

int TestParams(int display)
{
    g_DisplayCalls += "params" + std::to_string(display) + " ";
    return 0;
}

int TestRelativeMouse(int x, int y, int& relativeX, int& relativeY)
{
    g_DisplayCalls += "mouse" + std::to_string(x) + "," + std::to_string(y);
    relativeX = 0;
    relativeY = 0;
    return 0;
}

const DisplayFunctions kTwoTestDisplays = {&TestSystemSize,   &TestRenderingSize, &TestRenderingBuffers, &TestRenderingResolution,
                                       &TestActivate,     &TestParams,        &TestRelativeMouse};

class DisplayBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        m_Saved = GetDisplayFunctions();
        SetDisplayFunctions(&kTwoTestDisplays);
        g_DisplayCalls.clear();
    }
    void TearDown() override
    {
        SetDisplayFunctions(m_Saved);
        ObjectBindingTest::TearDown();
    }

    const DisplayFunctions* m_Saved = nullptr;
};

TEST_F(DisplayBindingsTest, AnIndexOutsideTheDisplaysLeavesTheOutValues)
{
    struct Case
    {
        int display;
        const char* sizes;
    };
    const Case cases[] = {{0, "1920x1080 1280x720"}, {1, "1921x1080 1281x720"}, {2, "7x9 7x9"}, {-1, "7x9 7x9"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.sizes, StringOf(CallScript("DisplayCalls", "Sizes", c.display))) << c.display;
    // Without displays nothing is written either.
    SetDisplayFunctions(nullptr);
    EXPECT_EQ("7x9 7x9", StringOf(CallScript("DisplayCalls", "Sizes", 0)));
    EXPECT_EQ("0 0,0", StringOf(CallScript("DisplayCalls", "Requests", 0)));
}

// The surface word follows the instance id at the next word: offset 8 of 16 bytes on this word size.
TEST_F(DisplayBindingsTest, TheRenderBuffersSurfaceWordIsTheSecondWord)
{
    ScriptingClassPtr buffer = ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "RenderBuffer");
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(int32_t(2 * sizeof(void*)), ScriptingClassArrayElementSize(buffer));
    ScriptingFieldPtr surface = ScriptingClassGetFieldByName(buffer, "m_BufferPtr");
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(sizeof(void*), ScriptingFieldGetOffset(surface) - GetScriptingObjectLayout().headerSize);
}

// The two surface words reach the manager in place, so the script reads back what it wrote there
// (0x1231 and 0x4561), and the unused arguments do not.
TEST_F(DisplayBindingsTest, TheRequestsReachTheDisplaysWithTheSurfaceWordsOfBothBuffers)
{
    EXPECT_EQ("4657 17761", StringOf(CallScript("DisplayCalls", "Buffers", 1)));
    EXPECT_EQ("0 0,0", StringOf(CallScript("DisplayCalls", "Requests", 1)));
    EXPECT_EQ("buffers1(empty) resolution1:640x480 activate1 params1 mouse100,200", g_DisplayCalls);
}
} // namespace
