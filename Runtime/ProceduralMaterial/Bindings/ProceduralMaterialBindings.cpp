// The natives of area 60: a procedural material's inputs, generation settings, presets and
// freezing. The generated entries check the material; a native that changes it runs the frozen
// check with its script name before it converts anything, since the check raises into the script
// and the native's own locals are not unwound.
//
// Main thread, like every script.
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Graphics/Bindings/TextureBindingSupport.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace ProceduralMaterialBindingsDetail
{
std::string ProceduralText(ScriptingObject* string)
{
    return ScriptingStringToCpp(ScriptingObjectRef{string});
}

ScriptingObject* ProceduralWrapperOf(Object* object)
{
    return object != nullptr ? GetManagedWrapper(object) : nullptr;
}

// A null or destroyed texture is none.
Texture* ProceduralTextureOf(ScriptingObject* wrapper)
{
    Object* native = wrapper != nullptr ? GetScriptingObjectNativePointer(wrapper) : nullptr;
    return native != nullptr && native->IsDerivedFrom(g_TextureClassRecord) ? static_cast<Texture*>(native) : nullptr;
}
// A managed string array of the texts, created with its final length.
template<class Item, class Text>
ScriptingArrayPtr ProceduralStringArray(const dynamic_array<Item>& items, Text text)
{
    ScriptingArrayPtr array =
        CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_string_class(), int32_t(sizeof(void*)), items.size());
    for (size_t i = 0; array != nullptr && i < items.size(); ++i)
    {
        const InlineString& value = text(items[i]);
        SetScriptingArrayElementRef(array, i, ScriptingStringNewLength(value.c_str(), value.size()));
    }
    return array;
}

// Where a field of a managed object lies; null when the class lacks it.
void* ProceduralFieldSlot(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, name);
    return field != nullptr ? static_cast<uint8_t*>(static_cast<void*>(object)) + ScriptingFieldGetOffset(field) : nullptr;
}

template<class T>
void StoreProceduralField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, T value)
{
    if (void* slot = ProceduralFieldSlot(object, klass, name))
        memcpy(slot, &value, sizeof(value));
}

void StoreProceduralReference(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, ScriptingObjectPtr value)
{
    if (void* slot = ProceduralFieldSlot(object, klass, name))
        ScriptingStoreReference(slot, value);
}

// The ten values of one input, in the class's field order.
ScriptingObjectPtr NewProceduralPropertyDescription(ScriptingClassPtr klass, const SubstanceInput& input)
{
    ScriptingObjectPtr description = ScriptingObjectNew(klass);
    if (description == nullptr)
        return nullptr;
    StoreProceduralReference(description, klass, "name", ScriptingStringNewLength(input.name.c_str(), input.name.size()));
    StoreProceduralReference(description, klass, "label", ScriptingStringNewLength(input.label.c_str(), input.label.size()));
    StoreProceduralReference(description, klass, "group", ScriptingStringNewLength(input.group.c_str(), input.group.size()));
    StoreProceduralField(description, klass, "type", int32_t(input.type));
    StoreProceduralField(description, klass, "hasRange", uint8_t((input.flags & kSubstanceInputClamped) != 0 ? 1 : 0));
    StoreProceduralField(description, klass, "minimum", input.minimum);
    StoreProceduralField(description, klass, "maximum", input.maximum);
    StoreProceduralField(description, klass, "step", input.step);
    StoreProceduralReference(description, klass, "enumOptions",
                             ProceduralStringArray(input.enumValues, [](const SubstanceEnumItem& item) -> const InlineString& { return item.text; }));
    StoreProceduralReference(description, klass, "componentLabels",
                             ProceduralStringArray(input.componentLabels, [](const InlineString& label) -> const InlineString& { return label; }));
    return description;
}
} // namespace ProceduralMaterialBindingsDetail

using namespace ProceduralMaterialBindingsDetail;

ScriptingObject* ProceduralMaterial_CUSTOM_GetProceduralPropertyDescriptions(ProceduralMaterial& self)
{
    const dynamic_array<SubstanceInput>& inputs = self.GetSubstanceData().m_Inputs;
    const ScriptingClassPtr klass = GetCoreManagedClasses().proceduralPropertyDescription;
    ScriptingArrayPtr array = CreateScriptingArray(klass, int32_t(sizeof(void*)), inputs.size());
    for (size_t i = 0; array != nullptr && i < inputs.size(); ++i)
        SetScriptingArrayElementRef(array, i, NewProceduralPropertyDescription(klass, inputs[i]));
    return array;
}

bool ProceduralMaterial_CUSTOM_HasProceduralProperty(ProceduralMaterial& self, ScriptingObject* inputName)
{
    return self.HasProceduralProperty(ProceduralText(inputName).c_str());
}

bool ProceduralMaterial_CUSTOM_GetProceduralBoolean(ProceduralMaterial& self, ScriptingObject* inputName)
{
    return self.GetProceduralBoolean(ProceduralText(inputName).c_str());
}

bool ProceduralMaterial_CUSTOM_IsProceduralPropertyVisible(ProceduralMaterial& self, ScriptingObject* inputName)
{
    return self.IsProceduralPropertyVisible(ProceduralText(inputName).c_str());
}

void ProceduralMaterial_CUSTOM_SetProceduralBoolean(ProceduralMaterial& self, ScriptingObject* inputName, uint8_t value)
{
    self.CheckNotFrozen("SetProceduralBoolean");
    self.SetProceduralBoolean(ProceduralText(inputName).c_str(), value != 0);
}

float ProceduralMaterial_CUSTOM_GetProceduralFloat(ProceduralMaterial& self, ScriptingObject* inputName)
{
    return self.GetProceduralFloat(ProceduralText(inputName).c_str());
}

void ProceduralMaterial_CUSTOM_SetProceduralFloat(ProceduralMaterial& self, ScriptingObject* inputName, float value)
{
    self.CheckNotFrozen("SetProceduralFloat");
    self.SetProceduralFloat(ProceduralText(inputName).c_str(), value);
}

void ProceduralMaterial_CUSTOM_INTERNAL_CALL_GetProceduralVector(ProceduralMaterial& self, ScriptingObject* inputName, float* value)
{
    self.GetProceduralVector(ProceduralText(inputName).c_str(), value);
}

void ProceduralMaterial_CUSTOM_INTERNAL_CALL_SetProceduralVector(ProceduralMaterial& self, ScriptingObject* inputName,
                                                                  const float* inputVector)
{
    self.CheckNotFrozen("SetProceduralVector");
    self.SetProceduralVector(ProceduralText(inputName).c_str(), inputVector);
}

void ProceduralMaterial_CUSTOM_INTERNAL_CALL_GetProceduralColor(ProceduralMaterial& self, ScriptingObject* inputName, float* value)
{
    self.GetProceduralColor(ProceduralText(inputName).c_str(), value);
}

void ProceduralMaterial_CUSTOM_INTERNAL_CALL_SetProceduralColor(ProceduralMaterial& self, ScriptingObject* inputName,
                                                                 const float* color)
{
    self.CheckNotFrozen("SetProceduralColor");
    self.SetProceduralColor(ProceduralText(inputName).c_str(), color);
}

int32_t ProceduralMaterial_CUSTOM_GetProceduralEnum(ProceduralMaterial& self, ScriptingObject* inputName)
{
    return self.GetProceduralEnum(ProceduralText(inputName).c_str());
}

void ProceduralMaterial_CUSTOM_SetProceduralEnum(ProceduralMaterial& self, ScriptingObject* inputName, int32_t enumValueIndex)
{
    self.CheckNotFrozen("SetProceduralEnum");
    self.SetProceduralEnum(ProceduralText(inputName).c_str(), enumValueIndex);
}

ScriptingObject* ProceduralMaterial_CUSTOM_GetProceduralTexture(ProceduralMaterial& self, ScriptingObject* inputName)
{
    return ProceduralWrapperOf(self.GetProceduralTexture(ProceduralText(inputName).c_str()));
}

void ProceduralMaterial_CUSTOM_SetProceduralTexture(ProceduralMaterial& self, ScriptingObject* inputName, ScriptingObject* texture)
{
    self.CheckNotFrozen("SetProceduralTexture");
    self.SetProceduralTexture(ProceduralText(inputName).c_str(), ProceduralTextureOf(texture));
}

bool ProceduralMaterial_CUSTOM_IsProceduralPropertyCached(ProceduralMaterial& self, ScriptingObject* inputName)
{
    return self.IsProceduralPropertyCached(ProceduralText(inputName).c_str());
}

void ProceduralMaterial_CUSTOM_CacheProceduralProperty(ProceduralMaterial& self, ScriptingObject* inputName, uint8_t value)
{
    self.CheckNotFrozen("CacheProceduralProperty");
    self.CacheProceduralProperty(ProceduralText(inputName).c_str(), value != 0);
}

void ProceduralMaterial_CUSTOM_ClearCache(ProceduralMaterial& self)
{
    self.ClearCache();
}

int32_t ProceduralMaterial_Get_Custom_PropCacheSize(ProceduralMaterial& self)
{
    const SubstanceHandle* handle = self.GetSubstanceData().GetHandle();
    return handle != nullptr ? handle->budgetLevel : 4;
}

void ProceduralMaterial_Set_Custom_PropCacheSize(ProceduralMaterial& self, int32_t value)
{
    self.CheckNotFrozen("cacheSize");
    if (SubstanceHandle* handle = self.GetSubstanceData().GetHandle())
        handle->SetCacheSize(value);
}

int32_t ProceduralMaterial_Get_Custom_PropAnimationUpdateRate(ProceduralMaterial& self)
{
    return self.m_AnimationUpdateRate;
}

void ProceduralMaterial_Set_Custom_PropAnimationUpdateRate(ProceduralMaterial& self, int32_t value)
{
    self.CheckNotFrozen("animationUpdateRate");
    self.m_AnimationUpdateRate = value;
}

void ProceduralMaterial_CUSTOM_RebuildTextures(ProceduralMaterial& self)
{
    self.CheckNotFrozen("RebuildTextures");
    self.RebuildTextures();
}

void ProceduralMaterial_CUSTOM_RebuildTexturesImmediately(ProceduralMaterial& self)
{
    self.CheckNotFrozen("RebuildTexturesImmediately");
    self.RebuildTexturesImmediately();
}

bool ProceduralMaterial_Get_Custom_PropIsProcessing(ProceduralMaterial& self)
{
    return self.IsProcessing();
}

void ProceduralMaterial_CUSTOM_StopRebuilds()
{
    ProceduralMaterial::StopRebuilds();
}

bool ProceduralMaterial_Get_Custom_PropIsLoadTimeGenerated(ProceduralMaterial& self)
{
    return self.IsLoadTimeGenerated();
}

void ProceduralMaterial_Set_Custom_PropIsLoadTimeGenerated(ProceduralMaterial& self, uint8_t value)
{
    self.CheckNotFrozen("isLoadTimeGenerated");
    self.GetSubstanceData().m_LoadingBehavior = value != 0 ? kProceduralGenerateAtLoad : kProceduralManual;
}

int32_t ProceduralMaterial_Get_Custom_PropLoadingBehavior(ProceduralMaterial& self)
{
    return self.GetSubstanceData().m_LoadingBehavior;
}

bool ProceduralMaterial_Get_Custom_PropIsSupported()
{
    return ProceduralMaterial::IsSupported();
}

int32_t ProceduralMaterial_Get_Custom_PropSubstanceProcessorUsage()
{
    return ProceduralMaterial::GetSubstanceProcessorUsage();
}

void ProceduralMaterial_Set_Custom_PropSubstanceProcessorUsage(int32_t value)
{
    ProceduralMaterial::SetSubstanceProcessorUsage(value);
}

ScriptingObject* ProceduralMaterial_Get_Custom_PropPreset(ProceduralMaterial& self)
{
    const InlineString preset = self.GetPreset();
    return ScriptingStringNewLength(preset.c_str(), preset.size());
}

void ProceduralMaterial_Set_Custom_PropPreset(ProceduralMaterial& self, ScriptingObject* value)
{
    self.CheckNotFrozen("SetPreset");
    self.SetPreset(ProceduralText(value).c_str());
}

// The texture of every output record, in order; null where a record names none or one that is gone.
ScriptingObject* ProceduralMaterial_CUSTOM_GetGeneratedTextures(ProceduralMaterial& self)
{
    const dynamic_array<ProceduralOutputRecord>& records = self.GetSubstanceData().m_OutputRecords;
    dynamic_array<Object*> textures(kMemTempAlloc);
    textures.reserve(records.size());
    for (const ProceduralOutputRecord& record : records)
        textures.push_back(record.textureInstanceID != 0 ? Object::FindByInstanceID(record.textureInstanceID) : nullptr);
    ScriptingArrayPtr array =
        CreateScriptingArray(ManagedClassForNativeType(&g_TextureClassRecord), int32_t(sizeof(ScriptingObjectPtr)), textures.size());
    for (size_t i = 0; array != nullptr && i < textures.size(); ++i)
        SetScriptingArrayElementRef(array, i, ProceduralWrapperOf(textures[i]));
    return array;
}

ScriptingObject* ProceduralMaterial_CUSTOM_GetGeneratedTexture(ProceduralMaterial& self, ScriptingObject* textureName)
{
    const std::string name = ProceduralText(textureName);
    for (const ProceduralTextureReference& reference : self.m_Textures)
    {
        Object* texture = reference.instanceID != 0 ? Object::FindByInstanceID(reference.instanceID) : nullptr;
        if (texture != nullptr && strcmp(texture->GetName(), name.c_str()) == 0)
            return ProceduralWrapperOf(texture);
    }
    return nullptr;
}

bool ProceduralMaterial_Get_Custom_PropIsReadable(ProceduralMaterial& self)
{
    return self.GetSubstanceData().HasFlag(kProceduralReadable);
}

void ProceduralMaterial_Set_Custom_PropIsReadable(ProceduralMaterial& self, uint8_t value)
{
    self.CheckNotFrozen("isReadable");
    self.GetSubstanceData().SetFlag(kProceduralReadable, value != 0);
}

void ProceduralMaterial_CUSTOM_FreezeAndReleaseSourceData(ProceduralMaterial& self)
{
    self.FreezeAndReleaseSourceData();
}

bool ProceduralMaterial_Get_Custom_PropIsFrozen(ProceduralMaterial& self)
{
    return self.IsFrozen();
}

bool ProceduralMaterial_Get_Custom_PropIsCachedDataAvailable(ProceduralMaterial& self)
{
    return self.GetSubstanceData().IsCachedDataAvailable();
}

int32_t ProceduralTexture_CUSTOM_GetProceduralOutputType(ProceduralTexture& self)
{
    return self.GetDescription().Type;
}

ScriptingObject* ProceduralTexture_CUSTOM_GetProceduralMaterial(ProceduralTexture& self)
{
    return ProceduralWrapperOf(self.GetOwner());
}

bool ProceduralTexture_Get_Custom_PropHasAlpha(ProceduralTexture& self)
{
    return static_cast<uint32_t>(self.GetDescription().Format) <= 1;
}

bool ProceduralTexture_CUSTOM_HasBeenGenerated(ProceduralTexture& self)
{
    return self.GetUploadState() == kUploadStateGenerated;
}

int32_t ProceduralTexture_Get_Custom_PropFormat(ProceduralTexture& self)
{
    const ProceduralMaterial* owner = self.GetOwner();
    const int32_t behavior = owner != nullptr ? owner->GetSubstanceData().m_LoadingBehavior : -1;
    if (behavior == kProceduralBakedWithSource || behavior == kProceduralBakeAndDiscard)
        return self.m_TextureParameters.textureFormat;
    return self.GetDescription().textureFormat;
}

// The whole stored level, w x h of the texture's size (1 for a side that is not positive); zeros
// after the warnings when the pixels cannot be read.
ScriptingObject* ProceduralTexture_CUSTOM_GetPixels32(ProceduralTexture& self)
{
    const int32_t width = self.m_TextureParameters.width > 0 ? self.m_TextureParameters.width : 1;
    const int32_t height = self.m_TextureParameters.height > 0 ? self.m_TextureParameters.height : 1;
    const uintptr_t count = static_cast<uintptr_t>(width) * static_cast<uintptr_t>(height);
    ScriptingArrayPtr array = TextureBindings::CreateColor32Array(count);
    if (array == nullptr)
        return nullptr;
    self.GetPixels32(GetScriptingArrayFirstElementPtr(array), count);
    return array;
}
