// The natives of the managed LightProbeProxyVolume, LightProbeGroup and Rendering.SphericalHarmonicsL2.
// A null or destroyed self raises NullReferenceException in the generated entry before these run.
// The volume's setters store without range checks: the volume and its manager clamp what they use.
//
// Main thread, like every script.

#include "Runtime/Camera/Lighting/LightProbeGroup.h"
#include "Runtime/Camera/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

// ---- LightProbeProxyVolume ----

void LightProbeProxyVolume_CUSTOM_INTERNAL_get_boundsGlobal(LightProbeProxyVolume& self, AABB* value)
{
    *value = AABB(self.GetWorldBoundsCenter(), self.GetWorldBoundsExtent());
}

void LightProbeProxyVolume_CUSTOM_INTERNAL_get_sizeCustom(LightProbeProxyVolume& self, Vector3f* value)
{
    *value = self.GetSizeCustom();
}

void LightProbeProxyVolume_CUSTOM_INTERNAL_set_sizeCustom(LightProbeProxyVolume& self, const Vector3f* value)
{
    self.SetSizeCustom(*value);
}

void LightProbeProxyVolume_CUSTOM_INTERNAL_get_originCustom(LightProbeProxyVolume& self, Vector3f* value)
{
    *value = self.GetOriginCustom();
}

void LightProbeProxyVolume_CUSTOM_INTERNAL_set_originCustom(LightProbeProxyVolume& self, const Vector3f* value)
{
    self.SetOriginCustom(*value);
}

int32_t LightProbeProxyVolume_Get_Custom_PropBoundingBoxMode(LightProbeProxyVolume& self)
{
    return self.GetBoundingBoxMode();
}

void LightProbeProxyVolume_Set_Custom_PropBoundingBoxMode(LightProbeProxyVolume& self, int32_t value)
{
    self.SetBoundingBoxMode(value);
}

int32_t LightProbeProxyVolume_Get_Custom_PropResolutionMode(LightProbeProxyVolume& self)
{
    return self.GetResolutionMode();
}

void LightProbeProxyVolume_Set_Custom_PropResolutionMode(LightProbeProxyVolume& self, int32_t value)
{
    self.SetResolutionMode(value);
}

int32_t LightProbeProxyVolume_Get_Custom_PropProbePositionMode(LightProbeProxyVolume& self)
{
    return self.GetProbePositionMode();
}

void LightProbeProxyVolume_Set_Custom_PropProbePositionMode(LightProbeProxyVolume& self, int32_t value)
{
    self.SetProbePositionMode(value);
}

int32_t LightProbeProxyVolume_Get_Custom_PropRefreshMode(LightProbeProxyVolume& self)
{
    return self.GetRefreshMode();
}

void LightProbeProxyVolume_Set_Custom_PropRefreshMode(LightProbeProxyVolume& self, int32_t value)
{
    self.SetRefreshMode(value);
}

float LightProbeProxyVolume_Get_Custom_PropProbeDensity(LightProbeProxyVolume& self)
{
    return self.GetProbeDensity();
}

void LightProbeProxyVolume_Set_Custom_PropProbeDensity(LightProbeProxyVolume& self, float value)
{
    self.SetProbeDensity(value);
}

int32_t LightProbeProxyVolume_Get_Custom_PropGridResolutionX(LightProbeProxyVolume& self)
{
    return static_cast<int32_t>(self.GetGridResolution(0));
}

void LightProbeProxyVolume_Set_Custom_PropGridResolutionX(LightProbeProxyVolume& self, int32_t value)
{
    self.SetGridResolution(0, static_cast<uint32_t>(value));
}

int32_t LightProbeProxyVolume_Get_Custom_PropGridResolutionY(LightProbeProxyVolume& self)
{
    return static_cast<int32_t>(self.GetGridResolution(1));
}

void LightProbeProxyVolume_Set_Custom_PropGridResolutionY(LightProbeProxyVolume& self, int32_t value)
{
    self.SetGridResolution(1, static_cast<uint32_t>(value));
}

int32_t LightProbeProxyVolume_Get_Custom_PropGridResolutionZ(LightProbeProxyVolume& self)
{
    return static_cast<int32_t>(self.GetGridResolution(2));
}

void LightProbeProxyVolume_Set_Custom_PropGridResolutionZ(LightProbeProxyVolume& self, int32_t value)
{
    self.SetGridResolution(2, static_cast<uint32_t>(value));
}

void LightProbeProxyVolume_CUSTOM_Update(LightProbeProxyVolume& self)
{
    self.RequestUpdate();
}

bool LightProbeProxyVolume_Get_Custom_PropIsFeatureSupported()
{
    return LightProbeProxyVolume::IsFeatureSupported();
}

// ---- LightProbeGroup ----

ScriptingObject* LightProbeGroup_Get_Custom_PropProbePositions(LightProbeGroup& self)
{
    (void)self;
    return CreateScriptingArray(GetCoreManagedClasses().vector3, int32_t(sizeof(Vector3f)), 0);
}

void LightProbeGroup_Set_Custom_PropProbePositions(LightProbeGroup& self, ScriptingObject* value)
{
    (void)self;
    (void)value;
}

// ---- SphericalHarmonicsL2 ----

void SphericalHarmonicsL2_CUSTOM_INTERNAL_CALL_ClearInternal(SphericalHarmonicsL2* sh)
{
    sh->SetZero();
}

void SphericalHarmonicsL2_CUSTOM_INTERNAL_CALL_AddAmbientLightInternal(const ColorRGBA* color, SphericalHarmonicsL2* sh)
{
    sh->AddAmbient(*color);
}

void SphericalHarmonicsL2_CUSTOM_INTERNAL_CALL_AddDirectionalLightInternal(const Vector3f* direction,
                                                                           const ColorRGBA* color,
                                                                           SphericalHarmonicsL2* sh)
{
    // Only the three direction floats are read; whatever follows them in the caller's value is not.
    sh->AddDirectionalLight(*direction, *color);
}
