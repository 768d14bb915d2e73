// The natives of ZanthEngine.ReflectionProbe: the settings stored as given, the mode, refresh mode
// and texture setters through the component, renders and their polling, and the cube-map blend.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Rendering/CubemapFiltering.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace
{
Object* NativeOfWrapper(ScriptingObject* wrapper)
{
    const int32_t instanceID = wrapper != nullptr ? GetInstanceIDOfManagedObject(wrapper) : 0;
    return instanceID != 0 ? Object::FindByInstanceID(instanceID) : nullptr;
}

Texture* NativeTexture(ScriptingObject* wrapper)
{
    Object* object = NativeOfWrapper(wrapper);
    return object != nullptr && object->IsDerivedFrom(g_TextureClassRecord) ? static_cast<Texture*>(object) : nullptr;
}

RenderTexture* NativeRenderTexture(ScriptingObject* wrapper)
{
    Object* object = NativeOfWrapper(wrapper);
    return object != nullptr && object->IsDerivedFrom(g_RenderTextureClassRecord) ? static_cast<RenderTexture*>(object)
                                                                                   : nullptr;
}

int32_t InstanceIDOf(ScriptingObject* wrapper)
{
    return wrapper != nullptr ? GetInstanceIDOfManagedObject(wrapper) : 0;
}
} // namespace

int32_t ReflectionProbe_Get_Custom_PropType(ReflectionProbe& self) { return self.m_Type; }
void ReflectionProbe_Set_Custom_PropType(ReflectionProbe& self, int32_t value) { self.m_Type = value; }
bool ReflectionProbe_Get_Custom_PropHdr(ReflectionProbe& self) { return self.m_HDR; }
void ReflectionProbe_Set_Custom_PropHdr(ReflectionProbe& self, uint8_t value) { self.m_HDR = value != 0; }
void ReflectionProbe_CUSTOM_INTERNAL_get_size(ReflectionProbe& self, Vector3f* value) { *value = self.m_BoxSize; }
void ReflectionProbe_CUSTOM_INTERNAL_set_size(ReflectionProbe& self, const Vector3f* value) { self.m_BoxSize = *value; }
void ReflectionProbe_CUSTOM_INTERNAL_get_center(ReflectionProbe& self, Vector3f* value) { *value = self.m_BoxOffset; }
void ReflectionProbe_CUSTOM_INTERNAL_set_center(ReflectionProbe& self, const Vector3f* value) { self.m_BoxOffset = *value; }
float ReflectionProbe_Get_Custom_PropNearClipPlane(ReflectionProbe& self) { return self.m_NearClip; }
void ReflectionProbe_Set_Custom_PropNearClipPlane(ReflectionProbe& self, float value) { self.m_NearClip = value; }
float ReflectionProbe_Get_Custom_PropFarClipPlane(ReflectionProbe& self) { return self.m_FarClip; }
void ReflectionProbe_Set_Custom_PropFarClipPlane(ReflectionProbe& self, float value) { self.m_FarClip = value; }
float ReflectionProbe_Get_Custom_PropShadowDistance(ReflectionProbe& self) { return self.m_ShadowDistance; }
void ReflectionProbe_Set_Custom_PropShadowDistance(ReflectionProbe& self, float value) { self.m_ShadowDistance = value; }
int32_t ReflectionProbe_Get_Custom_PropResolution(ReflectionProbe& self) { return self.m_Resolution; }
void ReflectionProbe_Set_Custom_PropResolution(ReflectionProbe& self, int32_t value) { self.m_Resolution = value; }
int32_t ReflectionProbe_Get_Custom_PropCullingMask(ReflectionProbe& self) { return static_cast<int32_t>(self.m_CullingMask.m_Bits); }
void ReflectionProbe_Set_Custom_PropCullingMask(ReflectionProbe& self, int32_t value) { self.m_CullingMask.m_Bits = static_cast<uint32_t>(value); }
int32_t ReflectionProbe_Get_Custom_PropClearFlags(ReflectionProbe& self) { return static_cast<int32_t>(self.m_ClearFlags); }
void ReflectionProbe_Set_Custom_PropClearFlags(ReflectionProbe& self, int32_t value) { self.m_ClearFlags = static_cast<uint32_t>(value); }
void ReflectionProbe_CUSTOM_INTERNAL_get_backgroundColor(ReflectionProbe& self, ColorRGBA* value) { *value = self.m_BackGroundColor; }
void ReflectionProbe_CUSTOM_INTERNAL_set_backgroundColor(ReflectionProbe& self, const ColorRGBA* value) { self.m_BackGroundColor = *value; }
float ReflectionProbe_Get_Custom_PropIntensity(ReflectionProbe& self) { return self.m_IntensityMultiplier; }
void ReflectionProbe_Set_Custom_PropIntensity(ReflectionProbe& self, float value) { self.m_IntensityMultiplier = value; }
float ReflectionProbe_Get_Custom_PropBlendDistance(ReflectionProbe& self) { return self.m_BlendDistance; }

void ReflectionProbe_Set_Custom_PropBlendDistance(ReflectionProbe& self, float value)
{
    if (value != self.m_BlendDistance)
        self.m_BlendDistance = value;
}

bool ReflectionProbe_Get_Custom_PropBoxProjection(ReflectionProbe& self) { return self.m_BoxProjection; }
void ReflectionProbe_Set_Custom_PropBoxProjection(ReflectionProbe& self, uint8_t value) { self.m_BoxProjection = value != 0; }
void ReflectionProbe_CUSTOM_INTERNAL_get_bounds(ReflectionProbe& self, AABB* value) { *value = self.GetBounds(); }
int32_t ReflectionProbe_Get_Custom_PropMode(ReflectionProbe& self) { return self.m_Mode; }
void ReflectionProbe_Set_Custom_PropMode(ReflectionProbe& self, int32_t value) { self.SetMode(value); }
int32_t ReflectionProbe_Get_Custom_PropImportance(ReflectionProbe& self) { return self.m_Importance; }

void ReflectionProbe_Set_Custom_PropImportance(ReflectionProbe& self, int32_t value)
{
    // The low 16 bits as a signed value: 40000 arrives as -25536 and is refused.
    self.SetImportance(static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu)));
}

int32_t ReflectionProbe_Get_Custom_PropRefreshMode(ReflectionProbe& self) { return self.m_RefreshMode; }
void ReflectionProbe_Set_Custom_PropRefreshMode(ReflectionProbe& self, int32_t value) { self.SetRefreshMode(value); }
int32_t ReflectionProbe_Get_Custom_PropTimeSlicingMode(ReflectionProbe& self) { return self.m_TimeSlicingMode; }
void ReflectionProbe_Set_Custom_PropTimeSlicingMode(ReflectionProbe& self, int32_t value) { self.m_TimeSlicingMode = value; }

ScriptingObject* ReflectionProbe_Get_Custom_PropBakedTexture(ReflectionProbe& self)
{
    return GetManagedWrapperFromInstanceID(self.m_BakedTexture);
}

void ReflectionProbe_Set_Custom_PropBakedTexture(ReflectionProbe& self, ScriptingObject* value)
{
    self.SetBakedTexture(InstanceIDOf(value));
}

ScriptingObject* ReflectionProbe_Get_Custom_PropCustomBakedTexture(ReflectionProbe& self)
{
    return GetManagedWrapperFromInstanceID(self.m_CustomBakedTexture);
}

void ReflectionProbe_Set_Custom_PropCustomBakedTexture(ReflectionProbe& self, ScriptingObject* value)
{
    self.SetCustomBakedTexture(InstanceIDOf(value));
}

ScriptingObject* ReflectionProbe_Get_Custom_PropTexture(ReflectionProbe& self)
{
    return GetManagedWrapper(self.GetTexture());
}

int32_t ReflectionProbe_CUSTOM_RenderProbe(ReflectionProbe& self, ScriptingObject* targetTexture)
{
    return self.RenderProbe(self.m_TimeSlicingMode, InstanceIDOf(targetTexture));
}

bool ReflectionProbe_CUSTOM_IsFinishedRendering(ReflectionProbe& self, int32_t renderId)
{
    return self.IsFinishedRendering(renderId);
}

bool ReflectionProbe_CUSTOM_BlendCubemap(ScriptingObject* src, ScriptingObject* dst, float blend, ScriptingObject* target)
{
    return BlendCubemap(NativeTexture(src), NativeTexture(dst), blend, NativeRenderTexture(target));
}

int32_t ReflectionProbe_Get_Custom_PropMinBakedCubemapResolution() { return kMinReflectionProbeResolution; }
int32_t ReflectionProbe_Get_Custom_PropMaxBakedCubemapResolution() { return kMaxReflectionProbeResolution; }
