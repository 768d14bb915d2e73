#pragma once
// Test support: a null device that records what render textures and render-target binding ask of
// it: the surfaces it made (with their arguments) and destroyed, aliases, the setups it bound, the
// viewports and projection flips, resolves, grabs, discards, restores, mip builds, surface flags and
// names, and texture copies. Sizes above the texture capabilities' largest render-texture side are
// refused, as the base device does with its own capabilities; tests may refuse more, or have the
// device make no surfaces at all.

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/TextureDevice.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

struct RecordedSurface
{
    RenderSurfaceHandle handle;
    bool color;
    TextureID textureID;
    int width;
    int height;
    int samples;
    int depth;
    int dimension;
    int format;
    uint32_t flags;
};

struct RecordedGrab
{
    RenderSurfaceHandle color;
    RenderSurfaceHandle depth;
    int x, y, width, height;
};

struct RecordedCopy
{
    // 0 whole texture, 1 element, 2 region.
    int kind;
    TextureID source;
    int sourceElement, sourceMip, sourceX, sourceY, width, height;
    TextureID destination;
    int destinationElement, destinationMip, destinationX, destinationY;
};

class TargetRecordingDevice final : public NullGfxDevice
{
public:
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                 int dimension, int colorFormat, uint32_t flags) override
    {
        if (makesNoSurfaces)
            return nullptr;
        RenderSurfaceHandle surface =
            GfxDevice::CreateRenderColorSurface(texture, width, height, samples, depth, dimension, colorFormat, flags);
        surfaces.push_back({surface, true, texture, width, height, samples, depth, dimension, colorFormat, flags});
        return surface;
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension,
                                                 int depthFormat, uint32_t flags) override
    {
        if (makesNoSurfaces || makesNoDepthSurfaces)
            return nullptr;
        RenderSurfaceHandle surface =
            GfxDevice::CreateRenderDepthSurface(texture, width, height, samples, dimension, depthFormat, flags);
        surfaces.push_back({surface, false, texture, width, height, samples, 1, dimension, depthFormat, flags});
        return surface;
    }
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override
    {
        if (surface != nullptr && surface->backBuffer == 0)
            destroyed.push_back(surface);
        GfxDevice::DestroyRenderSurface(surface);
    }
    void AliasRenderSurfacePlatform(RenderSurfaceBase* alias, TextureID sourceTexture) override
    {
        aliases.push_back({alias, sourceTexture});
    }
    bool IsRenderTargetSizeSupported(int width, int height) const override
    {
        if (refusesSize && refusesSize(width, height))
            return false;
        const int largest = GetTextureDeviceCaps().maxRenderTextureSize;
        return width <= largest && height <= largest;
    }
    void SetRenderTargetsPlatform(const RenderTargetSetup& setup) override
    {
        setups.push_back(setup);
        NullGfxDevice::SetRenderTargetsPlatform(setup);
    }
    void SetViewport(const GfxRectInt& rect) override { viewports.push_back(rect); }
    void SetInvertProjectionMatrix(bool invert) override { inverts.push_back(invert); }
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override
    {
        resolves.push_back({source, destination});
    }
    void DiscardContents(RenderSurfaceHandle& surface) override { discards.push_back(surface); }
    void ClearSurfaceClearedFlag(RenderSurfaceHandle surface) override { restores.push_back(surface); }
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override
    {
        grabs.push_back({color, depth, x, y, width, height});
    }
    void GenerateMips(RenderSurfaceHandle surface) override { mipBuilds.push_back(surface); }
    void SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t flagsToSet, uint32_t flagsToClear) override
    {
        surfaceFlags.push_back({surface, flagsToSet, flagsToClear});
    }
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override
    {
        names.push_back({surface, name != nullptr ? name : ""});
    }
    void CopyTexture(TextureID source, TextureID destination) override
    {
        copies.push_back({0, source, 0, 0, 0, 0, 0, 0, destination, 0, 0, 0, 0});
    }
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
                            int destinationElement, int destinationMip) override
    {
        copies.push_back({1, source, sourceElement, sourceMip, 0, 0, 0, 0, destination, destinationElement, destinationMip, 0, 0});
    }
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width,
                           int height, TextureID destination, int destinationElement, int destinationMip,
                           int destinationX, int destinationY) override
    {
        copies.push_back({2, source, sourceElement, sourceMip, sourceX, sourceY, width, height, destination,
                          destinationElement, destinationMip, destinationX, destinationY});
    }

    // The recorded creation of a surface, null when this device did not make it.
    const RecordedSurface* Find(RenderSurfaceHandle handle) const
    {
        for (const RecordedSurface& surface : surfaces)
            if (surface.handle == handle)
                return &surface;
        return nullptr;
    }
    bool WasDestroyed(RenderSurfaceHandle handle) const
    {
        return std::find(destroyed.begin(), destroyed.end(), handle) != destroyed.end();
    }
    void ClearRecords()
    {
        setups.clear();
        viewports.clear();
        inverts.clear();
        resolves.clear();
        discards.clear();
        restores.clear();
        grabs.clear();
        mipBuilds.clear();
        copies.clear();
    }

    struct Resolve
    {
        RenderSurfaceHandle source;
        RenderSurfaceHandle destination;
    };
    struct Alias
    {
        RenderSurfaceBase* alias;
        TextureID sourceTexture;
    };
    struct SurfaceFlags
    {
        RenderSurfaceHandle surface;
        uint32_t flagsToSet;
        uint32_t flagsToClear;
    };
    struct SurfaceName
    {
        RenderSurfaceBase* surface;
        std::string name;
    };

    std::vector<RecordedSurface> surfaces;
    std::vector<RenderSurfaceHandle> destroyed;
    std::vector<Alias> aliases;
    std::vector<RenderTargetSetup> setups;
    std::vector<GfxRectInt> viewports;
    std::vector<bool> inverts;
    std::vector<Resolve> resolves;
    std::vector<RenderSurfaceHandle> discards;
    std::vector<RenderSurfaceHandle> restores;
    std::vector<RecordedGrab> grabs;
    std::vector<RenderSurfaceHandle> mipBuilds;
    std::vector<SurfaceFlags> surfaceFlags;
    std::vector<SurfaceName> names;
    std::vector<RecordedCopy> copies;
    // Sizes to refuse besides those above the largest side.
    std::function<bool(int width, int height)> refusesSize;
    bool makesNoSurfaces = false;
    bool makesNoDepthSurfaces = false;
};
