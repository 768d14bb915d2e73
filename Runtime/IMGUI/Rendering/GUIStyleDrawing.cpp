#include "Runtime/IMGUI/Rendering/GUIStyleDrawing.h"

#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Rendering/GUIClipDrawing.h"
#include "Runtime/IMGUI/Rendering/GUIContent.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/IMGUI/Rendering/GUIStyleResources.h"
#include "Runtime/IMGUI/Rendering/GUITextSelection.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Math/Rect.h"

#include <cmath>

namespace
{
enum StateIndex
{
    kNormal = 0,
    kHover = 1,
    kActive = 2,
    kFocused = 3,
    // The on states follow the off states in the same order.
    kOnOffset = 4,
};

bool HasBackground(const GUIStyleState& state)
{
    return ResolveGUIReference(state.background.instanceID, g_TextureClassRecord) != nullptr;
}

float Snap(float value)
{
    return std::floor(value + 0.5f);
}
} // namespace

const GUIStyleState& GetGUIStyleState(const GUIStyle& style, const GUIDisplayState& state, const GUIDrawFlags& flags)
{
    const int base = flags.on ? kOnOffset : 0;
    const GUIStyleState& hover = style.m_States[base + kHover];
    const GUIStyleState& focused = style.m_States[base + kFocused];
    const GUIStyleState& active = style.m_States[base + kActive];
    const GUIStyleState* candidate = nullptr;
    if (flags.isHover && HasBackground(hover))
        candidate = &hover;
    if (flags.hasKeyboardFocus)
    {
        // Without a focused look a focused control shows its hover look, hovered or not.
        if (HasBackground(focused))
            candidate = &focused;
        else if (HasBackground(hover))
            candidate = &hover;
    }
    if (flags.isActive && flags.isHover && HasBackground(active))
        candidate = &active;
    if (state.enabled != 0 && candidate != nullptr)
        return *candidate;
    if (flags.on && HasBackground(style.m_States[kOnOffset + kNormal]))
        return style.m_States[kOnOffset + kNormal];
    return style.m_States[kNormal];
}

Rectf SnapGUIStyleRect(const GUIStyle& style, const Rectf& rect)
{
    const float width = style.m_FixedWidth != 0.0f ? style.m_FixedWidth : rect.width;
    const float height = style.m_FixedHeight != 0.0f ? style.m_FixedHeight : rect.height;
    const float x0 = Snap(rect.x);
    const float y0 = Snap(rect.y);
    return Rectf(x0, y0, Snap(rect.x + width) - x0, Snap(rect.y + height) - y0);
}

void DrawGUIStyle(const GUIStyle& style, GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                  GUIDrawFlags flags)
{
    const Rectf drawn = SnapGUIStyleRect(style, rect);
    // Only rows outside the visible area are skipped; columns are left to the clip shaders.
    const Rectf& visible = state.clip.visibleRect;
    if (visible.y > drawn.y + drawn.height || drawn.y > visible.y + visible.height)
        return;
    if (!state.shared->topWindowRepaint)
        flags.isHover = false;
    const GUIStyleState& styleState = GetGUIStyleState(style, state, flags);
    DrawStyleBackground(style, state, drawn, styleState);
    DrawStyleContent(style, state, drawn, content, styleState);
}

void DrawGUIStyleWithTextSelection(const GUIStyle& style, GUIDisplayState& state, const Rectf& rect,
                                   const GUIContent& content, GUIDrawFlags flags, bool drawSelectionAsComposition,
                                   int first, int last, const ColorRGBA& cursorColor, const ColorRGBA& selectionColor)
{
    const float width = style.m_FixedWidth != 0.0f ? style.m_FixedWidth : rect.width;
    const float height = style.m_FixedHeight != 0.0f ? style.m_FixedHeight : rect.height;
    const Rectf drawn(Snap(rect.x), Snap(rect.y), Snap(width), Snap(height));
    const GUIStyleState& styleState = GetGUIStyleState(style, state, flags);
    DrawStyleBackground(style, state, drawn, styleState);
    if (flags.hasKeyboardFocus)
    {
        if (drawSelectionAsComposition)
        {
            DrawCompositionUnderline(style, state, drawn, content, first, last, styleState);
            if (state.enabled != 0)
                DrawTextSelection(style, state, drawn, content, last, last, cursorColor, selectionColor);
        }
        else if (state.enabled != 0)
            DrawTextSelection(style, state, drawn, content, first, last, cursorColor, selectionColor);
    }
    DrawStyleContent(style, state, drawn, content, styleState);
}

void DrawGUIStyleWithControlID(const GUIStyle& style, GUIDisplayState& state, const Rectf& rect,
                               const GUIContent& content, int controlID, bool on)
{
    const float mx = state.event != nullptr ? state.event->mousePosition[0] : 0.0f;
    const float my = state.event != nullptr ? state.event->mousePosition[1] : 0.0f;
    const bool inside = rect.x <= mx && mx < rect.x + rect.width && rect.y <= my && my < rect.y + rect.height;
    const int hot = state.shared->hotControl;
    GUIDrawFlags flags;
    flags.on = on;
    bool hovered = false;
    if (inside && state.clip.mouseInTopClip)
    {
        flags.isHover = controlID == hot || hot == 0;
        state.mouseUsed = 1;
        hovered = true;
    }
    const bool enabled = state.enabled != 0;
    flags.isActive = enabled && controlID == hot && inside;
    flags.hasKeyboardFocus = controlID == state.keyboardControl && enabled && state.focusShown != 0;
    DrawGUIStyle(style, state, rect, content, flags);

    if (content.tooltipLength <= 0)
        return;
    if (hovered || flags.isActive || controlID == hot)
        SetMouseTooltip(state, content.tooltip, content.tooltipLength);
    if (flags.hasKeyboardFocus)
        SetKeyboardTooltip(state, content.tooltip, content.tooltipLength);
}
