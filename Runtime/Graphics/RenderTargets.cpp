#include "Runtime/Graphics/RenderTargets.h"

#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/RenderManagerHooks.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Screen/ScreenManager.h"

#include <algorithm>
#include <cstdio>

namespace
{
const char* const kBadColorCountFormat = "SetRenderTargets called with %d color surfaces (must be 1 to 8); nothing is bound.";

// The flags a setup carries: the caller's apply-now and no-resolve bits, and which actions the
// caller forced and which targets are resolved although they stay.
enum : uint32_t
{
    kSetupColorActionsForced = 1,
    kSetupDepthActionForced = 2,
    kSetupResolveStaying = 8,
    kSetupCallerFlags = kRenderTargetApplyNow | kRenderTargetNoResolve,
};

// The surface's pending actions go into this binding and leave the surface. Render jobs that run one
// command buffer at once bind the same surfaces on their own devices: each action is taken whole,
// by one of them.
void TakeActions(RenderSurfaceBase& surface, uint8_t& loadAction, uint8_t& storeAction, bool forceDontCare)
{
    const uint8_t pendingLoad = __atomic_exchange_n(&surface.loadAction, static_cast<uint8_t>(0), __ATOMIC_RELAXED);
    loadAction = forceDontCare ? static_cast<uint8_t>(kLoadActionDontCare) : pendingLoad;
    storeAction = __atomic_exchange_n(&surface.storeHint, static_cast<uint8_t>(0), __ATOMIC_RELAXED);
}

bool IsBoundBySetup(const RenderTargetSetup& setup, const RenderSurfaceBase* surface)
{
    for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (setup.color[i] == surface)
            return true;
    return false;
}

// Anti-aliased render textures the device has bound and the setup replaces (or keeps, when the
// setup asks) resolve into their texture before the switch.
void ResolveReplacedTargets(GfxDevice& device, const RenderTargetSetup& setup)
{
    const int bound = std::min(device.GetActiveRenderTargetCount(), static_cast<int>(kMaxSupportedRenderTargets));
    for (int i = 0; i < bound; ++i)
    {
        RenderSurfaceBase* color = device.GetActiveRenderColorSurface(i);
        if ((setup.flags & kSetupResolveStaying) == 0 && color != nullptr && IsBoundBySetup(setup, color))
            continue;
        const RenderSurfaceBase* surface = color != nullptr ? color : device.GetActiveRenderDepthSurface();
        // Only multi-sampled render-texture surfaces resolve: the back buffer has no owner and a
        // single-sample surface nothing to resolve, so neither needs a lookup under the map's lock.
        if (surface == nullptr || surface->backBuffer != 0 || surface->samples < 2)
            continue;
        RenderTexture* owner = FindRenderTextureBySurface(surface);
        if (owner != nullptr && owner->GetAntiAliasing() > 1 && owner->GetResolveSurfaceHandle() != nullptr)
            device.ResolveColorSurface(owner->GetColorSurfaceHandle(), owner->GetResolveSurfaceHandle());
    }
}

// The back buffer (and an eye texture) shows what the camera being rendered sees; outside camera
// rendering the whole eye texture or the whole screen.
GfxRectInt ScreenViewport(const RenderSurfaceBase& first, const RenderTexture* renderTexture)
{
    const CurrentCameraView camera = GetCurrentCameraView();
    if (camera.exists && camera.rendering)
        return RectToIntRect(camera.pixelViewport);
    if (renderTexture != nullptr && renderTexture->GetEyeTexture())
        return GfxRectInt{0, 0, renderTexture->GetDataWidth(), renderTexture->GetDataHeight()};
    const ScreenManager* screen = GetScreenManagerIfAny();
    if (screen == nullptr)
        return GfxRectInt{0, 0, first.width, first.height};
    return RectToIntRect(Rectf(0.0f, 0.0f, static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight())));
}
} // namespace

bool SetRenderTargets(int count, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface,
                      RenderTexture* renderTexture, int mipLevel, int cubeFace, int depthSlice, uint32_t flags)
{
    if (count < 1 || count > kMaxSupportedRenderTargets)
    {
        char message[128];
        std::snprintf(message, sizeof(message), kBadColorCountFormat, count);
        EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
        return false;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    RenderTargetSetup setup = {};
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = colorSurfaces != nullptr ? colorSurfaces[i] : nullptr;
        if (surface == nullptr)
            surface = device->GetBackBufferColorSurface();
        setup.color[i] = surface;
        if (surface != nullptr)
            TakeActions(*surface, setup.colorLoadAction[i], setup.colorStoreHint[i], (flags & kRenderTargetColorDontCare) != 0);
    }
    setup.depth = depthSurface != nullptr ? depthSurface : device->GetBackBufferDepthSurface();
    if (setup.depth != nullptr)
        TakeActions(*setup.depth, setup.depthLoadAction, setup.depthStoreHint, (flags & kRenderTargetDepthDontCare) != 0);
    setup.colorCount = count;

    // Levels beyond the first surface's chain bind its last one; the back buffer has only level 0.
    const RenderSurfaceBase* first = setup.color[0];
    const int mipCount = first == nullptr || first->backBuffer != 0 ? 1 : MipLevelCount(first->width, first->height, 1);
    setup.mipLevel = mipLevel < 0 ? 0 : std::min(mipLevel, mipCount - 1);
    setup.cubemapFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = (flags & kSetupCallerFlags) | ((flags & kRenderTargetColorDontCare) != 0 ? kSetupColorActionsForced : 0u) |
                  ((flags & kRenderTargetDepthDontCare) != 0 ? kSetupDepthActionForced : 0u) |
                  ((flags & kRenderTargetResolveStaying) != 0 ? kSetupResolveStaying : 0u);
    return ApplyRenderTargetSetup(setup, renderTexture, flags);
}

bool ApplyRenderTargetSetup(const RenderTargetSetup& setup, RenderTexture* renderTexture, uint32_t flags)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    const RenderSurfaceBase* first = setup.colorCount > 0 ? setup.color[0] : nullptr;
    const bool backBuffer = first == nullptr || first->backBuffer != 0;
    if ((setup.flags & kRenderTargetNoResolve) == 0)
        ResolveReplacedTargets(*device, setup);
    device->SetRenderTargetSetup(setup);
    if ((flags & kRenderTargetKeepViewport) == 0 && first != nullptr)
    {
        if (backBuffer || (renderTexture != nullptr && renderTexture->GetEyeTexture()))
        {
            device->SetViewport(ScreenViewport(*first, renderTexture));
        }
        else
        {
            const int shift = std::clamp(setup.mipLevel, 0, 31);
            device->SetViewport(GfxRectInt{0, 0, std::max(first->width >> shift, 1), std::max(first->height >> shift, 1)});
        }
    }
    device->SetInvertProjectionMatrix(!backBuffer && renderTexture != nullptr && renderTexture->NeedsProjectionFlip());
    return true;
}

bool SetRenderTargetsSimple(int count, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface,
                            RenderTexture* const* renderTextures, int mipLevel, int cubeFace)
{
    return SetRenderTargets(count, colorSurfaces, depthSurface, renderTextures != nullptr ? renderTextures[0] : nullptr,
                            mipLevel, cubeFace, 0, 0);
}
