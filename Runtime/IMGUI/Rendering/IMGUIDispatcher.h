#pragma once
// The one object that runs the OnGUI methods of all script behaviours: for every queued input event
// (player-loop position 47, `ProcessGUIInputEvents`) and once per display with a repaint event (the
// render hook's GUI repaint callback, `RepaintGUIForDisplay`). Each dispatch first gives every
// listener a layout event, orders the listeners by the GUI depth they left, then runs input from the
// lowest depth up (stopping at the first listener that uses the event) or repaints from the highest
// depth down, so the lowest depth is drawn last, on top. The GUI module creates it when it
// initialises and destroys it at shutdown. Main thread only.

#include "Runtime/BaseClasses/BehaviourUpdateManager.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Behaviour;
class ControlIDRegistry;

// How the dispatcher reaches a listener's behaviour. The module installs the script behaviours'
// operations; a test may install its own.
struct GUIListenerOperations
{
    // The behaviour's GUI operation: its OnGUI for the current event of the display; true when it
    // used the event.
    bool (*callOnGUI)(Behaviour* behaviour, int layoutMode, int skinMode, int display);
    // The behaviour's control-id registry, made on first use.
    ControlIDRegistry* (*getRegistry)(Behaviour* behaviour);
    bool (*usesGUILayout)(Behaviour* behaviour);
    int32_t (*displayMask)(Behaviour* behaviour);
    // The user-authorization dialog's behaviour while it exists (it then gets the GUI alone), else
    // null.
    Behaviour* (*authorizationDialog)();
};

struct GUIListenerEntry
{
    int depth;
    Behaviour* behaviour;
};

class IMGUIDispatcher
{
public:
    explicit IMGUIDispatcher(const GUIListenerOperations& operations);
    ~IMGUIDispatcher();
    IMGUIDispatcher(const IMGUIDispatcher&) = delete;
    IMGUIDispatcher& operator=(const IMGUIDispatcher&) = delete;

    // Appends the node to the listeners (a node linked elsewhere is unlinked first).
    void RegisterOnGUIListener(BehaviourListNode& node);
    // Runs one event through the listeners of its display; on return the event's type is the type
    // it ended with (kUsed when a listener used it). An event whose display index lies outside 0-7
    // has no state and is left alone.
    void DispatchGUIEvent(InputEvent& event, bool isInput);
    // Every queued event except mouse moves, in queue order; the used ones leave the queue after
    // the pass, the highest index first.
    void ProcessInputEvents(InputEventQueue& queue, double realtime);
    // A repaint of the display, made from its newest queued event.
    void RepaintDisplay(int displayIndex);

    bool GetMouseUsed() const { return m_MouseUsed; }
    void SetDidWindowsEatLastEvent(int displayIndex, bool ate);
    bool GetDidWindowsEatLastEvent(int displayIndex) const;
    // Real time in seconds of the display's last mouse-down, mouse-up or key-down.
    float GetLastInputTime(int displayIndex) const;
    const InputEvent& GetLastEvent(int displayIndex) const { return m_LastEvents[displayIndex]; }
    SavedFocusState& GetSavedFocus(int displayIndex) { return m_SavedFocus[displayIndex]; }

    // Called after a pass that ended with the mouse over GUI (installed by the module: the managed
    // "SendMouseEvents.SetMouseMoved"). Null calls nothing.
    typedef void (*MouseMovedFunction)();
    void SetMouseMovedFunction(MouseMovedFunction function) { m_MouseMoved = function; }

private:
    struct SortedListeners;

    void CollectCalls(int display, int32_t mask, bool& used);
    void RunLayoutPass(GUIDisplayState& state, int display, bool hasModal);
    bool RunInputPass(GUIDisplayState& state, int display, int startType, int tabDirection, bool used,
                      bool hasModal);
    void RunRepaintPass(GUIDisplayState& state, int display, bool hasModal);
    void Finish(GUIDisplayState& state, int display, InputEvent& callerEvent);

    GUIListenerOperations m_Operations;
    // Circular, with this node as its head, in registration order.
    BehaviourListNode m_Listeners;
    bool m_MouseUsed;
    bool m_WindowsAteLastEvent[kGUIDisplayCount];
    SortedListeners* m_Sorted;
    float m_LastInputTime[kGUIDisplayCount];
    InputEvent m_LastEvents[kGUIDisplayCount];
    SavedFocusState m_SavedFocus[kGUIDisplayCount];
    MouseMovedFunction m_MouseMoved;
    // The listeners of the running dispatch that take part in layout, reused between dispatches.
    dynamic_array<Behaviour*> m_Calls;
};

// The module's dispatcher (null outside the module's life), and the pair that makes and frees it
// together with the eight display states and installs the frame hooks.
IMGUIDispatcher* GetIMGUIDispatcher();
void CreateIMGUIDispatcher(const GUIListenerOperations& operations);
void DestroyIMGUIDispatcher();
// Player-loop position 47 and the render hook's GUI repaint callback.
void ProcessGUIInputEvents();
void RepaintGUIForDisplay(int displayIndex);
