// The deferred light pass's per-light decisions: passes and stencil bits by lightmap class, quads
// for directional lights and volumes through both planes, tagging only for small realtime local
// lights, and the states of a light holding the camera.
#include "Runtime/Camera/Rendering/RenderLoops/DeferredLightPass.h"

#include "Runtime/Camera/Rendering/Lighting/ActiveLights.h"
#include "Runtime/Camera/Rendering/Lighting/SharedLightData.h"

#include <gtest/gtest.h>

namespace
{
TEST(DeferredLightPass, TheLightmapClassGivesThePassesAndWhichPixelsTheyLight)
{
    struct Case
    {
        int type;
        int bakedIndex;
        int lightmapping;
        int lightmapClass;
        int count;
        uint32_t firstValue;
        uint32_t readMask;
    };
    const Case cases[] = {
        {kLightPoint, -1, 1, 0, 1, 0, 0x80},    // realtime: every covered pixel
        {kLightSpot, 3, 1, 1, 1, 64, 0xC0},     // mixed: dynamic objects only
        {kLightPoint, 3, 2, 2, 2, 64, 0x80},    // baked
        {kLightArea, -1, 1, 2, 2, 64, 0x80},    // area lights are always baked
        {kLightDirectional, 0, 4, 2, 2, 64, 0x80},
    };
    for (const Case& c : cases)
    {
        SharedLightData* data = SharedLightData::Create(kMemRenderer);
        data->m_Type = c.type;
        data->m_BakedIndex = c.bakedIndex;
        data->m_Lightmapping = c.lightmapping;
        const int lightmapClass = GetDeferredLightmapClass(*data);
        EXPECT_EQ(c.lightmapClass, lightmapClass) << c.type << " " << c.bakedIndex << " " << c.lightmapping;
        const DeferredLightPasses passes = GetDeferredLightPasses(lightmapClass);
        EXPECT_EQ(c.count, passes.count);
        EXPECT_EQ(c.firstValue, passes.passValues[0]);
        EXPECT_EQ(0u, passes.passValues[1]);
        EXPECT_EQ(c.readMask, passes.readMask);
        data->Release();
    }
}

TEST(DeferredLightPass, QuadsForDirectionalLightsAndVolumesThroughBothPlanesTaggingForSmallRealtimeOnes)
{
    struct Case
    {
        int type;
        bool nearPlane;
        bool farPlane;
        int lightmapClass;
        bool quad;
        bool tagging;
    };
    const Case cases[] = {
        {kLightDirectional, false, false, 0, true, false}, {kLightPoint, true, true, 0, true, false},
        {kLightPoint, true, false, 0, false, false},       {kLightPoint, false, true, 0, false, false},
        {kLightPoint, false, false, 0, false, true},       {kLightSpot, false, false, 0, false, true},
        {kLightSpot, false, false, 1, false, false},       {kLightArea, false, false, 0, false, false},
    };
    for (const Case& c : cases)
    {
        ActiveLight light = {};
        light.crossesNearPlane = c.nearPlane;
        light.crossesFarPlane = c.farPlane;
        EXPECT_EQ(c.quad, DeferredLightDrawsAsQuad(light, c.type)) << c.type << c.nearPlane << c.farPlane;
        EXPECT_EQ(c.tagging, DeferredLightUsesTagging(light, c.type, c.lightmapClass))
            << c.type << c.nearPlane << c.farPlane << c.lightmapClass;
    }
}

TEST(DeferredLightPass, StencilTestsCoverageAndLayersAndClearsTheTagWhereTagged)
{
    const GfxStencilState plain = MakeDeferredLightStencilState(0x80, 4, false);
    EXPECT_EQ(1, plain.stencilEnable);
    EXPECT_EQ(0x84, plain.readMask);
    EXPECT_EQ(255, plain.writeMask);
    EXPECT_EQ(3, plain.front.func);
    EXPECT_EQ(0, plain.front.pass);
    EXPECT_EQ(0, plain.back.depthFail);
    EXPECT_EQ(128 + 64, GetDeferredLightStencilRef(64, false));

    const GfxStencilState tagged = MakeDeferredLightStencilState(0x80, 0, true);
    EXPECT_EQ(0x90, tagged.readMask);
    EXPECT_EQ(16, tagged.writeMask);
    for (const GfxStencilFaceState& face : {tagged.front, tagged.back})
    {
        EXPECT_EQ(3, face.func);
        EXPECT_EQ(1, face.pass);
        EXPECT_EQ(1, face.fail);
        EXPECT_EQ(1, face.depthFail);
    }
    EXPECT_EQ(128 + 16, GetDeferredLightStencilRef(0, true));

    const GfxStencilState off = MakeDeferredDefaultStencilState();
    EXPECT_EQ(0, off.stencilEnable);
    EXPECT_EQ(255, off.readMask);
    EXPECT_EQ(8, off.front.func);
}

TEST(DeferredLightPass, ALightHoldingTheCameraCullsFrontFacesAndTestsGreater)
{
    ActiveLight light = {};
    light.crossesNearPlane = true;
    EXPECT_EQ(1, MakeDeferredLightRasterState(light, kLightPoint).cullMode);
    EXPECT_EQ(5, MakeDeferredLightDepthState(light, kLightPoint).depthFunc);
    EXPECT_EQ(2, MakeDeferredLightRasterState(light, kLightDirectional).cullMode) << "only local lights";
    EXPECT_EQ(4, MakeDeferredLightDepthState(light, kLightDirectional).depthFunc);
    light.crossesFarPlane = true;
    EXPECT_EQ(2, MakeDeferredLightRasterState(light, kLightPoint).cullMode) << "through both planes: a quad";
    light.crossesNearPlane = false;
    light.crossesFarPlane = false;
    const GfxDepthState depth = MakeDeferredLightDepthState(light, kLightSpot);
    EXPECT_EQ(0, depth.depthWrite);
    EXPECT_EQ(4, depth.depthFunc);
    EXPECT_EQ(0, MakeDeferredLightRasterState(light, kLightSpot).depthBias);
}
} // namespace
