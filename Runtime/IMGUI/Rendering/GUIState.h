#pragma once
// The GUI state of each display (0 to 7): what the managed GUI calls of a running OnGUI read and
// write (colours, enabled, changed, depth, keyboard focus, control names, the control-id registry of
// the running behaviour, the current event), the process-wide hot control and permanent-id counter
// they share, and the stack of display indices that tells every GUI call which display's state is
// current. The module creates the eight states when it initialises and destroys them when it shuts
// down; between those, `GetGUIDisplayState` answers them. Main thread only.

#include "Runtime/IMGUI/ControlIDRegistry.h"
#include "Runtime/IMGUI/Rendering/GUIClip.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Math/Color.h"

#include <cstdint>
#include <map>
#include <string>

struct InputEvent;
struct Rectf;
struct GUIWindowList;

enum
{
    kGUIDisplayCount = 8,
    kGUIDisplayStackCapacity = 128,
};

// Ids that live across displays: the counter every new control id and permanent id is taken from,
// and the control that holds the mouse.
struct SharedControlState
{
    int nextPermanentID = 1;
    int hotControl = 0;
    bool topWindowRepaint = true;
};

// Control names by name (bytewise order): the id and the GUI window (-1 outside windows) it was
// given in.
struct NamedControl
{
    int controlID;
    int windowID;
};
typedef std::map<std::string, NamedControl> NamedControlMap;

struct GUIDisplayState
{
    int keyboardControl;
    NamedControlMap* namedControls;
    ColorRGBA color;
    ColorRGBA backgroundColor;
    ColorRGBA contentColor;
    int enabled;
    int changed;
    int depth;
    int focusShown;
    std::string* nextControlName;
    ControlIDRegistry* registry;
    ClipStackState clip;
    int mouseUsed;
    SharedControlState* shared;
    InputEvent* event;
    bool ownsEvent;
    // OnGUI calls in progress on this state.
    int nesting;
    float pixelsPerPoint;
    int displayIndex;
    // The tooltips of the control under the mouse and of the keyboard control, set while drawing.
    dynamic_array<uint16_t> mouseTooltip;
    dynamic_array<uint16_t> keyboardTooltip;
    // The display's GUI windows, made by the first window call.
    GUIWindowList* windows;
};

// A display's focus between dispatches; the control-name map and the window list are moved, never
// copied, so exactly one of this record and the display state owns each.
struct SavedFocusState
{
    int keyboardControl = 0;
    int focusShown = 1;
    GUIWindowList* windows = nullptr;
    NamedControlMap* namedControls = nullptr;
};

// The eight states in index order (the first also makes the shared state), and their release.
// Creating again while they exist changes nothing.
void CreateGUIDisplayStates();
void DestroyGUIDisplayStates();
// Null for an index outside 0-7 or while the states do not exist.
GUIDisplayState* GetGUIDisplayState(int displayIndex);
SharedControlState* GetSharedControlState();

// The display stack bracketing each dispatch. A push past 128 entries is refused (false) and
// writes nothing; a pop of the empty stack does nothing.
bool PushGUIDisplay(int displayIndex);
void PopGUIDisplay();
// The top entry, or 0 while the stack is empty.
int GetCurrentGUIDisplay();
// The state of the current display; null while the states do not exist.
GUIDisplayState* GetCurrentGUIDisplayState();

void RestoreFocusState(SavedFocusState& saved, GUIDisplayState& state);
void SaveFocusState(SavedFocusState& saved, GUIDisplayState& state);
// Frees what a saved focus state owns.
void ReleaseSavedFocusState(SavedFocusState& saved);

// The per-call bracket of every OnGUI: colours white, enabled, unchanged, depth 1, the registry
// attached and reset; then the pending name and both tooltips freed and the registry detached.
void BeginGUIState(GUIDisplayState& state, ControlIDRegistry* registry);
void EndGUIState(GUIDisplayState& state);

// A control id for the hint: outside OnGUI a fresh permanent id; inside, the running registry's
// (-1 while the event is used). A pending control name goes to the id unless the focus type is 2.
inline int GetControlIDNoRect(GUIDisplayState& state, int hint, int focusType);
inline int GetControlIDWithRect(GUIDisplayState& state, int hint, int focusType, const Rectf& rect);
// The pending control name goes to the id; rare, so kept out of the requests' inline path.
void NameNextControl(GUIDisplayState& state, int id);
// The name for the next control id (null clears it).
void SetNextControlName(GUIDisplayState& state, const char* name);
// The named control gets the keyboard focus; an unknown name clears it.
void FocusControl(GUIDisplayState& state, const char* name);
// The first name (in name order) of the keyboard control, "" when it has none.
std::string GetNameOfFocusedControl(const GUIDisplayState& state);
// Each replaces its tooltip with a copy of the UTF-16 text.
void SetMouseTooltip(GUIDisplayState& state, const uint16_t* text, int32_t length);
void SetKeyboardTooltip(GUIDisplayState& state, const uint16_t* text, int32_t length);
// Tab: the keyboard focus moves over the registries as they ran for this key-down.
void CycleKeyboardControl(GUIDisplayState& state, ControlIDRegistry* const* registries, int count, bool forward);

// The event record of the state: the dispatcher's copy for the running pass, or a script's record.
// Replacing it frees an event the state owned; the state then owns none.
void SetEventPointer(GUIDisplayState& state, InputEvent* event);
// Makes the managed master event current for the event's display, then copies the event into the
// state's record.
void SetCurrentEvent(GUIDisplayState& state, const InputEvent& event);

// The type managed code sees for the state's current event (Event.type): a disabled GUI shows only
// repaint, layout and used; with the mouse outside the top clip, clicks and drags show as ignored.
int GetEventTypeForGUI(const GUIDisplayState& state, const InputEvent& event);
// The type a control with that id acts on: while another control holds the mouse, mouse events
// outside the clip reach only the hot control and key events only it or the keyboard control.
int GetTypeForControl(const GUIDisplayState& state, const InputEvent& event, int controlID);

// The managed side of SetCurrentEvent, installed by the module: it calls the engine assembly's
// "Event.Internal_MakeMasterEventCurrent" with the display index. Null calls nothing.
typedef void (*MakeMasterEventCurrentFunction)(int displayIndex);
void SetMakeMasterEventCurrentFunction(MakeMasterEventCurrentFunction function);

// Every control asks for its id once per event, up to thousands per OnGUI: the request is inline.
namespace gui_state_detail
{
inline int GetControlID(GUIDisplayState& state, int hint, int focusType, const Rectf* rect)
{
    if (state.registry == nullptr)
        return state.shared->nextPermanentID++;
    const ControlIDRegistry::RequestContext context = {state.event->type, state.enabled != 0, state.keyboardControl,
                                                       &state.shared->nextPermanentID};
    const int id = state.registry->GetControlID(hint, focusType, context, rect);
    // Focus type 2 never takes a control name.
    if (focusType != 2 && state.nextControlName != nullptr)
        NameNextControl(state, id);
    return id;
}
} // namespace gui_state_detail

inline int GetControlIDNoRect(GUIDisplayState& state, int hint, int focusType)
{
    return gui_state_detail::GetControlID(state, hint, focusType, nullptr);
}

inline int GetControlIDWithRect(GUIDisplayState& state, int hint, int focusType, const Rectf& rect)
{
    return gui_state_detail::GetControlID(state, hint, focusType, &rect);
}
