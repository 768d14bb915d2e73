// The natives of the GUIStyleState and GUIStyle rows of area 77: the records behind the managed style
// shells, read and written through the address in each shell's first field.
#include "Runtime/IMGUI/Rendering/Bindings/GUIBindings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Rendering/GUIStyleResources.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/TextRendering/Font.h"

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

void GUIStyle_CUSTOM_SetDefaultFont(ScriptingObject* font)
{
    SetGUIStyleDefaultFont(FontOf(font));
}
