#pragma once
// The three controls the GUI runs natively: the button, the toggle and the label. Each acts on the
// current event of a display's state as the control's id sees it (`GetTypeForControl`): a press
// inside takes the mouse, a release gives it back, space acts for the keyboard control, and a repaint
// draws through the style. Main thread, inside OnGUI.

#include <cstdint>

struct GUIContent;
struct GUIDisplayState;
struct Rectf;
class GUIStyle;

// The id a button asks for itself when the managed side passes none.
constexpr int32_t kGUIButtonHint = 2001146706;
// The id a toggle asks for itself when the managed side passes none.
constexpr int32_t kGUIToggleHint = static_cast<int32_t>(0x95A3A774u);

// True on a release inside while holding the mouse, and on space with keyboard focus; either sets
// GUI.changed.
bool DoButtonControl(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style,
                     int controlID);
// The value, inverted when the button would have answered true.
bool DoToggleControl(GUIDisplayState& state, const Rectf& rect, bool value, const GUIContent& content,
                     const GUIStyle& style, int controlID);
// Draws on repaint only, and sets the mouse tooltip when the mouse lies inside the label and the
// visible clip area.
void DoLabelControl(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
