// The natives of the GUIStyleState and GUIStyle rows of area 77: the records behind the managed style
// shells, read and written through the address in each shell's first field.
#include "Runtime/IMGUI/Rendering/Bindings/GUIBindings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Rendering/Bindings/ScratchGUIContent.h"
#include "Runtime/IMGUI/Rendering/GUIContent.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/IMGUI/Rendering/GUIStyleDrawing.h"
#include "Runtime/IMGUI/Rendering/GUIStyleMeasurement.h"
#include "Runtime/IMGUI/Rendering/GUIStyleResources.h"
#include "Runtime/IMGUI/Rendering/GUITextSelection.h"
#include "Runtime/IMGUI/Rendering/IMGUIDispatcher.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/TextRendering/Font.h"

#include <cstring>
#include <new>
#include <string>

namespace
{
GUIStyleState& StateOf(ScriptingObject* self)
{
    return NativeRecordOrRaise<GUIStyleState>(self);
}

GUIStyle& StyleOf(ScriptingObject* self)
{
    return NativeRecordOrRaise<GUIStyle>(self);
}

void ReadVector(const Vector2f& vector, float* value)
{
    value[0] = vector.x;
    value[1] = vector.y;
}

Font* FontOf(ScriptingObject* wrapper)
{
    const int32_t instanceID = GetInstanceIDOfManagedObject(wrapper);
    Object* object = instanceID != 0 ? Object::FindByInstanceID(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(g_FontClassRecord) ? static_cast<Font*>(object) : nullptr;
}

// The lookup a style read on the loading thread may make: the object table under its lock, and the
// persistent object manager producing an object that is not in memory under its own.
ScriptingObjectPtr WrapperOnTheLoadingThread(int32_t instanceID)
{
    return instanceID != 0 ? GetManagedWrapper(Object::FindByInstanceID(instanceID, true)) : nullptr;
}
} // namespace

// ---- GUIStyleState

void GUIStyleState_CUSTOM_SetBackgroundInternal(ScriptingObject* self, ScriptingObject* value)
{
    StateOf(self).background.instanceID = GetInstanceIDOfManagedObject(value);
}

ScriptingObject* GUIStyleState_CUSTOM_GetBackgroundInternal(ScriptingObject* self)
{
    return GetManagedWrapperFromInstanceID(StateOf(self).background.instanceID);
}

ScriptingObject* GUIStyleState_CUSTOM_GetBackgroundInternalFromDeserialization(ScriptingObject* self)
{
    return WrapperOnTheLoadingThread(StateOf(self).background.instanceID);
}

void GUIStyleState_CUSTOM_INTERNAL_get_textColor(ScriptingObject* self, float* value)
{
    const ColorRGBA& color = StateOf(self).textColor;
    value[0] = color.r;
    value[1] = color.g;
    value[2] = color.b;
    value[3] = color.a;
}

void GUIStyleState_CUSTOM_INTERNAL_set_textColor(ScriptingObject* self, const float* value)
{
    StateOf(self).textColor = ColorRGBA(value[0], value[1], value[2], value[3]);
}

// ---- GUIStyle

// A copy of the other's record, allocated as the Init row allocates, so that Cleanup frees either.
void GUIStyle_CUSTOM_InitCopy(ScriptingObject* self, ScriptingObject* other)
{
    const GUIStyle& source = StyleOf(other);
    if (self == nullptr)
        return;
    void* storage = NewWithLabel(sizeof(GUIStyle), kMemDefault, 16, __FILE__, __LINE__);
    SetScriptingRecordPointer(self, storage != nullptr ? new (storage) GUIStyle(source) : nullptr);
}

ScriptingObject* GUIStyle_Get_Custom_PropName(ScriptingObject* self)
{
    const InlineString& name = StyleOf(self).m_Name;
    return ScriptingStringNewFromStdString(std::string(name.c_str(), name.size()));
}

void GUIStyle_Set_Custom_PropName(ScriptingObject* self, ScriptingObject* value)
{
    GUIStyle& style = StyleOf(self);
    style.m_Name = value != nullptr ? ScriptingStringToUtf8(value).c_str() : "";
}

// Indices outside 0-7 (states) and 0-3 (offsets) give a null address and copy nothing.
void GUIStyle_CUSTOM_INTERNAL_CALL_GetStyleStatePtr(ScriptingObject* self, int32_t idx, intptr_t* value)
{
    *value = reinterpret_cast<intptr_t>(StyleOf(self).GetState(idx));
}

void GUIStyle_CUSTOM_AssignStyleState(ScriptingObject* self, int32_t idx, intptr_t source)
{
    GUIStyleState* state = StyleOf(self).GetState(idx);
    if (state != nullptr && source != 0)
        *state = *reinterpret_cast<const GUIStyleState*>(source);
}

void GUIStyle_CUSTOM_INTERNAL_CALL_GetRectOffsetPtr(ScriptingObject* self, int32_t idx, intptr_t* value)
{
    *value = reinterpret_cast<intptr_t>(StyleOf(self).GetOffset(idx));
}

void GUIStyle_CUSTOM_AssignRectOffset(ScriptingObject* self, int32_t idx, intptr_t source)
{
    RectOffset* offset = StyleOf(self).GetOffset(idx);
    if (offset != nullptr && source != 0)
        *offset = *reinterpret_cast<const RectOffset*>(source);
}

int32_t GUIStyle_Get_Custom_PropImagePosition(ScriptingObject* self) { return StyleOf(self).m_ImagePosition; }
void GUIStyle_Set_Custom_PropImagePosition(ScriptingObject* self, int32_t value) { StyleOf(self).m_ImagePosition = value; }
int32_t GUIStyle_Get_Custom_PropAlignment(ScriptingObject* self) { return StyleOf(self).m_Alignment; }
void GUIStyle_Set_Custom_PropAlignment(ScriptingObject* self, int32_t value) { StyleOf(self).m_Alignment = value; }
bool GUIStyle_Get_Custom_PropWordWrap(ScriptingObject* self) { return StyleOf(self).m_WordWrap; }
void GUIStyle_Set_Custom_PropWordWrap(ScriptingObject* self, uint8_t value) { StyleOf(self).m_WordWrap = value != 0; }
int32_t GUIStyle_Get_Custom_PropClipping(ScriptingObject* self) { return StyleOf(self).m_TextClipping; }
void GUIStyle_Set_Custom_PropClipping(ScriptingObject* self, int32_t value) { StyleOf(self).m_TextClipping = value; }

void GUIStyle_CUSTOM_INTERNAL_get_contentOffset(ScriptingObject* self, float* value)
{
    ReadVector(StyleOf(self).m_ContentOffset, value);
}

void GUIStyle_CUSTOM_INTERNAL_set_contentOffset(ScriptingObject* self, const float* value)
{
    StyleOf(self).m_ContentOffset = Vector2f(value[0], value[1]);
}

void GUIStyle_CUSTOM_INTERNAL_get_Internal_clipOffset(ScriptingObject* self, float* value)
{
    ReadVector(StyleOf(self).m_ClipOffset, value);
}

void GUIStyle_CUSTOM_INTERNAL_set_Internal_clipOffset(ScriptingObject* self, const float* value)
{
    StyleOf(self).m_ClipOffset = Vector2f(value[0], value[1]);
}

float GUIStyle_Get_Custom_PropFixedWidth(ScriptingObject* self) { return StyleOf(self).m_FixedWidth; }
void GUIStyle_Set_Custom_PropFixedWidth(ScriptingObject* self, float value) { StyleOf(self).m_FixedWidth = value; }
float GUIStyle_Get_Custom_PropFixedHeight(ScriptingObject* self) { return StyleOf(self).m_FixedHeight; }
void GUIStyle_Set_Custom_PropFixedHeight(ScriptingObject* self, float value) { StyleOf(self).m_FixedHeight = value; }
bool GUIStyle_Get_Custom_PropStretchWidth(ScriptingObject* self) { return StyleOf(self).m_StretchWidth; }
void GUIStyle_Set_Custom_PropStretchWidth(ScriptingObject* self, uint8_t value) { StyleOf(self).m_StretchWidth = value != 0; }
bool GUIStyle_Get_Custom_PropStretchHeight(ScriptingObject* self) { return StyleOf(self).m_StretchHeight; }
void GUIStyle_Set_Custom_PropStretchHeight(ScriptingObject* self, uint8_t value) { StyleOf(self).m_StretchHeight = value != 0; }
int32_t GUIStyle_Get_Custom_PropFontSize(ScriptingObject* self) { return StyleOf(self).m_FontSize; }
void GUIStyle_Set_Custom_PropFontSize(ScriptingObject* self, int32_t value) { StyleOf(self).m_FontSize = value; }
int32_t GUIStyle_Get_Custom_PropFontStyle(ScriptingObject* self) { return StyleOf(self).m_FontStyle; }
void GUIStyle_Set_Custom_PropFontStyle(ScriptingObject* self, int32_t value) { StyleOf(self).m_FontStyle = value; }
bool GUIStyle_Get_Custom_PropRichText(ScriptingObject* self) { return StyleOf(self).m_RichText; }
void GUIStyle_Set_Custom_PropRichText(ScriptingObject* self, uint8_t value) { StyleOf(self).m_RichText = value != 0; }

void GUIStyle_CUSTOM_SetFontInternal(ScriptingObject* self, ScriptingObject* value)
{
    StyleOf(self).m_Font.instanceID = GetInstanceIDOfManagedObject(value);
}

// The style's own font, not the fallbacks.
ScriptingObject* GUIStyle_CUSTOM_GetFontInternal(ScriptingObject* self)
{
    return GetManagedWrapperFromInstanceID(StyleOf(self).m_Font.instanceID);
}

ScriptingObject* GUIStyle_CUSTOM_GetFontInternalDuringLoadingThread(ScriptingObject* self)
{
    return WrapperOnTheLoadingThread(StyleOf(self).m_Font.instanceID);
}

void GUIStyle_CUSTOM_SetDefaultFont(ScriptingObject* font)
{
    SetGUIStyleDefaultFont(FontOf(font));
}

// ---- GUIStyle measuring and drawing: the managed side passes its own record's address, and each
// content is converted first (a null one is reported and measures or draws as empty).

namespace
{
const GUIStyle& StyleAt(intptr_t target)
{
    return *reinterpret_cast<const GUIStyle*>(target);
}

Rectf RectAt(const float* value)
{
    return Rectf(value[0], value[1], value[2], value[3]);
}

// The block the managed Internal_DrawArguments lays out: the style, the rectangle, then the four
// flags as 32-bit integers.
struct GUIStyleDrawArguments
{
    intptr_t style;
    float rect[4];
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
};

// The four interaction flags both blocks end with, non-zero for true.
template<class Block>
GUIDrawFlags FlagsOf(const Block& block)
{
    GUIDrawFlags flags;
    flags.isHover = block.isHover != 0;
    flags.isActive = block.isActive != 0;
    flags.on = block.on != 0;
    flags.hasKeyboardFocus = block.hasKeyboardFocus != 0;
    return flags;
}

ColorRGBA ColorAt(const float* value)
{
    return ColorRGBA(value[0], value[1], value[2], value[3]);
}
} // namespace

void GUIStyle_CUSTOM_Internal_CalcSize(intptr_t target, ScriptingObject* content, float* ret)
{
    ReadVector(CalcGUIStyleSize(StyleAt(target), *ToScratchGUIContent(content)), ret);
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_CalcSizeWithConstraints(intptr_t target, ScriptingObject* content,
                                                                    const float* maxSize, float* ret)
{
    const Vector2f constraints(maxSize[0], maxSize[1]);
    ReadVector(CalcGUIStyleSizeWithConstraints(StyleAt(target), *ToScratchGUIContent(content), constraints), ret);
}

float GUIStyle_CUSTOM_Internal_CalcHeight(intptr_t target, ScriptingObject* content, float width)
{
    return CalcGUIStyleHeight(StyleAt(target), *ToScratchGUIContent(content), width);
}

void GUIStyle_CUSTOM_Internal_CalcMinMaxWidth(intptr_t target, ScriptingObject* content, float* minWidth,
                                              float* maxWidth)
{
    CalcGUIStyleMinMaxWidth(StyleAt(target), *ToScratchGUIContent(content), *minWidth, *maxWidth);
}

float GUIStyle_CUSTOM_Internal_GetLineHeight(intptr_t target)
{
    return GetGUIStyleLineHeight(StyleAt(target));
}

int32_t GUIStyle_CUSTOM_Internal_GetNumCharactersThatFitWithinWidth(intptr_t target, ScriptingObject* text, float width)
{
    const uint16_t* characters = text != nullptr ? ScriptingStringChars(text) : nullptr;
    const int32_t length = text != nullptr ? ScriptingStringLength(text) : 0;
    return GetGUIStyleNumCharactersThatFitWithinWidth(StyleAt(target), characters, length, width);
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition(intptr_t target, const float* position,
                                                                   ScriptingObject* content, int32_t cursorStringIndex,
                                                                   float* ret)
{
    ReadVector(GetGUIStyleCursorPixelPosition(StyleAt(target), RectAt(position), *ToScratchGUIContent(content),
                                              cursorStringIndex),
               ret);
}

int32_t GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorStringIndex(intptr_t target, const float* position,
                                                                    ScriptingObject* content,
                                                                    const float* cursorPixelPosition)
{
    return GetGUIStyleCursorStringIndex(StyleAt(target), RectAt(position), *ToScratchGUIContent(content),
                                        Vector2f(cursorPixelPosition[0], cursorPixelPosition[1]));
}

void GUIStyle_CUSTOM_Internal_Draw(ScriptingObject* content, const void* arguments)
{
    GUIStyleDrawArguments block;
    std::memcpy(&block, arguments, sizeof(block));
    const GUIContent& converted = *ToScratchGUIContent(content);
    GUIDisplayState* state = GetCurrentGUIDisplayState();
    if (state == nullptr || block.style == 0)
        return;
    DrawGUIStyle(StyleAt(block.style), *state, RectAt(block.rect), converted, FlagsOf(block));
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2(intptr_t style, const float* position, ScriptingObject* content,
                                                  int32_t controlID, uint8_t on)
{
    const GUIContent& converted = *ToScratchGUIContent(content);
    if (GUIDisplayState* state = GetCurrentGUIDisplayState())
        DrawGUIStyleWithControlID(StyleAt(style), *state, RectAt(position), converted, controlID, on != 0);
}

// A record of its own, so that a content converted by the caller's own draw stays intact.
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawPrefixLabel(intptr_t style, const float* position,
                                                            ScriptingObject* content, int32_t controlID, uint8_t on)
{
    GUIContent converted;
    ToGUIContent(content, converted);
    if (GUIDisplayState* state = GetCurrentGUIDisplayState())
        DrawGUIStyleWithControlID(StyleAt(style), *state, RectAt(position), converted, controlID, on != 0);
}

void GUIStyle_CUSTOM_Internal_DrawWithTextSelection(ScriptingObject* content, const void* arguments)
{
    GUIStyleSelectionArguments block;
    std::memcpy(&block, arguments, sizeof(block));
    const GUIContent& converted = *ToScratchGUIContent(content);
    GUIDisplayState* state = GetCurrentGUIDisplayState();
    if (state == nullptr || block.style == 0)
        return;
    DrawGUIStyleWithTextSelection(StyleAt(block.style), *state, RectAt(block.rect), converted, FlagsOf(block),
                                  block.drawSelectionAsComposition != 0, block.first, block.last,
                                  ColorAt(block.cursorColor), ColorAt(block.selectionColor));
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawCursor(intptr_t target, const float* position, ScriptingObject* content,
                                                       int32_t pos, const float* cursorColor)
{
    const GUIContent& converted = *ToScratchGUIContent(content);
    if (const GUIDisplayState* state = GetCurrentGUIDisplayState())
        DrawCursor(StyleAt(target), *state, RectAt(position), converted, pos, ColorAt(cursorColor));
}

float GUIStyle_CUSTOM_Internal_GetCursorFlashOffset()
{
    const IMGUIDispatcher* dispatcher = GetIMGUIDispatcher();
    return dispatcher != nullptr ? dispatcher->GetLastInputTime(GetCurrentGUIDisplay()) : 0.0f;
}

void GUIStyle_CUSTOM_INTERNAL_CALL_SetMouseTooltip(ScriptingObject* self, ScriptingObject* tooltip, const float*)
{
    StyleOf(self);
    GUIDisplayState* state = GetCurrentGUIDisplayState();
    if (state == nullptr)
        return;
    const uint16_t* characters = tooltip != nullptr ? ScriptingStringChars(tooltip) : nullptr;
    SetMouseTooltip(*state, characters, tooltip != nullptr ? ScriptingStringLength(tooltip) : 0);
}
