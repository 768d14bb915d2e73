#pragma once
// GUI windows: an OnGUI opens a window by id with a rectangle and a managed window function; the call
// only records the window on the current display and answers the window's rectangle, which differs
// from the script's once the user dragged it. Around the listeners' OnGUI calls the dispatcher runs
// BeginWindows and EndWindows, which hand input to the window under the mouse (or to the focused or
// modal one) first, draw the windows back to front on repaint, run their functions on layout and drop
// the windows no layout called. Order, position, focus and modality last across frames: the list is
// the display's, moved into its saved focus between dispatches. Main thread only.

#include "Runtime/IMGUI/ControlIDRegistry.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class GUIStyle;
struct GUIContent;
struct GUIDisplayState;

struct GUIWindow
{
    GUIWindow();

    int id;
    // The window's own ids, attached while its function runs.
    ControlIDRegistry controlIDs;
    // In the GUI coordinates of the OnGUI that called the window.
    Rectf rect;
    // Smaller is nearer the front; a new window starts at -1, in front of all sorted ones.
    int depth;
    // A copy of the title content.
    dynamic_array<uint16_t> titleText;
    dynamic_array<uint16_t> titleTooltip;
    int32_t titleImage;
    // Set by every window call, cleared by a layout's BeginWindows: a window no layout called goes.
    bool used;
    // Dragged or moved: the next window call keeps this rectangle instead of the script's.
    bool moved;
    bool forceRect;
    // The managed delegate, skin and style, held from a layout until the end of the next other event.
    ScriptingGCHandle function;
    ScriptingGCHandle skin;
    ScriptingGCHandle style;
    // The caller's GUI values at the window call, put back while the function runs.
    ColorRGBA savedColor;
    ColorRGBA savedBackgroundColor;
    ColorRGBA savedContentColor;
    Matrix4x4f savedMatrix;
    bool savedEnabled;
};

struct GUIWindowList
{
    GUIWindowList();

    // The non-modal windows, front first once sorted.
    dynamic_array<GUIWindow*> windows;
    int focusedWindow;
    bool needsSort;
    // The window whose function is running.
    GUIWindow* currentWindow;
    // Never in the array.
    GUIWindow* modalWindow;
};

// How windows reach their managed objects. The module's default holds strong handles and calls the
// engine assembly's "GUI.CallWindowDelegate"; a test may install its own.
struct GUIWindowOperations
{
    ScriptingGCHandle (*newHandle)(ScriptingObjectPtr object);
    void (*freeHandle)(ScriptingGCHandle handle);
    // The native style of a style handle; null when it yields none.
    const GUIStyle* (*styleOf)(ScriptingGCHandle handle);
    // Runs the window's function; a managed throw is settled (ended or logged) inside.
    void (*callFunction)(const GUIWindow& window);
};
// Null puts the managed operations back.
void SetGUIWindowOperations(const GUIWindowOperations* operations);

// The window call of a running OnGUI. Inside another window's function it logs the nesting error and
// answers (0, 0, 0, 0); a second modal window is refused with the script's rectangle.
Rectf DoWindow(GUIDisplayState& state, int id, const Rectf& clientRect, ScriptingObjectPtr function,
               const GUIContent& title, ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRect,
               bool isModal);
// Around the listeners' OnGUI; the clip scope brackets the windows' turn with the clip stack.
void BeginWindows(GUIDisplayState& state, bool clipScope, bool ignoreModal);
void EndWindows(GUIDisplayState& state, bool ignoreModal);
// The end of a repaint with a modal window: it is drawn over everything.
void RepaintModalWindow(GUIDisplayState& state);
// Only inside a window function: a drag of the rectangle (window coordinates) moves the window.
void DragWindow(GUIDisplayState& state, const Rectf& dragRect);

// -1 unfocuses; while a modal window is shown only its id is taken.
void FocusWindow(GUIDisplayState& state, int id);
// Only for windows of the array; other ids are ignored.
void BringWindowToFront(GUIDisplayState& state, int id);
void BringWindowToBack(GUIDisplayState& state, int id);
void MoveWindow(GUIDisplayState& state, int id, const Rectf& rect);
// (0, 0, 0, 0) for an unknown id.
Rectf GetWindowRect(const GUIDisplayState& state, int id);
Rectf GetWindowsBounds(const GUIDisplayState& state);

// The window whose id is focused: in the array, else the modal window; null for none.
GUIWindow* GetFocusedWindow(const GUIDisplayState& state);
// The id of the window whose function is running, -1 outside window functions.
int GetCurrentWindowID(const GUIDisplayState& state);
GUIWindow* FindWindowUnderMouse(GUIWindowList& list, GUIDisplayState& state);
void CallWindow(GUIWindow& window, GUIDisplayState& state);
void SortWindows(GUIWindowList& list);
// Frees every window's managed handles.
void ReleaseWindowReferences(GUIWindowList& list);
// Destroys the list with all its windows (null is ignored).
void DestroyGUIWindowList(GUIWindowList* list);
