#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include "Runtime/GfxDevice/GfxDeviceSelection.h"

namespace
{
// By device type; the empty names are types this player never had.
const char* const kDeviceTypeNames[kGfxRendererCount] = {
    "OpenGL", "Direct3D 9", "Direct3D 11", "", "Null", "", "", "", "OpenGL ES 2", "", "",
    "OpenGL ES 3", "PS Vita", "PS4", "Xbox One", "PSM", "Metal", "OpenGL Core", "Direct3D 12", "Nintendo 3DS",
    "Wii U", "Vulkan",
};

// Bit per device type that may run on a render thread.
const uint32_t kThreadedRenderingAllowedMask = 0x337906;
} // namespace

RenderTargetSetup BuildRenderTargetSetup(int colorCount, RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                         int mipLevel, int cubemapFace, int depthSlice, bool discardColor)
{
    RenderTargetSetup setup = {};
    if (colorCount < 0)
        colorCount = 0;
    if (colorCount > kMaxSupportedRenderTargets)
        colorCount = kMaxSupportedRenderTargets;
    setup.colorCount = colorCount;
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubemapFace;
    setup.depthSlice = depthSlice;
    for (int i = 0; i < colorCount; ++i)
    {
        RenderSurfaceHandle color = colors[i];
        setup.color[i] = color;
        if (color == nullptr)
            continue;
        setup.colorLoadAction[i] = discardColor ? static_cast<uint8_t>(kLoadActionDontCare) : color->loadAction;
        setup.colorStoreHint[i] = color->storeHint;
        color->loadAction = 0;
        color->storeHint = 0;
    }
    setup.depth = depth;
    if (depth != nullptr)
    {
        setup.depthLoadAction = depth->loadAction;
        setup.depthStoreHint = depth->storeHint;
        depth->loadAction = 0;
        depth->storeHint = 0;
    }
    return setup;
}

const char* GetDeviceTypeName(int type)
{
    if (type < 0 || type >= kGfxRendererCount)
        return "Unknown device type";
    return kDeviceTypeNames[type];
}

bool IsThreadedRenderingAllowed(int type)
{
    if (type < 0 || type >= kGfxRendererCount)
        return false;
    return (kThreadedRenderingAllowedMask >> type) & 1u;
}
