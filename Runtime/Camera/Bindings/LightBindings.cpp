// The natives of area 36: the Light component's settings, its command buffers, the quality level's
// pixel light count and the lights of one type on one layer. Writers make the light's record
// private first, except the bounce intensity, which lives in the component.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferEventLists.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"

#include <cmath>
#include <cstdio>

namespace
{
// The texts the light bindings raise and log.
const char* const kInvalidShadowsMessage = "Invalid value for shadows";
const char* const kInvalidShadowResolutionMessage = "Invalid value for shadowResolution";
const char* const kInvalidRenderModeMessage = "Invalid value for renderMode";
const char* const kShadowStrengthClampedFormat = "Shadow strength %f was clamped to 0..1 range.";
// The warning's line as scripts have always seen it.
const int kShadowStrengthClampedLine = 166;

// What scripts read of soft shadows, which the player does not draw.
const float kShadowSoftness = 4.0f;
const float kShadowSoftnessFade = 1.0f;

Light* LightOf(ScriptingObject* self)
{
    return static_cast<Light*>(GetScriptingObjectNativePointer(self));
}

// The native object of a wrapper that is to be stored by id; 0 for null.
int32_t InstanceIDOfWrapper(ScriptingObject* wrapper)
{
    Object* object = wrapper != nullptr ? GetScriptingObjectNativePointer(wrapper) : nullptr;
    return object != nullptr ? object->GetInstanceID() : 0;
}

// The light's event list, or null for an event the light has no list for.
const CommandBufferEventLists::List* EventList(const Light& light, int32_t event)
{
    if (event < 0 || event >= kLightCommandBufferEventCount)
        return nullptr;
    return light.GetLightData().m_CommandBuffers.GetList(event);
}
} // namespace

int32_t Light_Get_Custom_PropType(Light& self)
{
    return self.GetType();
}

void Light_Set_Custom_PropType(Light& self, int32_t value)
{
    self.SetType(value);
}

void Light_CUSTOM_INTERNAL_get_color(Light& self, ColorRGBA* value)
{
    *value = self.GetColor();
}

void Light_CUSTOM_INTERNAL_set_color(Light& self, const ColorRGBA* value)
{
    self.SetColor(*value);
}

float Light_Get_Custom_PropIntensity(Light& self)
{
    return self.GetIntensity();
}

void Light_Set_Custom_PropIntensity(Light& self, float value)
{
    self.SetIntensity(value);
}

float Light_Get_Custom_PropBounceIntensity(Light& self)
{
    return self.GetBounceIntensity();
}

void Light_Set_Custom_PropBounceIntensity(Light& self, float value)
{
    self.SetBounceIntensity(value);
}

int32_t Light_Get_Custom_PropShadows(Light& self)
{
    return self.GetShadowType();
}

void Light_Set_Custom_PropShadows(ScriptingObject* self, int32_t value)
{
    if (value < kLightShadowsNone || value > kLightShadowsSoft)
        RaiseArgumentException("%s", kInvalidShadowsMessage);
    NativeObjectOrRaise<Light>(self).SetShadowType(value);
}

float Light_Get_Custom_PropShadowStrength(Light& self)
{
    return self.GetLightData().m_Shadows.m_Strength;
}

void Light_Set_Custom_PropShadowStrength(ScriptingObject* self, float value)
{
    const bool isNaN = std::isnan(value);
    const float clamped = isNaN || value > 1.0f ? 1.0f : (value < 0.0f ? 0.0f : value);
    if (isNaN || clamped != value)
    {
        char message[128];
        snprintf(message, sizeof(message), kShadowStrengthClampedFormat, static_cast<double>(value));
        const Light* light = self != nullptr ? LightOf(self) : nullptr;
        EmitLogMessage(message, 0, "", kShadowStrengthClampedLine, kLogModeWarning,
                       light != nullptr ? light->GetInstanceID() : 0, 0, 0);
    }
    NativeObjectOrRaise<Light>(self).GetWritableLightData().m_Shadows.m_Strength = clamped;
}

int32_t Light_Get_Custom_PropShadowResolution(Light& self)
{
    return self.GetLightData().m_Shadows.m_Resolution;
}

void Light_Set_Custom_PropShadowResolution(ScriptingObject* self, int32_t value)
{
    if (value < -1 || value > 3)
        RaiseArgumentException("%s", kInvalidShadowResolutionMessage);
    NativeObjectOrRaise<Light>(self).GetWritableLightData().m_Shadows.m_Resolution = value;
}

int32_t Light_Get_Custom_PropShadowCustomResolution(Light& self)
{
    return self.GetLightData().m_Shadows.m_CustomResolution;
}

void Light_Set_Custom_PropShadowCustomResolution(Light& self, int32_t value)
{
    self.GetWritableLightData().m_Shadows.m_CustomResolution = value;
}

float Light_Get_Custom_PropShadowBias(Light& self)
{
    return self.GetLightData().m_Shadows.m_Bias;
}

void Light_Set_Custom_PropShadowBias(Light& self, float value)
{
    self.GetWritableLightData().m_Shadows.m_Bias = value;
}

float Light_Get_Custom_PropShadowNormalBias(Light& self)
{
    return self.GetLightData().m_Shadows.m_NormalBias;
}

void Light_Set_Custom_PropShadowNormalBias(Light& self, float value)
{
    self.GetWritableLightData().m_Shadows.m_NormalBias = value;
}

float Light_Get_Custom_PropShadowNearPlane(Light& self)
{
    return self.GetLightData().m_Shadows.m_NearPlane;
}

void Light_Set_Custom_PropShadowNearPlane(Light& self, float value)
{
    self.GetWritableLightData().m_Shadows.m_NearPlane = value;
}

float Light_Get_Custom_PropShadowSoftness(ScriptingObject*)
{
    return kShadowSoftness;
}

void Light_Set_Custom_PropShadowSoftness(ScriptingObject*, float)
{
}

float Light_Get_Custom_PropShadowSoftnessFade(ScriptingObject*)
{
    return kShadowSoftnessFade;
}

void Light_Set_Custom_PropShadowSoftnessFade(ScriptingObject*, float)
{
}

float Light_Get_Custom_PropRange(Light& self)
{
    return self.GetLightData().GetRange();
}

void Light_Set_Custom_PropRange(Light& self, float value)
{
    // NaN fails the comparison and stores 0 too.
    self.GetWritableLightData().m_Range = value > 0.0f ? value : 0.0f;
    self.RefreshAfterChange();
}

float Light_Get_Custom_PropSpotAngle(Light& self)
{
    return self.GetLightData().m_SpotAngle;
}

void Light_Set_Custom_PropSpotAngle(Light& self, float value)
{
    self.GetWritableLightData().m_SpotAngle = value;
    self.CheckConsistency();
    self.RefreshAfterChange();
}

float Light_Get_Custom_PropCookieSize(Light& self)
{
    return self.GetLightData().m_CookieSize;
}

void Light_Set_Custom_PropCookieSize(Light& self, float value)
{
    self.GetWritableLightData().m_CookieSize = value;
    self.CheckConsistency();
    self.RefreshAfterChange();
}

ScriptingObject* Light_Get_Custom_PropCookie(Light& self)
{
    return GetManagedWrapperFromInstanceID(self.GetCookie());
}

void Light_Set_Custom_PropCookie(ScriptingObject* self, ScriptingObject* value)
{
    const int32_t cookie = InstanceIDOfWrapper(value);
    NativeObjectOrRaise<Light>(self).SetCookie(cookie);
}

ScriptingObject* Light_Get_Custom_PropFlare(Light& self)
{
    return GetManagedWrapperFromInstanceID(self.GetFlare());
}

void Light_Set_Custom_PropFlare(ScriptingObject* self, ScriptingObject* value)
{
    const int32_t flare = InstanceIDOfWrapper(value);
    NativeObjectOrRaise<Light>(self).SetFlare(flare);
}

int32_t Light_Get_Custom_PropRenderMode(Light& self)
{
    return self.GetLightData().m_RenderMode;
}

void Light_Set_Custom_PropRenderMode(ScriptingObject* self, int32_t value)
{
    if (value < kLightRenderModeAuto || value > kLightRenderModeNotImportant)
        RaiseArgumentException("%s", kInvalidRenderModeMessage);
    NativeObjectOrRaise<Light>(self).GetWritableLightData().m_RenderMode = value;
}

bool Light_Get_Custom_PropAlreadyLightmapped(Light& self)
{
    return self.GetBakedIndex() >= 0;
}

void Light_Set_Custom_PropAlreadyLightmapped(Light& self, uint8_t value)
{
    // Both values mean "no baked data": -2 keeps that the light was stored as not lightmapped.
    self.SetBakedIndex(value != 0 ? -1 : -2);
}

int32_t Light_Get_Custom_PropBakedIndex(Light& self)
{
    return self.GetBakedIndex();
}

void Light_Set_Custom_PropBakedIndex(Light& self, int32_t value)
{
    self.SetBakedIndex(value);
}

bool Light_Get_Custom_PropIsBaked(Light& self)
{
    return self.GetBakedIndex() >= 0;
}

int32_t Light_Get_Custom_PropCullingMask(Light& self)
{
    return static_cast<int32_t>(self.GetLightData().m_CullingMask);
}

void Light_Set_Custom_PropCullingMask(Light& self, int32_t value)
{
    self.GetWritableLightData().m_CullingMask = static_cast<uint32_t>(value);
}

void Light_CUSTOM_AddCommandBuffer(ScriptingObject* self, int32_t evt, ScriptingObject* buffer)
{
    RenderingCommandBuffer& native = NativeRecordOrRaise<RenderingCommandBuffer>(buffer);
    Light& light = NativeObjectOrRaise<Light>(self);
    if (evt < 0 || evt >= kLightCommandBufferEventCount)
        return;
    light.GetWritableLightData().m_CommandBuffers.Add(evt, &native);
}

void Light_CUSTOM_RemoveCommandBuffer(ScriptingObject* self, int32_t evt, ScriptingObject* buffer)
{
    RenderingCommandBuffer& native = NativeRecordOrRaise<RenderingCommandBuffer>(buffer);
    Light& light = NativeObjectOrRaise<Light>(self);
    if (evt < 0 || evt >= kLightCommandBufferEventCount)
        return;
    light.GetWritableLightData().m_CommandBuffers.Remove(evt, &native);
}

void Light_CUSTOM_RemoveCommandBuffers(Light& self, int32_t evt)
{
    if (evt < 0 || evt >= kLightCommandBufferEventCount)
        return;
    self.GetWritableLightData().m_CommandBuffers.ClearEvent(evt);
}

void Light_CUSTOM_RemoveAllCommandBuffers(Light& self)
{
    self.GetWritableLightData().m_CommandBuffers.ClearAll();
}

ScriptingObject* Light_CUSTOM_GetCommandBuffers(Light& self, int32_t evt)
{
    ScriptingClassPtr klass = GetCoreManagedClasses().commandBuffer;
    const CommandBufferEventLists::List* list = EventList(self, evt);
    const uintptr_t count = list != nullptr ? list->size() : 0;
    ScriptingArrayPtr array = CreateScriptingArray(klass, sizeof(ScriptingObjectPtr), count);
    for (uintptr_t i = 0; i < count; ++i)
    {
        // A new wrapper each time, holding a reference of its own; the constructor is not run.
        RenderingCommandBuffer* buffer = (*list)[i];
        ScriptingObjectPtr wrapper = ScriptingObjectNew(klass);
        if (wrapper == nullptr)
            continue;
        buffer->AddRef();
        SetScriptingRecordPointer(wrapper, buffer);
        SetScriptingArrayElementRef(array, i, wrapper);
    }
    return array;
}

int32_t Light_Get_Custom_PropCommandBufferCount(Light& self)
{
    int32_t total = 0;
    for (int32_t event = 0; event < kLightCommandBufferEventCount; ++event)
        if (const CommandBufferEventLists::List* list = EventList(self, event))
            total += static_cast<int32_t>(list->size());
    return total;
}

int32_t Light_Get_Custom_PropPixelLightCount()
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    return quality != nullptr ? quality->GetCurrent().pixelLightCount : 0;
}

void Light_Set_Custom_PropPixelLightCount(int32_t value)
{
    if (QualitySettings* quality = GetQualitySettingsOrNull())
        quality->SetPixelLightCount(value);
}

ScriptingObject* Light_CUSTOM_GetLights(int32_t type, int32_t layer)
{
    dynamic_array<Light*> lights(kMemTempAlloc);
    if (const LightList* list = GetLightListPointer())
        lights = list->GetLights(type, layer);
    ScriptingArrayPtr array =
        CreateScriptingArray(ManagedClassForNativeType(&g_LightClassRecord), sizeof(ScriptingObjectPtr), lights.size());
    for (size_t i = 0; i < lights.size(); ++i)
        SetScriptingArrayElementRef(array, i, GetManagedWrapper(lights[i]));
    return array;
}
