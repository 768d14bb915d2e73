// The natives of the managed RenderSettings and Skybox. RenderSettings members are static: each call
// fetches the active scene's settings again (slot 25), so a scene change is seen at once. Getters
// read the stored field; setters hand the value to the settings' own setter, which brings fog, the
// ambient probe, the indirect specular colour and the reflection registry up to date.
//
// Without settings in the slot (no scene loaded) the getters answer the reset values and the
// setters and Reset do nothing; nothing raises or logs. Object arguments are stored by instance id,
// 0 for null or a wrapper whose object is gone.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Rendering/Skybox.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <cstdint>
#include <cstring>

namespace
{
// What a new RenderSettings holds after its reset, answered while no scene is loaded.
const ColorRGBA kResetAmbientSkyColor(0.212f, 0.227f, 0.259f, 1.0f);
const ColorRGBA kResetAmbientEquatorColor(0.114f, 0.125f, 0.133f, 1.0f);
const ColorRGBA kResetAmbientGroundColor(0.047f, 0.043f, 0.035f, 1.0f);
const ColorRGBA kResetFogColor(0.5f, 0.5f, 0.5f, 1.0f);
const float kResetAmbientIntensity = 1.0f;
const int32_t kResetAmbientMode = kAmbientModeSkybox;
const int32_t kResetFogMode = kFogModeExponentialSquared;
const float kResetFogDensity = 0.01f;
const float kResetLinearFogStart = 0.0f;
const float kResetLinearFogEnd = 300.0f;
const float kResetHaloStrength = 0.5f;
const float kResetFlareStrength = 1.0f;
const float kResetFlareFadeSpeed = 3.0f;
const int32_t kResetDefaultReflectionMode = 0;
const int32_t kResetDefaultReflectionResolution = 128;
const int32_t kResetReflectionBounces = 1;
const float kResetReflectionIntensity = 1.0f;

Object* NativeOf(ScriptingObject* wrapper)
{
    return wrapper != nullptr ? GetScriptingObjectNativePointer(wrapper) : nullptr;
}

// The managed signatures admit only objects of the class the setter stores.
template<class T>
const T* NativeAs(ScriptingObject* wrapper)
{
    return static_cast<const T*>(NativeOf(wrapper));
}

ScriptingObject* WrapperOf(Object* object)
{
    return object != nullptr ? GetManagedWrapper(object) : nullptr;
}

void CopyColor(const ColorRGBA& from, ColorRGBA* to)
{
    if (to != nullptr)
        *to = from;
}
} // namespace

ScriptingObject* RenderSettings_CUSTOM_GetRenderSettings()
{
    return WrapperOf(GetRenderSettings());
}

// The object's own reset, then the after-load of an in-place change, which applies the active
// scene's settings again.
void RenderSettings_CUSTOM_Reset()
{
    if (RenderSettings* settings = GetRenderSettings())
    {
        Object& object = *settings;
        object.ResetToDefaults();
        object.AfterLoad(kAfterLoadChangedInPlace);
    }
}

// ambientLight has no field of its own: it is the sky colour under a second name.
void RenderSettings_CUSTOM_INTERNAL_get_ambientSkyColor(ColorRGBA* value)
{
    const RenderSettings* settings = GetRenderSettings();
    CopyColor(settings != nullptr ? settings->m_AmbientSkyColor : kResetAmbientSkyColor, value);
}

void RenderSettings_CUSTOM_INTERNAL_get_ambientLight(ColorRGBA* value)
{
    RenderSettings_CUSTOM_INTERNAL_get_ambientSkyColor(value);
}

void RenderSettings_CUSTOM_INTERNAL_set_ambientSkyColor(const ColorRGBA* value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetAmbientSkyColor(*value);
}

void RenderSettings_CUSTOM_INTERNAL_set_ambientLight(const ColorRGBA* value)
{
    RenderSettings_CUSTOM_INTERNAL_set_ambientSkyColor(value);
}

void RenderSettings_CUSTOM_INTERNAL_get_ambientEquatorColor(ColorRGBA* value)
{
    const RenderSettings* settings = GetRenderSettings();
    CopyColor(settings != nullptr ? settings->m_AmbientEquatorColor : kResetAmbientEquatorColor, value);
}

void RenderSettings_CUSTOM_INTERNAL_set_ambientEquatorColor(const ColorRGBA* value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetAmbientEquatorColor(*value);
}

void RenderSettings_CUSTOM_INTERNAL_get_ambientGroundColor(ColorRGBA* value)
{
    const RenderSettings* settings = GetRenderSettings();
    CopyColor(settings != nullptr ? settings->m_AmbientGroundColor : kResetAmbientGroundColor, value);
}

void RenderSettings_CUSTOM_INTERNAL_set_ambientGroundColor(const ColorRGBA* value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetAmbientGroundColor(*value);
}

float RenderSettings_Get_Custom_PropAmbientIntensity()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_AmbientIntensity : kResetAmbientIntensity;
}

void RenderSettings_Set_Custom_PropAmbientIntensity(float value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetAmbientIntensity(value);
}

int32_t RenderSettings_Get_Custom_PropAmbientMode()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_AmbientMode : kResetAmbientMode;
}

void RenderSettings_Set_Custom_PropAmbientMode(int32_t value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetAmbientMode(value);
}

// The 27 coefficients copied unchanged, both ways. Without settings the probe reads zero.
void RenderSettings_CUSTOM_INTERNAL_get_ambientProbe(SphericalHarmonicsL2* value)
{
    if (value == nullptr)
        return;
    if (const RenderSettings* settings = GetRenderSettings())
        memcpy(value, &settings->GetAmbientProbe(), sizeof(SphericalHarmonicsL2));
    else
        memset(value, 0, sizeof(SphericalHarmonicsL2));
}

void RenderSettings_CUSTOM_INTERNAL_set_ambientProbe(const SphericalHarmonicsL2* value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetAmbientProbe(*value);
}

int32_t RenderSettings_Get_Custom_PropDefaultReflectionMode()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_DefaultReflectionMode : kResetDefaultReflectionMode;
}

void RenderSettings_Set_Custom_PropDefaultReflectionMode(int32_t value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetDefaultReflectionMode(value);
}

int32_t RenderSettings_Get_Custom_PropDefaultReflectionResolution()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_DefaultReflectionResolution : kResetDefaultReflectionResolution;
}

void RenderSettings_Set_Custom_PropDefaultReflectionResolution(int32_t value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetDefaultReflectionResolution(value);
}

float RenderSettings_Get_Custom_PropReflectionIntensity()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_ReflectionIntensity : kResetReflectionIntensity;
}

void RenderSettings_Set_Custom_PropReflectionIntensity(float value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetReflectionIntensity(value);
}

int32_t RenderSettings_Get_Custom_PropReflectionBounces()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_ReflectionBounces : kResetReflectionBounces;
}

void RenderSettings_Set_Custom_PropReflectionBounces(int32_t value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetReflectionBounces(value);
}

ScriptingObject* RenderSettings_Get_Custom_PropCustomReflection()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? WrapperOf(settings->GetCustomReflection()) : nullptr;
}

void RenderSettings_Set_Custom_PropCustomReflection(ScriptingObject* value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetCustomReflection(NativeAs<Cubemap>(value));
}

void RenderSettings_CUSTOM_INTERNAL_get_fogColor(ColorRGBA* value)
{
    const RenderSettings* settings = GetRenderSettings();
    CopyColor(settings != nullptr ? settings->m_FogColor : kResetFogColor, value);
}

void RenderSettings_CUSTOM_INTERNAL_set_fogColor(const ColorRGBA* value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetFogColor(*value);
}

bool RenderSettings_Get_Custom_PropFog()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr && settings->m_Fog;
}

// Any nonzero byte is true.
void RenderSettings_Set_Custom_PropFog(uint8_t value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetUseFog(value != 0);
}

int32_t RenderSettings_Get_Custom_PropFogMode()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_FogMode : kResetFogMode;
}

void RenderSettings_Set_Custom_PropFogMode(int32_t value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetFogMode(value);
}

float RenderSettings_Get_Custom_PropFogDensity()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_FogDensity : kResetFogDensity;
}

void RenderSettings_Set_Custom_PropFogDensity(float value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetFogDensity(value);
}

float RenderSettings_Get_Custom_PropFogStartDistance()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_LinearFogStart : kResetLinearFogStart;
}

void RenderSettings_Set_Custom_PropFogStartDistance(float value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetLinearFogStart(value);
}

float RenderSettings_Get_Custom_PropFogEndDistance()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_LinearFogEnd : kResetLinearFogEnd;
}

void RenderSettings_Set_Custom_PropFogEndDistance(float value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetLinearFogEnd(value);
}

float RenderSettings_Get_Custom_PropHaloStrength()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_HaloStrength : kResetHaloStrength;
}

void RenderSettings_Set_Custom_PropHaloStrength(float value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetHaloStrength(value);
}

float RenderSettings_Get_Custom_PropFlareStrength()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_FlareStrength : kResetFlareStrength;
}

void RenderSettings_Set_Custom_PropFlareStrength(float value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetFlareStrength(value);
}

float RenderSettings_Get_Custom_PropFlareFadeSpeed()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_FlareFadeSpeed : kResetFlareFadeSpeed;
}

void RenderSettings_Set_Custom_PropFlareFadeSpeed(float value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetFlareFadeSpeed(value);
}

ScriptingObject* RenderSettings_Get_Custom_PropSkybox()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? WrapperOf(settings->GetSkyboxMaterial()) : nullptr;
}

void RenderSettings_Set_Custom_PropSkybox(ScriptingObject* value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetSkyboxMaterial(NativeAs<Material>(value));
}

ScriptingObject* RenderSettings_Get_Custom_PropSun()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? WrapperOf(settings->GetSun()) : nullptr;
}

void RenderSettings_Set_Custom_PropSun(ScriptingObject* value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetSun(NativeAs<Light>(value));
}

ScriptingObject* Skybox_Get_Custom_PropMaterial(Skybox& self)
{
    return WrapperOf(self.GetMaterial());
}

// The material's native object is taken before the component is checked: a null or destroyed
// material never raises.
void Skybox_Set_Custom_PropMaterial(ScriptingObject* self, ScriptingObject* value)
{
    const Material* material = NativeAs<Material>(value);
    NativeObjectOrRaise<Skybox>(self).SetMaterial(material);
}
