// The device's render-surface operations: records of GLRenderSurface size, their GL storage (an
// immutable texture when the surface has a texture, renderbuffers otherwise), aliases sharing one
// GL texture, destruction through the framebuffer manager, discards and resolves.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/Objects/GLFramebufferManager.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <atomic>
#include <new>

namespace
{
const char kResolveNonColor[] = "RenderTexture: Resolving non-color surfaces.";
const char kResolveNull[] = "RenderTexture: Resolving NULL buffers.";

int32_t* NewSharedCount()
{
    void* memory = ZANTH_MALLOC(kMemGfxDevice, sizeof(int32_t));
    if (memory == nullptr)
        return nullptr;
    return new (memory) int32_t(1);
}

// A surface whose storage the VR device provides: the device is asked first; without a VR module,
// or when it declines, the storage is made here like any other.
bool VRDeviceSuppliedStorage(GLRenderSurface& surface, uint32_t textureName)
{
    if ((surface.flags & kGLSurfaceExternalStorage) == 0)
        return false;
    VRDeviceInterface* vr = GetVRInterface();
    return vr != nullptr && vr->HandOverSurface(textureName, &surface, nullptr, 0);
}
} // namespace

void GfxDeviceGLES::CreateSurfaceStorage(GLRenderSurface& surface)
{
    GfxTextureBinding binding = {};
    binding.textureID = surface.textureID;
    SetTextures(0, 1, &binding);
    const GLTranslationTables& tables = m_StateCache.GetTranslationTables();
    const GLFormatIndex format = static_cast<GLFormatIndex>(surface.formatIndex);
    GLTextureRecord* record = surface.textureID != 0 ? FindTextureRecord(surface.textureID) : nullptr;
    if (record != nullptr)
        record->internalFormat = tables.GetFormatRow(format).internalFormat;
    if (record != nullptr && record->name != 0)
    {
        if (!VRDeviceSuppliedStorage(surface, record->name))
        {
            const int depth = surface.dim == kTexDim3D ? surface.depth : 1;
            const int mips = (surface.flags & kGLSurfaceHasMipMaps) != 0 ? MipLevelCount(surface.width, surface.height, depth)
                                                                         : 1;
            const int storageDepth = surface.dim == kTexDim2D || surface.dim == kTexDimCube ? 1 : surface.depth;
            const int levels = m_StateCache.CreateTextureStorage(record->name, surface.dim, format, mips, surface.width,
                                                                 surface.height, storageDepth);
            record->formatIndex = format;
            record->width = surface.width;
            record->height = surface.height;
            record->depth = surface.dim == kTexDimCube ? 6 : storageDepth;
            record->mipCount = levels;
        }
        if (surface.dim == kTexDim2D)
            m_StateCache.SetTextureParameters(kTexDim2D, 1, 1, 0, 0.0f, (surface.flags & kGLSurfaceHasMipMaps) != 0, 2, 0);
        return;
    }
    if (surface.renderbuffer == 0)
        surface.renderbuffer = m_StateCache.CreateRenderbuffer(surface.samples, format, surface.width, surface.height);
    const uint32_t depthStencil = kGLFormatDepth | kGLFormatStencil;
    if (surface.stencilRenderbuffer == 0 && !m_GLCaps.noStencilOnDepthTexture && !m_GLCaps.hasPackedDepthStencil &&
        (tables.GetFormatRow(format).flags & depthStencil) == depthStencil)
        surface.stencilRenderbuffer =
            m_StateCache.CreateRenderbuffer(surface.samples, kGLFormatRowStencil8, surface.width, surface.height);
}

bool GfxDeviceGLES::CreateSurfaceObject(RenderSurfaceBase* base, GLFormatIndex format)
{
    if (base == nullptr)
        return false;
    GLRenderSurface& surface = *AsGLSurface(base);
    surface.formatIndex = static_cast<int32_t>(format);
    surface.sharedCount = NewSharedCount();
    const int maxSamples = m_GLCaps.maxSamples > 0 ? m_GLCaps.maxSamples : 1;
    if (surface.samples > maxSamples)
        surface.samples = maxSamples;
    if (surface.samples < 1)
        surface.samples = 1;
    if (surface.textureID != 0 && surface.renderbuffer == 0 && surface.dim >= kTexDim2D && surface.dim <= kTexDimCubeArray)
        GetOrCreateTextureRecord(surface.textureID, surface.dim, true);
    if (GLTextureRecord* record = FindTextureRecord(surface.textureID))
        record->formatIndex = format;
    if (!IsDummySurface(&surface))
        CreateSurfaceStorage(surface);
    return true;
}

bool GfxDeviceGLES::CreateColorSurfacePlatform(RenderSurfaceBase* surface, int colorFormat)
{
    if (surface == nullptr || colorFormat < 0 || colorFormat >= kGLRenderTextureFormatCount)
        return false;
    const bool sRGB = (surface->flags & kGLSurfaceSRGB) != 0;
    return CreateSurfaceObject(surface, m_StateCache.GetTranslationTables().GetRenderTextureFormatRowIndex(colorFormat, sRGB));
}

bool GfxDeviceGLES::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    if (surface == nullptr || depthFormat < 0 || depthFormat >= kGLDepthFormatCount)
        return false;
    return CreateSurfaceObject(surface, m_StateCache.GetTranslationTables().GetDepthFormatRowIndex(depthFormat));
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* base)
{
    if (base == nullptr)
        return;
    GLRenderSurface& surface = *AsGLSurface(base);
    // An alias goes too: its record is freed by the caller, so the auto-mip list must not keep it.
    RemoveAutoMipSurface(&surface);
    GLFramebufferManager* manager = GetFramebufferManager();
    int32_t remaining = 0;
    if (surface.sharedCount != nullptr)
        remaining = std::atomic_ref<int32_t>(*surface.sharedCount).fetch_sub(1) - 1;
    if (remaining <= 0)
    {
        if (manager != nullptr)
        {
            // Deletes the framebuffers that use the surface here and queues them in the other
            // contexts, then the surface's GL texture and renderbuffers.
            manager->DestroySurface(&surface, *m_ContextDataMap);
            // The current setup may have fallen back to the back buffer.
            ApplyTargetColorSpace();
        }
        if (surface.sharedCount != nullptr)
            ZANTH_FREE(kMemGfxDevice, surface.sharedCount);
        surface.sharedCount = nullptr;
        if ((surface.flags & kGLSurfaceExternalStorage) != 0)
        {
            if (VRDeviceInterface* vr = GetVRInterface())
                vr->NotifySurface(&surface);
        }
        if (surface.textureID != 0)
            DeleteTexture(surface.textureID);
        m_StateCache.DeleteRenderbuffer(surface.renderbuffer);
        m_StateCache.DeleteRenderbuffer(surface.stencilRenderbuffer);
        return;
    }
    // Aliases remain: only this id's record goes, the GL texture stays with them.
    if (surface.textureID != 0)
    {
        if (GLTextureRecord* record = FindTextureRecord(surface.textureID))
        {
            GfxDevice::UnregisterNativeTexture(surface.textureID);
            FreeWithLabel(record, kMemGfxDevice);
        }
    }
}

void GfxDeviceGLES::AliasRenderSurfacePlatform(RenderSurfaceBase* alias, TextureID sourceTexture)
{
    if (alias == nullptr)
        return;
    GLRenderSurface& surface = *AsGLSurface(alias);
    if (surface.sharedCount != nullptr)
        std::atomic_ref<int32_t>(*surface.sharedCount).fetch_add(1);
    const GLTextureRecord* source = sourceTexture != 0 ? FindTextureRecord(sourceTexture) : nullptr;
    if (source == nullptr || surface.textureID == 0 || FindTextureRecord(surface.textureID) != nullptr)
        return;
    void* memory = NewWithLabel(sizeof(GLTextureRecord), kMemGfxDevice, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    GLTextureRecord* record = new (memory) GLTextureRecord(*source);
    GfxDevice::RegisterNativeTexture(surface.textureID, reinterpret_cast<intptr_t>(record), record->dimension);
    if (FindTextureRecord(surface.textureID) != record)
        FreeWithLabel(record, kMemGfxDevice);
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle& surface)
{
    GLFramebufferManager* manager = GetFramebufferManager();
    if (surface != nullptr && manager != nullptr)
        manager->FlagSurfaceDiscard(AsGLSurface(surface));
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    GLFramebufferManager* manager = GetFramebufferManager();
    if (manager == nullptr || source == nullptr || destination == nullptr)
        return;
    if (source->colorSurface == 0 || destination->colorSurface == 0)
    {
        EmitLogMessage(kResolveNonColor, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    const GLTextureRecord* target = FindTextureRecord(destination->textureID);
    if (AsGLSurface(source)->renderbuffer == 0 || target == nullptr || target->name == 0)
    {
        EmitLogMessage(kResolveNull, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    // The resolve writes the texture through a framebuffer: image writes to it come first.
    WaitForImageWrites(*target, kGLBarrierFramebuffer);
    manager->ApplyPendingLoadActions();
    manager->ResolveColorIfSupported(AsGLSurface(destination), AsGLSurface(source));
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depth)
{
    GLFramebufferManager* manager = GetFramebufferManager();
    if (manager == nullptr || depth == nullptr)
        return;
    if (const GLTextureRecord* record = FindTextureRecord(depth->textureID))
        WaitForImageWrites(*record, kGLBarrierFramebuffer);
    manager->ResolveDepth(AsGLSurface(depth));
}
