// The light pre-pass loop's light pass over a recording device with the temporary pool and the
// graphics settings' lighting shader: the stencil set-up of each kind of light, the volume pre-pass
// of small local lights, the buffer made by the first light or the white stand-in without lights,
// and no light drawn without the lighting material.
#include "Runtime/Camera/RenderLoops/PrePassLighting.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/LightBufferPass.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/ShadowMapCache.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMaps.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace ParsedShaderTesting;

class LightingShaderSupport : public ParsedShaderFixture
{
public:
    void Begin() { SetUp(); }
    void End() { TearDown(); }
    using ParsedShaderFixture::LoadShader;
    void TestBody() override {}
};

class PrePassLightingTest : public CameraTestFixtures::CameraTest
{
protected:
    class Device : public RecordingPassDevice
    {
    public:
        void Clear(uint32_t flags, const float* color, float depth, int stencil) override
        {
            Record("clear " + std::to_string(flags) + " " + std::to_string(color[0]) + " " + std::to_string(color[3]) + " " +
                   std::to_string(depth) + " " + std::to_string(stencil));
        }
        // What the watched camera's matrices were while render jobs (a shadow map's) drew.
        void ExecuteRenderJobs(int count, RenderJobFunction function, RenderJobData* const* jobData,
                               RenderJobObject* userData, const JobToken& dependency) override
        {
            if (watched != nullptr)
                jobMatrices.emplace_back(watched->GetWorldToCameraMatrix(), watched->GetProjectionMatrix());
            RecordingPassDevice::ExecuteRenderJobs(count, function, jobData, userData, dependency);
        }
        Camera* watched = nullptr;
        std::vector<std::pair<Matrix4x4f, Matrix4x4f>> jobMatrices;
    };

    void SetUp() override
    {
        CameraTest::SetUp();
        screen.width = 64;
        screen.height = 64;
        m_Shaders.Begin();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        CreateTempRenderTexturePool();
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
        m_Mapper = static_cast<ScriptMapper*>(Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
        m_Mapper->GetShaders().Add(
            *m_Shaders.LoadShader("Hidden/Internal-StencilWrite", {StoredSubShader({StoredPass("Tag", nullptr)})}));
        ClearBuiltinMaterialCaches();
        m_PreviousSettings = GetGlobalManagerOrNull(kGraphicsSettingsSlot);
        m_Settings = static_cast<GraphicsSettings*>(
            Object::CreateByFactory(&g_GraphicsSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SetGlobalManager(kGraphicsSettingsSlot, m_Settings);
        Shader* lighting = m_Shaders.LoadShader(
            "Hidden/Internal-PrePassLighting", {StoredSubShader({StoredPass("LDR", nullptr), StoredPass("HDR", nullptr)})});
        m_Settings->GetBuiltinShaderSetting(kBuiltinShaderLegacyDeferred) = BuiltinShaderSettings{lighting->GetInstanceID(), 1};
        camera = NewCamera();
        GetCameraManager()->SetCurrentCamera(camera);
        void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        shared = new (memory) SharedRenderData();
        renderLoop.BeginFrame(*camera, shared);
        FillLayerStencilTable(1u << 4, table); // layer 4 has bit 3
    }
    void TearDown() override
    {
        for (ActiveLight& light : lights.lights)
            light.lightData->Release();
        renderLoop.EndFrame();
        shared->Release();
        ReleasePrePassMaterial();
        GetCameraManager()->SetCurrentCamera(nullptr);
        SetGlobalManager(kGraphicsSettingsSlot, m_PreviousSettings);
        DestroyObjectNow(m_Settings);
        DestroyObjectNow(GetStencilWriteMaterial());
        ClearBuiltinMaterialCaches();
        SetGlobalManager(kScriptMapperSlot, nullptr);
        DestroyObjectNow(m_Mapper);
        GetTempRenderTexturePool()->DestroyAll();
        DestroyTempRenderTexturePool();
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        m_Shaders.End();
        CameraTest::TearDown();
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
        lights.lights.push_back(light);
    }
    // The stencil references and clears, in call order.
    std::vector<std::string> Render()
    {
        PrePassLightList list;
        for (const ActiveLight& light : lights.lights)
            list.entries.push_back(PrePassLightEntry{&light, nullptr, nullptr});
        device.calls.clear();
        GetDefaultShaderPassContext()->stencilStateEnabled = 0;
        buffer = RenderLightBuffer(*renderLoop.GetContext(), list, nullptr, nullptr, 0, Vector4f(1, 2, 3, 4), table, false,
                                   2, 0);
        GetDefaultShaderPassContext()->stencilStateEnabled = 1;
        std::vector<std::string> seen;
        for (const std::string& call : device.calls)
            if (call.rfind("stencil ", 0) == 0 || call.rfind("clear ", 0) == 0)
                seen.push_back(call);
        return seen;
    }

    LightingShaderSupport m_Shaders;
    Device device;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousSettings = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    Camera* camera = nullptr;
    SharedRenderData* shared = nullptr;
    RenderLoop renderLoop;
    ActiveLights lights;
    LayerStencilTable table;
    RenderTexture* buffer = nullptr;
    bool m_OwnsPassContext = false;
};

const char* const kWhiteClear = "clear 1 1.000000 1.000000 1.000000 0";

TEST_F(PrePassLightingTest, ASmallPointLightIsRestrictedToItsVolumeAndOneHoldingTheCameraTestsGreaterWithoutIt)
{
    AddLight(kLightPoint, false, false, ~(1u << 4));
    // The buffer's clear, the pre-pass (cull bits 8 | 0xC0), the light under the scratch bit, the
    // stencil switched off at the end.
    EXPECT_EQ((std::vector<std::string>{kWhiteClear, "stencil 200", "stencil 144", "stencil 0"}), Render());
    ASSERT_NE(nullptr, buffer);
    EXPECT_STREQ("Light Buffer", buffer->GetName());
    EXPECT_EQ(buffer, renderLoop.GetRenderTexture(kLightBufferTextureSlot));
    ASSERT_NE(nullptr, device.lastStencil);
    EXPECT_EQ(0, device.lastStencil->stencilEnable);
    const GfxStencilState* light = nullptr;
    for (const GfxStencilState& state : device.stencils)
        if (state.writeMask == 16 && state.front.func == 3)
            light = &state;
    ASSERT_NE(nullptr, light);
    EXPECT_EQ(0x80 | 8 | 16, light->readMask) << "drawn, the excluded layer's bit and the scratch bit";

    renderLoop.SetRenderTexture(kLightBufferTextureSlot, nullptr);
    lights.lights[0].crossesNearPlane = true;
    EXPECT_EQ((std::vector<std::string>{kWhiteClear, "stencil 128", "stencil 0"}), Render()) << "no pre-pass";
    bool greater = false;
    for (const GfxDepthState& depth : device.depths)
        greater |= depth.depthFunc == 5 && depth.depthWrite == 0;
    EXPECT_TRUE(greater);
    bool front = false;
    for (const GfxRasterState& raster : device.rasters)
        front |= raster.cullMode == 1;
    EXPECT_TRUE(front);
}

TEST_F(PrePassLightingTest, AMixedLightLightsUnbakedPixelsOnlyAndABakedLightDrawsTwice)
{
    AddLight(kLightSpot, true, true, 0xFFFFFFFFu);
    lights.lights[0].lightData->m_BakedIndex = 1;
    lights.lights[0].lightData->m_Lightmapping = 1;
    EXPECT_EQ((std::vector<std::string>{kWhiteClear, "stencil 192", "stencil 0"}), Render());
    bool mixedMask = false;
    for (const GfxStencilState& state : device.stencils)
        mixedMask |= state.stencilEnable == 1 && state.readMask == 0xC0 && state.front.func == 3;
    EXPECT_TRUE(mixedMask) << "bits 7 and 6 only: a culling mask of all layers adds no cull bits";

    renderLoop.SetRenderTexture(kLightBufferTextureSlot, nullptr);
    lights.lights[0].lightData->m_Lightmapping = 2;
    EXPECT_EQ((std::vector<std::string>{kWhiteClear, "stencil 192", "stencil 128", "stencil 0"}), Render());
    EXPECT_EQ(Vector4f(1, 2, 1, 1), device.GetBuiltinVector(kBuiltinVectorLightmapFade)) << "the fade put back after the lights";
}

TEST_F(PrePassLightingTest, WithoutLightsASixteenSquareWhiteBufferStandsIn)
{
    EXPECT_EQ((std::vector<std::string>{"stencil 0", kWhiteClear}), Render());
    ASSERT_NE(nullptr, buffer);
    EXPECT_STREQ("Fake Light Buffer", buffer->GetName());
    EXPECT_EQ(16, buffer->GetDataWidth());
    EXPECT_EQ(16, buffer->GetDataHeight());
    EXPECT_EQ(buffer, renderLoop.GetRenderTexture(kLightBufferTextureSlot));
}

TEST_F(PrePassLightingTest, WithoutTheLightingMaterialOrABufferFromThePoolNoLightIsDrawn)
{
    AddLight(kLightDirectional, false, false, 0xFFFFFFFFu);
    // A shader of one pass cannot light both kinds of camera.
    Shader* single = m_Shaders.LoadShader("Tested/OnePass", {StoredSubShader({StoredPass("LDR", nullptr)})});
    m_Settings->GetBuiltinShaderSetting(kBuiltinShaderLegacyDeferred) = BuiltinShaderSettings{single->GetInstanceID(), 1};
    EXPECT_TRUE(Render().empty());
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(nullptr, UpdatePrePassMaterial());

    // The pool sizes its textures by the current camera: without one it gives none.
    Shader* lighting = m_Shaders.LoadShader(
        "Tested/TwoPasses", {StoredSubShader({StoredPass("LDR", nullptr), StoredPass("HDR", nullptr)})});
    m_Settings->GetBuiltinShaderSetting(kBuiltinShaderLegacyDeferred) = BuiltinShaderSettings{lighting->GetInstanceID(), 1};
    GetCameraManager()->SetCurrentCamera(nullptr);
    EXPECT_EQ((std::vector<std::string>{"stencil 0"}), Render());
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(0, GetTempRenderTexturePool()->GetInUseCount());
}

// The light pass reads the depth texture beside the normals only where the device can sample depth
// there; the normals go out with any normals target, and nothing goes out without one.
TEST_F(PrePassLightingTest, TheDepthTextureGoesOutWithTheNormalsOnlyWhereTheDeviceReadsDepthInTheLightPass)
{
    AddLight(kLightDirectional, false, false, ~0u);
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    RenderTexture* normals = pool.Get(32, 16, 0, 0, 0, 1, 0, 1);
    ASSERT_NE(nullptr, normals);
    ShaderPassContext& state = *GetDefaultShaderPassContext();
    const auto textureOf = [&](const char* name) {
        const int index = state.globalProperties.Find(kShaderPropertyTexture, PropertyNameToIndex(name));
        ShaderPropertyTextureValue value = {};
        if (index >= 0)
            std::memcpy(&value, state.globalProperties.GetValueAddress(index), sizeof(value));
        return value.textureID;
    };
    constexpr uint32_t kStale = 5;
    constexpr uint32_t kDepth = 91;
    struct Case
    {
        bool depthAsTexture;
        bool withNormals;
        bool depthSet;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.depthAsTexture) + " " + std::to_string(c.withNormals));
        GetGraphicsCaps()->hasDeferredDepthAsTexture = c.depthAsTexture;
        for (const char* name : {"_CameraDepthTexture", "_LastCameraDepthTexture", "_CameraNormalsTexture"})
            state.globalProperties.SetTexture2DById(PropertyNameToIndex(name), kStale, 1, 1, 1.0f, 1.0f);
        PrePassLightList list;
        list.entries.push_back(PrePassLightEntry{&lights.lights[0], nullptr, nullptr});
        renderLoop.SetRenderTexture(kLightBufferTextureSlot, nullptr);
        state.stencilStateEnabled = 0;
        buffer = RenderLightBuffer(*renderLoop.GetContext(), list, nullptr, c.withNormals ? normals : nullptr, kDepth,
                                   Vector4f(1, 2, 3, 4), table, false, 2, 0);
        state.stencilStateEnabled = 1;
        ASSERT_NE(nullptr, buffer);
        for (const char* name : {"_CameraDepthTexture", "_LastCameraDepthTexture"})
            EXPECT_EQ(c.depthSet ? kDepth : kStale, textureOf(name)) << name;
        EXPECT_EQ(c.withNormals ? normals->GetTextureID() : kStale, textureOf("_CameraNormalsTexture"));
    }
    pool.Release(normals);
}

TEST_F(PrePassLightingTest, ACachedDirectionalRecordLightsWithItsTextureAndRendersNoMap)
{
    AddLight(kLightDirectional, true, true, ~0u);
    lights.lights[0].lightData->m_Shadows.m_Type = kShadowsHard;
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    CachedShadowMap record = {};
    record.shadowMap = pool.Get(32, 32, 0, 0, 0, 1, 0, 1);
    ASSERT_NE(nullptr, record.shadowMap);
    record.cascadeCount = 1;
    PrePassLightList list;
    list.entries.push_back(PrePassLightEntry{&lights.lights[0], nullptr, &record});
    GetDefaultShaderPassContext()->stencilStateEnabled = 0;
    buffer = RenderLightBuffer(*renderLoop.GetContext(), list, nullptr, nullptr, 0, Vector4f(1, 2, 3, 4), table, false, 2, 0);
    GetDefaultShaderPassContext()->stencilStateEnabled = 1;
    ASSERT_NE(nullptr, buffer);
    EXPECT_STREQ("Light Buffer", buffer->GetName());
    Material* material = UpdatePrePassMaterial();
    ASSERT_NE(nullptr, material);
    // The record's texture already holds the screen-space term: nothing is collected again.
    const ShaderPropertySheet& sheet = material->GetProperties();
    const int index = sheet.Find(kShaderPropertyTexture, PropertyNameToIndex("_ShadowMapTexture"));
    ASSERT_GE(index, 0);
    ShaderPropertyTextureValue entry;
    std::memcpy(&entry, sheet.GetValueAddress(index), sizeof(entry));
    EXPECT_EQ(record.shadowMap->GetTextureID(), entry.textureID);
    EXPECT_EQ(2, pool.GetInUseCount()) << "the record's texture and the light buffer only";
    pool.Release(record.shadowMap);
}

void ExpectSameMatrix(const Matrix4x4f& expected, const Matrix4x4f& actual, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expected.m_Data[i], actual.m_Data[i]) << what << " element " << i;
}

// Both eyes of a stereo camera share one cull: a light's shadow map renders while the camera holds
// that cull's view and projection instead of the eye's, and the camera has its own back after it.
// A mono camera keeps its own throughout.
TEST_F(PrePassLightingTest, AStereoCameraRendersAShadowMapWithTheViewAndProjectionItWasCulledWith)
{
    AddLight(kLightSpot, true, true, ~0u);
    SharedLightData& data = *lights.lights[0].lightData;
    data.m_Shadows.m_Type = kShadowsHard;
    RenderLoopContext& context = *renderLoop.GetContext();
    context.cullingParameters.worldToCamera.MakeTranslation(Vector3f(0, 0, -7));
    context.cullingParameters.projection.MakePerspective(90.0f, 1.0f, 0.5f, 40.0f);
    ShadowMapCache cache;
    context.shadowCache = &cache;
    const Matrix4x4f ownView = camera->GetWorldToCameraMatrix();
    const Matrix4x4f ownProjection = camera->GetProjectionMatrix();
    ASSERT_NE(ownView.m_Data[14], context.cullingParameters.worldToCamera.m_Data[14]);
    device.watched = camera;
    TextureDeviceCaps& textureCaps = GetTextureDeviceCaps();
    const TextureDeviceCaps savedCaps = textureCaps;
    for (const bool stereo : {false, true})
    {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        screen.stereoscopic = stereo;
        ASSERT_EQ(stereo, camera->GetStereoEnabled());
        ShadowMapJob* job = ShadowMapJob::Create(data, context.cullingParameters);
        job->mapWidth = job->mapHeight = 16;
        textureCaps.supportsRenderTextureFormat[job->format] = 1;
        PrePassLightList list;
        list.entries.push_back(PrePassLightEntry{&lights.lights[0], job, nullptr});
        device.jobMatrices.clear();
        renderLoop.SetRenderTexture(kLightBufferTextureSlot, nullptr);
        GetDefaultShaderPassContext()->stencilStateEnabled = 0;
        buffer = RenderLightBuffer(context, list, nullptr, nullptr, 0, Vector4f(1, 2, 3, 4), table, false, 2, 0);
        GetDefaultShaderPassContext()->stencilStateEnabled = 1;
        job->Release();
        ASSERT_NE(nullptr, buffer);
        ASSERT_EQ(1u, device.jobMatrices.size()) << "the shadow map's jobs";
        ExpectSameMatrix(stereo ? context.cullingParameters.worldToCamera : ownView, device.jobMatrices[0].first,
                         "view while the map renders");
        ExpectSameMatrix(stereo ? context.cullingParameters.projection : ownProjection, device.jobMatrices[0].second,
                         "projection while the map renders");
        EXPECT_TRUE(camera->GetState().m_ImplicitWorldToCameraMatrix);
        EXPECT_TRUE(camera->GetState().m_ImplicitProjectionMatrix);
        ExpectSameMatrix(ownView, camera->GetWorldToCameraMatrix(), "view afterwards");
        ExpectSameMatrix(ownProjection, camera->GetProjectionMatrix(), "projection afterwards");
    }
    textureCaps = savedCaps;
    EXPECT_EQ(1u, cache.GetCount()) << "only the stereo camera's map is kept";
    screen.stereoscopic = false;
    device.watched = nullptr;
    cache.Clear();
    context.shadowCache = nullptr;
}
} // namespace
