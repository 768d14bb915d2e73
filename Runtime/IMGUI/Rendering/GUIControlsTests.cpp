#include "Runtime/IMGUI/Rendering/GUIControls.h"

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Rendering/GUIClipDrawing.h"
#include "Runtime/IMGUI/Rendering/GUIContent.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/IMGUI/Rendering/Testing/GUIDrawingTestSupport.h"
#include "Runtime/Input/Events/InputEvent.h"

#include <gtest/gtest.h>

namespace GUIControlsTesting
{
constexpr int kControl = 40;
constexpr int kOther = 41;

class GUIControlsTest : public GUIRepaintTest
{
protected:
    void SetUp() override
    {
        GUIRepaintTest::SetUp();
        m_Style.m_States[0].background.instanceID = m_Environment.NewTexture(8, 8)->GetInstanceID();
    }

    // The event as the control will see it; the mouse position is in the clip's coordinates.
    void SetEvent(int type, float x, float y, uint16_t character = 0)
    {
        InputEvent& event = *m_State->event;
        event.type = type;
        event.mousePosition[0] = x;
        event.mousePosition[1] = y;
        event.character = character;
        m_State->clip.mouseInTopClip = true;
    }
    int DrawCalls() { return Geometry().begins; }

    GUIStyle m_Style;
    const Rectf m_Rect = Rectf(10, 20, 100, 40);
};
} // namespace GUIControlsTesting
using namespace GUIControlsTesting;

TEST_F(GUIControlsTest, AButtonTakesTheMouseOnAPressInsideAndAnswersOnTheReleaseInside)
{
    struct Case
    {
        const char* what;
        int type;
        float x, y;
        uint16_t character;
        int hotBefore, keyboardControl;
        bool clicked, used;
        int hotAfter;
        bool changed;
    };
    const Case cases[] = {
        {"press inside", InputEvent::kMouseDown, 50, 30, 0, 0, 0, false, true, kControl, false},
        {"press outside", InputEvent::kMouseDown, 5, 30, 0, 0, 0, false, false, 0, false},
        {"press on the far edge", InputEvent::kMouseDown, 110, 30, 0, 0, 0, false, false, 0, false},
        {"release inside", InputEvent::kMouseUp, 50, 30, 0, kControl, 0, true, true, 0, true},
        {"release outside", InputEvent::kMouseUp, 300, 30, 0, kControl, 0, false, true, 0, false},
        {"release without the mouse", InputEvent::kMouseUp, 50, 30, 0, 0, 0, false, false, 0, false},
        {"drag while holding", InputEvent::kMouseDrag, 300, 200, 0, kControl, 0, false, true, kControl, false},
        {"drag of another control", InputEvent::kMouseDrag, 50, 30, 0, 0, 0, false, false, 0, false},
        {"space with keyboard focus", InputEvent::kKeyDown, 0, 0, 32, 0, kControl, true, true, 0, true},
        {"another key with keyboard focus", InputEvent::kKeyDown, 0, 0, 'a', 0, kControl, false, false, 0, false},
        {"space without keyboard focus", InputEvent::kKeyDown, 0, 0, 32, 0, kOther, false, false, 0, false},
    };
    for (const Case& c : cases)
    {
        SetEvent(c.type, c.x, c.y, c.character);
        m_State->shared->hotControl = c.hotBefore;
        m_State->keyboardControl = c.keyboardControl;
        m_State->changed = 0;
        const GUIContent content;
        EXPECT_EQ(c.clicked, DoButtonControl(*m_State, m_Rect, content, m_Style, kControl)) << c.what;
        EXPECT_EQ(c.used, m_State->event->type == InputEvent::kUsed) << c.what;
        EXPECT_EQ(c.hotAfter, m_State->shared->hotControl) << c.what;
        EXPECT_EQ(c.changed ? 1 : 0, m_State->changed) << c.what;
    }
    EXPECT_EQ(0, DrawCalls());
    SetEvent(InputEvent::kRepaint, 50, 30);
    EXPECT_FALSE(DoButtonControl(*m_State, m_Rect, GUIContent(), m_Style, kControl));
    EXPECT_EQ(1, DrawCalls());
}

TEST_F(GUIControlsTest, AToggleInvertsItsValueWhereAButtonWouldAnswerAndOtherwiseKeepsIt)
{
    const GUIContent content;
    SetEvent(InputEvent::kMouseDown, 50, 30);
    EXPECT_TRUE(DoToggleControl(*m_State, m_Rect, true, content, m_Style, kControl));
    EXPECT_EQ(kControl, m_State->shared->hotControl);
    SetEvent(InputEvent::kMouseUp, 50, 30);
    EXPECT_FALSE(DoToggleControl(*m_State, m_Rect, true, content, m_Style, kControl));
    EXPECT_EQ(1, m_State->changed);

    m_State->changed = 0;
    m_State->shared->hotControl = kControl;
    SetEvent(InputEvent::kMouseUp, 300, 30);
    EXPECT_TRUE(DoToggleControl(*m_State, m_Rect, true, content, m_Style, kControl));
    EXPECT_EQ(0, m_State->changed);

    m_State->keyboardControl = kControl;
    SetEvent(InputEvent::kKeyDown, 0, 0, 32);
    EXPECT_TRUE(DoToggleControl(*m_State, m_Rect, false, content, m_Style, kControl));
    SetEvent(InputEvent::kRepaint, 50, 30);
    EXPECT_TRUE(DoToggleControl(*m_State, m_Rect, true, content, m_Style, kControl));
    EXPECT_EQ(1, DrawCalls());
}

TEST_F(GUIControlsTest, ALabelDrawsOnlyOnRepaintAndTakesTheTooltipOnlyUnderTheMouseInsideTheClip)
{
    const uint16_t tip[] = {'t', 'i', 'p'};
    GUIContent content;
    content.tooltip = tip;
    content.tooltipLength = 3;
    struct Case
    {
        const char* what;
        int type;
        float x, y;
        Rectf rect;
        int draws;
        bool tooltip;
    };
    const Case cases[] = {
        {"repaint under the mouse", InputEvent::kRepaint, 50, 30, m_Rect, 1, true},
        {"mouse-down under the mouse", InputEvent::kMouseDown, 50, 30, m_Rect, 0, false},
        {"repaint beside the mouse", InputEvent::kRepaint, 5, 30, m_Rect, 1, false},
        {"under the mouse outside the clip", InputEvent::kRepaint, 390, 310, Rectf(350, 250, 100, 100), 1, false},
    };
    for (const Case& c : cases)
    {
        m_State->mouseTooltip.clear();
        const int before = DrawCalls();
        SetEvent(c.type, c.x, c.y);
        DoLabelControl(*m_State, c.rect, content, m_Style);
        EXPECT_EQ(c.draws, DrawCalls() - before) << c.what;
        EXPECT_EQ(c.tooltip ? 3u : 0u, m_State->mouseTooltip.size()) << c.what;
        EXPECT_EQ(c.type, m_State->event->type) << c.what;
    }
    // A label without a tooltip under the mouse leaves the one an earlier control took.
    const uint16_t earlier[] = {'a', 'b'};
    SetMouseTooltip(*m_State, earlier, 2);
    SetEvent(InputEvent::kRepaint, 50, 30);
    DoLabelControl(*m_State, m_Rect, GUIContent(), m_Style);
    EXPECT_EQ(2u, m_State->mouseTooltip.size());
}
