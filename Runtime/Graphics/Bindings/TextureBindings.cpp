// The natives of the managed class Texture: the process-wide upload limit and anisotropic
// filtering, one texture's sizes, sampler settings and native handle. A null or destroyed self
// raises NullReferenceException in the generated entry before these run; setter values reach the
// sampler record as the script wrote them.
//
// Main thread, like every script.

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

int32_t Texture_Get_Custom_PropMasterTextureLimit()
{
    return Texture::GetMasterTextureLimit();
}

void Texture_Set_Custom_PropMasterTextureLimit(int32_t value)
{
    Texture::SetMasterTextureLimit(value, true);
}

int32_t Texture_Get_Custom_PropAnisotropicFiltering()
{
    return Texture::GetAnisotropicFiltering();
}

void Texture_Set_Custom_PropAnisotropicFiltering(int32_t value)
{
    Texture::SetAnisotropicFiltering(value);
}

void Texture_CUSTOM_SetGlobalAnisotropicFilteringLimits(int32_t forcedMin, int32_t globalMax)
{
    Texture::SetGlobalAnisotropicFilteringLimits(forcedMin, globalMax);
}

int32_t Texture_CUSTOM_Internal_GetWidth(Texture& t)
{
    return t.GetDataWidth();
}

int32_t Texture_CUSTOM_Internal_GetHeight(Texture& t)
{
    return t.GetDataHeight();
}

int32_t Texture_CUSTOM_Internal_GetDimension(Texture& t)
{
    return t.GetDimension();
}

int32_t Texture_Get_Custom_PropFilterMode(Texture& self)
{
    return self.GetFilterMode();
}

void Texture_Set_Custom_PropFilterMode(Texture& self, int32_t value)
{
    self.SetFilterMode(value);
}

int32_t Texture_Get_Custom_PropAnisoLevel(Texture& self)
{
    // As stored: the global limits decide only what reaches the device.
    return self.GetAnisoLevel();
}

void Texture_Set_Custom_PropAnisoLevel(Texture& self, int32_t value)
{
    self.SetAnisoLevel(value);
}

int32_t Texture_Get_Custom_PropWrapMode(Texture& self)
{
    return self.GetWrapMode();
}

void Texture_Set_Custom_PropWrapMode(Texture& self, int32_t value)
{
    self.SetWrapMode(value);
}

float Texture_Get_Custom_PropMipMapBias(Texture& self)
{
    return self.GetMipMapBias();
}

void Texture_Set_Custom_PropMipMapBias(Texture& self, float value)
{
    self.SetMipMapBias(value);
}

void Texture_CUSTOM_INTERNAL_get_texelSize(Texture& self, float* value)
{
    const Vector2f texelSize = self.GetTexelSize();
    value[0] = texelSize.x;
    value[1] = texelSize.y;
}

void Texture_CUSTOM_INTERNAL_CALL_GetNativeTexturePtr(Texture& self, intptr_t* value)
{
    *value = self.GetNativeTexture();
}

int32_t Texture_CUSTOM_GetNativeTextureID(Texture& self)
{
    // The low 32 bits of the handle: the name of a GL texture fits in them.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uintptr_t>(self.GetNativeTexture())));
}
