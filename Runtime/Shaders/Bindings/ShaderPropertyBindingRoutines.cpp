#include "Runtime/Shaders/Bindings/ShaderPropertyBindingRoutines.h"

#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManagedList.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace
{
const size_t kFloatValueBytes = sizeof(float);
const size_t kVectorValueBytes = sizeof(Vector4f);
const size_t kMatrixValueBytes = sizeof(Matrix4x4f);
static_assert(sizeof(Vector4f) == 16 && sizeof(Matrix4x4f) == 64, "shader values are packed floats");

const float kIdentityMatrixValues[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

ScriptingClassPtr FloatElementClass()
{
    return GetMonoRuntimeFunctions().mono_get_single_class();
}

ScriptingClassPtr VectorElementClass(bool asColor)
{
    return asColor ? GetCoreManagedClasses().color : GetCoreManagedClasses().vector4;
}

ScriptingClassPtr MatrixElementClass()
{
    return GetCoreManagedClasses().matrix4x4;
}

// The array property's first element and length; null when the name is no array of the kind.
const uint8_t* FindArrayProperty(const ShaderPropertySheet& sheet, ShaderPropertyKind kind, int32_t name, int* count)
{
    *count = 0;
    const int index = sheet.Find(kind, name);
    if (index < 0)
        return nullptr;
    const uint8_t* data = sheet.GetArrayAt(index, count);
    if (data == nullptr || *count <= 0)
    {
        *count = 0;
        return nullptr;
    }
    return data;
}

ScriptingArrayPtr NewManagedArrayOf(const ShaderPropertySheet& sheet, ShaderPropertyKind kind, int32_t name,
                             ScriptingClassPtr elementClass, size_t elementBytes)
{
    int count = 0;
    const uint8_t* data = FindArrayProperty(sheet, kind, name, &count);
    if (data == nullptr || elementClass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = CreateScriptingArray(elementClass, static_cast<int32_t>(elementBytes), count);
    if (array == nullptr)
        return nullptr;
    memcpy(GetScriptingArrayElementPtr(array, 0, elementBytes), data, elementBytes * count);
    return array;
}

struct PropertyListSource
{
    const uint8_t* data;
    size_t elementBytes;
};

void CopyPropertyElements(ScriptingArrayPtr items, int32_t count, void* userData)
{
    const PropertyListSource& source = *static_cast<const PropertyListSource*>(userData);
    memcpy(GetScriptingArrayElementPtr(items, 0, source.elementBytes), source.data, source.elementBytes * count);
}

void FillPropertyList(const ShaderPropertySheet& sheet, ShaderPropertyKind kind, int32_t name, ScriptingObjectPtr list,
              ScriptingClassPtr elementClass, size_t elementBytes)
{
    int count = 0;
    PropertyListSource source = {FindArrayProperty(sheet, kind, name, &count), elementBytes};
    FillScriptingList(list, elementClass, source.data != nullptr ? count : 0, &CopyPropertyElements, &source);
}

void SetArrayFromManaged(ShaderPropertySheet& sheet, ShaderPropertyKind kind, int32_t name, ScriptingArrayPtr values,
              int32_t count, size_t elementBytes)
{
    if (values == nullptr || count <= 0)
        return;
    const uintptr_t length = GetScriptingArraySize(values);
    const size_t used = std::min<uintptr_t>(static_cast<uintptr_t>(count), length);
    if (used == 0)
        return;
    sheet.SetArrayProperty(name, kind, GetScriptingArrayElementPtr(values, 0, elementBytes), elementBytes, used);
}

// The first count elements of the managed array, never more than it holds; none for a null array.
const float* ManagedElements(ScriptingArrayPtr values, int32_t count, size_t elementBytes, size_t* used)
{
    *used = 0;
    if (values == nullptr || count <= 0)
        return nullptr;
    *used = std::min<uintptr_t>(static_cast<uintptr_t>(count), GetScriptingArraySize(values));
    return *used != 0 ? static_cast<const float*>(GetScriptingArrayElementPtr(values, 0, elementBytes)) : nullptr;
}

// Built-in names: vectors in 0x40000000-0x7FFFFFFF, matrices in 0x80000000-0xBFFFFFFF, the slot in
// the low bits. A slot beyond the device's table is no built-in of any device.
bool BuiltinParameterSlot(int32_t name, uint32_t kind, int slotCount, int* slot)
{
    const uint32_t bits = static_cast<uint32_t>(name);
    if ((bits & kBuiltinPropertyKindMask) != kind)
        return false;
    const uint32_t index = bits & ~kBuiltinPropertyKindMask;
    if (index >= static_cast<uint32_t>(slotCount))
        return false;
    *slot = static_cast<int>(index);
    return true;
}

// The value of a plain property of the global sheet, null when missing.
const uint8_t* GlobalPropertyValue(ShaderPropertyKind kind, int32_t name)
{
    const ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet();
    if (sheet == nullptr)
        return nullptr;
    const int index = sheet->Find(kind, name);
    return index >= 0 ? sheet->GetValueAddress(index) : nullptr;
}
} // namespace

ScriptingArrayPtr GetFloatArrayManaged(const ShaderPropertySheet& sheet, int32_t name)
{
    return NewManagedArrayOf(sheet, kShaderPropertyFloat, name, FloatElementClass(), kFloatValueBytes);
}

ScriptingArrayPtr GetVectorArrayManaged(const ShaderPropertySheet& sheet, int32_t name, bool asColor)
{
    return NewManagedArrayOf(sheet, kShaderPropertyVector, name, VectorElementClass(asColor), kVectorValueBytes);
}

ScriptingArrayPtr GetMatrixArrayManaged(const ShaderPropertySheet& sheet, int32_t name)
{
    return NewManagedArrayOf(sheet, kShaderPropertyMatrix, name, MatrixElementClass(), kMatrixValueBytes);
}

void GetFloatArrayIntoList(const ShaderPropertySheet& sheet, int32_t name, ScriptingObjectPtr list)
{
    FillPropertyList(sheet, kShaderPropertyFloat, name, list, FloatElementClass(), kFloatValueBytes);
}

void GetVectorArrayIntoList(const ShaderPropertySheet& sheet, int32_t name, ScriptingObjectPtr list, bool asColor)
{
    FillPropertyList(sheet, kShaderPropertyVector, name, list, VectorElementClass(asColor), kVectorValueBytes);
}

void GetMatrixArrayIntoList(const ShaderPropertySheet& sheet, int32_t name, ScriptingObjectPtr list)
{
    FillPropertyList(sheet, kShaderPropertyMatrix, name, list, MatrixElementClass(), kMatrixValueBytes);
}

void SetFloatArrayFromList(ShaderPropertySheet& sheet, int32_t name, ScriptingArrayPtr values, int32_t count)
{
    SetArrayFromManaged(sheet, kShaderPropertyFloat, name, values, count, kFloatValueBytes);
}

void SetVectorArrayFromList(ShaderPropertySheet& sheet, int32_t name, ScriptingArrayPtr values, int32_t count)
{
    SetArrayFromManaged(sheet, kShaderPropertyVector, name, values, count, kVectorValueBytes);
}

void SetMatrixArrayFromList(ShaderPropertySheet& sheet, int32_t name, ScriptingArrayPtr values, int32_t count)
{
    SetArrayFromManaged(sheet, kShaderPropertyMatrix, name, values, count, kMatrixValueBytes);
}

void SetFloatArrayFromManaged(Material& material, int32_t name, ScriptingArrayPtr values, int32_t count)
{
    size_t used;
    const float* data = ManagedElements(values, count, kFloatValueBytes, &used);
    material.SetFloatArray(name, data, used);
}

void SetVectorArrayFromManaged(Material& material, int32_t name, ScriptingArrayPtr values, int32_t count)
{
    size_t used;
    const float* data = ManagedElements(values, count, kVectorValueBytes, &used);
    material.SetVectorArray(name, data, used);
}

void SetMatrixArrayFromManaged(Material& material, int32_t name, ScriptingArrayPtr values, int32_t count)
{
    size_t used;
    const float* data = ManagedElements(values, count, kMatrixValueBytes, &used);
    material.SetMatrixArray(name, data, used);
}

uint32_t PropertyBlockGetTexture(const ShaderPropertySheet& sheet, int32_t name)
{
    const int index = sheet.Find(kShaderPropertyTexture, name);
    if (index < 0)
        return 0;
    uint32_t textureID;
    memcpy(&textureID, sheet.GetValueAddress(index), sizeof(textureID));
    return textureID;
}

void SetGlobalShaderFloat(int32_t name, float value)
{
    if (ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet())
        sheet->SetFloat(name, value);
}

void SetGlobalShaderVector(int32_t name, const float value[4])
{
    int slot = 0;
    if (BuiltinParameterSlot(name, kBuiltinPropertyVector, kBuiltinVectorCount, &slot))
    {
        if (GfxDevice* device = GetGfxDevice())
            memcpy(&device->GetBuiltinVector(slot), value, kVectorValueBytes);
        return;
    }
    if (ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet())
        sheet->SetVector(name, value);
}

void SetGlobalShaderMatrix(int32_t name, const float value[16])
{
    int slot = 0;
    if (BuiltinParameterSlot(name, kBuiltinPropertyMatrix, kBuiltinMatrixCount, &slot))
    {
        if (GfxDevice* device = GetGfxDevice())
            memcpy(&device->GetBuiltinMatrix(slot), value, kMatrixValueBytes);
        return;
    }
    if (ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet())
        sheet->SetMatrix(name, value);
}

float GetGlobalShaderFloat(int32_t name)
{
    const uint8_t* stored = GlobalPropertyValue(kShaderPropertyFloat, name);
    float value = 0.0f;
    if (stored != nullptr)
        memcpy(&value, stored, sizeof(value));
    return value;
}

void GetGlobalShaderVector(int32_t name, float value[4])
{
    memset(value, 0, kVectorValueBytes);
    int slot = 0;
    if (BuiltinParameterSlot(name, kBuiltinPropertyVector, kBuiltinVectorCount, &slot))
    {
        if (const GfxDevice* device = GetGfxDevice())
            memcpy(value, &device->GetBuiltinVector(slot), kVectorValueBytes);
        return;
    }
    if (const uint8_t* stored = GlobalPropertyValue(kShaderPropertyVector, name))
        memcpy(value, stored, kVectorValueBytes);
}

void GetGlobalShaderMatrix(int32_t name, float value[16])
{
    memcpy(value, kIdentityMatrixValues, kMatrixValueBytes);
    int slot = 0;
    if (BuiltinParameterSlot(name, kBuiltinPropertyMatrix, kBuiltinMatrixCount, &slot))
    {
        if (const GfxDevice* device = GetGfxDevice())
            memcpy(value, &device->GetBuiltinMatrix(slot), kMatrixValueBytes);
        return;
    }
    if (const uint8_t* stored = GlobalPropertyValue(kShaderPropertyMatrix, name))
        memcpy(value, stored, kMatrixValueBytes);
}

void SetGlobalShaderTexture(int32_t name, Texture* texture)
{
    if (ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet())
        sheet->SetTexture(name, texture);
}

ScriptingObjectPtr GetGlobalShaderTexture(int32_t name)
{
    const ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet();
    const uint32_t textureID = sheet != nullptr ? PropertyBlockGetTexture(*sheet, name) : 0;
    if (textureID == 0)
        return nullptr;
    Texture* texture = Texture::FindTextureByID(textureID);
    return texture != nullptr ? GetManagedWrapper(texture) : nullptr;
}
