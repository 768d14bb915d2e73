// The natives of the managed class QualitySettings. Every call fetches the quality settings again:
// a getter reads the current level in place, a setter hands the value to the manager's setter,
// which clamps it and pushes what needs pushing (textures, LOD registry, the screen's back buffer).
// A level switch writes the player preference every time, through SetCurrentIndex. The queued-frame
// limit lives on the calling thread's graphics device and the colour space on the player settings.
//
// Main thread, like every script. Without quality settings, or with none of its levels (the
// consistency check gives an empty list "Good" before any script runs), the getters answer zero and
// the setters change nothing, so a bare test world never reads past the list.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"

#include <cstdint>

namespace
{
enum
{
    kMaxQueuedFrames = 10,
};

const QualitySetting* CurrentLevel()
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    if (quality == nullptr || quality->GetLevelCount() == 0)
        return nullptr;
    const int32_t index = quality->GetCurrentIndex();
    if (index < 0 || index >= quality->GetLevelCount())
        return nullptr;
    return &quality->GetLevel(index);
}

template<class Value>
Value Read(Value QualitySetting::*field)
{
    const QualitySetting* level = CurrentLevel();
    return level != nullptr ? level->*field : Value();
}

// The manager when it has a level to change; the setters themselves also stop on an empty list.
QualitySettings* Writable()
{
    QualitySettings* quality = GetQualitySettingsOrNull();
    return quality != nullptr && quality->GetLevelCount() > 0 ? quality : nullptr;
}

void SwitchLevel(int32_t index, bool applyExpensiveChanges)
{
    if (QualitySettings* quality = Writable())
        quality->SetCurrentIndex(index, applyExpensiveChanges);
}

int32_t CurrentIndex()
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    return quality != nullptr ? quality->GetCurrentIndex() : 0;
}

int32_t ColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetColorSpace() : 0;
}
} // namespace

// ---- Levels ----

ScriptingObject* QualitySettings_Get_Custom_PropNames()
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    dynamic_array<InlineString> names(kMemTempAlloc);
    if (quality != nullptr)
        names = quality->GetNames();
    ScriptingArrayPtr array =
        CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_string_class(), int32_t(sizeof(void*)), names.size());
    // The stored length, not a zero byte, ends each name.
    for (size_t i = 0; array != nullptr && i < names.size(); ++i)
        SetScriptingArrayElementRef(array, i, ScriptingStringNewLength(names[i].c_str(), names[i].size()));
    return array;
}

int32_t QualitySettings_CUSTOM_GetQualityLevel()
{
    return CurrentIndex();
}

void QualitySettings_CUSTOM_SetQualityLevel(int32_t index, uint8_t applyExpensiveChanges)
{
    SwitchLevel(index, applyExpensiveChanges != 0);
}

int32_t QualitySettings_Get_Custom_PropCurrentLevel()
{
    return CurrentIndex();
}

void QualitySettings_Set_Custom_PropCurrentLevel(int32_t value)
{
    SwitchLevel(value, true);
}

void QualitySettings_CUSTOM_IncreaseLevel(uint8_t applyExpensiveChanges)
{
    SwitchLevel(CurrentIndex() + 1, applyExpensiveChanges != 0);
}

void QualitySettings_CUSTOM_DecreaseLevel(uint8_t applyExpensiveChanges)
{
    SwitchLevel(CurrentIndex() - 1, applyExpensiveChanges != 0);
}

// ---- Settings of the current level ----

#define ZANTH_QUALITY_PROPERTY(Name, Field, Type, SetterType, Setter)                                              \
    Type QualitySettings_Get_Custom_Prop##Name()                                                                   \
    {                                                                                                              \
        return Read(&QualitySetting::Field);                                                                      \
    }                                                                                                              \
    void QualitySettings_Set_Custom_Prop##Name(SetterType value)                                                   \
    {                                                                                                              \
        if (QualitySettings* quality = Writable())                                                                 \
            quality->Setter(value);                                                                                \
    }

ZANTH_QUALITY_PROPERTY(PixelLightCount, pixelLightCount, int32_t, int32_t, SetPixelLightCount)
ZANTH_QUALITY_PROPERTY(Shadows, shadows, int32_t, int32_t, SetShadows)
ZANTH_QUALITY_PROPERTY(ShadowProjection, shadowProjection, int32_t, int32_t, SetShadowProjection)
ZANTH_QUALITY_PROPERTY(ShadowCascades, shadowCascades, int32_t, int32_t, SetShadowCascades)
ZANTH_QUALITY_PROPERTY(ShadowDistance, shadowDistance, float, float, SetShadowDistance)
ZANTH_QUALITY_PROPERTY(ShadowResolution, shadowResolution, int32_t, int32_t, SetShadowResolution)
ZANTH_QUALITY_PROPERTY(ShadowNearPlaneOffset, shadowNearPlaneOffset, float, float, SetShadowNearPlaneOffset)
ZANTH_QUALITY_PROPERTY(ShadowCascade2Split, shadowCascade2Split, float, float, SetShadowCascade2Split)
ZANTH_QUALITY_PROPERTY(MasterTextureLimit, textureQuality, int32_t, int32_t, SetMasterTextureLimit)
ZANTH_QUALITY_PROPERTY(AnisotropicFiltering, anisotropicTextures, int32_t, int32_t, SetAnisotropicFiltering)
ZANTH_QUALITY_PROPERTY(LodBias, lodBias, float, float, SetLODBias)
ZANTH_QUALITY_PROPERTY(MaximumLODLevel, maximumLODLevel, int32_t, int32_t, SetMaximumLODLevel)
ZANTH_QUALITY_PROPERTY(ParticleRaycastBudget, particleRaycastBudget, int32_t, int32_t, SetParticleRaycastBudget)
ZANTH_QUALITY_PROPERTY(VSyncCount, vSyncCount, int32_t, int32_t, SetVSyncCount)
ZANTH_QUALITY_PROPERTY(AntiAliasing, antiAliasing, int32_t, int32_t, SetAntiAliasing)
ZANTH_QUALITY_PROPERTY(BlendWeights, blendWeights, int32_t, int32_t, SetBlendWeights)
ZANTH_QUALITY_PROPERTY(AsyncUploadTimeSlice, asyncUploadTimeSlice, int32_t, int32_t, SetAsyncUploadTimeSlice)
ZANTH_QUALITY_PROPERTY(AsyncUploadBufferSize, asyncUploadBufferSize, int32_t, int32_t, SetAsyncUploadBufferSize)
// A bool arrives as a byte; any nonzero byte is true.
ZANTH_QUALITY_PROPERTY(SoftParticles, softParticles, bool, uint8_t, SetSoftParticles)
ZANTH_QUALITY_PROPERTY(SoftVegetation, softVegetation, bool, uint8_t, SetSoftVegetation)
ZANTH_QUALITY_PROPERTY(RealtimeReflectionProbes, realtimeReflectionProbes, bool, uint8_t, SetRealtimeReflectionProbes)
ZANTH_QUALITY_PROPERTY(BillboardsFaceCameraPosition, billboardsFaceCameraPosition, bool, uint8_t,
                       SetBillboardsFaceCameraPosition)

#undef ZANTH_QUALITY_PROPERTY

void QualitySettings_CUSTOM_INTERNAL_get_shadowCascade4Split(Vector3f* value)
{
    *value = Read(&QualitySetting::shadowCascade4Split);
}

void QualitySettings_CUSTOM_INTERNAL_set_shadowCascade4Split(const Vector3f* value)
{
    // The setter clamps its own copy: the caller's struct stays as given.
    const Vector3f splits = *value;
    if (QualitySettings* quality = Writable())
        quality->SetShadowCascade4Split(splits);
}

// ---- Outside the level ----

int32_t QualitySettings_Get_Custom_PropMaxQueuedFrames()
{
    const GfxDevice* device = GetGfxDevice();
    return device != nullptr ? device->GetMaxBufferedFrames() : 0;
}

void QualitySettings_Set_Custom_PropMaxQueuedFrames(int32_t value)
{
    const int32_t frames = value > kMaxQueuedFrames ? kMaxQueuedFrames : (value < 0 ? -1 : value);
    if (GfxDevice* device = GetGfxDevice())
        device->SetMaxBufferedFrames(frames);
}

int32_t QualitySettings_Get_Custom_PropDesiredColorSpace()
{
    return ColorSpace();
}

int32_t QualitySettings_Get_Custom_PropActiveColorSpace()
{
    return ColorSpace();
}
