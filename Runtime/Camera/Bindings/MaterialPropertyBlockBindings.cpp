// The natives of the managed MaterialPropertyBlock: a script-owned shader property sheet that the
// managed block points to from its first field, made by InitBlock (the block's constructor) and
// released by DestroyBlock (its finalizer, or Dispose). Every member but those two refuses a block
// without its sheet with NullReferenceException "GetRef" before anything changes; SetTexture tests
// its texture first. A raise unwinds past these frames without running destructors.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Camera/Bindings/RenderingBindingSupport.h"
#include "Runtime/Shaders/Bindings/ShaderPropertyBindingRoutines.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManagedList.h"
#include "Runtime/Shaders/Asset/ComputeBuffer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>
#include <cstring>

namespace
{
const char kTextureNullMessage[] = "texture is null";
const char kListParameterName[] = "values";

ShaderPropertySheet& BlockSheet(ScriptingObjectPtr self)
{
    return NativeRecordOrRaise<ShaderPropertySheet>(self);
}

// The list's elements in use; a null list is refused before anything changes.
ScriptingListContents ListOrRaise(ScriptingObjectPtr list)
{
    if (list == nullptr)
        RaiseArgumentNullException(kListParameterName);
    ScriptingListContents contents;
    ReadScriptingList(list, contents);
    return contents;
}

ScriptingArrayPtr ArrayOrEmpty(ScriptingObjectPtr values)
{
    return static_cast<ScriptingArrayPtr>(values);
}
} // namespace

void MaterialPropertyBlock_CUSTOM_InitBlock(ScriptingObject* self)
{
    if (self == nullptr)
        return;
    SetScriptingRecordPointer(self, ShaderPropertySheet::Create(kMemRenderer));
}

// The pointer word is cleared, so that a second call, or any later use, finds no sheet instead of
// one it no longer holds.
void MaterialPropertyBlock_CUSTOM_DestroyBlock(ScriptingObject* self)
{
    ShaderPropertySheet* sheet = static_cast<ShaderPropertySheet*>(GetScriptingRecordPointer(self));
    if (sheet == nullptr)
        return;
    SetScriptingRecordPointer(self, nullptr);
    sheet->Release();
}

bool MaterialPropertyBlock_Get_Custom_PropIsEmpty(ScriptingObject* self)
{
    return BlockSheet(self).GetPropertyCount() == 0;
}

void MaterialPropertyBlock_CUSTOM_Clear(ScriptingObject* self)
{
    BlockSheet(self).Clear(true);
}

void MaterialPropertyBlock_CUSTOM_SetFloat(ScriptingObject* self, int32_t nameID, float value)
{
    BlockSheet(self).SetFloat(nameID, value, 0);
}

void MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_SetVector(ScriptingObject* self, int32_t nameID, const float* value)
{
    BlockSheet(self).SetVector(nameID, value, 0);
}

void MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_SetColor(ScriptingObject* self, int32_t nameID, const float* value)
{
    BlockSheet(self).SetVector(nameID, value, kShaderPropertySetColor);
}

void MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_SetMatrix(ScriptingObject* self, int32_t nameID, const float* value)
{
    BlockSheet(self).SetMatrix(nameID, value, 0);
}

void MaterialPropertyBlock_CUSTOM_SetTexture(ScriptingObject* self, int32_t nameID, ScriptingObject* value)
{
    Texture* texture = NativeObjectAs<Texture>(value, g_TextureClassRecord);
    if (texture == nullptr)
        RaiseArgumentException(kTextureNullMessage);
    BlockSheet(self).SetTextureWithoutScaleOffset(nameID, texture);
}

void MaterialPropertyBlock_CUSTOM_SetBuffer(ScriptingObject* self, int32_t nameID, ScriptingObject* value)
{
    ShaderPropertySheet& sheet = BlockSheet(self);
    const ComputeBuffer* buffer = static_cast<const ComputeBuffer*>(GetScriptingRecordPointer(value));
    sheet.SetBuffer(nameID, buffer != nullptr ? static_cast<int32_t>(buffer->GetBufferHandle()) : 0, 0);
}

float MaterialPropertyBlock_CUSTOM_GetFloat(ScriptingObject* self, int32_t nameID)
{
    const ShaderPropertySheet& sheet = BlockSheet(self);
    const int index = sheet.Find(kShaderPropertyFloat, nameID);
    return index >= 0 ? sheet.GetFloatAt(index) : 0.0f;
}

void MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_GetVector(ScriptingObject* self, int32_t nameID, float* value)
{
    const ShaderPropertySheet& sheet = BlockSheet(self);
    const int index = sheet.Find(kShaderPropertyVector, nameID);
    if (index >= 0)
        sheet.GetVectorAt(index, value);
    else
        value[0] = value[1] = value[2] = value[3] = 0.0f;
}

void MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_GetMatrix(ScriptingObject* self, int32_t nameID, float* value)
{
    const ShaderPropertySheet& sheet = BlockSheet(self);
    const int index = sheet.Find(kShaderPropertyMatrix, nameID);
    if (index >= 0)
        memcpy(value, sheet.GetValueAddress(index), sizeof(Matrix4x4f));
    else
        memcpy(value, &Matrix4x4f::kIdentity, sizeof(Matrix4x4f));
}

ScriptingObject* MaterialPropertyBlock_CUSTOM_GetTexture(ScriptingObject* self, int32_t nameID)
{
    const uint32_t textureID = PropertyBlockGetTexture(BlockSheet(self), nameID);
    if (textureID == 0)
        return nullptr;
    return GetManagedWrapper(Texture::FindTextureByID(TextureID(textureID)));
}

void MaterialPropertyBlock_CUSTOM_SetFloatArrayImpl(ScriptingObject* self, int32_t nameID, ScriptingObject* values)
{
    ShaderPropertySheet& sheet = BlockSheet(self);
    SetFloatArrayFromList(sheet, nameID, ArrayOrEmpty(values), static_cast<int32_t>(GetScriptingArraySize(values)));
}

void MaterialPropertyBlock_CUSTOM_SetVectorArrayImpl(ScriptingObject* self, int32_t nameID, ScriptingObject* values)
{
    ShaderPropertySheet& sheet = BlockSheet(self);
    SetVectorArrayFromList(sheet, nameID, ArrayOrEmpty(values), static_cast<int32_t>(GetScriptingArraySize(values)));
}

void MaterialPropertyBlock_CUSTOM_SetMatrixArrayImpl(ScriptingObject* self, int32_t nameID, ScriptingObject* values)
{
    ShaderPropertySheet& sheet = BlockSheet(self);
    SetMatrixArrayFromList(sheet, nameID, ArrayOrEmpty(values), static_cast<int32_t>(GetScriptingArraySize(values)));
}

void MaterialPropertyBlock_CUSTOM_SetFloatArrayImplList(ScriptingObject* self, int32_t nameID, ScriptingObject* values)
{
    ShaderPropertySheet& sheet = BlockSheet(self);
    const ScriptingListContents list = ListOrRaise(values);
    SetFloatArrayFromList(sheet, nameID, list.items, list.count);
}

void MaterialPropertyBlock_CUSTOM_SetVectorArrayImplList(ScriptingObject* self, int32_t nameID, ScriptingObject* values)
{
    ShaderPropertySheet& sheet = BlockSheet(self);
    const ScriptingListContents list = ListOrRaise(values);
    SetVectorArrayFromList(sheet, nameID, list.items, list.count);
}

void MaterialPropertyBlock_CUSTOM_SetMatrixArrayImplList(ScriptingObject* self, int32_t nameID, ScriptingObject* values)
{
    ShaderPropertySheet& sheet = BlockSheet(self);
    const ScriptingListContents list = ListOrRaise(values);
    SetMatrixArrayFromList(sheet, nameID, list.items, list.count);
}

ScriptingObject* MaterialPropertyBlock_CUSTOM_GetFloatArray(ScriptingObject* self, int32_t nameID)
{
    return GetFloatArrayManaged(BlockSheet(self), nameID);
}

ScriptingObject* MaterialPropertyBlock_CUSTOM_GetVectorArray(ScriptingObject* self, int32_t nameID)
{
    return GetVectorArrayManaged(BlockSheet(self), nameID, false);
}

ScriptingObject* MaterialPropertyBlock_CUSTOM_GetMatrixArray(ScriptingObject* self, int32_t nameID)
{
    return GetMatrixArrayManaged(BlockSheet(self), nameID);
}

void MaterialPropertyBlock_CUSTOM_GetFloatArrayImplList(ScriptingObject* self, int32_t nameID, ScriptingObject* values)
{
    const ShaderPropertySheet& sheet = BlockSheet(self);
    ListOrRaise(values);
    GetFloatArrayIntoList(sheet, nameID, values);
}

void MaterialPropertyBlock_CUSTOM_GetVectorArrayImplList(ScriptingObject* self, int32_t nameID, ScriptingObject* values)
{
    const ShaderPropertySheet& sheet = BlockSheet(self);
    ListOrRaise(values);
    GetVectorArrayIntoList(sheet, nameID, values, false);
}

void MaterialPropertyBlock_CUSTOM_GetMatrixArrayImplList(ScriptingObject* self, int32_t nameID, ScriptingObject* values)
{
    const ShaderPropertySheet& sheet = BlockSheet(self);
    ListOrRaise(values);
    GetMatrixArrayIntoList(sheet, nameID, values);
}
