#include "Runtime/IMGUI/Rendering/GUIWindows.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/IMGUI/Rendering/GUIContent.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/IMGUI/Rendering/GUIStyleDrawing.h"
#include "Runtime/IMGUI/Rendering/IMGUIModule.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <algorithm>
#include <limits>

namespace
{
// Tools match the modal errors by this file and these lines.
const char kWindowsSourceFile[] = "Runtime/IMGUI/GUIWindows";
constexpr int kTwoModalWindowsLine = 152;
constexpr int kNewerWindowNotModalLine = 190;
const char kNestedWindowMessage[] =
    "GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.";
const char kTwoModalWindowsMessage[] = "You cannot show two modal windows at once";
const char kNewerWindowNotModalMessage[] = "Attempting to show modal windows at once; the newer windows will not be modal";
const char kDragOutsideWindowMessage[] = "Dragwindow can only be called within a window callback";

constexpr int kNewWindowDepth = -1;
constexpr int kNoFocusedWindow = -1;
// The drag control takes part in no keyboard cycling.
constexpr int kPassiveFocusType = 2;
constexpr int kDragHint = 0;

// One drag at a time, whichever display: the mouse's offset from the window's corner and the size
// the window keeps while it follows.
struct WindowDrag
{
    Vector2f offset;
    float width;
    float height;
};
constinit WindowDrag s_Drag = {};

ScriptingGCHandle NewManagedHandle(ScriptingObjectPtr object)
{
    return ScriptingGCHandleNew(object);
}

void FreeManagedHandle(ScriptingGCHandle handle)
{
    ScriptingGCHandleFree(handle);
}

const GUIStyle* ManagedStyleOf(ScriptingGCHandle handle)
{
    return static_cast<const GUIStyle*>(GetScriptingRecordPointer(ScriptingGCHandleGetTarget(handle)));
}

void CallManagedWindowFunction(const GUIWindow& window)
{
    const IMGUIManagedHooks& hooks = GetIMGUIManagedHooks();
    if (hooks.callWindowDelegate == nullptr)
        return;
    ManagedMethodCall call;
    call.InitFromMethod(hooks.callWindowDelegate);
    call.arguments.AddObject(ScriptingGCHandleGetTarget(window.function));
    call.arguments.AddInt(window.id);
    call.arguments.AddObject(ScriptingGCHandleGetTarget(window.skin));
    call.arguments.AddInt(window.forceRect ? 1 : 0);
    call.arguments.AddFloat(window.rect.width);
    call.arguments.AddFloat(window.rect.height);
    call.arguments.AddObject(ScriptingGCHandleGetTarget(window.style));
    call.logException = false;
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
    if (exception == nullptr)
        return;
    bool handled = false;
    if (hooks.endGUIFromException != nullptr)
    {
        ManagedMethodCall end;
        end.InitFromMethod(hooks.endGUIFromException);
        end.arguments.AddObject(exception);
        end.logException = false;
        ScriptingObjectPtr endException = nullptr;
        handled = end.InvokeBoolean(endException);
    }
    if (!handled)
        LogManagedException(exception, 0, "");
}

constexpr GUIWindowOperations kManagedWindowOperations = {&NewManagedHandle, &FreeManagedHandle, &ManagedStyleOf,
                                                          &CallManagedWindowFunction};
constinit const GUIWindowOperations* g_WindowOperations = &kManagedWindowOperations;

void LogWindowError(const char* message, const char* file, int line)
{
    EmitLogMessage(message, 0, file, line, kLogModeError, 0, 0, 0);
}

void FreeWindowHandles(GUIWindow& window)
{
    for (ScriptingGCHandle* handle : {&window.function, &window.skin, &window.style})
    {
        g_WindowOperations->freeHandle(*handle);
        *handle = kScriptingGCHandleNone;
    }
}

void DestroyWindow(GUIWindow* window)
{
    if (window == nullptr)
        return;
    FreeWindowHandles(*window);
    ZANTH_DELETE(window, kMemEditorGui);
}

bool WindowRectContains(const Rectf& rect, float x, float y)
{
    return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
}

Vector2f TransformWindowPoint(const Matrix4x4f& matrix, const Vector2f& point)
{
    const Vector3f p = matrix.MultiplyPoint3(Vector3f(point.x, point.y, 0.0f));
    return Vector2f(p.x, p.y);
}

GUIWindow* FindWindow(const GUIWindowList& list, int id)
{
    for (GUIWindow* window : list.windows)
    {
        if (window->id == id)
            return window;
    }
    if (list.modalWindow != nullptr && list.modalWindow->id == id)
        return list.modalWindow;
    return nullptr;
}

GUIWindow* FindArrayWindow(const GUIWindowList& list, int id)
{
    for (GUIWindow* window : list.windows)
    {
        if (window->id == id)
            return window;
    }
    return nullptr;
}

void RemoveFromArray(GUIWindowList& list, GUIWindow* window)
{
    auto it = std::find(list.windows.begin(), list.windows.end(), window);
    if (it != list.windows.end())
        list.windows.erase(it);
    list.needsSort = true;
}

// The display's GUI values that a window's turn changes and must give back.
struct SavedGUIValues
{
    ColorRGBA color;
    ColorRGBA backgroundColor;
    ColorRGBA contentColor;
    int enabled;
    Matrix4x4f matrix;
};

SavedGUIValues SaveGUIValues(const GUIDisplayState& state)
{
    return SavedGUIValues{state.color, state.backgroundColor, state.contentColor, state.enabled, state.clip.matrix};
}

void RestoreGUIValues(GUIDisplayState& state, const SavedGUIValues& saved)
{
    state.color = saved.color;
    state.backgroundColor = saved.backgroundColor;
    state.contentColor = saved.contentColor;
    state.enabled = saved.enabled;
    SetGUIMatrix(state.clip, *state.event, saved.matrix);
}

void RunWindowIfItHasAFunction(GUIWindow* window, GUIDisplayState& state)
{
    if (window != nullptr && window->function != kScriptingGCHandleNone)
        CallWindow(*window, state);
}
} // namespace

GUIWindow::GUIWindow()
    : id(0), rect(0.0f, 0.0f, 0.0f, 0.0f), depth(kNewWindowDepth), titleText(kMemEditorGui), titleTooltip(kMemEditorGui),
      titleImage(0), used(false), moved(false), forceRect(false), function(kScriptingGCHandleNone),
      skin(kScriptingGCHandleNone), style(kScriptingGCHandleNone), savedColor(1.0f, 1.0f, 1.0f, 1.0f),
      savedBackgroundColor(1.0f, 1.0f, 1.0f, 1.0f), savedContentColor(1.0f, 1.0f, 1.0f, 1.0f),
      savedMatrix(Matrix4x4f::kIdentity), savedEnabled(true)
{
}

GUIWindowList::GUIWindowList()
    : windows(kMemEditorGui), focusedWindow(kNoFocusedWindow), needsSort(false), currentWindow(nullptr),
      modalWindow(nullptr)
{
}

void SetGUIWindowOperations(const GUIWindowOperations* operations)
{
    g_WindowOperations = operations != nullptr ? operations : &kManagedWindowOperations;
}

Rectf DoWindow(GUIDisplayState& state, int id, const Rectf& clientRect, ScriptingObjectPtr function,
               const GUIContent& title, ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRect, bool isModal)
{
    if (state.windows == nullptr)
        state.windows = ZANTH_NEW(GUIWindowList, kMemEditorGui)();
    GUIWindowList& list = *state.windows;
    if (list.currentWindow != nullptr)
    {
        LogWindowError(kNestedWindowMessage, "", 0);
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    }

    GUIWindow* window = FindWindow(list, id);
    if (window == nullptr)
    {
        if (isModal && list.modalWindow != nullptr)
        {
            LogWindowError(kTwoModalWindowsMessage, kWindowsSourceFile, kTwoModalWindowsLine);
            return clientRect;
        }
        window = ZANTH_NEW(GUIWindow, kMemEditorGui)();
        window->id = id;
        if (isModal)
            list.modalWindow = window;
        else
        {
            list.windows.push_back(window);
            list.needsSort = true;
        }
    }
    else if (isModal && window != list.modalWindow)
    {
        if (list.modalWindow != nullptr)
            LogWindowError(kNewerWindowNotModalMessage, kWindowsSourceFile, kNewerWindowNotModalLine);
        else
        {
            RemoveFromArray(list, window);
            list.modalWindow = window;
        }
    }

    if (window->moved)
        window->moved = false;
    else
        window->rect = clientRect;

    window->titleText.assign(title.text, title.text + (title.text != nullptr ? std::max(title.textLength, 0) : 0));
    window->titleTooltip.assign(title.tooltip,
                                title.tooltip + (title.tooltip != nullptr ? std::max(title.tooltipLength, 0) : 0));
    window->titleImage = title.image;
    FreeWindowHandles(*window);
    window->style = g_WindowOperations->newHandle(style);
    window->function = g_WindowOperations->newHandle(function);
    window->skin = g_WindowOperations->newHandle(skin);
    window->used = true;
    window->savedEnabled = state.enabled != 0;
    window->savedColor = state.color;
    window->savedBackgroundColor = state.backgroundColor;
    window->savedContentColor = state.contentColor;
    window->savedMatrix = state.clip.matrix;
    window->forceRect = forceRect;
    return window->rect;
}

void SortWindows(GUIWindowList& list)
{
    std::stable_sort(list.windows.begin(), list.windows.end(),
                     [](const GUIWindow* a, const GUIWindow* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < list.windows.size(); ++i)
        list.windows[i]->depth = static_cast<int>(i);
    list.needsSort = false;
}

GUIWindow* FindWindowUnderMouse(GUIWindowList& list, GUIDisplayState& state)
{
    InputEvent copy(*state.event);
    GUIWindow* found = nullptr;
    if (list.modalWindow != nullptr && WindowRectContains(list.modalWindow->rect, copy.mousePosition[0], copy.mousePosition[1]))
        found = list.modalWindow;
    for (size_t i = 0; found == nullptr && i < list.windows.size(); ++i)
    {
        GUIWindow* window = list.windows[i];
        SetGUIMatrix(state.clip, copy, window->savedMatrix);
        if (WindowRectContains(window->rect, copy.mousePosition[0], copy.mousePosition[1]))
            found = window;
    }
    copy.ReleaseBuffers();
    return found;
}

void CallWindow(GUIWindow& window, GUIDisplayState& state)
{
    InputEvent& event = *state.event;
    GUIWindowList& list = *state.windows;
    state.color = window.savedColor;
    state.backgroundColor = window.savedBackgroundColor;
    state.contentColor = window.savedContentColor;
    state.enabled = window.savedEnabled ? 1 : 0;
    SetGUIMatrix(state.clip, event, window.savedMatrix);
    list.currentWindow = &window;

    const bool mouseInside = WindowRectContains(window.rect, event.mousePosition[0], event.mousePosition[1]);
    if (event.type == InputEvent::kRepaint && mouseInside)
        state.mouseUsed = 1;
    const bool focused = list.focusedWindow == window.id;
    const int savedFocusShown = state.focusShown;
    state.focusShown = savedFocusShown != 0 && focused ? 1 : 0;

    if (event.type == InputEvent::kRepaint)
    {
        if (const GUIStyle* style = g_WindowOperations->styleOf(window.style))
        {
            GUIContent title;
            title.text = window.titleText.data();
            title.textLength = static_cast<int32_t>(window.titleText.size());
            title.tooltip = window.titleTooltip.data();
            title.tooltipLength = static_cast<int32_t>(window.titleTooltip.size());
            title.image = window.titleImage;
            GUIDrawFlags flags;
            flags.isHover = mouseInside;
            flags.on = focused;
            DrawGUIStyle(*style, state, window.rect, title, flags);
        }
    }

    PushClip(state.clip, event, window.rect, Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), false);
    ControlIDRegistry* const savedRegistry = state.registry;
    BeginGUIState(state, &window.controlIDs);
    g_WindowOperations->callFunction(window);
    EndGUIState(state);
    state.registry = savedRegistry;
    PopClip(state.clip, event);
    list.currentWindow = nullptr;
    state.focusShown = savedFocusShown;
}

void BeginWindows(GUIDisplayState& state, bool clipScope, bool ignoreModal)
{
    if (state.windows == nullptr)
        return;
    GUIWindowList& list = *state.windows;
    InputEvent& event = *state.event;
    const SavedGUIValues saved = SaveGUIValues(state);
    if (clipScope)
        BeginOnGUI(state.clip, event);
    if (list.needsSort)
        SortWindows(list);

    GUIWindow* const modal = !ignoreModal ? list.modalWindow : nullptr;
    const bool hotControl = state.shared->hotControl != 0;
    GUIWindow* target = nullptr;
    switch (event.type)
    {
        case InputEvent::kMouseDown:
            list.focusedWindow = kNoFocusedWindow;
            target = modal != nullptr ? modal : FindWindowUnderMouse(list, state);
            if (target != nullptr)
            {
                target->depth = kNewWindowDepth;
                list.focusedWindow = target->id;
                SortWindows(list);
            }
            break;
        case InputEvent::kMouseUp:
        case InputEvent::kMouseMove:
        case InputEvent::kMouseDrag:
            if (modal != nullptr)
                target = modal;
            else if (hotControl)
                target = GetFocusedWindow(state);
            else
                target = FindWindowUnderMouse(list, state);
            break;
        case InputEvent::kScrollWheel:
        case InputEvent::kDragUpdated:
        case InputEvent::kDragPerform:
        case InputEvent::kNeverQueued:
            target = modal != nullptr ? modal : FindWindowUnderMouse(list, state);
            break;
        case InputEvent::kRepaint:
            state.shared->topWindowRepaint = modal == nullptr && FindWindowUnderMouse(list, state) == nullptr;
            break;
        case InputEvent::kLayout:
            for (GUIWindow* window : list.windows)
                window->used = false;
            if (!ignoreModal && list.modalWindow != nullptr)
                list.modalWindow->used = false;
            break;
        default:
            target = modal != nullptr ? modal : GetFocusedWindow(state);
            break;
    }

    const int type = event.type;
    if (type != InputEvent::kRepaint && type != InputEvent::kLayout)
        RunWindowIfItHasAFunction(target, state);

    // Nothing outside the modal window reacts to the mouse while it is shown.
    if (modal != nullptr)
    {
        const bool click = type == InputEvent::kMouseDown || type == InputEvent::kScrollWheel;
        const bool pointer = type == InputEvent::kMouseUp || type == InputEvent::kMouseMove || type == InputEvent::kMouseDrag;
        if (click || (pointer && state.shared->hotControl == 0))
            event.type = InputEvent::kIgnore;
    }

    RestoreGUIValues(state, saved);
    if (clipScope)
        EndOnGUI(state.clip, event);
}

void EndWindows(GUIDisplayState& state, bool ignoreModal)
{
    if (state.windows == nullptr)
        return;
    GUIWindowList& list = *state.windows;
    InputEvent& event = *state.event;
    const SavedGUIValues saved = SaveGUIValues(state);

    if (event.type == InputEvent::kRepaint)
    {
        GUIWindow* const highlighted = list.modalWindow != nullptr ? list.modalWindow : FindWindowUnderMouse(list, state);
        for (size_t i = list.windows.size(); i-- > 0;)
        {
            GUIWindow* window = list.windows[i];
            state.shared->topWindowRepaint = window == highlighted && list.modalWindow == nullptr;
            RunWindowIfItHasAFunction(window, state);
        }
        state.shared->topWindowRepaint = ignoreModal || list.modalWindow == nullptr;
    }
    else if (event.type == InputEvent::kLayout)
    {
        bool focusKept = false;
        for (size_t i = list.windows.size(); i-- > 0;)
        {
            GUIWindow* window = list.windows[i];
            if (!window->used)
            {
                list.windows.erase(list.windows.begin() + i);
                list.needsSort = true;
                DestroyWindow(window);
            }
            else if (window->id == list.focusedWindow)
                focusKept = true;
        }
        if (!ignoreModal && list.modalWindow != nullptr && !list.modalWindow->used)
        {
            DestroyWindow(list.modalWindow);
            list.modalWindow = nullptr;
        }
        if (!focusKept)
            list.focusedWindow = kNoFocusedWindow;
        if (list.needsSort)
            SortWindows(list);
        if (!ignoreModal)
            RunWindowIfItHasAFunction(list.modalWindow, state);
        for (size_t i = 0; i < list.windows.size(); ++i)
            RunWindowIfItHasAFunction(list.windows[i], state);
    }

    RestoreGUIValues(state, saved);
    if (event.type != InputEvent::kLayout && (ignoreModal || list.modalWindow == nullptr))
        ReleaseWindowReferences(list);
}

void RepaintModalWindow(GUIDisplayState& state)
{
    if (state.windows == nullptr)
        return;
    GUIWindowList& list = *state.windows;
    const SavedGUIValues saved = SaveGUIValues(state);
    if (state.event->type == InputEvent::kRepaint)
    {
        state.shared->topWindowRepaint = true;
        RunWindowIfItHasAFunction(list.modalWindow, state);
    }
    RestoreGUIValues(state, saved);
    if (state.event->type != InputEvent::kLayout)
        ReleaseWindowReferences(list);
}

void ReleaseWindowReferences(GUIWindowList& list)
{
    for (GUIWindow* window : list.windows)
        FreeWindowHandles(*window);
    if (list.modalWindow != nullptr)
        FreeWindowHandles(*list.modalWindow);
}

void DragWindow(GUIDisplayState& state, const Rectf& dragRect)
{
    if (state.windows == nullptr || state.windows->currentWindow == nullptr)
    {
        LogWindowError(kDragOutsideWindowMessage, "", 0);
        return;
    }
    GUIWindow& window = *state.windows->currentWindow;
    InputEvent& event = *state.event;
    const int id = GetControlIDNoRect(state, kDragHint, kPassiveFocusType);
    switch (GetTypeForControl(state, event, id))
    {
        case InputEvent::kMouseDown:
            if (WindowRectContains(dragRect, event.mousePosition[0], event.mousePosition[1]))
            {
                state.shared->hotControl = id;
                event.type = InputEvent::kUsed;
                s_Drag.width = window.rect.width;
                s_Drag.height = window.rect.height;
                s_Drag.offset = state.clip.absoluteMouse - TransformWindowPoint(window.savedMatrix, Vector2f(window.rect.x, window.rect.y));
            }
            break;
        case InputEvent::kMouseDrag:
            if (state.shared->hotControl == id)
            {
                Matrix4x4f inverse;
                if (!Matrix4x4f::InvertFull(window.savedMatrix, inverse))
                    inverse = Matrix4x4f::kIdentity;
                const Vector2f position = TransformWindowPoint(inverse, state.clip.absoluteMouse - s_Drag.offset);
                window.rect = Rectf(position.x, position.y, s_Drag.width, s_Drag.height);
                window.moved = true;
                event.type = InputEvent::kUsed;
            }
            break;
        case InputEvent::kMouseUp:
            if (state.shared->hotControl == id)
            {
                state.shared->hotControl = 0;
                event.type = InputEvent::kUsed;
            }
            break;
        default:
            break;
    }
}

void FocusWindow(GUIDisplayState& state, int id)
{
    if (state.windows == nullptr)
        return;
    GUIWindowList& list = *state.windows;
    if (list.modalWindow == nullptr || list.modalWindow->id == id)
        list.focusedWindow = id;
}

void BringWindowToFront(GUIDisplayState& state, int id)
{
    if (state.windows == nullptr)
        return;
    GUIWindowList& list = *state.windows;
    GUIWindow* window = FindArrayWindow(list, id);
    if (window == nullptr)
        return;
    int smallest = 0;
    for (const GUIWindow* other : list.windows)
        smallest = std::min(smallest, other->depth);
    window->depth = smallest - 1;
    list.needsSort = true;
}

void BringWindowToBack(GUIDisplayState& state, int id)
{
    if (state.windows == nullptr)
        return;
    GUIWindowList& list = *state.windows;
    GUIWindow* window = FindArrayWindow(list, id);
    if (window == nullptr)
        return;
    int largest = 0;
    for (const GUIWindow* other : list.windows)
        largest = std::max(largest, other->depth);
    window->depth = largest + 1;
    list.needsSort = true;
}

void MoveWindow(GUIDisplayState& state, int id, const Rectf& rect)
{
    if (state.windows == nullptr)
        return;
    GUIWindow* window = FindWindow(*state.windows, id);
    if (window == nullptr || window->rect == rect)
        return;
    window->rect = rect;
    window->moved = true;
}

Rectf GetWindowRect(const GUIDisplayState& state, int id)
{
    const GUIWindow* window = state.windows != nullptr ? FindWindow(*state.windows, id) : nullptr;
    return window != nullptr ? window->rect : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

Rectf GetWindowsBounds(const GUIDisplayState& state)
{
    if (state.windows == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const float huge = std::numeric_limits<float>::max();
    Rectf bounds(huge, huge, -huge, -huge);
    const auto encapsulate = [&bounds](const Rectf& r) {
        const float right = std::max(bounds.x + bounds.width, r.x + r.width);
        const float bottom = std::max(bounds.y + bounds.height, r.y + r.height);
        bounds.x = std::min(bounds.x, r.x);
        bounds.y = std::min(bounds.y, r.y);
        bounds.width = right - bounds.x;
        bounds.height = bottom - bounds.y;
    };
    for (const GUIWindow* window : state.windows->windows)
        encapsulate(window->rect);
    if (state.windows->modalWindow != nullptr)
        encapsulate(state.windows->modalWindow->rect);
    return bounds;
}

GUIWindow* GetFocusedWindow(const GUIDisplayState& state)
{
    if (state.windows == nullptr)
        return nullptr;
    const GUIWindowList& list = *state.windows;
    if (GUIWindow* window = FindArrayWindow(list, list.focusedWindow))
        return window;
    return list.modalWindow != nullptr && list.modalWindow->id == list.focusedWindow ? list.modalWindow : nullptr;
}

int GetCurrentWindowID(const GUIDisplayState& state)
{
    return state.windows != nullptr && state.windows->currentWindow != nullptr ? state.windows->currentWindow->id : -1;
}

void DestroyGUIWindowList(GUIWindowList* list)
{
    if (list == nullptr)
        return;
    for (GUIWindow* window : list->windows)
        DestroyWindow(window);
    DestroyWindow(list->modalWindow);
    ZANTH_DELETE(list, kMemEditorGui);
}
