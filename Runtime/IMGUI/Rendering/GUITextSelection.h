#pragma once
// The decorations of a text field's text: the cursor, the selection highlight and the underline of
// the characters an input method is composing. Each is a set of solid rectangles (the built-in white
// texture tinted by a colour) drawn through the clip material, so they are clipped like the text.
// Character positions come from the style's cursor query; the line height is the style's. Main
// thread, inside the GUI's repaint.

#include "Runtime/Math/Rect.h"

#include <vector>

class GUIStyle;
struct ColorRGBA;
struct GUIContent;
struct GUIDisplayState;
struct GUIStyleState;

// A cursor (both indices equal) or the selection between them, in either order. Draws whatever the
// display's enabled flag says; callers check it.
void DrawTextSelection(const GUIStyle& style, const GUIDisplayState& state, const Rectf& rect,
                       const GUIContent& content, int cursor, int selection, const ColorRGBA& cursorColor,
                       const ColorRGBA& selectionColor);
// The same, only while the GUI is enabled.
void DrawTextSelectionIfEnabled(const GUIStyle& style, const GUIDisplayState& state, const Rectf& rect,
                                const GUIContent& content, int cursor, int selection, const ColorRGBA& cursorColor,
                                const ColorRGBA& selectionColor);
// A cursor at the index while the GUI is enabled; the clip rectangle is left as it is.
void DrawCursor(const GUIStyle& style, const GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                int index, const ColorRGBA& cursorColor);
// Underlines the characters between the indices, line by line, in the state's text colour, while the
// GUI is enabled.
void DrawCompositionUnderline(const GUIStyle& style, const GUIDisplayState& state, const Rectf& rect,
                              const GUIContent& content, int first, int second, const GUIStyleState& styleState);

// The rectangles the two drawing routines above draw, in drawing order (for the cursor one, for a
// selection one to three). The clipped content rectangle, when the style clips, is what the
// routines load as the clip rectangle.
std::vector<Rectf> CalcTextSelectionRects(const GUIStyle& style, const GUIDisplayState& state, const Rectf& rect,
                                          const GUIContent& content, int cursor, int selection);
std::vector<Rectf> CalcCompositionUnderlineRects(const GUIStyle& style, const GUIDisplayState& state,
                                                 const Rectf& rect, const GUIContent& content, int first, int second);
