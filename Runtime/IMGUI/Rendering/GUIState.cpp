#include "Runtime/IMGUI/Rendering/GUIState.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/IMGUI/ControlIDRegistry.h"
#include "Runtime/IMGUI/Rendering/GUIWindows.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Math/Rect.h"

namespace
{
constexpr ColorRGBA kWhite(1.0f, 1.0f, 1.0f, 1.0f);

struct GUIStateGlobals
{
    GUIDisplayState* states[kGUIDisplayCount];
    SharedControlState* shared;
    int displayStack[kGUIDisplayStackCapacity];
    int stackTop;
    MakeMasterEventCurrentFunction makeMasterEventCurrent;
};
constinit GUIStateGlobals g_GUIState = {{}, nullptr, {}, -1, nullptr};

GUIDisplayState* CreateGUIDisplayState(int displayIndex)
{
    if (g_GUIState.shared == nullptr)
        g_GUIState.shared = ZANTH_NEW(SharedControlState, kMemEditorGui)();
    GUIDisplayState* state = ZANTH_NEW(GUIDisplayState, kMemEditorGui)();
    state->keyboardControl = 0;
    state->namedControls = nullptr;
    state->color = state->backgroundColor = state->contentColor = kWhite;
    state->enabled = 1;
    state->changed = 0;
    state->depth = 0;
    state->focusShown = 1;
    state->nextControlName = nullptr;
    state->registry = nullptr;
    state->mouseUsed = 0;
    state->shared = g_GUIState.shared;
    state->event = ZANTH_NEW(InputEvent, kMemEditorGui)(displayIndex);
    state->ownsEvent = true;
    state->nesting = 0;
    state->pixelsPerPoint = 1.0f;
    state->displayIndex = displayIndex;
    state->windows = nullptr;
    return state;
}

void FreeOwnedEvent(GUIDisplayState& state)
{
    if (!state.ownsEvent || state.event == nullptr)
        return;
    state.event->ReleaseBuffers();
    ZANTH_DELETE(state.event, kMemEditorGui);
    state.event = nullptr;
    state.ownsEvent = false;
}

void FreeNextControlName(GUIDisplayState& state)
{
    if (state.nextControlName == nullptr)
        return;
    ZANTH_DELETE(state.nextControlName, kMemEditorGui);
    state.nextControlName = nullptr;
}

void DestroyGUIDisplayState(GUIDisplayState* state)
{
    FreeOwnedEvent(*state);
    FreeNextControlName(*state);
    if (state->namedControls != nullptr)
        ZANTH_DELETE(state->namedControls, kMemEditorGui);
    DestroyGUIWindowList(state->windows);
    ZANTH_DELETE(state, kMemEditorGui);
}

bool IsMouseType(int type)
{
    return type == InputEvent::kMouseDown || type == InputEvent::kMouseUp || type == InputEvent::kMouseMove ||
           type == InputEvent::kMouseDrag;
}

// The types that act like a click and are therefore hidden outside the top clip.
bool IsClickType(int type)
{
    return type == InputEvent::kMouseDown || type == InputEvent::kMouseUp || type == InputEvent::kDragUpdated ||
           type == InputEvent::kDragPerform || type == InputEvent::kNeverQueued;
}
} // namespace

void CreateGUIDisplayStates()
{
    for (int d = 0; d < kGUIDisplayCount; ++d)
    {
        if (g_GUIState.states[d] == nullptr)
            g_GUIState.states[d] = CreateGUIDisplayState(d);
    }
}

void DestroyGUIDisplayStates()
{
    for (int d = 0; d < kGUIDisplayCount; ++d)
    {
        if (g_GUIState.states[d] != nullptr)
            DestroyGUIDisplayState(g_GUIState.states[d]);
        g_GUIState.states[d] = nullptr;
    }
    if (g_GUIState.shared != nullptr)
        ZANTH_DELETE(g_GUIState.shared, kMemEditorGui);
    g_GUIState.shared = nullptr;
    g_GUIState.stackTop = -1;
}

GUIDisplayState* GetGUIDisplayState(int displayIndex)
{
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount)
        return nullptr;
    return g_GUIState.states[displayIndex];
}

SharedControlState* GetSharedControlState()
{
    return g_GUIState.shared;
}

bool PushGUIDisplay(int displayIndex)
{
    if (g_GUIState.stackTop + 1 >= kGUIDisplayStackCapacity)
        return false;
    g_GUIState.displayStack[++g_GUIState.stackTop] = displayIndex;
    return true;
}

void PopGUIDisplay()
{
    if (g_GUIState.stackTop >= 0)
        --g_GUIState.stackTop;
}

int GetCurrentGUIDisplay()
{
    return g_GUIState.stackTop >= 0 ? g_GUIState.displayStack[g_GUIState.stackTop] : 0;
}

GUIDisplayState* GetCurrentGUIDisplayState()
{
    return GetGUIDisplayState(GetCurrentGUIDisplay());
}

void RestoreFocusState(SavedFocusState& saved, GUIDisplayState& state)
{
    state.keyboardControl = saved.keyboardControl;
    state.focusShown = saved.focusShown;
    state.namedControls = saved.namedControls;
    // A list the state still holds (a nested dispatch) is not lost: the saved one only moves in
    // when the state has none.
    if (state.windows == nullptr)
    {
        state.windows = saved.windows;
        saved.windows = nullptr;
    }
}

void SaveFocusState(SavedFocusState& saved, GUIDisplayState& state)
{
    saved.keyboardControl = state.keyboardControl;
    saved.focusShown = state.focusShown;
    saved.namedControls = state.namedControls;
    state.namedControls = nullptr;
    if (saved.windows == nullptr)
    {
        saved.windows = state.windows;
        state.windows = nullptr;
    }
}

void ReleaseSavedFocusState(SavedFocusState& saved)
{
    if (saved.namedControls != nullptr)
        ZANTH_DELETE(saved.namedControls, kMemEditorGui);
    saved.namedControls = nullptr;
    DestroyGUIWindowList(saved.windows);
    saved.windows = nullptr;
}

void BeginGUIState(GUIDisplayState& state, ControlIDRegistry* registry)
{
    state.color = state.backgroundColor = state.contentColor = kWhite;
    state.enabled = 1;
    state.changed = 0;
    state.depth = 1;
    state.registry = registry;
    if (registry != nullptr)
        registry->Reset();
    ++state.nesting;
}

void EndGUIState(GUIDisplayState& state)
{
    FreeNextControlName(state);
    // A tooltip belongs to the call whose controls set it: kept, it would still show after the
    // pointer has left its control, since a control away from the pointer sets none.
    state.mouseTooltip.free_memory();
    state.keyboardTooltip.free_memory();
    --state.nesting;
    state.registry = nullptr;
}

void SetMouseTooltip(GUIDisplayState& state, const uint16_t* text, int32_t length)
{
    state.mouseTooltip.assign(text, text + (length > 0 ? length : 0));
}

void SetKeyboardTooltip(GUIDisplayState& state, const uint16_t* text, int32_t length)
{
    state.keyboardTooltip.assign(text, text + (length > 0 ? length : 0));
}

void NameNextControl(GUIDisplayState& state, int id)
{
    if (state.namedControls == nullptr)
        state.namedControls = ZANTH_NEW(NamedControlMap, kMemEditorGui)();
    NamedControlMap& names = *state.namedControls;
    for (NamedControlMap::iterator it = names.begin(); it != names.end();)
    {
        if (it->second.controlID == id && it->first != *state.nextControlName)
            it = names.erase(it);
        else
            ++it;
    }
    names[*state.nextControlName] = NamedControl{id, GetCurrentWindowID(state)};
    FreeNextControlName(state);
}


void SetNextControlName(GUIDisplayState& state, const char* name)
{
    FreeNextControlName(state);
    if (name != nullptr)
        state.nextControlName = ZANTH_NEW(std::string, kMemEditorGui)(name);
}

void FocusControl(GUIDisplayState& state, const char* name)
{
    if (state.namedControls != nullptr && name != nullptr)
    {
        const NamedControlMap::const_iterator found = state.namedControls->find(name);
        if (found != state.namedControls->end())
        {
            state.keyboardControl = found->second.controlID;
            FocusWindow(state, found->second.windowID);
            return;
        }
    }
    state.keyboardControl = 0;
    FocusWindow(state, -1);
}

std::string GetNameOfFocusedControl(const GUIDisplayState& state)
{
    if (state.namedControls == nullptr)
        return std::string();
    for (const NamedControlMap::value_type& named : *state.namedControls)
    {
        if (named.second.controlID == state.keyboardControl)
            return named.first;
    }
    return std::string();
}

void CycleKeyboardControl(GUIDisplayState& state, ControlIDRegistry* const* registries, int count, bool forward)
{
    state.keyboardControl = FindNextKeyboardControl(registries, count, forward);
}

void SetEventPointer(GUIDisplayState& state, InputEvent* event)
{
    if (state.event == event)
        return;
    FreeOwnedEvent(state);
    state.ownsEvent = false;
    state.event = event;
}

void SetCurrentEvent(GUIDisplayState& state, const InputEvent& event)
{
    if (g_GUIState.makeMasterEventCurrent != nullptr)
        g_GUIState.makeMasterEventCurrent(event.displayIndex);
    if (state.event != nullptr && state.event != &event)
        state.event->CopyFrom(event);
}

int GetEventTypeForGUI(const GUIDisplayState& state, const InputEvent& event)
{
    const int type = event.type;
    if (state.enabled == 0)
        return type == InputEvent::kRepaint || type == InputEvent::kLayout || type == InputEvent::kUsed ? type
                                                                                                         : InputEvent::kIgnore;
    if (state.clip.mouseInTopClip)
        return type;
    return IsClickType(type) ? InputEvent::kIgnore : type;
}

int GetTypeForControl(const GUIDisplayState& state, const InputEvent& event, int controlID)
{
    const int hot = state.shared->hotControl;
    if (hot == 0)
        return GetEventTypeForGUI(state, event);
    const int type = event.type;
    if (IsMouseType(type))
    {
        if (state.enabled == 0)
            return InputEvent::kIgnore;
        return state.clip.mouseInTopClip || controlID == hot ? type : InputEvent::kIgnore;
    }
    if (type == InputEvent::kKeyDown || type == InputEvent::kKeyUp || type == InputEvent::kScrollWheel)
    {
        if (state.enabled == 0)
            return InputEvent::kIgnore;
        return state.clip.mouseInTopClip || controlID == hot || controlID == state.keyboardControl ? type
                                                                                                 : InputEvent::kIgnore;
    }
    return type;
}

void SetMakeMasterEventCurrentFunction(MakeMasterEventCurrentFunction function)
{
    g_GUIState.makeMasterEventCurrent = function;
}
