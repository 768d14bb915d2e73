#include "Runtime/IMGUI/Rendering/Bindings/GUIBindings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Rendering/Bindings/ScratchGUIContent.h"
#include "Runtime/IMGUI/Rendering/GUIClipDrawing.h"
#include "Runtime/IMGUI/Rendering/GUIControls.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/IMGUI/Rendering/GUIStyleResources.h"
#include "Runtime/IMGUI/Rendering/GUIWindows.h"
#include "Runtime/IMGUI/Rendering/IMGUIDispatcher.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Platform/Linux/ProcessServices.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <cstring>
#include <string>

namespace gui_bindings
{
// The cursor blinks twice a second in the player.
constexpr float kCursorFlashSpeed = 2.0f;

InputEvent& EventOf(ScriptingObject* self)
{
    return NativeRecordOrRaise<InputEvent>(self);
}

// The state of the event's own display; null outside 0-7 or outside the module's life.
GUIDisplayState* StateOfEvent(const InputEvent& event)
{
    return GetGUIDisplayState(event.displayIndex);
}

InputEvent* NewEvent(int32_t displayIndex)
{
    return ZANTH_NEW(InputEvent, kMemEditorGui)(displayIndex);
}

void FreeEvent(InputEvent* event)
{
    if (event == nullptr)
        return;
    event->ReleaseBuffers();
    ZANTH_DELETE(event, kMemEditorGui);
}

// Outside the module's life the reads answer what a fresh state holds and the writes are dropped.
GUIDisplayState* Current()
{
    return GetCurrentGUIDisplayState();
}

void ReadColor(const ColorRGBA& color, float* value)
{
    value[0] = color.r;
    value[1] = color.g;
    value[2] = color.b;
    value[3] = color.a;
}

void StoreColor(ColorRGBA GUIDisplayState::*field, const float* value)
{
    if (GUIDisplayState* state = Current())
        state->*field = ColorRGBA(value[0], value[1], value[2], value[3]);
}

void ReadStateColor(ColorRGBA GUIDisplayState::*field, float* value)
{
    const GUIDisplayState* state = Current();
    ReadColor(state != nullptr ? state->*field : ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), value);
}

int32_t ReadStateInt(int GUIDisplayState::*field, int32_t fallback)
{
    const GUIDisplayState* state = Current();
    return state != nullptr ? state->*field : fallback;
}

void StoreStateInt(int GUIDisplayState::*field, int32_t value)
{
    if (GUIDisplayState* state = Current())
        state->*field = value;
}

std::string StringOf(ScriptingObject* string)
{
    return string != nullptr ? ScriptingStringToUtf8(string) : std::string();
}

void WriteRect(const Rectf& rect, float* value)
{
    value[0] = rect.x;
    value[1] = rect.y;
    value[2] = rect.width;
    value[3] = rect.height;
}

Rectf ReadRect(const float* value)
{
    return Rectf(value[0], value[1], value[2], value[3]);
}

// A new managed string of the tooltip's units; null for an empty tooltip (none set).
ScriptingObject* TooltipString(const dynamic_array<uint16_t>& tooltip)
{
    if (tooltip.empty())
        return nullptr;
    dynamic_array<uint16_t> terminated(tooltip, kMemTempAlloc);
    terminated.push_back(0);
    return ScriptingStringNewUtf16(terminated.data());
}
} // namespace gui_bindings

using namespace gui_bindings;

// ---- Event

void Event_CUSTOM_Init(ScriptingObject* self, int32_t displayIndex)
{
    SetScriptingRecordPointer(self, NewEvent(displayIndex));
}

void Event_CUSTOM_InitCopy(ScriptingObject* self, ScriptingObject* other)
{
    const InputEvent& source = EventOf(other);
    SetScriptingRecordPointer(self, ZANTH_NEW(InputEvent, kMemEditorGui)(source));
}

void Event_CUSTOM_InitPtr(ScriptingObject* self, intptr_t ptr)
{
    SetScriptingRecordPointer(self, reinterpret_cast<void*>(ptr));
}

void Event_CUSTOM_Cleanup(ScriptingObject* self)
{
    FreeEvent(static_cast<InputEvent*>(GetScriptingRecordPointer(self)));
    SetScriptingRecordPointer(self, nullptr);
}

int32_t Event_CUSTOM_GetEventCount()
{
    const InputEventQueue* queue = GetInputEventQueue();
    return queue != nullptr ? queue->Count() : 0;
}

bool Event_CUSTOM_PopEvent(ScriptingObject* outEvent)
{
    InputEvent& destination = EventOf(outEvent);
    InputEventQueue* queue = GetInputEventQueue();
    return queue != nullptr && queue->PopEvent(destination);
}

void Event_CUSTOM_Internal_SetNativeEvent(intptr_t ptr)
{
    InputEvent* event = reinterpret_cast<InputEvent*>(ptr);
    if (event == nullptr)
        return;
    if (GUIDisplayState* state = StateOfEvent(*event))
        SetEventPointer(*state, event);
}

void Event_CUSTOM_Internal_Use(ScriptingObject* self)
{
    EventOf(self).type = InputEvent::kUsed;
}

int32_t Event_Get_Custom_PropRawType(ScriptingObject* self)
{
    return EventOf(self).type;
}

int32_t Event_Get_Custom_PropType(ScriptingObject* self)
{
    const InputEvent& event = EventOf(self);
    const GUIDisplayState* state = StateOfEvent(event);
    return state != nullptr ? GetEventTypeForGUI(*state, event) : event.type;
}

void Event_Set_Custom_PropType(ScriptingObject* self, int32_t value)
{
    EventOf(self).type = value;
}

int32_t Event_CUSTOM_GetTypeForControl(ScriptingObject* self, int32_t controlID)
{
    const InputEvent& event = EventOf(self);
    const GUIDisplayState* state = StateOfEvent(event);
    return state != nullptr ? GetTypeForControl(*state, event, controlID) : event.type;
}

void Event_CUSTOM_Internal_GetMousePosition(ScriptingObject* self, float* value)
{
    const InputEvent& event = EventOf(self);
    value[0] = event.mousePosition[0];
    value[1] = event.mousePosition[1];
}

void Event_CUSTOM_INTERNAL_CALL_Internal_SetMousePosition(ScriptingObject* self, const float* value)
{
    InputEvent& event = EventOf(self);
    event.mousePosition[0] = value[0];
    event.mousePosition[1] = value[1];
}

void Event_CUSTOM_Internal_GetMouseDelta(ScriptingObject* self, float* value)
{
    const InputEvent& event = EventOf(self);
    value[0] = event.delta[0];
    value[1] = event.delta[1];
}

void Event_CUSTOM_INTERNAL_CALL_Internal_SetMouseDelta(ScriptingObject* self, const float* value)
{
    InputEvent& event = EventOf(self);
    event.delta[0] = value[0];
    event.delta[1] = value[1];
}

int32_t Event_Get_Custom_PropButton(ScriptingObject* self) { return EventOf(self).button; }
void Event_Set_Custom_PropButton(ScriptingObject* self, int32_t value) { EventOf(self).button = value; }
int32_t Event_Get_Custom_PropModifiers(ScriptingObject* self) { return static_cast<int32_t>(EventOf(self).modifiers); }
void Event_Set_Custom_PropModifiers(ScriptingObject* self, int32_t value) { EventOf(self).modifiers = static_cast<uint32_t>(value); }
float Event_Get_Custom_PropPressure(ScriptingObject* self) { return EventOf(self).pressure; }
void Event_Set_Custom_PropPressure(ScriptingObject* self, float value) { EventOf(self).pressure = value; }
int32_t Event_Get_Custom_PropClickCount(ScriptingObject* self) { return EventOf(self).clickCount; }
void Event_Set_Custom_PropClickCount(ScriptingObject* self, int32_t value) { EventOf(self).clickCount = value; }
uint16_t Event_Get_Custom_PropCharacter(ScriptingObject* self) { return EventOf(self).character; }
void Event_Set_Custom_PropCharacter(ScriptingObject* self, uint16_t value) { EventOf(self).character = value; }
int32_t Event_Get_Custom_PropDisplayIndex(ScriptingObject* self) { return EventOf(self).displayIndex; }
void Event_Set_Custom_PropDisplayIndex(ScriptingObject* self, int32_t value) { EventOf(self).displayIndex = value; }

ScriptingObject* Event_Get_Custom_PropCommandName(ScriptingObject* self)
{
    const InputEvent& event = EventOf(self);
    return ScriptingStringNew(event.commandName != nullptr ? event.commandName : "");
}

void Event_Set_Custom_PropCommandName(ScriptingObject* self, ScriptingObject* value)
{
    InputEvent& event = EventOf(self);
    event.SetCommandName(value != nullptr ? ScriptingStringToUtf8(value).c_str() : nullptr);
}

int32_t Event_Get_Custom_PropKeyCode(ScriptingObject* self) { return EventOf(self).keyCode; }
void Event_Set_Custom_PropKeyCode(ScriptingObject* self, int32_t value) { EventOf(self).keyCode = static_cast<uint16_t>(value); }

// ---- GUI

void GUI_CUSTOM_INTERNAL_get_color(float* value) { ReadStateColor(&GUIDisplayState::color, value); }
void GUI_CUSTOM_INTERNAL_set_color(const float* value) { StoreColor(&GUIDisplayState::color, value); }
void GUI_CUSTOM_INTERNAL_get_backgroundColor(float* value) { ReadStateColor(&GUIDisplayState::backgroundColor, value); }
void GUI_CUSTOM_INTERNAL_set_backgroundColor(const float* value) { StoreColor(&GUIDisplayState::backgroundColor, value); }
void GUI_CUSTOM_INTERNAL_get_contentColor(float* value) { ReadStateColor(&GUIDisplayState::contentColor, value); }
void GUI_CUSTOM_INTERNAL_set_contentColor(const float* value) { StoreColor(&GUIDisplayState::contentColor, value); }
bool GUI_Get_Custom_PropEnabled() { return ReadStateInt(&GUIDisplayState::enabled, 1) != 0; }
void GUI_Set_Custom_PropEnabled(uint8_t value) { StoreStateInt(&GUIDisplayState::enabled, value != 0 ? 1 : 0); }
bool GUI_Get_Custom_PropChanged() { return ReadStateInt(&GUIDisplayState::changed, 0) != 0; }
void GUI_Set_Custom_PropChanged(uint8_t value) { StoreStateInt(&GUIDisplayState::changed, value != 0 ? 1 : 0); }
int32_t GUI_Get_Custom_PropDepth() { return ReadStateInt(&GUIDisplayState::depth, 0); }
void GUI_Set_Custom_PropDepth(int32_t value) { StoreStateInt(&GUIDisplayState::depth, value); }

ScriptingObject* GUI_CUSTOM_Internal_GetTooltip()
{
    const GUIDisplayState* state = Current();
    if (state == nullptr)
        return nullptr;
    return TooltipString(!state->mouseTooltip.empty() ? state->mouseTooltip : state->keyboardTooltip);
}

ScriptingObject* GUI_CUSTOM_Internal_GetMouseTooltip()
{
    const GUIDisplayState* state = Current();
    return state != nullptr ? TooltipString(state->mouseTooltip) : nullptr;
}

void GUI_CUSTOM_Internal_SetTooltip(ScriptingObject* value)
{
    GUIDisplayState* state = Current();
    if (state == nullptr)
        return;
    // Managed strings are UTF-16 already: their units are the tooltip's.
    const uint16_t* units = value != nullptr ? ScriptingStringChars(value) : nullptr;
    const int32_t length = value != nullptr ? ScriptingStringLength(value) : 0;
    SetMouseTooltip(*state, units, length);
    SetKeyboardTooltip(*state, units, length);
}

void GUI_CUSTOM_SetNextControlName(ScriptingObject* name)
{
    if (GUIDisplayState* state = Current())
        SetNextControlName(*state, name != nullptr ? StringOf(name).c_str() : nullptr);
}

void GUI_CUSTOM_FocusControl(ScriptingObject* name)
{
    if (GUIDisplayState* state = Current())
        FocusControl(*state, StringOf(name).c_str());
}

ScriptingObject* GUI_CUSTOM_GetNameOfFocusedControl()
{
    const GUIDisplayState* state = Current();
    return ScriptingStringNewFromStdString(state != nullptr ? GetNameOfFocusedControl(*state) : std::string());
}

// The controls need a running OnGUI's event; outside one they do nothing. The content is converted
// first, so that a null one is reported even then.
bool GUI_CUSTOM_INTERNAL_CALL_DoButton(const float* position, ScriptingObject* content, intptr_t style)
{
    const GUIContent& converted = *ToScratchGUIContent(content);
    GUIDisplayState* state = Current();
    if (state == nullptr || style == 0)
        return false;
    const Rectf rect(position[0], position[1], position[2], position[3]);
    const int id = GetControlIDWithRect(*state, kGUIButtonHint, 0, rect);
    return DoButtonControl(*state, rect, converted, *reinterpret_cast<const GUIStyle*>(style), id);
}

bool GUI_CUSTOM_INTERNAL_CALL_DoToggle(const float* position, int32_t id, uint8_t value, ScriptingObject* content,
                                       intptr_t style)
{
    const GUIContent& converted = *ToScratchGUIContent(content);
    GUIDisplayState* state = Current();
    if (state == nullptr || style == 0)
        return value != 0;
    return DoToggleControl(*state, Rectf(position[0], position[1], position[2], position[3]), value != 0, converted,
                           *reinterpret_cast<const GUIStyle*>(style), id);
}

void GUI_CUSTOM_INTERNAL_CALL_DoLabel(const float* position, ScriptingObject* content, intptr_t style)
{
    const GUIContent& converted = *ToScratchGUIContent(content);
    GUIDisplayState* state = Current();
    if (state != nullptr && style != 0)
        DoLabelControl(*state, Rectf(position[0], position[1], position[2], position[3]), converted,
                       *reinterpret_cast<const GUIStyle*>(style));
}

ScriptingObject* GUI_Get_Custom_PropBlitMaterial() { return GetManagedWrapper(GetGUIBlitMaterial()); }
ScriptingObject* GUI_Get_Custom_PropBlendMaterial() { return GetManagedWrapper(GetGUIBlendMaterial()); }
void GUI_CUSTOM_InitializeGUIClipTexture() { InitializeGUIClipTexture(); }

bool GUI_Get_Custom_PropUsePageScrollbars() { return true; }
void GUI_CUSTOM_InternalRepaintEditorWindow() {}

// The title is converted first, so that a null one is reported even outside the module's life, when
// the window call answers the script's rectangle.
void GUI_CUSTOM_INTERNAL_CALL_DoWindow(int32_t id, const float* clientRect, ScriptingObject* func, ScriptingObject* title,
                                       ScriptingObject* style, ScriptingObject* skin, uint8_t forceRectOnLayout,
                                       float* value)
{
    const GUIContent& converted = *ToScratchGUIContent(title);
    GUIDisplayState* state = Current();
    const Rectf rect = ReadRect(clientRect);
    WriteRect(state != nullptr ? DoWindow(*state, id, rect, func, converted, style, skin, forceRectOnLayout != 0, false)
                               : rect,
              value);
}

void GUI_CUSTOM_INTERNAL_CALL_DoModalWindow(int32_t id, const float* clientRect, ScriptingObject* func,
                                            ScriptingObject* content, ScriptingObject* style, ScriptingObject* skin,
                                            float* value)
{
    const GUIContent& converted = *ToScratchGUIContent(content);
    GUIDisplayState* state = Current();
    const Rectf rect = ReadRect(clientRect);
    WriteRect(state != nullptr ? DoWindow(*state, id, rect, func, converted, style, skin, true, true) : rect, value);
}

void GUI_CUSTOM_Internal_BeginWindows()
{
    if (GUIDisplayState* state = Current())
        BeginWindows(*state, false, true);
}

void GUI_CUSTOM_Internal_EndWindows()
{
    if (GUIDisplayState* state = Current())
        EndWindows(*state, true);
}

void GUI_CUSTOM_FocusWindow(int32_t windowID)
{
    if (GUIDisplayState* state = Current())
        FocusWindow(*state, windowID);
}

void GUI_CUSTOM_UnfocusWindow()
{
    if (GUIDisplayState* state = Current())
        FocusWindow(*state, -1);
}

void GUI_CUSTOM_BringWindowToFront(int32_t windowID)
{
    if (GUIDisplayState* state = Current())
        BringWindowToFront(*state, windowID);
}

void GUI_CUSTOM_BringWindowToBack(int32_t windowID)
{
    if (GUIDisplayState* state = Current())
        BringWindowToBack(*state, windowID);
}

void GUI_CUSTOM_INTERNAL_CALL_DragWindow(const float* position)
{
    if (GUIDisplayState* state = Current())
        DragWindow(*state, ReadRect(position));
}

// ---- GUISettings

float GUISettings_CUSTOM_Internal_GetCursorFlashSpeed() { return kCursorFlashSpeed; }

// ---- GUIUtility

int32_t GUIUtility_CUSTOM_GetControlID(int32_t hint, int32_t focus)
{
    GUIDisplayState* state = Current();
    return state != nullptr ? GetControlIDNoRect(*state, hint, focus) : 0;
}

int32_t GUIUtility_CUSTOM_INTERNAL_CALL_Internal_GetNextControlID2(int32_t hint, int32_t focusType, const float* rect)
{
    GUIDisplayState* state = Current();
    return state != nullptr ? GetControlIDWithRect(*state, hint, focusType, Rectf(rect[0], rect[1], rect[2], rect[3])) : 0;
}

int32_t GUIUtility_CUSTOM_GetPermanentControlID()
{
    SharedControlState* shared = GetSharedControlState();
    return shared != nullptr ? shared->nextPermanentID++ : 0;
}

int32_t GUIUtility_CUSTOM_Internal_GetHotControl()
{
    const SharedControlState* shared = GetSharedControlState();
    return shared != nullptr ? shared->hotControl : 0;
}

void GUIUtility_CUSTOM_Internal_SetHotControl(int32_t value)
{
    if (SharedControlState* shared = GetSharedControlState())
        shared->hotControl = value;
}

void GUIUtility_CUSTOM_GrabMouseControl(int32_t id) { GUIUtility_CUSTOM_Internal_SetHotControl(id); }
void GUIUtility_CUSTOM_ReleaseMouseControl() { GUIUtility_CUSTOM_Internal_SetHotControl(0); }
bool GUIUtility_CUSTOM_HasMouseControl(int32_t id) { return GUIUtility_CUSTOM_Internal_GetHotControl() == id; }
int32_t GUIUtility_Get_Custom_PropKeyboardControl() { return ReadStateInt(&GUIDisplayState::keyboardControl, 0); }
void GUIUtility_Set_Custom_PropKeyboardControl(int32_t value) { StoreStateInt(&GUIDisplayState::keyboardControl, value); }
bool GUIUtility_CUSTOM_GetChanged() { return GUI_Get_Custom_PropChanged(); }
void GUIUtility_CUSTOM_SetChanged(uint8_t changed) { GUI_Set_Custom_PropChanged(changed); }
bool GUIUtility_Get_Custom_PropMouseUsed() { return ReadStateInt(&GUIDisplayState::mouseUsed, 0) != 0; }
void GUIUtility_Set_Custom_PropMouseUsed(uint8_t value) { StoreStateInt(&GUIDisplayState::mouseUsed, value != 0 ? 1 : 0); }
int32_t GUIUtility_CUSTOM_Internal_GetGUIDepth() { return ReadStateInt(&GUIDisplayState::nesting, 0); }

float GUIUtility_CUSTOM_Internal_GetPixelsPerPoint()
{
    const GUIDisplayState* state = Current();
    return state != nullptr ? state->pixelsPerPoint : 1.0f;
}

bool GUIUtility_Get_Custom_PropTextFieldInput() { return GetTextFieldInput(); }
void GUIUtility_Set_Custom_PropTextFieldInput(uint8_t value) { SetTextFieldInput(value != 0); }

ScriptingObject* GUIUtility_Get_Custom_PropSystemCopyBuffer()
{
    return ScriptingStringNewFromStdString(GetSystemClipboardText());
}

void GUIUtility_Set_Custom_PropSystemCopyBuffer(ScriptingObject* value)
{
    SetSystemClipboardText(StringOf(value));
}

// The skins' managed objects are the script objects themselves.
ScriptingObject* GUIUtility_CUSTOM_Internal_GetBuiltinSkin(int32_t skin) { return GetManagedWrapper(GetBuiltinSkin(skin)); }
ScriptingObject* GUIUtility_CUSTOM_Internal_GetDefaultSkin(int32_t) { return GetManagedWrapper(GetDefaultSkin()); }

bool GUIUtility_Get_Custom_PropHasModalWindow()
{
    const GUIDisplayState* state = Current();
    return state != nullptr && state->windows != nullptr && state->windows->modalWindow != nullptr;
}

void GUIUtility_CUSTOM_SetDidGUIWindowsEatLastEvent(uint8_t value)
{
    if (IMGUIDispatcher* dispatcher = GetIMGUIDispatcher())
        dispatcher->SetDidWindowsEatLastEvent(GetCurrentGUIDisplay(), value != 0);
}

void GUIUtility_CUSTOM_Internal_ExitGUI() {}
void GUIUtility_CUSTOM_UpdateUndoName() {}

// ---- GUIClip (the current display's clip stack, with its current event)

namespace
{
// Null when there is no state or its event went away; the clip rows then do nothing.
GUIDisplayState* ClipState()
{
    GUIDisplayState* state = Current();
    return state != nullptr && state->event != nullptr ? state : nullptr;
}

void WritePoint(const Vector2f& point, float* value)
{
    value[0] = point.x;
    value[1] = point.y;
}

void ReadStackRect(Rectf (*read)(const ClipStackState&), float* value)
{
    const GUIDisplayState* state = Current();
    WriteRect(state != nullptr ? read(state->clip) : Rectf(0.0f, 0.0f, 0.0f, 0.0f), value);
}

void ConvertPointInPlace(Vector2f (*convert)(const ClipStackState&, const Vector2f&), float* value)
{
    if (const GUIDisplayState* state = Current())
        WritePoint(convert(state->clip, Vector2f(value[0], value[1])), value);
}

void ConvertRectInPlace(Rectf (*convert)(const ClipStackState&, const Rectf&), float* value)
{
    if (const GUIDisplayState* state = Current())
        WriteRect(convert(state->clip, ReadRect(value)), value);
}
} // namespace

void GUIClip_CUSTOM_INTERNAL_CALL_Push(const float* rect, const float* scrollOffset, const float* renderOffset,
                                       uint8_t resetOffset)
{
    if (GUIDisplayState* state = ClipState())
        PushClip(state->clip, *state->event, ReadRect(rect), Vector2f(scrollOffset[0], scrollOffset[1]),
                 Vector2f(renderOffset[0], renderOffset[1]), resetOffset != 0);
}

void GUIClip_CUSTOM_Pop()
{
    if (GUIDisplayState* state = ClipState())
        PopClip(state->clip, *state->event);
}

void GUIClip_CUSTOM_Reapply()
{
    if (GUIDisplayState* state = ClipState())
        ReapplyClip(state->clip, *state->event);
}

void GUIClip_CUSTOM_INTERNAL_CALL_GetMatrix(float* value)
{
    const GUIDisplayState* state = Current();
    const Matrix4x4f& matrix = state != nullptr ? state->clip.matrix : Matrix4x4f::kIdentity;
    std::memcpy(value, matrix.GetPtr(), sizeof(matrix.m_Data));
}

void GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix(const float* value)
{
    GUIDisplayState* state = ClipState();
    if (state == nullptr)
        return;
    Matrix4x4f matrix;
    std::memcpy(matrix.GetPtr(), value, sizeof(matrix.m_Data));
    SetGUIMatrix(state->clip, *state->event, matrix);
}

void GUIClip_CUSTOM_INTERNAL_CALL_GetTopRect(float* value) { ReadStackRect(&GetTopRect, value); }
void GUIClip_CUSTOM_INTERNAL_get_topmostRect(float* value) { ReadStackRect(&GetTopmostRect, value); }

void GUIClip_CUSTOM_INTERNAL_get_visibleRect(float* value)
{
    const GUIDisplayState* state = Current();
    WriteRect(state != nullptr ? state->clip.visibleRect : Rectf(0.0f, 0.0f, 0.0f, 0.0f), value);
}

void GUIClip_CUSTOM_Internal_GetAbsoluteMousePosition(float* value)
{
    const GUIDisplayState* state = Current();
    WritePoint(state != nullptr ? state->clip.absoluteMouse : Vector2f(0.0f, 0.0f), value);
}

bool GUIClip_Get_Custom_PropEnabled()
{
    const GUIDisplayState* state = Current();
    return state != nullptr && state->clip.mouseInTopClip;
}

void GUIClip_CUSTOM_INTERNAL_CALL_Clip_Vector2(float* value) { ConvertPointInPlace(&ClipPoint, value); }
void GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Vector2(float* value) { ConvertPointInPlace(&UnclipPoint, value); }
void GUIClip_CUSTOM_INTERNAL_CALL_Internal_Clip_Rect(float* value) { ConvertRectInPlace(&ClipRect, value); }
void GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Rect(float* value) { ConvertRectInPlace(&UnclipRect, value); }

// ---- GUILayoutUtility
void GUILayoutUtility_CUSTOM_INTERNAL_CALL_GetWindowsBounds(float* value)
{
    const GUIDisplayState* state = Current();
    WriteRect(state != nullptr ? GetWindowsBounds(*state) : Rectf(0.0f, 0.0f, 0.0f, 0.0f), value);
}

void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow(int32_t windowID, const float* r)
{
    if (GUIDisplayState* state = Current())
        MoveWindow(*state, windowID, ReadRect(r));
}

void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_GetWindowRect(int32_t windowID, float* value)
{
    const GUIDisplayState* state = Current();
    WriteRect(state != nullptr ? GetWindowRect(*state, windowID) : Rectf(0.0f, 0.0f, 0.0f, 0.0f), value);
}
