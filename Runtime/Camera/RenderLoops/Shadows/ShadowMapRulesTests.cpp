#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapRules.h"

#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"

#include <gtest/gtest.h>

namespace
{
GraphicsCaps MakeCaps(float videoMemoryMB, int maxRenderTexture, int maxCube)
{
    GraphicsCaps caps;
    caps.videoMemoryMB = videoMemoryMB;
    caps.maxRenderTextureSize = maxRenderTexture;
    caps.maxCubeMapSize = maxCube;
    return caps;
}

TEST(ShadowMapResolution, EachLightTypeFollowsItsViewSizeLimitsAndCustomSize)
{
    struct Case
    {
        const char* name;
        float memory;
        int32_t type;
        float width;
        float height;
        Vector2f extents;
        int shift;
        int32_t custom;
        int expected;
    };
    const Case cases[] = {
        // nextPow2(1920 x 3.8 = 7296) = 8192, clamped by the limits.
        {"directional very high", 4096, kLightDirectional, 1920, 1080, {1, 1}, 0, -1, 4096},
        {"directional low memory", 256, kLightDirectional, 1920, 1080, {1, 1}, 0, -1, 2048},
        {"directional medium", 4096, kLightDirectional, 1920, 1080, {1, 1}, 2, -1, 2048},
        {"directional tiny view", 4096, kLightDirectional, 4, 3, {1, 1}, 3, -1, 32},
        // The larger side decides, however the view stands: 600 x 3.8 = 2280 gives 2048 at shift 1,
        // where the smaller side's 760 would give 512.
        {"directional wide view", 4096, kLightDirectional, 600, 200, {1, 1}, 1, -1, 2048},
        {"directional tall view", 4096, kLightDirectional, 200, 600, {1, 1}, 1, -1, 2048},
        // A custom size takes no quality shift.
        {"directional custom 300", 4096, kLightDirectional, 1920, 1080, {1, 1}, 3, 300, 512},
        {"point 10 pixels", 4096, kLightPoint, 100, 100, {0.1f, 0.05f}, 0, -1, 16},
        {"point half view", 4096, kLightPoint, 1000, 800, {0.5f, 0.5f}, 0, -1, 512},
        {"point full view clamped", 4096, kLightPoint, 1920, 1080, {1, 1}, 0, -1, 1024},
        {"point low memory", 256, kLightPoint, 1920, 1080, {1, 1}, 0, -1, 512},
        {"spot doubles its extent", 4096, kLightSpot, 1000, 800, {0.3f, 0.1f}, 1, -1, 512},
        {"spot clamped", 4096, kLightSpot, 1920, 1080, {1, 1}, 0, -1, 2048},
        {"area", 4096, kLightArea, 1920, 1080, {1, 1}, 0, 2048, 128},
        // A custom size above 2^30 does not wrap to a tiny or negative map.
        {"directional huge custom", 4096, kLightDirectional, 640, 480, {1, 1}, 0, 0x7FFFFFFF, 4096},
        {"point huge custom", 4096, kLightPoint, 640, 480, {1, 1}, 0, (1 << 30) + 1, 1024},
    };
    for (const Case& c : cases)
    {
        const GraphicsCaps caps = MakeCaps(c.memory, 16384, 16384);
        EXPECT_EQ(c.expected, ComputeShadowMapResolution(caps, c.width, c.height, c.type, c.extents, c.shift, c.custom))
            << c.name;
    }
    const GraphicsCaps small = MakeCaps(4096, 1024, 256);
    EXPECT_EQ(1024, ComputeShadowMapResolution(small, 1920, 1080, kLightDirectional, {1, 1}, 0, -1));
    EXPECT_EQ(256, ComputeShadowMapResolution(small, 1920, 1080, kLightPoint, {1, 1}, 0, -1));
}

TEST(ShadowMapResolution, TheResolutionLevelIsClampedSoTheShiftStaysInRange)
{
    EXPECT_EQ(3, ComputeShadowResolutionShift(0, 2));
    EXPECT_EQ(0, ComputeShadowResolutionShift(3, 0));
    EXPECT_EQ(1, ComputeShadowResolutionShift(-1, 2));
    EXPECT_EQ(0, ComputeShadowResolutionShift(7, 0));
    EXPECT_EQ(3, ComputeShadowResolutionShift(-5, 2));
    EXPECT_EQ(0, ComputeShadowResolutionShift(-1, 9));
    EXPECT_EQ(8192u, NextPowerOfTwo64(7296));
    EXPECT_EQ(512u, NextPowerOfTwo64(512));
    EXPECT_EQ(1u, NextPowerOfTwo64(1));
    EXPECT_EQ(0u, NextPowerOfTwo64(0));
    EXPECT_EQ(uint64_t(1) << 31, NextPowerOfTwo64((1 << 30) + 1));
}

TEST(ShadowMapFormat, PointLightsNeedACubeFormatOthersTakeTheNativeShadowMap)
{
    GraphicsCaps caps;
    int32_t format = -1;
    bool cube = true;
    caps.hasNativeShadowMap = true;
    EXPECT_TRUE(ChooseShadowMapFormat(caps, kGfxRendererOpenGLCore, kLightDirectional, format, cube));
    EXPECT_EQ(3, format);
    EXPECT_FALSE(cube);
    caps.hasNativeShadowMap = false;
    EXPECT_TRUE(ChooseShadowMapFormat(caps, kGfxRendererOpenGLCore, kLightSpot, format, cube));
    EXPECT_EQ(1, format);

    caps.hasRenderToCubemap = true;
    EXPECT_FALSE(ChooseShadowMapFormat(caps, kGfxRendererOpenGLCore, kLightPoint, format, cube));
    caps.supportsRenderTextureFormat[15] = 1;
    EXPECT_TRUE(ChooseShadowMapFormat(caps, kGfxRendererOpenGLCore, kLightPoint, format, cube));
    EXPECT_EQ(15, format);
    EXPECT_TRUE(cube);
    caps.supportsRenderTextureFormat[12] = 1;
    EXPECT_TRUE(ChooseShadowMapFormat(caps, kGfxRendererOpenGLCore, kLightPoint, format, cube));
    EXPECT_EQ(12, format);
    caps.supportsRenderTextureFormat[14] = 1;
    EXPECT_TRUE(ChooseShadowMapFormat(caps, kGfxRendererOpenGLCore, kLightPoint, format, cube));
    EXPECT_EQ(14, format);
    EXPECT_FALSE(ChooseShadowMapFormat(caps, kGfxRendererOpenGLES3x, kLightPoint, format, cube));
    caps.supportsRenderTextureFormat[0] = 1;
    EXPECT_TRUE(ChooseShadowMapFormat(caps, kGfxRendererOpenGLES20, kLightPoint, format, cube));
    EXPECT_EQ(0, format);
    caps.hasRenderToCubemap = false;
    EXPECT_FALSE(ChooseShadowMapFormat(caps, kGfxRendererOpenGLCore, kLightPoint, format, cube));

    GraphicsCaps gl;
    EXPECT_EQ(0, ChooseShadowMapFilterMode(gl, 3, false, 1));
    EXPECT_EQ(1, ChooseShadowMapFilterMode(gl, 3, true, 1));
    EXPECT_EQ(1, ChooseShadowMapFilterMode(gl, 3, false, 2));
    EXPECT_EQ(0, ChooseShadowMapFilterMode(gl, 1, true, 2));
    gl.forcesBilinearShadowMapFilter = true;
    EXPECT_EQ(1, ChooseShadowMapFilterMode(gl, 3, false, 1));
}

TEST(ShadowSplits, CascadesOnlyForDirectionalLightsOnPerspectiveCamerasWithTheTierAllowingThem)
{
    ShadowSplitSettings settings = {true, false, 4, 0.25f, {0.1f, 0.3f, 0.6f}, 1.0f, 101.0f};
    float distances[5];
    float fractions[5];
    EXPECT_EQ(4, ComputeShadowSplits(settings, kLightDirectional, distances, fractions));
    const float expectedDistances[5] = {1.0f, 11.0f, 31.0f, 61.0f, 101.0f};
    const float expectedFractions[5] = {0.0f, 0.1f, 0.3f, 0.6f, 1.0f};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(expectedDistances[i], distances[i]) << i;
        EXPECT_FLOAT_EQ(expectedFractions[i], fractions[i]) << i;
    }

    settings.qualityCascades = 2;
    EXPECT_EQ(2, ComputeShadowSplits(settings, kLightDirectional, distances, fractions));
    EXPECT_FLOAT_EQ(26.0f, distances[1]);
    EXPECT_FLOAT_EQ(101.0f, distances[2]);
    EXPECT_FLOAT_EQ(101.0f * 1.01f, distances[3]);
    EXPECT_FLOAT_EQ(1.01f * 1.01f, fractions[4]);

    for (const int variant : {0, 1, 2})
    {
        ShadowSplitSettings one = settings;
        int32_t type = kLightDirectional;
        if (variant == 0)
            one.orthographic = true;
        else if (variant == 1)
            one.cascadesAllowed = false;
        else
            type = kLightSpot;
        EXPECT_EQ(1, ComputeShadowSplits(one, type, distances, fractions)) << variant;
        EXPECT_FLOAT_EQ(1.0f, distances[0]);
        EXPECT_FLOAT_EQ(101.0f, distances[1]);
        EXPECT_FLOAT_EQ(1.0f, fractions[1]);
        EXPECT_FLOAT_EQ(101.0f * 1.01f, distances[2]);
    }
}

TEST(ShadowMapJobs, CastersAreSplitByWorkersAndThresholds)
{
    struct Case
    {
        int32_t type;
        int workers;
        int casters;
        int jobs;
    };
    const Case cases[] = {
        {kLightDirectional, 8, 300, 3}, {kLightDirectional, 2, 300, 2}, {kLightDirectional, 8, 127, 1},
        {kLightDirectional, 8, 128, 2}, {kLightDirectional, 0, 5000, 1}, {kLightSpot, 1, 5000, 1},
        {kLightPoint, 8, 300, 2},       {kLightPoint, 8, 256, 1},        {kLightPoint, 8, 385, 3},
        {kLightPoint, 8, 769, 6},       {kLightPoint, 5, 769, 3},        {kLightPoint, 0, 769, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.jobs, ComputeShadowMapRenderJobCount(c.type, c.workers, c.casters))
            << c.type << " " << c.workers << " " << c.casters;

    int covered = 0;
    for (int job = 0; job < 3; ++job)
    {
        const ShadowMapJobShare share = ComputeShadowMapJobShare(kLightDirectional, job, 3, 301);
        EXPECT_EQ(covered, share.firstCaster);
        EXPECT_EQ(job < 2 ? 100 : 101, share.casterCount);
        covered += share.casterCount;
    }
    EXPECT_EQ(301, covered);
    const ShadowMapJobShare second = ComputeShadowMapJobShare(kLightPoint, 1, 2, 300);
    EXPECT_EQ(0, second.firstCaster);
    EXPECT_EQ(300, second.casterCount);
    EXPECT_EQ(3, second.firstFace);
    EXPECT_EQ(5, second.lastFace);
    const ShadowMapJobShare sixth = ComputeShadowMapJobShare(kLightPoint, 5, 6, 900);
    EXPECT_EQ(5, sixth.firstFace);
    EXPECT_EQ(5, sixth.lastFace);
}
} // namespace
