// The shadow map set-up over hand-made caster nodes: which nodes and materials become casters, what
// the near-plane fit takes its bounds from, and where the fitted map puts a caster and the ground
// under it and beside it.
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMaps.h"

#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapRules.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/Camera/Culling/Testing/ShadowTestCamera.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace ParsedShaderTesting;

// What the caster draws and the target calls did, in order.
std::vector<std::string> g_ShadowCalls;

void RecordCasterDraw(RenderNodeQueue&, int nodeIndex, const uint32_t*, int)
{
    g_ShadowCalls.push_back("draw " + std::to_string(nodeIndex));
}

class ShadowRecordingDevice : public RecordingPassDevice
{
public:
    void SetViewport(const GfxRectInt& rect) override
    {
        RecordingPassDevice::SetViewport(rect);
        g_ShadowCalls.push_back("viewport " + Describe(rect));
    }
    void SetScissorRect(const GfxRectInt& rect) override { g_ShadowCalls.push_back("scissor " + Describe(rect)); }
    void DisableScissor() override { g_ShadowCalls.push_back("no scissor"); }

private:
    static std::string Describe(const GfxRectInt& r)
    {
        return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
               std::to_string(r.height);
    }
};

class ShadowMapSetupTest : public ParsedShaderFixture
{
protected:
    void SetUp() override
    {
        ParsedShaderFixture::SetUp();
        SetGfxDevice(&recording);
        SetRealGfxDevice(&recording);
        g_ShadowCalls.clear();
    }
    void TearDown() override
    {
        if (job != nullptr)
            job->Release();
        for (Material* material : materials)
            DestroyObjectNow(material);
        if (light != nullptr)
            light->Release();
        ParsedShaderFixture::TearDown();
    }

    // A sun shining straight down.
    void MakeSun()
    {
        light = SharedLightData::Create(kMemRenderer);
        light->m_Type = kLightDirectional;
        light->m_Shadows.m_Type = 1;
        Matrix4x4f& m = light->m_LightToWorld;
        m.MakeIdentity();
        m.Get(1, 1) = 0.0f;
        m.Get(2, 1) = 1.0f;
        m.Get(1, 2) = -1.0f;
        m.Get(2, 2) = 0.0f;
        Matrix4x4f::InvertAffine(m, light->m_WorldToLight);
        Light::UpdateDerivedData(*light);
    }

    void StartJob(const CameraCullingParameters& camera, const MinMaxAABB& receivers)
    {
        job = ShadowMapJob::Create(*light, camera);
        job->receiverBounds = receivers;
        job->mapWidth = job->mapHeight = 1024;
        // The standard levels' offset: casters above the receivers still land in the depth range.
        job->nearPlaneOffset = 3.0f;
        const ShadowSplitSettings settings = {false, false, 1, 0.33f, {0.067f, 0.2f, 0.467f}, 0.3f, 50.0f};
        job->splitCount = ComputeShadowSplits(settings, kLightDirectional, job->splitDistances, job->splitFractions);
    }

    // A node of the shader's materials (one slot each) centred at `centre`.
    void AddNode(std::initializer_list<Shader*> shaders, const Vector3f& centre, const Vector3f& extent)
    {
        std::vector<RenderNodeMaterial>& slots = nodeMaterials.emplace_back();
        for (Shader* shader : shaders)
        {
            Material* material = Material::CreateMaterial(shader, 0);
            materials.push_back(material);
            material->GetProperties();
            // The queue drops one reference per slot when it is cleaned up.
            SharedMaterialData* data = material->GetSharedMaterialData();
            data->AddRef();
            slots.push_back(RenderNodeMaterial{data, -1});
        }
        const int index = job->queue.AddNode();
        RenderNode& node = job->queue.GetNode(index);
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.block.worldMatrix = Matrix4x4f::kIdentity;
        node.block.worldAABB = AABB(centre, extent);
        node.block.castShadows = 1;
        node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&RecordCasterDraw);
        node.materialCount = static_cast<int>(slots.size());
        node.materials = slots.data();
    }

    ShadowRecordingDevice recording;
    SharedLightData* light = nullptr;
    ShadowMapJob* job = nullptr;
    std::vector<Material*> materials;
    // Reserved up front so the slot pointers the nodes hold stay put.
    std::vector<std::vector<RenderNodeMaterial>> nodeMaterials;
};

TEST_F(ShadowMapSetupTest, OnlyMaterialsWithACasterPassCastAndTheSunMapsACasterOverTheGroundUnderIt)
{
    nodeMaterials.reserve(4);
    Shader* caster = LoadShader("Caster", {StoredSubShader({StoredPass("base", "FORWARDBASE"),
                                                            StoredPass("caster", "ShadowCaster")})});
    Shader* plain = LoadShader("Plain", {StoredSubShader({StoredPass("base", "FORWARDBASE")})});
    MakeSun();
    // Looking down -z from above and behind the scene.
    StartJob(ShadowTesting::MakeCamera(Vector3f(0, 1, 10)), MinMaxAABB(Vector3f(-5, -0.01f, -5), Vector3f(5, 0.01f, 5)));
    AddNode({caster}, Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 0.5f));          // 0: a caster in view
    AddNode({plain}, Vector3f(3, 1, 0), Vector3f(0.5f, 0.5f, 0.5f));           // 1: nothing to cast with
    AddNode({plain, caster}, Vector3f(0, 1, 40), Vector3f(0.5f, 0.5f, 0.5f));  // 2: behind the camera
    ShadowMapSetupJob(job);

    ASSERT_EQ(job->casters.size(), 2u);
    EXPECT_EQ(job->casters[0].nodeIndex, 0u);
    EXPECT_EQ(job->casters[1].nodeIndex, 2u);
    ASSERT_EQ(job->subEntries.size(), 2u);
    EXPECT_EQ(job->casters[1].endSubEntry - job->casters[1].firstSubEntry, 1u);
    EXPECT_EQ(job->subEntries[1].shader, caster);
    // Only the nodes in view bound the near-plane fit while any is.
    EXPECT_EQ(job->casterBounds.min, Vector3f(-0.5f, 0.5f, -0.5f));
    EXPECT_EQ(job->casterBounds.max, Vector3f(3.5f, 1.5f, 0.5f));

    ASSERT_EQ(job->splitCount, 1);
    ASSERT_TRUE(job->splits[0].valid);
    const Vector3f top = ShadowTesting::ProjectPoint(job->worldToShadow[0], Vector3f(0, 1.5f, 0));
    const Vector3f under = ShadowTesting::ProjectPoint(job->worldToShadow[0], Vector3f(0, 0, 0));
    const Vector3f beside = ShadowTesting::ProjectPoint(job->worldToShadow[0], Vector3f(2, 0, 0));
    for (const Vector3f& p : {top, under, beside})
    {
        EXPECT_GT(p.x, 0.0f);
        EXPECT_LT(p.x, 1.0f);
        EXPECT_GT(p.y, 0.0f);
        EXPECT_LT(p.y, 1.0f);
        EXPECT_GE(p.z, 0.0f);
        EXPECT_LE(p.z, 1.0f);
    }
    // Straight down: the ground under the caster reads the caster's texel, from farther away.
    EXPECT_NEAR(under.x, top.x, 1e-5f);
    EXPECT_NEAR(under.y, top.y, 1e-5f);
    EXPECT_GT(under.z, top.z);
    EXPECT_GT(std::abs(beside.x - under.x) + std::abs(beside.y - under.y), 0.05f);
}

// One cascade: the whole map is the tile, its one-texel border is kept free by the scissor, and each
// caster in the split is drawn once with the depth bias from the projection and the normal bias in
// texels.
TEST_F(ShadowMapSetupTest, ASingleCascadeDrawsEachCasterOnceInsideTheMapsBorder)
{
    InitBuiltinShaderParamRegistry();
    nodeMaterials.reserve(2);
    Shader* caster = LoadShader("Caster", {StoredSubShader({StoredPass("caster", "ShadowCaster")})});
    MakeSun();
    light->m_Shadows.m_Bias = 0.05f;
    light->m_Shadows.m_NormalBias = 0.4f;
    StartJob(ShadowTesting::MakeCamera(Vector3f(0, 1, 10)), MinMaxAABB(Vector3f(-5, -0.01f, -5), Vector3f(5, 0.01f, 5)));
    AddNode({caster}, Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 0.5f));
    AddNode({caster}, Vector3f(2, 1, -2), Vector3f(0.5f, 0.5f, 0.5f));
    ShadowMapSetupJob(job);
    ASSERT_EQ(job->casters.size(), 2u);
    ASSERT_TRUE(job->splits[0].valid);

    ShaderPassContext state(false);
    ShadowMapJobData* record = ShadowMapJobData::Create(state, nullptr);
    record->SetShadowCasters(job->casters.data(), job->casters.size());
    g_ShadowCalls.clear();
    ShadowMapRenderJob(record, job);
    record->Release();

    std::vector<std::string> calls;
    for (const std::string& call : g_ShadowCalls)
        if (call.rfind("viewport", 0) != 0 || calls.empty() || calls.back() != call)
            calls.push_back(call);
    // The target binding may set the viewport first; the tile's comes right before the scissor.
    const auto scissor = std::find(calls.begin(), calls.end(), "scissor 1 1 1022 1022");
    ASSERT_NE(scissor, calls.end());
    ASSERT_NE(scissor, calls.begin());
    EXPECT_EQ(*(scissor - 1), "viewport 0 0 1024 1024");
    std::vector<std::string> after(scissor + 1, calls.end());
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after.back(), "no scissor");
    std::sort(after.begin(), after.end() - 1);
    EXPECT_EQ(after, (std::vector<std::string>{"draw 0", "draw 1", "no scissor"}));
    const ShadowSplit& split = job->splits[0];
    const Vector4f bias = recording.GetBuiltinVector(kBuiltinVectorLightShadowBias);
    EXPECT_FLOAT_EQ(bias.x, -0.05f * split.projectionMatrix.Get(2, 2));
    EXPECT_EQ(bias.y, 1.0f);
    EXPECT_FLOAT_EQ(bias.z, 0.4f * std::max(split.texelWidth, split.texelHeight));
}

// The whole path on the main thread: a pooled texture named "Shadowmap" of the job's size and
// format, created, cleared and drawn into once per caster.
TEST_F(ShadowMapSetupTest, RenderingTheMapDrawsTheCastersIntoAPooledShadowmapTexture)
{
    InitBuiltinShaderParamRegistry();
    // A device that renders shadow-map textures of this size, and a pool, both undone on any exit.
    struct PoolScope
    {
        TextureDeviceCaps saved = GetTextureDeviceCaps();
        PoolScope()
        {
            InitRenderSurfaceOwnerMap();
            CreateTempRenderTexturePool();
        }
        ~PoolScope()
        {
            GetTempRenderTexturePool()->DestroyAll();
            DestroyTempRenderTexturePool();
            CleanupRenderSurfaceOwnerMap();
            GetTextureDeviceCaps() = saved;
        }
    } scope;
    GetGraphicsCaps()->maxRenderTextureSize = 4096;
    TextureDeviceCaps& textureCaps = GetTextureDeviceCaps();
    nodeMaterials.reserve(2);
    Shader* caster = LoadShader("Caster", {StoredSubShader({StoredPass("caster", "ShadowCaster")})});
    MakeSun();
    StartJob(ShadowTesting::MakeCamera(Vector3f(0, 1, 10)), MinMaxAABB(Vector3f(-5, -0.01f, -5), Vector3f(5, 0.01f, 5)));
    AddNode({caster}, Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 0.5f));
    AddNode({caster}, Vector3f(2, 1, -2), Vector3f(0.5f, 0.5f, 0.5f));
    ShadowMapSetupJob(job);
    textureCaps.supportsRenderTextureFormat[job->format] = 1;

    ShaderPassContext state(false);
    g_ShadowCalls.clear();
    LogCapture log;
    RenderTexture* map = RenderShadowMap(*job, state);
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map->GetName(), "Shadowmap");
    // The pool takes a depth-buffer format, not bits: 2 is the 24-bit buffer.
    EXPECT_EQ(map->GetDepthFormat(), 2);
    EXPECT_FALSE(log.Contains("Invalid DepthBufferFormat!"));
    EXPECT_EQ(map->GetDataWidth(), 1024);
    EXPECT_EQ(map->GetDataHeight(), 1024);
    EXPECT_EQ(map->GetColorFormat(), job->format);
    EXPECT_TRUE(map->IsCreated());
    std::vector<std::string> draws;
    for (const std::string& call : g_ShadowCalls)
        if (call.rfind("draw", 0) == 0)
            draws.push_back(call);
    std::sort(draws.begin(), draws.end());
    EXPECT_EQ(draws, (std::vector<std::string>{"draw 0", "draw 1"}));

    GetTempRenderTexturePool()->Release(map);
}

void RecordLightEvent(int eventId)
{
    g_ShadowCalls.push_back("light event " + std::to_string(eventId));
}

// The light's command buffers around its map: those of the before-shadow-map event run once the
// map is cleared and before any caster is drawn, those of the after-shadow-map event after the
// casters, once for the one render job; the other events' buffers do not run.
TEST_F(ShadowMapSetupTest, TheLightsShadowMapBuffersRunBeforeAndAfterTheCasters)
{
    InitBuiltinShaderParamRegistry();
    struct PoolScope
    {
        TextureDeviceCaps saved = GetTextureDeviceCaps();
        PoolScope()
        {
            InitRenderSurfaceOwnerMap();
            CreateTempRenderTexturePool();
        }
        ~PoolScope()
        {
            GetTempRenderTexturePool()->DestroyAll();
            DestroyTempRenderTexturePool();
            CleanupRenderSurfaceOwnerMap();
            GetTextureDeviceCaps() = saved;
        }
    } scope;
    GetGraphicsCaps()->maxRenderTextureSize = 4096;
    nodeMaterials.reserve(2);
    Shader* caster = LoadShader("Caster", {StoredSubShader({StoredPass("caster", "ShadowCaster")})});
    MakeSun();
    for (int event = 0; event < kLightCommandBufferEventCount; ++event)
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        buffer->IssuePluginEvent(&RecordLightEvent, event);
        light->m_CommandBuffers.Add(event, buffer);
        buffer->Release();
    }
    StartJob(ShadowTesting::MakeCamera(Vector3f(0, 1, 10)), MinMaxAABB(Vector3f(-5, -0.01f, -5), Vector3f(5, 0.01f, 5)));
    AddNode({caster}, Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 0.5f));
    AddNode({caster}, Vector3f(2, 1, -2), Vector3f(0.5f, 0.5f, 0.5f));
    ShadowMapSetupJob(job);
    GetTextureDeviceCaps().supportsRenderTextureFormat[job->format] = 1;

    ShaderPassContext state(false);
    g_ShadowCalls.clear();
    RenderTexture* map = RenderShadowMap(*job, state);
    ASSERT_NE(map, nullptr);
    std::vector<std::string> calls;
    for (const std::string& call : g_ShadowCalls)
        if (call.rfind("draw", 0) == 0 || call.rfind("light event", 0) == 0)
            calls.push_back(call);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls.front(), "light event 0");
    EXPECT_EQ(calls.back(), "light event 1");
    std::vector<std::string> draws(calls.begin() + 1, calls.end() - 1);
    std::sort(draws.begin(), draws.end());
    EXPECT_EQ(draws, (std::vector<std::string>{"draw 0", "draw 1"}));
    GetTempRenderTexturePool()->Release(map);
}

TEST_F(ShadowMapSetupTest, NoCasterLeavesTheMatricesZeroAndTheSplitsUnfitted)
{
    nodeMaterials.reserve(1);
    Shader* plain = LoadShader("Plain", {StoredSubShader({StoredPass("base", "FORWARDBASE")})});
    MakeSun();
    StartJob(ShadowTesting::MakeCamera(Vector3f(0, 1, 10)), MinMaxAABB(Vector3f(-5, -0.01f, -5), Vector3f(5, 0.01f, 5)));
    AddNode({plain}, Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 0.5f));
    ShadowMapSetupJob(job);
    EXPECT_TRUE(job->casters.empty());
    EXPECT_FALSE(job->splits[0].valid);
    Matrix4x4f zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof(zero));
    EXPECT_EQ(0, std::memcmp(&job->worldToShadow[0], &zero, sizeof(zero)));
}

// A soft light's map is drawn as a hard one on a quality level that allows hard shadows only, so
// that its filtering matches the hard keywords its receivers get; other levels keep the light's type.
TEST_F(ShadowMapSetupTest, AHardOnlyQualityLevelDrawsASoftLightsMapAsHard)
{
    const struct
    {
        int32_t lightType;
        int32_t qualityShadows;
        int32_t expected;
    } cases[] = {
        {kShadowsSoft, 1, kShadowsHard}, {kShadowsSoft, 2, kShadowsSoft}, {kShadowsHard, 1, kShadowsHard},
        {kShadowsHard, 2, kShadowsHard},
    };
    MakeSun();
    for (const auto& c : cases)
    {
        light->m_Shadows.m_Type = c.lightType;
        StartJob(ShadowTesting::MakeCamera(Vector3f(0, 1, 10)),
                 MinMaxAABB(Vector3f(-5, -0.01f, -5), Vector3f(5, 0.01f, 5)));
        job->qualityShadows = c.qualityShadows;
        ShadowMapSetupJob(job);
        EXPECT_EQ(job->shadowType, c.expected) << "light " << c.lightType << " quality " << c.qualityShadows;
        job->Release();
        job = nullptr;
    }
}
} // namespace
