#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapRules.h"

#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>

namespace
{
constexpr float kLowVideoMemoryMB = 480.0f;
constexpr float kDirectionalViewScale = 3.8f;
constexpr int kDirectionalMinimum = 32;
constexpr int kLocalMinimum = 16;
constexpr int kAreaResolution = 128;
constexpr int kMaximumResolutionLevel = 3;
constexpr int kCastersPerJob = 128;
constexpr float kUnusedSplitGrowth = 1.01f;

enum : int32_t
{
    kFormatARGB32 = 0,
    kFormatDepth = 1,
    kFormatShadowMap = 3,
    kFormatRHalf = 12,
    kFormatRFloat = 14,
    kFormatRGHalf = 15,
};

int ClampToLimit(uint64_t size, int minimumExclusive, int fallback, int limit)
{
    if (size <= static_cast<uint64_t>(minimumExclusive))
        return fallback;
    return static_cast<int>(std::min<uint64_t>(size, static_cast<uint64_t>(std::max(limit, 0))));
}

// Sizes of the local lights' maps from their on-screen extent.
uint64_t LocalSize(int32_t customResolution, float screenSize, int shift)
{
    if (customResolution >= 1)
        return NextPowerOfTwo64(customResolution);
    return NextPowerOfTwo64(static_cast<int64_t>(screenSize)) >> shift;
}
} // namespace

uint64_t NextPowerOfTwo64(int64_t v)
{
    if (v <= 0)
        return 0;
    uint64_t x = static_cast<uint64_t>(v) - 1u;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    x |= x >> 32;
    return x + 1u;
}

int ComputeShadowResolutionShift(int32_t lightResolution, int32_t qualityResolution)
{
    const int32_t level = lightResolution == -1 ? qualityResolution : lightResolution;
    return kMaximumResolutionLevel - std::clamp(level, 0, kMaximumResolutionLevel);
}

int ComputeShadowMapResolution(const GraphicsCaps& caps, float viewWidth, float viewHeight, int32_t lightType,
                               const Vector2f& extents, int shift, int32_t customResolution)
{
    shift = std::clamp(shift, 0, kMaximumResolutionLevel);
    const bool lowMemory = caps.videoMemoryMB < kLowVideoMemoryMB;
    const float onScreen = std::max(extents.x * viewWidth, extents.y * viewHeight);
    switch (lightType)
    {
        case kLightDirectional:
        {
            uint64_t size;
            if (customResolution >= 1)
                size = NextPowerOfTwo64(customResolution);
            else
            {
                const float largest = static_cast<float>(static_cast<int>(std::max(viewWidth, viewHeight)));
                size = NextPowerOfTwo64(static_cast<int64_t>(largest * kDirectionalViewScale)) >> shift;
            }
            const int limit = std::min(caps.maxRenderTextureSize, lowMemory ? 2048 : 4096);
            if (size < static_cast<uint64_t>(kDirectionalMinimum))
                return kDirectionalMinimum;
            return static_cast<int>(std::min<uint64_t>(size, static_cast<uint64_t>(std::max(limit, 0))));
        }
        case kLightPoint:
            return ClampToLimit(LocalSize(customResolution, onScreen, shift), 15, kLocalMinimum,
                                std::min(caps.maxCubeMapSize, lowMemory ? 512 : 1024));
        case kLightSpot:
            return ClampToLimit(LocalSize(customResolution, 2.0f * onScreen, shift), 15, kLocalMinimum,
                                std::min(caps.maxRenderTextureSize, lowMemory ? 1024 : 2048));
        default: return kAreaResolution;
    }
}

bool ChooseShadowMapFormat(const GraphicsCaps& caps, int deviceRenderer, int32_t lightType, int32_t& format, bool& cube)
{
    cube = false;
    if (lightType != kLightPoint)
    {
        format = caps.hasNativeShadowMap ? kFormatShadowMap : kFormatDepth;
        return true;
    }
    if (!caps.hasRenderToCubemap)
        return false;
    cube = true;
    if (deviceRenderer == kGfxRendererOpenGLES20 || deviceRenderer == kGfxRendererOpenGLES3x)
    {
        format = kFormatARGB32;
        return caps.supportsRenderTextureFormat[kFormatARGB32] != 0;
    }
    for (int32_t candidate : {kFormatRFloat, kFormatRHalf, kFormatRGHalf})
        if (caps.supportsRenderTextureFormat[candidate] != 0)
        {
            format = candidate;
            return true;
        }
    return false;
}

int ChooseShadowMapFilterMode(const GraphicsCaps& caps, int32_t format, bool cascadesAllowed, int32_t shadowType)
{
    const bool bilinear = format == kFormatShadowMap &&
                          (cascadesAllowed || shadowType == kShadowsSoft || caps.forcesBilinearShadowMapFilter);
    return bilinear ? 1 : 0;
}

int ComputeShadowSplits(const ShadowSplitSettings& settings, int32_t lightType, float distances[5], float fractions[5])
{
    const float nearPlane = settings.cameraNear;
    const float shadowDistance = settings.shadowDistance;
    int count = 1;
    // The quality settings validate the cascade count to 1, 2 or 4.
    if (lightType == kLightDirectional && !settings.orthographic && settings.cascadesAllowed &&
        (settings.qualityCascades == 2 || settings.qualityCascades == 4))
        count = settings.qualityCascades;
    fractions[0] = 0.0f;
    fractions[count] = 1.0f;
    if (count == 2)
        fractions[1] = settings.cascade2Split;
    else if (count == 4)
        for (int i = 0; i < 3; ++i)
            fractions[i + 1] = settings.cascade4Split[i];
    distances[0] = nearPlane;
    distances[count] = shadowDistance;
    for (int i = 1; i < count; ++i)
        distances[i] = fractions[i] * (shadowDistance - nearPlane) + nearPlane;
    for (int i = count + 1; i < 5; ++i)
    {
        distances[i] = distances[i - 1] * kUnusedSplitGrowth;
        fractions[i] = fractions[i - 1] * kUnusedSplitGrowth;
    }
    return count;
}

int ComputeShadowMapRenderJobCount(int32_t lightType, int workerCount, int casterCount)
{
    const int workers = std::max(workerCount, 1);
    if (lightType == kLightPoint)
    {
        if (workers >= 6 && casterCount >= 769)
            return 6;
        if (workers >= 3 && casterCount >= 385)
            return 3;
        if (workers >= 2 && casterCount >= 257)
            return 2;
        return 1;
    }
    return std::min(workers, std::max(casterCount, 0) / kCastersPerJob + 1);
}

ShadowMapJobShare ComputeShadowMapJobShare(int32_t lightType, int job, int jobCount, int casterCount)
{
    ShadowMapJobShare share = {0, casterCount, 0, 5};
    if (lightType == kLightPoint)
    {
        const int faces = 6 / jobCount;
        share.firstFace = job * faces;
        share.lastFace = (job + 1) * faces - 1;
        return share;
    }
    const int each = casterCount / jobCount;
    share.firstCaster = job * each;
    share.casterCount = job == jobCount - 1 ? casterCount - share.firstCaster : each;
    return share;
}
