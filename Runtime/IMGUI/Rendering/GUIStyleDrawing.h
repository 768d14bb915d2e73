#pragma once
// How a control draws through its style in a repaint: the style picks one of its eight states from
// the interaction flags (a state counts only when it has a background), snaps the rectangle to whole
// pixels, skips rectangles above or below the visible clip area, and hands background and content
// to the clip-shader drawing. The control-id form derives the flags from the GUI state and records
// tooltips. Main thread only, inside the GUI's repaint.

struct ColorRGBA;
struct GUIContent;
struct GUIDisplayState;
struct GUIStyleState;
struct Rectf;
class GUIStyle;

struct GUIDrawFlags
{
    bool isHover = false;
    bool isActive = false;
    bool on = false;
    bool hasKeyboardFocus = false;
};

// A disabled GUI draws normal, or for an on style onNormal when it has a background, else normal.
const GUIStyleState& GetGUIStyleState(const GUIStyle& style, const GUIDisplayState& state, const GUIDrawFlags& flags);
// The rectangle as drawn: the fixed sizes, edges snapped to whole pixels.
Rectf SnapGUIStyleRect(const GUIStyle& style, const Rectf& rect);
void DrawGUIStyle(const GUIStyle& style, GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                  GUIDrawFlags flags);
// A text field: the rectangle snapped by position and size, not culled, hover not masked; with
// keyboard focus the selection (or, while composing, the underline and a cursor at the last
// position) between background and text.
void DrawGUIStyleWithTextSelection(const GUIStyle& style, GUIDisplayState& state, const Rectf& rect,
                                   const GUIContent& content, GUIDrawFlags flags, bool drawSelectionAsComposition,
                                   int first, int last, const ColorRGBA& cursorColor, const ColorRGBA& selectionColor);
void DrawGUIStyleWithControlID(const GUIStyle& style, GUIDisplayState& state, const Rectf& rect,
                               const GUIContent& content, int controlID, bool on);
