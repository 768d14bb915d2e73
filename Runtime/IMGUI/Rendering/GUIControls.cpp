#include "Runtime/IMGUI/Rendering/GUIControls.h"

#include "Runtime/IMGUI/Rendering/GUIContent.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/IMGUI/Rendering/GUIStyleDrawing.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Math/Rect.h"

namespace
{
constexpr uint16_t kSpace = 32;

// Half-open on the far edges, so that neighbouring controls never both contain a point.
bool Contains(const Rectf& rect, float x, float y)
{
    return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
}

bool MouseInside(const InputEvent& event, const Rectf& rect)
{
    return Contains(rect, event.mousePosition[0], event.mousePosition[1]);
}

enum class Press
{
    kNone,
    kClicked,
    kRepaint,
};

// The part button and toggle share: the mouse and key handling; the repaint is left to the caller,
// which knows whether the control draws on.
Press HandleButtonEvent(GUIDisplayState& state, const Rectf& rect, int controlID)
{
    InputEvent& event = *state.event;
    int& hot = state.shared->hotControl;
    switch (GetTypeForControl(state, event, controlID))
    {
        case InputEvent::kMouseDown:
            if (MouseInside(event, rect))
            {
                hot = controlID;
                event.type = InputEvent::kUsed;
            }
            return Press::kNone;
        case InputEvent::kMouseUp:
            if (hot != controlID)
                return Press::kNone;
            hot = 0;
            event.type = InputEvent::kUsed;
            if (!MouseInside(event, rect))
                return Press::kNone;
            state.changed = 1;
            return Press::kClicked;
        case InputEvent::kMouseDrag:
            if (hot == controlID)
                event.type = InputEvent::kUsed;
            return Press::kNone;
        case InputEvent::kKeyDown:
            if (event.character != kSpace || state.keyboardControl != controlID)
                return Press::kNone;
            event.type = InputEvent::kUsed;
            state.changed = 1;
            return Press::kClicked;
        case InputEvent::kRepaint:
            return Press::kRepaint;
        default:
            return Press::kNone;
    }
}
} // namespace

bool DoButtonControl(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style,
                     int controlID)
{
    if (state.event == nullptr)
        return false;
    const Press press = HandleButtonEvent(state, rect, controlID);
    if (press == Press::kRepaint)
        DrawGUIStyleWithControlID(style, state, rect, content, controlID, false);
    return press == Press::kClicked;
}

bool DoToggleControl(GUIDisplayState& state, const Rectf& rect, bool value, const GUIContent& content,
                     const GUIStyle& style, int controlID)
{
    if (state.event == nullptr)
        return value;
    const Press press = HandleButtonEvent(state, rect, controlID);
    if (press == Press::kRepaint)
        DrawGUIStyleWithControlID(style, state, rect, content, controlID, value);
    return press == Press::kClicked ? !value : value;
}

void DoLabelControl(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    if (state.event == nullptr || state.event->type != InputEvent::kRepaint)
        return;
    DrawGUIStyle(style, state, rect, content, GUIDrawFlags());
    if (content.tooltipLength <= 0)
        return;
    const InputEvent& event = *state.event;
    if (MouseInside(event, rect) && MouseInside(event, state.clip.visibleRect))
        SetMouseTooltip(state, content.tooltip, content.tooltipLength);
}
