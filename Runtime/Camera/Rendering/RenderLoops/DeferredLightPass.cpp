#include "Runtime/Camera/Rendering/RenderLoops/DeferredLightPass.h"

#include "Runtime/Camera/Rendering/Lighting/ActiveLights.h"
#include "Runtime/Camera/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Camera/Rendering/RenderLoops/LightBufferPass.h"

namespace
{
// The device's codes.
enum : uint8_t
{
    kLightCompareEqual = 3,
    kLightCompareLessEqual = 4,
    kLightCompareGreater = 5,
    kLightCompareAlways = 8,
    kLightStencilKeep = 0,
    kLightStencilZero = 1,
};
enum : int32_t
{
    kLightCullFront = 1,
    kLightCullBack = 2,
};

bool IsLocal(int lightType)
{
    return lightType == kLightSpot || lightType == kLightPoint;
}

bool HoldsCamera(const ActiveLight& light, int lightType)
{
    return IsLocal(lightType) && light.crossesNearPlane && !light.crossesFarPlane;
}
} // namespace

int GetDeferredLightmapClass(const SharedLightData& light)
{
    if (light.m_Type == kLightArea)
        return 2;
    if (light.m_BakedIndex < 0)
        return 0;
    return light.m_Lightmapping == 1 ? 1 : 2;
}

DeferredLightPasses GetDeferredLightPasses(int lightmapClass)
{
    switch (lightmapClass)
    {
        case 0: return DeferredLightPasses{1, {0, 0}, kDeferredStencilDrawn};
        case 1:
            return DeferredLightPasses{1, {kDeferredStencilNoBakedLighting, 0},
                                       kDeferredStencilDrawn | kDeferredStencilNoBakedLighting};
        default: return DeferredLightPasses{2, {kDeferredStencilNoBakedLighting, 0}, kDeferredStencilDrawn};
    }
}

bool DeferredLightDrawsAsQuad(const ActiveLight& light, int lightType)
{
    return (light.crossesNearPlane && light.crossesFarPlane) || lightType == kLightDirectional;
}

bool DeferredLightUsesTagging(const ActiveLight& light, int lightType, int lightmapClass)
{
    return !light.crossesNearPlane && !light.crossesFarPlane && lightmapClass == 0 && IsLocal(lightType);
}

GfxStencilState MakeDeferredLightStencilState(uint32_t classReadMask, uint32_t excludedLayerBits, bool tagged)
{
    GfxStencilState state;
    state.stencilEnable = 1;
    state.readMask = static_cast<uint8_t>(classReadMask | excludedLayerBits | (tagged ? static_cast<uint32_t>(kDeferredStencilInsideVolume) : 0u));
    state.writeMask = static_cast<uint8_t>(tagged ? static_cast<uint32_t>(kDeferredStencilInsideVolume) : 255u);
    GfxStencilFaceState face;
    face.func = kLightCompareEqual;
    const uint8_t op = tagged ? kLightStencilZero : kLightStencilKeep;
    face.pass = op;
    face.fail = op;
    face.depthFail = op;
    state.front = face;
    state.back = face;
    return state;
}

int GetDeferredLightStencilRef(uint32_t passValue, bool tagged)
{
    return static_cast<int>(kDeferredStencilDrawn + passValue + (tagged ? static_cast<uint32_t>(kDeferredStencilInsideVolume) : 0u));
}

GfxRasterState MakeDeferredLightRasterState(const ActiveLight& light, int lightType)
{
    GfxRasterState state;
    state.cullMode = HoldsCamera(light, lightType) ? kLightCullFront : kLightCullBack;
    state.depthBias = 0;
    state.slopeScaledDepthBias = 0.0f;
    return state;
}

GfxDepthState MakeDeferredLightDepthState(const ActiveLight& light, int lightType)
{
    GfxDepthState state;
    state.depthWrite = 0;
    state.depthFunc = HoldsCamera(light, lightType) ? kLightCompareGreater : kLightCompareLessEqual;
    return state;
}

GfxStencilState MakeDeferredDefaultStencilState()
{
    GfxStencilState state;
    state.stencilEnable = 0;
    state.readMask = 255;
    state.writeMask = 255;
    GfxStencilFaceState face;
    face.func = kLightCompareAlways;
    face.pass = kLightStencilKeep;
    face.fail = kLightStencilKeep;
    face.depthFail = kLightStencilKeep;
    state.front = face;
    state.back = face;
    return state;
}
