// The deferred light pass's per-light decisions: passes and stencil bits by lightmap class, quads
// for directional lights and volumes through both planes, tagging only for small realtime local
// lights, and the states of a light holding the camera; and the pass itself on a recording device.
#include "Runtime/Camera/RenderLoops/DeferredLightPass.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingLoop.h"
#include "Runtime/Camera/RenderLoops/LightBufferPass.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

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
// The pass over a recording device: which stencil references and depth tests each light's draws
// are set up with.
class RenderDeferredLightsTest : public ParsedShaderTesting::ParsedShaderFixture
{
protected:
    void SetUp() override
    {
        ParsedShaderFixture::SetUp();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
        m_Mapper = static_cast<ScriptMapper*>(Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
        m_Mapper->GetShaders().Add(*LoadShader("Hidden/Internal-StencilWrite",
                                               {ParsedShaderTesting::StoredSubShader({ParsedShaderTesting::StoredPass("Tag", nullptr)})}));
        ClearBuiltinMaterialCaches();
        m_Material = Material::CreateMaterial(
            LoadShader("Hidden/Internal-DeferredShading",
                       {ParsedShaderTesting::StoredSubShader({ParsedShaderTesting::StoredPass("Lights", nullptr),
                                                              ParsedShaderTesting::StoredPass("Final", nullptr)})}),
            0);
        m_Camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Camera->ResetToDefaults();
        void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        m_Shared = new (memory) SharedRenderData();
        m_RenderLoop.BeginFrame(*m_Camera, m_Shared);
        void* loopMemory = MallocWithLabel(sizeof(DeferredShadingLoop), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        m_Loop = new (loopMemory) DeferredShadingLoop(*m_RenderLoop.GetContext());
        FillLayerStencilTable(1u << 4, m_Table); // layer 4 has bit 3
    }
    void TearDown() override
    {
        for (ActiveLight& light : m_Lights.lights)
            light.lightData->Release();
        m_Loop->Release();
        m_RenderLoop.EndFrame();
        m_Shared->Release();
        DestroyObjectNow(m_Camera);
        DestroyObjectNow(m_Material);
        DestroyObjectNow(GetStencilWriteMaterial());
        ClearBuiltinMaterialCaches();
        SetGlobalManager(kScriptMapperSlot, nullptr);
        DestroyObjectNow(m_Mapper);
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        ParsedShaderFixture::TearDown();
    }
    void AddLight(int type, bool crossesNear, bool crossesFar, uint32_t cullingMask)
    {
        ActiveLight light = {};
        light.lightData = SharedLightData::Create(kMemRenderer);
        light.lightData->m_Type = type;
        light.crossesNearPlane = crossesNear;
        light.crossesFarPlane = crossesFar;
        light.cullingMask = cullingMask;
        light.isVisible = true;
        light.shadowCullIndex = -1;
        light.screenRects[0] = Rectf(0, 0, 1, 1);
        m_Lights.lights.push_back(light);
    }
    // The stencil references set, each with the depth test in force when the light was drawn.
    std::vector<std::string> Render(bool hdr)
    {
        PrePassLightList list;
        for (const ActiveLight& light : m_Lights.lights)
            list.entries.push_back(PrePassLightEntry{&light, nullptr, nullptr});
        RenderTexture* targets[4] = {};
        device.calls.clear();
        // As the loop runs the lights: passes hand over their references, the light's state stays.
        GetDefaultShaderPassContext()->stencilStateEnabled = 0;
        RenderDeferredLights(*m_Loop, list, nullptr, targets, 4, Vector4f(1, 2, 3, 4), m_Table, false, *m_Material, hdr);
        GetDefaultShaderPassContext()->stencilStateEnabled = 1;
        std::vector<std::string> seen;
        for (const std::string& call : device.calls)
            if (call.rfind("stencil ", 0) == 0)
                seen.push_back(call);
        return seen;
    }

    ScriptMapper* m_Mapper = nullptr;
    Material* m_Material = nullptr;
    Camera* m_Camera = nullptr;
    SharedRenderData* m_Shared = nullptr;
    RenderLoop m_RenderLoop;
    DeferredShadingLoop* m_Loop = nullptr;
    ActiveLights m_Lights;
    LayerStencilTable m_Table;
    bool m_OwnsPassContext = false;
};

TEST_F(RenderDeferredLightsTest, ASmallPointLightIsTaggedFirstAndOneHoldingTheCameraTestsGreater)
{
    AddLight(kLightPoint, false, false, ~(1u << 4)); // tagged, layer 4 excluded: cull bits 8
    // Tagging: reference 8 | 192; the light: 128 + 16 under the tag; the default state after all.
    EXPECT_EQ((std::vector<std::string>{"stencil 200", "stencil 144", "stencil 0"}), Render(false));
    ASSERT_NE(nullptr, device.lastStencil);
    EXPECT_EQ(0, device.lastStencil->stencilEnable) << "the default state ends the pass";

    m_Lights.lights[0].crossesNearPlane = true;
    EXPECT_EQ((std::vector<std::string>{"stencil 128", "stencil 0"}), Render(false));
    bool greater = false;
    for (const GfxDepthState& depth : device.depths)
        greater |= depth.depthFunc == 5 && depth.depthWrite == 0;
    EXPECT_TRUE(greater) << "the volume's back faces behind the surface";
    bool front = false;
    for (const GfxRasterState& raster : device.rasters)
        front |= raster.cullMode == 1;
    EXPECT_TRUE(front);
}

TEST_F(RenderDeferredLightsTest, MixedLightsLightDynamicObjectsAndBakedOnesTwice)
{
    AddLight(kLightSpot, true, true, 0xFFFFFFFFu); // through both planes: a quad, no tagging
    m_Lights.lights[0].lightData->m_BakedIndex = 1;
    m_Lights.lights[0].lightData->m_Lightmapping = 1;
    EXPECT_EQ((std::vector<std::string>{"stencil 192", "stencil 0"}), Render(false));
    m_Lights.lights[0].lightData->m_Lightmapping = 2;
    EXPECT_EQ((std::vector<std::string>{"stencil 192", "stencil 128", "stencil 0"}), Render(true));
    EXPECT_EQ(1.0f, m_Material->GetFloat(PropertyNameToIndex("_DstBlend"))) << "HDR adds";
    Render(false);
    EXPECT_EQ(0.0f, m_Material->GetFloat(PropertyNameToIndex("_DstBlend"))) << "low dynamic range multiplies";
    EXPECT_EQ(2.0f, m_Material->GetFloat(PropertyNameToIndex("_SrcBlend")));
}

// The first pass fades with the shadows; a baked light's second fades with the lightmaps and
// takes the shadow fade's far terms out. The first after a second puts the shadow fade back.
TEST_F(RenderDeferredLightsTest, EachPassOfALightSetsItsOwnFades)
{
    ShaderPassContext& state = *GetDefaultShaderPassContext();
    const auto shadowData = [&] {
        const int index = state.globalProperties.Find(kShaderPropertyVector, PropertyNameToIndex("_LightShadowData"));
        Vector4f value(-1, -1, -1, -1);
        if (index >= 0)
            std::memcpy(&value, state.globalProperties.GetValueAddress(index), sizeof(value));
        return value;
    };
    const Vector4f fade(1, 2, 3, 4);
    struct Case
    {
        int pass;
        Vector4f lightmapFade;
        Vector4f shadowData;
    } cases[] = {
        {0, Vector4f(1, 2, 0, 0), Vector4f(0.25f, 2, 3, 4)},
        {1, Vector4f(1, 2, 3, 4), Vector4f(0.25f, 2, 0, 0)},
        {0, Vector4f(1, 2, 0, 0), Vector4f(0.25f, 2, 3, 4)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pass);
        SetDeferredLightPassFade(device, state, fade, 0.25f, c.pass);
        EXPECT_EQ(c.lightmapFade, device.GetBuiltinVector(kBuiltinVectorLightmapFade));
        EXPECT_EQ(c.shadowData, shadowData());
    }
}
} // namespace
