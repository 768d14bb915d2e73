#include "Runtime/IMGUI/Rendering/GUITextSelection.h"

#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Rendering/DrawGUITexture.h"
#include "Runtime/IMGUI/Rendering/GUIClipDrawing.h"
#include "Runtime/IMGUI/Rendering/GUIContent.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/IMGUI/Rendering/GUIStyleMeasurement.h"

#include <algorithm>
#include <cmath>

namespace
{
// The character position of the index, less the clip offset the drawing adds.
Vector2f CharacterPosition(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int index)
{
    return GetGUIStyleCursorPixelPosition(style, rect, content, index) - style.m_ClipOffset;
}

Rectf ContentRect(const GUIStyle& style, const Rectf& rect)
{
    const RectOffset& padding = style.m_Offsets[2];
    const float x = rect.x + static_cast<float>(padding.left);
    const float y = rect.y + static_cast<float>(padding.top);
    return Rectf(x, y, rect.x + rect.width - static_cast<float>(padding.right) - x,
                 rect.y + rect.height - static_cast<float>(padding.bottom) - y);
}

// Intersected with the visible area first and shifted by the content offsets afterwards; an empty
// result still draws.
Rectf ClippedContentRect(const GUIStyle& style, const Rectf& content, const Rectf& visible)
{
    const float left = std::max(content.x, visible.x);
    const float top = std::max(content.y, visible.y);
    const float width = std::max(0.0f, std::min(visible.x + visible.width, content.x + content.width) - left);
    const float height = std::max(0.0f, std::min(visible.y + visible.height, content.y + content.height) - top);
    return Rectf(style.m_ContentOffset.x + style.m_ClipOffset.x + left, style.m_ContentOffset.y + style.m_ClipOffset.y + top,
                 width, height);
}

// The content rectangle the decorations measure against; a clipping style also loads it as the
// clip rectangle, after the visible one.
Rectf BeginDecorations(const GUIStyle& style, const GUIDisplayState& state, const Rectf& rect, bool loadClip)
{
    const Rectf& visible = state.clip.visibleRect;
    if (loadClip)
        SetGUIClipRect(visible);
    Rectf content = ContentRect(style, rect);
    if (style.m_TextClipping != 0)
    {
        content = ClippedContentRect(style, content, visible);
        if (loadClip)
            SetGUIClipRect(content);
    }
    return content;
}

void EndDecorations(const GUIStyle& style, const GUIDisplayState& state)
{
    if (style.m_TextClipping != 0)
        SetGUIClipRect(state.clip.visibleRect);
}

std::vector<Rectf> SelectionRects(const GUIStyle& style, const Rectf& rect, const Rectf& content,
                                  const GUIContent& text, int cursor, int selection)
{
    const float lineHeight = GetGUIStyleLineHeight(style);
    if (cursor == selection)
    {
        Vector2f at = CharacterPosition(style, rect, text, cursor);
        // The cursor after the last character stays inside the rectangle.
        if (cursor == text.textLength && at.x >= rect.x + rect.width)
            at.x -= 1.0f;
        return {Rectf(at.x, at.y, 1.0f, lineHeight)};
    }
    const Vector2f first = CharacterPosition(style, rect, text, std::min(cursor, selection));
    const Vector2f last = CharacterPosition(style, rect, text, std::max(cursor, selection));
    if (first.y == last.y)
        return {Rectf(first.x, first.y, last.x - first.x + 1.0f, lineHeight)};
    std::vector<Rectf> rects = {Rectf(first.x, first.y, content.x + content.width - first.x, lineHeight),
                                Rectf(content.x, first.y + lineHeight, content.width, last.y - first.y - lineHeight)};
    if (last.x != content.x)
        rects.push_back(Rectf(content.x, last.y, last.x - content.x + 1.0f, lineHeight));
    return rects;
}

std::vector<Rectf> UnderlineRects(const GUIStyle& style, const Rectf& rect, const Rectf& content, const GUIContent& text,
                                  int first, int second)
{
    const float lineHeight = GetGUIStyleLineHeight(style);
    const Vector2f start = CharacterPosition(style, rect, text, std::min(first, second));
    const Vector2f end = CharacterPosition(style, rect, text, std::max(first, second));
    const float thickness = std::max(lineHeight * 0.03f, 1.0f);
    const float offset = lineHeight * 0.95f - thickness;
    const float step = std::ceil(lineHeight);
    std::vector<Rectf> rects;
    float x = start.x;
    float y = start.y;
    while (static_cast<double>(end.y) - 0.01 > static_cast<double>(y))
    {
        rects.push_back(Rectf(x, y + offset, content.x + content.width - x + 1.0f, thickness));
        // Without a line height the walk down the lines would never advance: the first line is
        // drawn and the rest left out.
        if (step <= 0.0f)
            return rects;
        y += step;
        x = content.x;
    }
    rects.push_back(Rectf(x, y + offset, end.x - x + 1.0f, thickness));
    return rects;
}

void DrawSolidRects(const std::vector<Rectf>& rects, const ColorRGBA& color)
{
    Texture2D* white = GetWhiteTexture();
    if (white == nullptr)
        return;
    Material* material = GetGUIBlendMaterial();
    const ColorRGBA32 packed = PackGUIColor(color);
    for (const Rectf& rect : rects)
        DrawGUITextureSimple(rect, white, packed, material, -1);
}
} // namespace

std::vector<Rectf> CalcTextSelectionRects(const GUIStyle& style, const GUIDisplayState& state, const Rectf& rect,
                                          const GUIContent& content, int cursor, int selection)
{
    return SelectionRects(style, rect, BeginDecorations(style, state, rect, false), content, cursor, selection);
}

std::vector<Rectf> CalcCompositionUnderlineRects(const GUIStyle& style, const GUIDisplayState& state,
                                                 const Rectf& rect, const GUIContent& content, int first, int second)
{
    return UnderlineRects(style, rect, BeginDecorations(style, state, rect, false), content, first, second);
}

void DrawTextSelection(const GUIStyle& style, const GUIDisplayState& state, const Rectf& rect,
                       const GUIContent& content, int cursor, int selection, const ColorRGBA& cursorColor,
                       const ColorRGBA& selectionColor)
{
    const Rectf inner = BeginDecorations(style, state, rect, true);
    const ColorRGBA& tint = cursor == selection ? cursorColor : selectionColor;
    DrawSolidRects(SelectionRects(style, rect, inner, content, cursor, selection), tint * state.color);
    EndDecorations(style, state);
}

void DrawTextSelectionIfEnabled(const GUIStyle& style, const GUIDisplayState& state, const Rectf& rect,
                                const GUIContent& content, int cursor, int selection, const ColorRGBA& cursorColor,
                                const ColorRGBA& selectionColor)
{
    if (state.enabled != 0)
        DrawTextSelection(style, state, rect, content, cursor, selection, cursorColor, selectionColor);
}

void DrawCursor(const GUIStyle& style, const GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                int index, const ColorRGBA& cursorColor)
{
    if (state.enabled == 0)
        return;
    const Vector2f at = CharacterPosition(style, rect, content, index);
    DrawSolidRects({Rectf(at.x, at.y, 1.0f, GetGUIStyleLineHeight(style))}, cursorColor * state.color);
}

void DrawCompositionUnderline(const GUIStyle& style, const GUIDisplayState& state, const Rectf& rect,
                              const GUIContent& content, int first, int second, const GUIStyleState& styleState)
{
    if (state.enabled == 0)
        return;
    const Rectf inner = BeginDecorations(style, state, rect, true);
    const ColorRGBA color = styleState.textColor * state.color * state.contentColor;
    DrawSolidRects(UnderlineRects(style, rect, inner, content, first, second), color);
    EndDecorations(style, state);
}
