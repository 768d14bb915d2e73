// The natives of the managed class RenderTexture: creation, the process-wide pool of temporary
// textures, the active render target, the description (frozen while the surfaces exist: the native
// setters refuse and log), the surfaces and their device operations. A null or destroyed self
// raises NullReferenceException in the generated entry before these run, except where a native
// takes the wrapper itself: the render buffers answer an empty buffer, and `enabled` and the
// power-of-two setter never look at the texture.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Mesh/Bindings/MeshBindingRoutines.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"

#include <cstdint>

namespace
{
// Scripts speak of depth bits; the texture stores the depth buffer format.
constexpr int32_t kDepthBitsOfFormat[3] = {0, 16, 24};
// A script request for a 2D texture.
constexpr uint32_t kPoolScriptRequest = 2;

int32_t DepthFormatOfBits(int32_t bits)
{
    return bits <= 0 ? 0 : (bits <= 16 ? 1 : 2);
}

RenderTexture* RenderTextureOrNull(ScriptingObject* wrapper)
{
    return wrapper != nullptr ? static_cast<RenderTexture*>(GetScriptingObjectNativePointer(wrapper)) : nullptr;
}

ScriptingObject* WrapperOrNull(RenderTexture* texture)
{
    return texture != nullptr ? GetManagedWrapper(texture) : nullptr;
}

void FillRenderBuffer(ScriptingObject* self, ScriptingRenderBuffer* result, bool color)
{
    result->renderTextureInstanceID = 0;
    result->surface = nullptr;
    RenderTexture* texture = RenderTextureOrNull(self);
    if (texture == nullptr)
        return;
    result->renderTextureInstanceID = texture->GetInstanceID();
    // A failed creation is reported by the creation; the buffer then names no surface.
    texture->EnsureCreated();
    result->surface = color ? texture->GetColorSurfaceHandle() : texture->GetDepthSurfaceHandle();
}
} // namespace

void RenderTexture_CUSTOM_Internal_CreateRenderTexture(ScriptingObject* rt)
{
    Object* object = Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    if (object == nullptr)
        return;
    RenderTexture* texture = static_cast<RenderTexture*>(object);
    // Before the reset: the reset and every creation after it see a script's texture.
    texture->SetScriptOwned(true);
    texture->ResetToDefaults();
    BindManagedWrapper(rt, texture);
    texture->AfterLoad(kAfterLoadCreatedByCode);
}

ScriptingObject* RenderTexture_CUSTOM_GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, int32_t format,
                                                   int32_t readWrite, int32_t antiAliasing)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    return WrapperOrNull(pool->Get(width, height, DepthFormatOfBits(depthBuffer), format, kPoolScriptRequest, readWrite,
                                   pool->GetDefaultVRUsage(), antiAliasing));
}

void RenderTexture_CUSTOM_ReleaseTemporary(ScriptingObject* temp)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* texture = RenderTextureOrNull(temp);
    if (pool != nullptr && texture != nullptr)
        pool->Release(texture);
}

int32_t RenderTexture_CUSTOM_Internal_GetWidth(RenderTexture& mono)
{
    return mono.GetDataWidth();
}

void RenderTexture_CUSTOM_Internal_SetWidth(RenderTexture& mono, int32_t width)
{
    mono.SetWidth(width);
}

int32_t RenderTexture_CUSTOM_Internal_GetHeight(RenderTexture& mono)
{
    return mono.GetDataHeight();
}

void RenderTexture_CUSTOM_Internal_SetHeight(RenderTexture& mono, int32_t width)
{
    mono.SetHeight(width);
}

void RenderTexture_CUSTOM_Internal_SetSRGBReadWrite(RenderTexture& mono, uint8_t sRGB)
{
    mono.SetSRGB(sRGB != 0);
}

int32_t RenderTexture_Get_Custom_PropDepth(RenderTexture& self)
{
    // Only loaded data can hold a format outside the table; it reads as no depth buffer.
    const int32_t format = self.GetDepthFormat();
    return format >= 0 && format <= 2 ? kDepthBitsOfFormat[format] : 0;
}

void RenderTexture_Set_Custom_PropDepth(RenderTexture& self, int32_t value)
{
    self.SetDepthFormat(DepthFormatOfBits(value));
}

bool RenderTexture_Get_Custom_PropIsPowerOfTwo(RenderTexture& self)
{
    return IsPowerOfTwoSide(self.GetDataWidth()) && IsPowerOfTwoSide(self.GetDataHeight());
}

void RenderTexture_Set_Custom_PropIsPowerOfTwo(ScriptingObject*, uint8_t)
{
}

bool RenderTexture_Get_Custom_PropSRGB(RenderTexture& self)
{
    return self.GetSRGB();
}

int32_t RenderTexture_Get_Custom_PropFormat(RenderTexture& self)
{
    return self.GetColorFormat();
}

void RenderTexture_Set_Custom_PropFormat(RenderTexture& self, int32_t value)
{
    self.SetColorFormat(value);
}

bool RenderTexture_Get_Custom_PropUseMipMap(RenderTexture& self)
{
    return self.GetMipMap();
}

void RenderTexture_Set_Custom_PropUseMipMap(RenderTexture& self, uint8_t value)
{
    self.SetMipMap(value != 0);
}

bool RenderTexture_Get_Custom_PropAutoGenerateMips(RenderTexture& self)
{
    return self.GetAutoGenerateMips();
}

void RenderTexture_Set_Custom_PropAutoGenerateMips(RenderTexture& self, uint8_t value)
{
    self.SetAutoGenerateMips(value != 0);
}

int32_t RenderTexture_CUSTOM_Internal_GetDimension(RenderTexture& rt)
{
    return rt.GetDimension();
}

void RenderTexture_CUSTOM_Internal_SetDimension(RenderTexture& rt, int32_t dim)
{
    rt.SetDimension(dim);
}

bool RenderTexture_Get_Custom_PropIsCubemap(RenderTexture& self)
{
    return self.GetDimension() == kTexDimCube;
}

void RenderTexture_Set_Custom_PropIsCubemap(RenderTexture& self, uint8_t value)
{
    self.SetDimension(value != 0 ? kTexDimCube : kTexDim2D);
}

bool RenderTexture_Get_Custom_PropIsVolume(RenderTexture& self)
{
    return self.GetDimension() == kTexDim3D;
}

void RenderTexture_Set_Custom_PropIsVolume(RenderTexture& self, uint8_t value)
{
    self.SetDimension(value != 0 ? kTexDim3D : kTexDim2D);
}

int32_t RenderTexture_Get_Custom_PropVolumeDepth(RenderTexture& self)
{
    return self.GetVolumeDepth();
}

void RenderTexture_Set_Custom_PropVolumeDepth(RenderTexture& self, int32_t value)
{
    self.SetVolumeDepth(value);
}

int32_t RenderTexture_Get_Custom_PropAntiAliasing(RenderTexture& self)
{
    return self.GetAntiAliasing();
}

void RenderTexture_Set_Custom_PropAntiAliasing(RenderTexture& self, int32_t value)
{
    self.SetAntiAliasing(value);
}

bool RenderTexture_Get_Custom_PropEnableRandomWrite(RenderTexture& self)
{
    return self.GetRandomWrite();
}

void RenderTexture_Set_Custom_PropEnableRandomWrite(RenderTexture& self, uint8_t value)
{
    self.SetRandomWrite(value != 0);
}

bool RenderTexture_CUSTOM_INTERNAL_CALL_Create(RenderTexture& self)
{
    return self.EnsureCreated();
}

void RenderTexture_CUSTOM_INTERNAL_CALL_Release(RenderTexture& self)
{
    self.Release();
}

bool RenderTexture_CUSTOM_INTERNAL_CALL_IsCreated(RenderTexture& self)
{
    return self.IsCreated();
}

void RenderTexture_CUSTOM_INTERNAL_CALL_DiscardContents(RenderTexture& self)
{
    self.DiscardAllContents();
}

void RenderTexture_CUSTOM_DiscardContents(RenderTexture& self, uint8_t discardColor, uint8_t discardDepth)
{
    self.DiscardContents(discardColor != 0, discardDepth != 0);
}

void RenderTexture_CUSTOM_INTERNAL_CALL_MarkRestoreExpected(RenderTexture& self)
{
    self.MarkRestoreExpected();
}

void RenderTexture_CUSTOM_INTERNAL_CALL_GenerateMips(RenderTexture& self)
{
    self.GenerateMips();
}

void RenderTexture_CUSTOM_GetColorBuffer(ScriptingObject* self, ScriptingRenderBuffer* res)
{
    FillRenderBuffer(self, res, true);
}

void RenderTexture_CUSTOM_GetDepthBuffer(ScriptingObject* self, ScriptingRenderBuffer* res)
{
    FillRenderBuffer(self, res, false);
}

void RenderTexture_CUSTOM_INTERNAL_CALL_GetNativeDepthBufferPtr(RenderTexture& self, intptr_t* value)
{
    *value = self.GetNativeDepthBufferPtr();
}

void RenderTexture_CUSTOM_SetGlobalShaderProperty(ScriptingObject* self, ScriptingObject* propertyName)
{
    // The name first: a null self raises only after it.
    const int32_t name = ScriptingStringToPropertyID(propertyName);
    RenderTexture& texture = NativeObjectOrRaise<RenderTexture>(self);
    // A null or unconvertible name names no property: nothing is stored under -1.
    if (name >= 0)
        texture.SetGlobalShaderProperty(name);
}

ScriptingObject* RenderTexture_Get_Custom_PropActive()
{
    return WrapperOrNull(RenderTexture::GetActive(0));
}

void RenderTexture_Set_Custom_PropActive(ScriptingObject* value)
{
    RenderTexture::ActivateTarget(RenderTextureOrNull(value), 0, -1, 0, 0);
}

bool RenderTexture_Get_Custom_PropEnabled(ScriptingObject*)
{
    return true;
}

void RenderTexture_Set_Custom_PropEnabled(ScriptingObject*, uint8_t)
{
}

bool RenderTexture_CUSTOM_SupportsStencil(ScriptingObject* rt)
{
    return RenderTexture::SupportsStencil(RenderTextureOrNull(rt));
}
