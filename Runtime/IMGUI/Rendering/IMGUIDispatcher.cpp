#include "Runtime/IMGUI/Rendering/IMGUIDispatcher.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/Pools/MemoryPoolAllocator.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/IMGUI/ControlIDRegistry.h"
#include "Runtime/IMGUI/Rendering/GUIWindows.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Screen/ScreenManager.h"

#include <list>

namespace
{
constexpr int kProcessGUIInputEventsPosition = 47;
// A locked cursor has no meaningful position: OnGUI sees it far outside every control.
constexpr float kLockedCursorPosition = -10000.0f;
constexpr uint16_t kTabCharacter = 9;
// What a shift-tab arrives as on some keyboards.
constexpr uint16_t kBackTabCharacter = 25;
// Layout calls of the dispatch use the behaviours' layout; the direct calls of behaviours that
// turned it off do not.
constexpr int kLayoutModeOff = 0;
constexpr int kLayoutModeOn = 1;
constexpr int kDefaultSkinMode = 0;

constinit IMGUIDispatcher* g_Dispatcher = nullptr;

int TabDirection(const InputEvent& event)
{
    if (event.type != InputEvent::kKeyDown || (event.character != kTabCharacter && event.character != kBackTabCharacter))
        return 0;
    return (event.modifiers & InputEvent::Shift) != 0 ? -1 : 1;
}

bool IsCursorLocked()
{
    const ScreenManager* screen = GetScreenManagerIfAny();
    return screen != nullptr && screen->GetLockCursor() == kCursorLockLocked;
}
} // namespace

struct IMGUIDispatcher::SortedListeners
{
    // Nodes come from the shared "mempoolalloc" pool, so a dispatch allocates none after warm-up.
    std::list<GUIListenerEntry, MemoryPoolAllocator<GUIListenerEntry>> entries;
};

IMGUIDispatcher::IMGUIDispatcher(const GUIListenerOperations& operations)
    : m_Operations(operations), m_MouseUsed(false), m_WindowsAteLastEvent(), m_Sorted(nullptr), m_LastInputTime(),
      m_MouseMoved(nullptr), m_Calls(kMemEditorGui)
{
    m_Listeners.prev = &m_Listeners;
    m_Listeners.next = &m_Listeners;
    m_Sorted = ZANTH_NEW(SortedListeners, kMemEditorGui)();
}

IMGUIDispatcher::~IMGUIDispatcher()
{
    for (SavedFocusState& saved : m_SavedFocus)
        ReleaseSavedFocusState(saved);
    ZANTH_DELETE(m_Sorted, kMemEditorGui);
    // The behaviours unlink their own nodes; they must not point at a head that is gone.
    while (m_Listeners.next != &m_Listeners)
        BehaviourUpdateManager::RemoveBehaviour(*m_Listeners.next);
    for (InputEvent& last : m_LastEvents)
        last.ReleaseBuffers();
}

void IMGUIDispatcher::RegisterOnGUIListener(BehaviourListNode& node)
{
    BehaviourUpdateManager::RemoveBehaviour(node);
    node.prev = m_Listeners.prev;
    node.next = &m_Listeners;
    m_Listeners.prev->next = &node;
    m_Listeners.prev = &node;
}

void IMGUIDispatcher::DispatchGUIEvent(InputEvent& event, bool isInput)
{
    const int display = event.displayIndex;
    GUIDisplayState* found = GetGUIDisplayState(display);
    if (found == nullptr)
        return;
    GUIDisplayState& state = *found;
    const int32_t mask = static_cast<int32_t>(1u << display);

    SetCurrentEvent(state, event);
    if (!PushGUIDisplay(display))
        return;
    RestoreFocusState(m_SavedFocus[display], state);
    state.pixelsPerPoint = 1.0f;

    Behaviour* const dialog = m_Operations.authorizationDialog != nullptr ? m_Operations.authorizationDialog() : nullptr;
    if (m_Listeners.next == &m_Listeners && dialog == nullptr)
    {
        SaveFocusState(m_SavedFocus[display], state);
        if (m_SavedFocus[display].windows != nullptr)
            ReleaseWindowReferences(*m_SavedFocus[display].windows);
        m_MouseUsed = false;
        PopGUIDisplay();
        return;
    }

    InputEvent& current = *state.event;
    if (IsCursorLocked())
    {
        current.mousePosition[0] = kLockedCursorPosition;
        current.mousePosition[1] = kLockedCursorPosition;
    }
    const int tabDirection = TabDirection(current);
    const int startType = current.type;
    const bool hasModal = state.windows != nullptr && state.windows->modalWindow != nullptr;

    bool used = false;
    m_Calls.clear();
    if (dialog != nullptr)
        m_Calls.push_back(dialog);
    else
        CollectCalls(display, mask, used);

    m_Sorted->entries.clear();
    if (!m_Calls.empty())
    {
        // A behaviour without layout may have used the event already; the layout calls must not
        // undo that, or the used event would stay in the queue.
        const int typeBeforeLayout = current.type;
        current.type = InputEvent::kLayout;
        RunLayoutPass(state, display, hasModal);
        current.type = typeBeforeLayout;
    }

    if (isInput)
        RunInputPass(state, display, startType, tabDirection, used, hasModal);
    else
        RunRepaintPass(state, display, hasModal);
    Finish(state, display, event);
}

void IMGUIDispatcher::ProcessInputEvents(InputEventQueue& queue, double realtime)
{
    for (int d = 0; d < kGUIDisplayCount; ++d)
    {
        if (const InputEvent* newest = queue.FindLastEventForDisplay(d))
            m_LastEvents[d].CopyFrom(*newest);
    }

    dynamic_array<int> usedIndices(kMemEditorGui);
    for (int i = 0; i < queue.Count(); ++i)
    {
        InputEvent local(queue.GetEvent(i));
        if (local.type == InputEvent::kMouseMove)
        {
            local.ReleaseBuffers();
            continue;
        }
        if ((local.type == InputEvent::kMouseDown || local.type == InputEvent::kMouseUp ||
             local.type == InputEvent::kKeyDown) &&
            local.displayIndex >= 0 && local.displayIndex < kGUIDisplayCount)
            m_LastInputTime[local.displayIndex] = static_cast<float>(realtime);
        DispatchGUIEvent(local, true);
        if (local.type == InputEvent::kUsed)
            usedIndices.push_back(i);
        local.ReleaseBuffers();
    }
    // Highest index first, so every index still to remove stays valid. A script may have popped
    // events from the queue meanwhile: an index past its end is gone already.
    for (size_t k = usedIndices.size(); k-- > 0;)
    {
        if (usedIndices[k] < queue.Count())
            queue.DeleteEvent(usedIndices[k]);
    }
}

void IMGUIDispatcher::RepaintDisplay(int displayIndex)
{
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount)
        return;
    SetTextFieldInput(false);
    InputEvent repaint(m_LastEvents[displayIndex]);
    repaint.type = InputEvent::kRepaint;
    repaint.displayIndex = displayIndex;
    DispatchGUIEvent(repaint, false);
    repaint.ReleaseBuffers();
}

void IMGUIDispatcher::SetDidWindowsEatLastEvent(int displayIndex, bool ate)
{
    if (displayIndex >= 0 && displayIndex < kGUIDisplayCount)
        m_WindowsAteLastEvent[displayIndex] = ate;
}

bool IMGUIDispatcher::GetDidWindowsEatLastEvent(int displayIndex) const
{
    return displayIndex >= 0 && displayIndex < kGUIDisplayCount && m_WindowsAteLastEvent[displayIndex];
}

float IMGUIDispatcher::GetLastInputTime(int displayIndex) const
{
    return displayIndex >= 0 && displayIndex < kGUIDisplayCount ? m_LastInputTime[displayIndex] : 0.0f;
}

// The walk tolerates listeners that unlink themselves or others, and new registrations, while it
// runs: the list moves onto a temporary head, and each node goes back to the dispatcher's list
// before its behaviour is looked at. A node unlinked meanwhile is no longer on the temporary list;
// one registered meanwhile lands behind the walk.
void IMGUIDispatcher::CollectCalls(int display, int32_t mask, bool& used)
{
    BehaviourListNode pending;
    pending.prev = m_Listeners.prev;
    pending.next = m_Listeners.next;
    pending.next->prev = &pending;
    pending.prev->next = &pending;
    m_Listeners.prev = &m_Listeners;
    m_Listeners.next = &m_Listeners;

    while (pending.next != &pending)
    {
        BehaviourListNode& node = *pending.next;
        RegisterOnGUIListener(node);
        Behaviour* behaviour = node.owner;
        if ((m_Operations.displayMask(behaviour) & mask) == 0)
            continue;
        if (m_Operations.usesGUILayout(behaviour))
            m_Calls.push_back(behaviour);
        else if (!used)
            used = m_Operations.callOnGUI(behaviour, kLayoutModeOff, kDefaultSkinMode, display);
    }
}

void IMGUIDispatcher::RunLayoutPass(GUIDisplayState& state, int display, bool hasModal)
{
    BeginWindows(state, true, !hasModal);
    for (Behaviour* behaviour : m_Calls)
    {
        m_Operations.callOnGUI(behaviour, kLayoutModeOn, kDefaultSkinMode, display);
        m_Sorted->entries.push_back(GUIListenerEntry{state.depth, behaviour});
    }
    // The windows' functions run after every listener has called its windows.
    BeginOnGUI(state.clip, *state.event);
    EndWindows(state, !hasModal);
    EndOnGUI(state.clip, *state.event);
    // Stable: equal depths keep the order the listeners ran in.
    m_Sorted->entries.sort([](const GUIListenerEntry& a, const GUIListenerEntry& b) { return a.depth < b.depth; });
}

bool IMGUIDispatcher::RunInputPass(GUIDisplayState& state, int display, int startType, int tabDirection, bool used,
                                   bool hasModal)
{
    state.mouseUsed = m_MouseUsed ? 1 : 0;
    if (!used)
    {
        // The windows take their input turn before the first listener above depth 0 (at once with a
        // modal window, at the latest with the last listener).
        bool windowsDone = false;
        for (auto it = m_Sorted->entries.begin(); it != m_Sorted->entries.end(); ++it)
        {
            const bool last = std::next(it) == m_Sorted->entries.end();
            if (!windowsDone && (hasModal || last || it->depth > 0))
            {
                BeginWindows(state, true, !hasModal);
                used = m_Operations.callOnGUI(it->behaviour, kLayoutModeOn, kDefaultSkinMode, display);
                EndWindows(state, !hasModal);
                windowsDone = true;
            }
            else
                used = m_Operations.callOnGUI(it->behaviour, kLayoutModeOn, kDefaultSkinMode, display);
            if (used)
                break;
        }
    }

    if (startType == InputEvent::kMouseDown)
    {
        if (!used)
            state.keyboardControl = 0;
        state.mouseUsed = used || state.mouseUsed != 0 ? 1 : 0;
    }
    else if (startType == InputEvent::kMouseUp)
        state.mouseUsed = used || state.mouseUsed != 0 ? 1 : 0;

    if (tabDirection != 0 && !used && !m_Sorted->entries.empty())
    {
        dynamic_array<ControlIDRegistry*> registries(kMemEditorGui);
        // Inside a focused window Tab cycles over that window's controls alone.
        if (GUIWindow* focused = GetFocusedWindow(state))
            registries.push_back(&focused->controlIDs);
        else
        {
            registries.reserve(m_Sorted->entries.size());
            for (const GUIListenerEntry& entry : m_Sorted->entries)
                registries.push_back(m_Operations.getRegistry(entry.behaviour));
        }
        CycleKeyboardControl(state, registries.data(), static_cast<int>(registries.size()), tabDirection > 0);
    }
    return used;
}

void IMGUIDispatcher::RunRepaintPass(GUIDisplayState& state, int display, bool hasModal)
{
    state.mouseUsed = 0;
    m_MouseUsed = false;
    BeginWindows(state, true, !hasModal);
    // The windows are drawn over every listener above depth 0 and under the others.
    bool windowsDone = false;
    for (auto it = m_Sorted->entries.rbegin(); it != m_Sorted->entries.rend(); ++it)
    {
        m_Operations.callOnGUI(it->behaviour, kLayoutModeOn, kDefaultSkinMode, display);
        const auto next = std::next(it);
        if (!windowsDone && (next == m_Sorted->entries.rend() || next->depth <= 0))
        {
            BeginOnGUI(state.clip, *state.event);
            EndWindows(state, !hasModal);
            EndOnGUI(state.clip, *state.event);
            windowsDone = true;
        }
    }
    if (hasModal)
    {
        BeginOnGUI(state.clip, *state.event);
        RepaintModalWindow(state);
        EndOnGUI(state.clip, *state.event);
    }
}

void IMGUIDispatcher::Finish(GUIDisplayState& state, int display, InputEvent& callerEvent)
{
    SaveFocusState(m_SavedFocus[display], state);
    if (m_SavedFocus[display].windows != nullptr)
        ReleaseWindowReferences(*m_SavedFocus[display].windows);
    m_MouseUsed = state.mouseUsed != 0;
    if (m_MouseUsed && m_MouseMoved != nullptr)
        m_MouseMoved();
    callerEvent.type = state.event->type;
    m_Calls.clear();
    PopGUIDisplay();
}

IMGUIDispatcher* GetIMGUIDispatcher()
{
    return g_Dispatcher;
}

void CreateIMGUIDispatcher(const GUIListenerOperations& operations)
{
    if (g_Dispatcher != nullptr)
        return;
    g_PlayerLoopHooks.subHook7 = &RepaintGUIForDisplay;
    SetPlayerLoopHook(kProcessGUIInputEventsPosition, &ProcessGUIInputEvents);
    g_Dispatcher = ZANTH_NEW(IMGUIDispatcher, kMemEditorGui)(operations);
    CreateGUIDisplayStates();
}

void DestroyIMGUIDispatcher()
{
    if (g_Dispatcher == nullptr)
        return;
    DestroyGUIDisplayStates();
    ZANTH_DELETE(g_Dispatcher, kMemEditorGui);
    g_Dispatcher = nullptr;
    if (g_PlayerLoopHooks.subHook7 == &RepaintGUIForDisplay)
        g_PlayerLoopHooks.subHook7 = nullptr;
    if (GetPlayerLoopHook(kProcessGUIInputEventsPosition) == &ProcessGUIInputEvents)
        SetPlayerLoopHook(kProcessGUIInputEventsPosition, nullptr);
}

void ProcessGUIInputEvents()
{
    InputEventQueue* queue = GetInputEventQueue();
    if (g_Dispatcher == nullptr || queue == nullptr)
        return;
    const TimeManager* time = GetTimeManager();
    g_Dispatcher->ProcessInputEvents(*queue, time != nullptr ? time->GetRealtime() : 0.0);
}

void RepaintGUIForDisplay(int displayIndex)
{
    if (g_Dispatcher != nullptr)
        g_Dispatcher->RepaintDisplay(displayIndex);
}
