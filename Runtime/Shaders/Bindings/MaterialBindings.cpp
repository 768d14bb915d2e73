// The natives of the managed class Material: creation, values, arrays, keywords, tags, queues and
// passes of one material. Bindings taking a Material& have self checked by the generated entry;
// those whose names or other materials must be looked at first take the wrapper and check self
// themselves, after the conversions, so that the order scripts see is kept.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Shaders/Bindings/ShaderBindingSupport.h"
#include "Runtime/Shaders/Bindings/ShaderPropertyBindingRoutines.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/MaterialShaderRelease.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
const char kCreateFromStringMessage[] = "Trying to create a material from string - this is no longer supported.";
const char kCopyFromNullMessage[] = "Trying to copy properties from null material.";
const char kSetPassRangeFormat[] = "Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.";

void LogError(const char* message, int32_t instanceID)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, instanceID, 0, 0);
}

std::string Text(ScriptingObject* string)
{
    return ScriptingStringToCpp(ScriptingObjectRef{string});
}

ScriptingObject* WrapperOrNull(Object* object)
{
    return object != nullptr ? GetManagedWrapper(object) : nullptr;
}

template<class T>
T* NativeOrNull(ScriptingObject* wrapper)
{
    return wrapper != nullptr ? static_cast<T*>(GetScriptingObjectNativePointer(wrapper)) : nullptr;
}

Material& Self(ScriptingObject* self)
{
    return NativeObjectOrRaise<Material>(self);
}

void BindNewMaterial(ScriptingObject* mono, Material* material)
{
    if (material != nullptr)
        BindManagedWrapper(mono, material);
}

// The built sheet, built first when needed.
const ShaderPropertySheet& BuiltSheet(Material& material)
{
    return material.GetProperties();
}

// A setter's list: its backing array and count; nothing for a null list.
template<void (*Set)(Material&, int32_t, ScriptingArrayPtr, int32_t)>
void SetFromList(Material& self, int32_t nameID, ScriptingObject* values)
{
    ScriptingArrayPtr items = nullptr;
    int32_t count = 0;
    if (ReadManagedList(values, &items, &count))
        Set(self, nameID, items, count);
}

ScriptingObject* NewStringArray(const dynamic_array<InlineString>& strings)
{
    ScriptingArrayPtr array =
        CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_string_class(), int32_t(sizeof(void*)), strings.size());
    for (size_t i = 0; array != nullptr && i < strings.size(); ++i)
        SetScriptingArrayElementRef(array, i, ScriptingStringNewLength(strings[i].c_str(), strings[i].size()));
    return array;
}

const Pass* ActivePass(Material& material, int32_t index)
{
    Shader* shader = material.GetShaderOrErrorShader();
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    const SubShader* subShader = parsed != nullptr ? parsed->GetActiveSubShader() : nullptr;
    if (subShader == nullptr || index < 0 || index >= int32_t(subShader->passes.size()))
        return nullptr;
    return subShader->passes[index];
}

// A pass that asks for soft vegetation is left out while the quality level has it off.
bool IsPassEnabledForQuality(const Pass* pass)
{
    if (pass == nullptr || (pass->passFlags & kPassFlagSoftVegetation) == 0)
        return true;
    QualitySettings* quality = GetQualitySettingsOrNull();
    return quality != nullptr && quality->GetCurrent().softVegetation;
}
} // namespace

// ---- Creation ----

void Material_CUSTOM_Internal_CreateWithString(ScriptingObject* mono, ScriptingObject* contents)
{
    (void)contents;
    LogError(kCreateFromStringMessage, 0);
    BindNewMaterial(mono, Material::CreateMaterial(GetErrorShader(), 0));
}

void Material_CUSTOM_Internal_CreateWithShader(ScriptingObject* mono, Shader& shader)
{
    BindNewMaterial(mono, Material::CreateMaterial(&shader, 0));
}

void Material_CUSTOM_Internal_CreateWithMaterial(ScriptingObject* mono, Material& source)
{
    BindNewMaterial(mono, Material::CreateMaterialCopy(source, 0));
}

// ---- Shader, values ----

ScriptingObject* Material_Get_Custom_PropShader(Material& self)
{
    return WrapperOrNull(self.GetShaderOrErrorShader());
}

void Material_Set_Custom_PropShader(Material& self, ScriptingObject* value)
{
    self.SetShader(NativeOrNull<Shader>(value));
}

void Material_CUSTOM_INTERNAL_CALL_SetColor(Material& self, int32_t nameID, const float* color)
{
    self.SetVector(nameID, color);
}

void Material_CUSTOM_INTERNAL_CALL_GetColor(Material& self, int32_t nameID, float* value)
{
    const ColorRGBA color = self.GetColor(nameID);
    value[0] = color.r;
    value[1] = color.g;
    value[2] = color.b;
    value[3] = color.a;
}

void Material_CUSTOM_SetTexture(Material& self, int32_t nameID, ScriptingObject* texture)
{
    self.SetTexture(nameID, NativeOrNull<Texture>(texture));
}

ScriptingObject* Material_CUSTOM_GetTexture(Material& self, int32_t nameID)
{
    return WrapperOrNull(self.GetTexture(nameID));
}

void Material_CUSTOM_Internal_GetTextureScaleAndOffset(ScriptingObject* mat, ScriptingObject* name, float* output)
{
    const int32_t nameID = ScriptingStringToPropertyID(name);
    Material& self = Self(mat);
    float value[4];
    self.GetTextureScaleAndOffset(nameID, value);
    for (int i = 0; i < 4; ++i)
        output[i] = value[i];
}

void Material_CUSTOM_INTERNAL_CALL_SetTextureOffset(ScriptingObject* self, ScriptingObject* propertyName, const float* offset)
{
    const int32_t nameID = ScriptingStringToPropertyID(propertyName);
    float current[4];
    Self(self).GetTextureScaleAndOffset(nameID, current);
    Self(self).SetTextureScaleOffset(nameID, current, offset);
}

void Material_CUSTOM_INTERNAL_CALL_SetTextureScale(ScriptingObject* self, ScriptingObject* propertyName, const float* scale)
{
    const int32_t nameID = ScriptingStringToPropertyID(propertyName);
    float current[4];
    Self(self).GetTextureScaleAndOffset(nameID, current);
    Self(self).SetTextureScaleOffset(nameID, scale, current + 2);
}

void Material_CUSTOM_INTERNAL_CALL_SetMatrix(Material& self, int32_t nameID, const float* matrix)
{
    self.SetMatrix(nameID, matrix);
}

void Material_CUSTOM_INTERNAL_CALL_GetMatrix(Material& self, int32_t nameID, float* value)
{
    const float* matrix = self.GetMatrix(nameID);
    for (int i = 0; i < 16; ++i)
        value[i] = matrix[i];
}

void Material_CUSTOM_SetFloat(Material& self, int32_t nameID, float value)
{
    self.SetFloat(nameID, value);
}

float Material_CUSTOM_GetFloat(Material& self, int32_t nameID)
{
    return self.GetFloat(nameID);
}

bool Material_CUSTOM_HasProperty(Material& self, int32_t nameID)
{
    return self.PropertySheetLookup(nameID);
}

void Material_CUSTOM_Lerp(ScriptingObject* self, ScriptingObject* start, ScriptingObject* end, float t)
{
    Material& from = NativeObjectOrRaise<Material>(start);
    const ShaderPropertySheet& fromSheet = BuiltSheet(from);
    Material& to = NativeObjectOrRaise<Material>(end);
    const ShaderPropertySheet& toSheet = BuiltSheet(to);
    // A NaN passes both tests unchanged.
    if (t < 0.0f)
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    Material& target = Self(self);
    target.EnsurePropertiesBuilt();
    target.UnshareMaterialData();
    SharedMaterialData* data = target.GetSharedMaterialData();
    data->InvalidatePassCache();
    data->properties.LerpProperties(fromSheet, toSheet, t);
}

// ---- Passes, queues, flags ----

int32_t Material_Get_Custom_PropPassCount(Material& self)
{
    return self.GetPassCount();
}

ScriptingObject* Material_CUSTOM_GetPassName(Material& self, int32_t pass)
{
    const InlineString name = self.GetPassName(pass);
    return ScriptingStringNew(name.c_str());
}

int32_t Material_Get_Custom_PropRenderQueue(Material& self)
{
    return self.GetActualRenderQueue();
}

void Material_Set_Custom_PropRenderQueue(Material& self, int32_t value)
{
    self.SetCustomRenderQueue(value);
}

int32_t Material_Get_Custom_PropGlobalIlluminationFlags(Material& self)
{
    return static_cast<int32_t>(self.GetLightmapFlags());
}

void Material_Set_Custom_PropGlobalIlluminationFlags(Material& self, int32_t value)
{
    self.SetLightmapFlags(static_cast<uint32_t>(value));
}

void Material_CUSTOM_SetBufferImpl(Material& self, int32_t nameID, ScriptingObject* value)
{
    self.SetBuffer(nameID, static_cast<int32_t>(ComputeBufferHandleOf(value)));
}

void Material_CUSTOM_CopyPropertiesFromMaterial(ScriptingObject* self, ScriptingObject* mat)
{
    Material* other = NativeOrNull<Material>(mat);
    if (other == nullptr)
    {
        LogError(kCopyFromNullMessage, 0);
        return;
    }
    Material::CopyPropertiesFromMaterial(Self(self), *other);
}

// ---- Keywords and tags ----

bool Material_CUSTOM_IsKeywordEnabled(ScriptingObject* self, ScriptingObject* keyword)
{
    const std::string name = Text(keyword);
    Material& material = Self(self);
    int index = 0;
    // A name the full keyword table refuses is enabled nowhere.
    return ShaderKeyword::TryCreate(name.c_str(), &index) && material.IsKeywordEnabled(name.c_str());
}

void Material_CUSTOM_DisableKeyword(ScriptingObject* self, ScriptingObject* keyword)
{
    const std::string name = Text(keyword);
    Material& material = Self(self);
    int index = 0;
    if (ShaderKeyword::TryCreate(name.c_str(), &index))
        material.DisableKeyword(name.c_str());
}

void Material_CUSTOM_EnableKeyword(ScriptingObject* self, ScriptingObject* keyword)
{
    const std::string name = Text(keyword);
    Material& material = Self(self);
    int index = 0;
    if (ShaderKeyword::TryCreate(name.c_str(), &index))
        material.EnableKeyword(name.c_str());
}

int32_t Material_CUSTOM_FindPass(ScriptingObject* self, ScriptingObject* passName)
{
    const std::string name = Text(passName);
    return Self(self).FindPass(name.c_str());
}

void Material_CUSTOM_SetOverrideTag(ScriptingObject* self, ScriptingObject* tag, ScriptingObject* val)
{
    const std::string tagName = Text(tag);
    const std::string value = Text(val);
    Self(self).SetOverrideTag(tagName.c_str(), value.c_str());
}

ScriptingObject* Material_CUSTOM_GetTag(ScriptingObject* self, ScriptingObject* tag, bool searchFallbacks,
                                        ScriptingObject* defaultValue)
{
    const std::string tagName = Text(tag);
    const std::string fallback = Text(defaultValue);
    const InlineString value = Self(self).GetTag(tagName.c_str(), searchFallbacks, fallback.c_str());
    return ScriptingStringNewLength(value.c_str(), value.size());
}

ScriptingObject* Material_Get_Custom_PropShaderKeywords(Material& self)
{
    dynamic_array<InlineString> names(kMemTempAlloc);
    self.GetShaderKeywords(names);
    return NewStringArray(names);
}

void Material_Set_Custom_PropShaderKeywords(ScriptingObject* self, ScriptingObject* value)
{
    const int32_t count = ManagedArrayLength(value);
    dynamic_array<InlineString> names(kMemTempAlloc);
    names.reserve(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const std::string name = Text(GetScriptingArrayElementRef(value, i));
        names.push_back(InlineString(name.c_str(), kMemTempAlloc));
    }
    Self(self).SetShaderKeywords(names);
}

bool Material_CUSTOM_SetPass(Material& self, int32_t pass)
{
    const int32_t count = self.GetPassCount();
    if (pass < 0 || pass >= count)
    {
        char message[512];
        snprintf(message, sizeof(message), kSetPassRangeFormat, pass, self.GetName(), count);
        LogError(message, self.GetInstanceID());
        return false;
    }
    const Pass* applied = ActivePass(self, pass);
    if (!IsPassEnabledForQuality(applied))
        return false;
    const int32_t shaderID = self.GetShaderReference().instanceID;
    SetLastSetPass(shaderID, nullptr);
    Shader* shader = self.GetShaderOrErrorShader();
    ShaderPassContext* context = GetDefaultShaderPassContext();
    if (shader == nullptr || context == nullptr)
        return false;
    // The sub-shader the count and the quality check looked at is the one applied.
    const uint32_t* channels = self.SetPassWithShader(pass, *context, shader->GetActiveSubShaderIndex(), true);
    SetLastSetPass(shaderID, channels != nullptr ? applied : nullptr, channels);
    return channels != nullptr;
}

// ---- Arrays ----

void Material_CUSTOM_SetFloatArrayImpl(Material& self, int32_t nameID, ScriptingObject* values)
{
    SetFloatArrayFromManaged(self, nameID, values, ManagedArrayLength(values));
}

void Material_CUSTOM_SetFloatArrayImplList(Material& self, int32_t nameID, ScriptingObject* values)
{
    SetFromList<&SetFloatArrayFromManaged>(self, nameID, values);
}

void Material_CUSTOM_SetVectorArrayImpl(Material& self, int32_t nameID, ScriptingObject* values)
{
    SetVectorArrayFromManaged(self, nameID, values, ManagedArrayLength(values));
}

void Material_CUSTOM_SetVectorArrayImplList(Material& self, int32_t nameID, ScriptingObject* values)
{
    SetFromList<&SetVectorArrayFromManaged>(self, nameID, values);
}

void Material_CUSTOM_SetColorArrayImpl(Material& self, int32_t nameID, ScriptingObject* values)
{
    SetVectorArrayFromManaged(self, nameID, values, ManagedArrayLength(values));
}

void Material_CUSTOM_SetColorArrayImplList(Material& self, int32_t nameID, ScriptingObject* values)
{
    SetFromList<&SetVectorArrayFromManaged>(self, nameID, values);
}

void Material_CUSTOM_SetMatrixArrayImpl(Material& self, int32_t nameID, ScriptingObject* values)
{
    SetMatrixArrayFromManaged(self, nameID, values, ManagedArrayLength(values));
}

void Material_CUSTOM_SetMatrixArrayImplList(Material& self, int32_t nameID, ScriptingObject* values)
{
    SetFromList<&SetMatrixArrayFromManaged>(self, nameID, values);
}

ScriptingObject* Material_CUSTOM_GetFloatArrayImpl(Material& self, int32_t nameID)
{
    return GetFloatArrayManaged(BuiltSheet(self), nameID);
}

void Material_CUSTOM_GetFloatArrayImplList(Material& self, int32_t nameID, ScriptingObject* values)
{
    const ShaderPropertySheet& sheet = BuiltSheet(self);
    if (values != nullptr)
        GetFloatArrayIntoList(sheet, nameID, values);
}

ScriptingObject* Material_CUSTOM_GetVectorArrayImpl(Material& self, int32_t nameID)
{
    return GetVectorArrayManaged(BuiltSheet(self), nameID, false);
}

void Material_CUSTOM_GetVectorArrayImplList(Material& self, int32_t nameID, ScriptingObject* values)
{
    const ShaderPropertySheet& sheet = BuiltSheet(self);
    if (values != nullptr)
        GetVectorArrayIntoList(sheet, nameID, values, false);
}

ScriptingObject* Material_CUSTOM_GetColorArrayImpl(Material& self, int32_t nameID)
{
    return GetVectorArrayManaged(BuiltSheet(self), nameID, true);
}

void Material_CUSTOM_GetColorArrayImplList(Material& self, int32_t nameID, ScriptingObject* values)
{
    const ShaderPropertySheet& sheet = BuiltSheet(self);
    if (values != nullptr)
        GetVectorArrayIntoList(sheet, nameID, values, true);
}

ScriptingObject* Material_CUSTOM_GetMatrixArrayImpl(Material& self, int32_t nameID)
{
    return GetMatrixArrayManaged(BuiltSheet(self), nameID);
}

void Material_CUSTOM_GetMatrixArrayImplList(Material& self, int32_t nameID, ScriptingObject* values)
{
    const ShaderPropertySheet& sheet = BuiltSheet(self);
    if (values != nullptr)
        GetMatrixArrayIntoList(sheet, nameID, values);
}
