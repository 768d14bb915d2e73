// The light pre-pass loop's order over hand-made nodes: each key deciding in turn with its own
// signedness, the coarse bucket only where the camera sorts front to back, a static batch placed by
// its render queue, and a large sort against the comparison. Then the loop and its final pass over
// a recording device with the temporary pool: the light buffer bound for the final pass, leftovers,
// the stencil cleared after lighting, the outputs by device type and the layers' stencil bits.
#include "Runtime/Camera/RenderLoops/LegacyDeferredLoop.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/Rendering/CameraState.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Camera/RenderLoops/DeferredDepthTextures.h"
#include "Runtime/Camera/RenderLoops/GBufferPass.h"
#include "Runtime/Camera/RenderLoops/LightBufferPass.h"
#include "Runtime/Camera/RenderLoops/PrePassLighting.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace
{
RenderObject LegacyObjectOf(int nodeIndex)
{
    RenderObject object;
    std::memset(static_cast<void*>(&object), 0, sizeof(object));
    object.nodeIndex = static_cast<uint32_t>(nodeIndex);
    object.renderQueue = 2000;
    object.subShaderIndex = -1;
    object.sortingDistance = -5.0f;
    return object;
}

int AddLegacyNode(RenderNodeQueue& queue)
{
    const int index = queue.AddNode();
    queue.GetNode(index).block.lightmapIndex = kNoLightmapIndex;
    queue.GetNode(index).block.realtimeLightmapIndex = kNoLightmapIndex;
    return index;
}

TEST(LegacyDeferredObjectOrder, EachKeyDecidesWhenTheEarlierOnesTieWithItsOwnSignedness)
{
    struct Case
    {
        const char* what;
        bool frontToBack;
        void (*setUp)(RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob);
    };
    const Case cases[] = {
        {"node sorting key unsigned", true, [](RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob) {
             a.block.sortingKey = 1; b.block.sortingKey = 0x80000000u; oa.renderQueue = 2400; ob.renderQueue = 1000; }},
        {"render queue signed", true, [](RenderNode&, RenderNode&, RenderObject& oa, RenderObject& ob) {
             oa.renderQueue = -5; ob.renderQueue = 1; }},
        {"static batch before unbatched", true, [](RenderNode& a, RenderNode&, RenderObject& oa, RenderObject& ob) {
             a.block.staticBatchSubMeshCount = 1; oa.materialSortKey = 9; ob.materialSortKey = 1; oa.sortingDistance = -900.0f; }},
        {"batched material unsigned", true, [](RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob) {
             a.block.staticBatchSubMeshCount = b.block.staticBatchSubMeshCount = 1;
             oa.materialSortKey = 1; ob.materialSortKey = 0x80000000u; a.kindData = 5; b.kindData = 0; }},
        {"batched node batching key signed", true, [](RenderNode& a, RenderNode& b, RenderObject&, RenderObject&) {
             a.block.staticBatchSubMeshCount = b.block.staticBatchSubMeshCount = 1;
             a.kindData = 0x80000000u; b.kindData = 1; a.block.staticBatchFirstSubMesh = 9; }},
        {"batched first sub-mesh", true, [](RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob) {
             a.block.staticBatchSubMeshCount = b.block.staticBatchSubMeshCount = 1;
             a.block.staticBatchFirstSubMesh = 0; b.block.staticBatchFirstSubMesh = 3; oa.sortingDistance = -900.0f;
             ob.sortingDistance = -1.0f; }},
        {"coarse bucket before lightmaps", true, [](RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob) {
             oa.sortingDistance = -1.0f; ob.sortingDistance = -1000.0f; a.block.lightmapIndex = 3; b.block.lightmapIndex = 1; }},
        {"no bucket: lightmaps before distance", false, [](RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob) {
             oa.sortingDistance = -1000.0f; ob.sortingDistance = -1.0f; a.block.lightmapIndex = 1; b.block.lightmapIndex = 3; }},
        {"realtime lightmap in the high half", true, [](RenderNode& a, RenderNode& b, RenderObject&, RenderObject&) {
             a.block.lightmapIndex = 7; a.block.realtimeLightmapIndex = 0; b.block.lightmapIndex = 0; b.block.realtimeLightmapIndex = 1; }},
        {"unbatched material signed", true, [](RenderNode&, RenderNode&, RenderObject& oa, RenderObject& ob) {
             oa.materialSortKey = 0x80000000u; ob.materialSortKey = 1; }},
        {"batching key descending", true, [](RenderNode&, RenderNode&, RenderObject& oa, RenderObject& ob) {
             oa.batchingKey = 7; ob.batchingKey = 3; oa.sortingDistance = -6.0f; }},
        {"equal distances: larger secondary value first", true, [](RenderNode& a, RenderNode& b, RenderObject&, RenderObject&) {
             a.sortValue = 4; b.sortValue = 2; }},
        {"nearer first over the secondary value", true, [](RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob) {
             oa.sortingDistance = -4.5f; ob.sortingDistance = -5.0f; a.sortValue = 0; b.sortValue = 9; }},
    };
    for (const Case& c : cases)
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        const int first = AddLegacyNode(queue);
        const int second = AddLegacyNode(queue);
        RenderObject oa = LegacyObjectOf(first);
        RenderObject ob = LegacyObjectOf(second);
        c.setUp(queue.GetNode(first), queue.GetNode(second), oa, ob);
        EXPECT_TRUE(LegacyDeferredObjectLess(c.frontToBack, queue, oa, ob)) << c.what;
        EXPECT_FALSE(LegacyDeferredObjectLess(c.frontToBack, queue, ob, oa)) << c.what;
    }
}

TEST(LegacyDeferredObjectOrder, OpaqueSortModeTwoNeverUsesTheCoarseBucket)
{
    EXPECT_FALSE(GBufferSortsFrontToBack(2, false));
    EXPECT_TRUE(GBufferSortsFrontToBack(1, true));
    EXPECT_FALSE(GBufferSortsFrontToBack(0, true));
    RenderNodeQueue queue(kMemTempJobAlloc);
    const int near = AddLegacyNode(queue);
    const int far = AddLegacyNode(queue);
    queue.GetNode(near).sortValue = 1;
    queue.GetNode(far).sortValue = 8;
    // Apart only in distance, in two buckets: the nearer still draws first, by distance.
    RenderObject a = LegacyObjectOf(near);
    RenderObject b = LegacyObjectOf(far);
    a.sortingDistance = -1.0f;
    b.sortingDistance = -1000.0f;
    EXPECT_TRUE(LegacyDeferredObjectLess(false, queue, a, b));
    // At one distance the secondary value decides, though a bucket would tie them anyway.
    b.sortingDistance = -1.0f;
    EXPECT_TRUE(LegacyDeferredObjectLess(false, queue, b, a));
    EXPECT_FALSE(LegacyDeferredObjectLess(false, queue, a, b));
    // A lightmap pair that a bucket would outrank decides without one.
    queue.GetNode(near).block.lightmapIndex = 2;
    queue.GetNode(far).block.lightmapIndex = 1;
    b.sortingDistance = -1000.0f;
    EXPECT_TRUE(LegacyDeferredObjectLess(false, queue, b, a));
    EXPECT_TRUE(LegacyDeferredObjectLess(true, queue, a, b));
}

TEST(LegacyDeferredObjectOrder, AStaticBatchSitsBetweenItsNeighboursByRenderQueue)
{
    RenderNodeQueue queue(kMemTempJobAlloc);
    const int before = AddLegacyNode(queue);
    const int batched = AddLegacyNode(queue);
    const int after = AddLegacyNode(queue);
    queue.GetNode(batched).block.staticBatchSubMeshCount = 2;
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    objects.push_back(LegacyObjectOf(after));
    objects.push_back(LegacyObjectOf(batched));
    objects.push_back(LegacyObjectOf(before));
    objects[2].renderQueue = 1999;
    // The batch is farther away than the later object: the queue and the batch flag outrank that.
    objects[1].sortingDistance = -900.0f;
    SortLegacyDeferredObjects(objects, true, queue);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].nodeIndex, static_cast<uint32_t>(before));
    EXPECT_EQ(objects[1].nodeIndex, static_cast<uint32_t>(batched));
    EXPECT_EQ(objects[2].nodeIndex, static_cast<uint32_t>(after));
}

TEST(LegacyDeferredObjectOrder, ALargeSortIsAPermutationInTheComparisonsOrder)
{
    std::mt19937 random(90);
    RenderNodeQueue queue(kMemTempJobAlloc);
    for (int i = 0; i < 64; ++i)
    {
        const int index = AddLegacyNode(queue);
        RenderNode& node = queue.GetNode(index);
        node.block.lightmapIndex = static_cast<uint16_t>(random() % 3);
        node.block.sortingKey = random() % 2;
        node.block.staticBatchSubMeshCount = static_cast<uint16_t>(random() % 4 == 0 ? 1 : 0);
        node.kindData = random() % 3 == 0 ? 0x80000000u : random() % 5;
        node.sortValue = static_cast<uint16_t>(random() % 4);
    }
    for (bool frontToBack : {true, false})
    {
        dynamic_array<RenderObject> objects(kMemTempAlloc);
        for (int i = 0; i < 3000; ++i)
        {
            RenderObject object = LegacyObjectOf(static_cast<int>(random() % 64));
            object.materialSortKey = random() % 3 == 0 ? 0x80000001u : random() % 5;
            object.batchingKey = random() % 7;
            object.sortingDistance = -static_cast<float>(random() % 1000) * 0.1f;
            object.materialIndex = static_cast<int16_t>(i);
            objects.push_back(object);
        }
        SortLegacyDeferredObjects(objects, frontToBack, queue);
        std::vector<int> seen;
        for (size_t i = 0; i < objects.size(); ++i)
        {
            seen.push_back(objects[i].materialIndex);
            if (i > 0)
            {
                ASSERT_FALSE(LegacyDeferredObjectLess(frontToBack, queue, objects[i], objects[i - 1])) << i;
            }
        }
        std::sort(seen.begin(), seen.end());
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ(seen[static_cast<size_t>(i)], i);
    }
}

std::vector<std::string> g_LoopDraws;

void RecordLoopDraw(RenderNodeQueue&, int nodeIndex, const uint32_t*, int)
{
    g_LoopDraws.push_back("draw " + std::to_string(nodeIndex));
}

class LoopShaderSupport : public ParsedShaderTesting::ParsedShaderFixture
{
public:
    void Begin() { SetUp(); }
    void End() { TearDown(); }
    using ParsedShaderFixture::LoadShader;
    void TestBody() override {}
};

// The loop over a recording device of the given type with the temporary pool, the camera current
// at 64 x 64, the stencil write shader and the lighting shader in place.
class LegacyDeferredLoopTest : public CameraTestFixtures::CameraTest
{
protected:
    class Device : public ParsedShaderTesting::RecordingPassDevice
    {
    public:
        void Clear(uint32_t flags, const float* color, float, int) override
        {
            Record("clear " + std::to_string(flags) + " " + std::to_string(color[0]));
        }
        void SetRendererType(int renderer) { m_Renderer = renderer; }
    };

    void SetUp() override
    {
        using namespace ParsedShaderTesting;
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
        lit = m_Shaders.LoadShader("Sample/LitPrePass", {StoredSubShader({StoredPass("forward", "FORWARDBASE"),
                                                                          StoredPass("base", "PREPASSBASE"),
                                                                          StoredPass("final", "PREPASSFINAL")})});
        forward = m_Shaders.LoadShader("Forward", {StoredSubShader({StoredPass("forward", "FORWARDBASE")})});
        g_LoopDraws.clear();
        camera = NewCamera();
        GetCameraManager()->SetCurrentCamera(camera);
        void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        shared = new (memory) SharedRenderData();
        renderLoop.BeginFrame(*camera, shared);
        renderLoop.GetContext()->worldToCamera = Matrix4x4f::kIdentity;
        cull = new CameraCullData();
        cull->parameters.shadowDistance = 20.0f;
    }
    void TearDown() override
    {
        for (ActiveLight& light : cull->activeLights.lights)
            light.lightData->Release();
        delete cull;
        renderLoop.EndFrame();
        shared->Release();
        for (auto& entry : shaderMaterials)
            DestroyObjectNow(entry.second);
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

    RenderNode& AddObject(Shader* shader)
    {
        Material*& material = shaderMaterials[shader];
        if (material == nullptr)
        {
            material = Material::CreateMaterial(shader, 0);
            material->GetProperties();
        }
        SharedMaterialData* data = material->GetSharedMaterialData();
        data->AddRef();
        nodeMaterials.reserve(64);
        nodeMaterials.push_back(RenderNodeMaterial{data, -1});
        RenderNodeQueue& queue = shared->queues[0];
        const int index = queue.AddNode();
        RenderNode& node = queue.GetNode(index);
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.block.lightmapIndex = 0xFFFF;
        node.block.realtimeLightmapIndex = 0xFFFF;
        node.block.worldMatrix = Matrix4x4f::kIdentity;
        node.block.worldAABB = AABB(Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f));
        node.lightProbeProxyVolumeIndex = -1;
        node.materialCount = 1;
        node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&RecordLoopDraw);
        RenderObject object = LegacyObjectOf(index);
        object.shader = shader;
        object.negatedViewDepth = 5.0f;
        object.sortingDistance = -25.0f + static_cast<float>(index);
        objects.push_back(object);
        return node;
    }
    void AddLight(int type, uint32_t cullingMask)
    {
        ActiveLight light = {};
        light.lightData = SharedLightData::Create(kMemRenderer);
        light.lightData->m_Type = type;
        light.cullingMask = cullingMask;
        light.isVisible = true;
        light.shadowCullIndex = -1;
        light.crossesNearPlane = true;
        light.crossesFarPlane = true;
        light.screenRects[0] = Rectf(0, 0, 1, 1);
        cull->activeLights.lights.push_back(light);
        ++cull->activeLights.pointCount;
    }
    void Render()
    {
        RenderNodeQueue& queue = shared->queues[0];
        for (int i = 0; i < queue.GetRendererNodeCount(); ++i)
            queue.GetNode(i).materials = &nodeMaterials[static_cast<size_t>(i)];
        device.calls.clear();
        g_LoopDraws.clear();
        leftovers.clear();
        RenderLegacyDeferredLoop(*renderLoop.GetContext(), objects, leftovers, *cull, outputs);
    }
    std::vector<std::string> Clears() const
    {
        std::vector<std::string> seen;
        for (const std::string& call : device.calls)
            if (call.rfind("clear ", 0) == 0)
                seen.push_back(call);
        return seen;
    }
    uint32_t GlobalTextureID(const char* name) const
    {
        const ShaderPropertySheet& sheet = GetDefaultShaderPassContext()->globalProperties;
        const int index = sheet.Find(kShaderPropertyTexture, PropertyNameToIndex(name));
        if (index < 0)
            return 0;
        ShaderPropertyTextureValue entry;
        std::memcpy(&entry, sheet.GetValueAddress(index), sizeof(entry));
        return entry.textureID;
    }

    LoopShaderSupport m_Shaders;
    Device device;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousSettings = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    Shader* lit = nullptr;
    Shader* forward = nullptr;
    Camera* camera = nullptr;
    SharedRenderData* shared = nullptr;
    RenderLoop renderLoop;
    CameraCullData* cull = nullptr;
    dynamic_array<RenderObject> objects{kMemTempAlloc};
    dynamic_array<RenderObject> leftovers{kMemTempAlloc};
    LegacyDeferredLoopOutputs outputs;
    std::map<Shader*, Material*> shaderMaterials;
    std::vector<RenderNodeMaterial> nodeMaterials;
    bool m_OwnsPassContext = false;
};

TEST_F(LegacyDeferredLoopTest, BothPassesDrawThePrePassObjectsAndTheForwardOnesAreLeftOver)
{
    AddObject(lit);
    AddObject(forward);
    AddObject(lit);
    Render();
    EXPECT_EQ((std::vector<std::string>{"draw 2", "draw 0", "draw 2", "draw 0"}), g_LoopDraws) << "nearer first, base then final";
    ASSERT_EQ(1u, leftovers.size());
    EXPECT_EQ(1u, leftovers[0].nodeIndex);
    ASSERT_NE(nullptr, renderLoop.GetRenderTexture(kLightBufferTextureSlot));
    EXPECT_STREQ("Fake Light Buffer", renderLoop.GetRenderTexture(kLightBufferTextureSlot)->GetName()) << "no light";
    EXPECT_EQ(renderLoop.GetRenderTexture(kLightBufferTextureSlot)->GetTextureID(), GlobalTextureID("_LightBuffer"));
    EXPECT_EQ(1, GetDefaultShaderPassContext()->stencilStateEnabled) << "passes own their stencil again";
}

TEST_F(LegacyDeferredLoopTest, TheStencilIsClearedAfterLightingOnlyWhenTheCameraAsks)
{
    AddObject(lit);
    Render();
    // The base pass's clear, the stand-in buffer's white, the camera's colour before the final pass.
    const std::string background = "clear 1 " + std::to_string(camera->GetBackgroundColor().r);
    EXPECT_EQ((std::vector<std::string>{"clear 7 0.000000", "clear 1 1.000000", background}), Clears());
    camera->GetState().m_ClearStencilAfterLightingPass = true;
    renderLoop.EndFrame();
    renderLoop.BeginFrame(*camera, shared);
    Render();
    EXPECT_EQ((std::vector<std::string>{"clear 7 0.000000", "clear 1 1.000000", "clear 4 0.000000", background}), Clears());
}

TEST_F(LegacyDeferredLoopTest, TheDepthTargetIsTheDepthCopyOnCoreAndTheBasePassDepthOnES2)
{
    AddObject(lit);
    Render();
    ASSERT_NE(nullptr, outputs.depthTarget);
    EXPECT_TRUE(outputs.depthMade);
    EXPECT_STREQ(kDeferredDepthTextureName, outputs.depthTarget->GetName());
    EXPECT_EQ(nullptr, outputs.depthNormalsTarget) << "the camera asks for no depth-normals";

    renderLoop.EndFrame();
    renderLoop.BeginFrame(*camera, shared);
    device.SetRendererType(kGfxRendererOpenGLES20);
    Render();
    device.SetRendererType(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, outputs.depthTarget);
    EXPECT_TRUE(outputs.depthMade);
    EXPECT_STREQ(kBasePassDepthTextureName, outputs.depthTarget->GetName());
}

TEST_F(LegacyDeferredLoopTest, DepthNormalsAreMadeAndTheCameraTargetIsActiveAgainAfterThem)
{
    m_Mapper->GetShaders().Add(*m_Shaders.LoadShader("Hidden/Internal-CombineDepthNormals",
                                                     {ParsedShaderTesting::StoredSubShader(
                                                         {ParsedShaderTesting::StoredPass("Combine", nullptr)})}));
    AddObject(lit);
    camera->SetDepthTextureMode(kDepthTextureDepthNormals);
    Render();
    ASSERT_NE(nullptr, outputs.depthNormalsTarget);
    EXPECT_EQ(outputs.depthNormalsTarget, renderLoop.GetRenderTexture(kRenderLoopSlotDepthNormals));
    // The combine drew into the depth-normals texture; the passes after the loop draw to the camera.
    EXPECT_EQ(camera->GetCurrentTargetTexture(), RenderTexture::GetActive());
    camera->SetDepthTextureMode(0);
    CleanupCombineDepthNormalsMaterial();
}

TEST_F(LegacyDeferredLoopTest, AnHDRCameraLightsABufferOfTheHDRFormatStartingBlack)
{
    // The camera takes HDR and the device makes textures of its HDR format.
    GraphicsCaps& caps = *GetGraphicsCaps();
    const GraphicsCaps savedCaps = caps;
    TextureDeviceCaps& textureCaps = GetTextureDeviceCaps();
    const TextureDeviceCaps savedTextureCaps = textureCaps;
    for (uint8_t& format : caps.supportsRenderTextureFormat)
        format = 1;
    for (uint8_t& format : textureCaps.supportsRenderTextureFormat)
        format = 1;
    ShaderPassContext& state = *GetDefaultShaderPassContext();
    const ShaderKeywordSet savedKeywords = state.globalKeywords;
    AddObject(lit);
    AddLight(kLightPoint, ~0u);
    camera->SetRenderingPath(2);
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "low dynamic range");
        camera->GetState().m_HDR = hdr;
        camera->SetupRenderWithParams(state, camera->GetRenderingParams(), 0);
        ASSERT_EQ(hdr, camera->GetUsingHDR());
        renderLoop.EndFrame();
        renderLoop.BeginFrame(*camera, shared);
        Render();
        RenderTexture* buffer = renderLoop.GetRenderTexture(kLightBufferTextureSlot);
        ASSERT_NE(nullptr, buffer);
        EXPECT_STREQ("Light Buffer", buffer->GetName());
        EXPECT_EQ(hdr ? device.GetDefaultHDRRTFormat() : 0, buffer->GetColorFormat());
        const std::vector<std::string> clears = Clears();
        ASSERT_GE(clears.size(), 2u);
        EXPECT_EQ(hdr ? "clear 1 0.000000" : "clear 1 1.000000", clears[1]) << "the buffer holds no light yet";
        EXPECT_EQ(buffer->GetTextureID(), GlobalTextureID("_LightBuffer"));
    }
    camera->GetState().m_HDR = false;
    state.globalKeywords = savedKeywords;
    caps = savedCaps;
    textureCaps = savedTextureCaps;
}

TEST_F(LegacyDeferredLoopTest, FiveLightsExcludingFiveLayersGiveTheFourLowestLayersBits)
{
    const int layers[] = {9, 3, 12, 5, 20};
    for (int layer : layers)
        AddLight(kLightPoint, ~(1u << layer));
    LayerStencilTable table;
    FillLayerStencilTable(LayersExcludedByLights(cull->activeLights), table);
    EXPECT_EQ(5, table.excludedLayerCount);
    EXPECT_EQ(3, table.layerStencilBit[3]);
    EXPECT_EQ(2, table.layerStencilBit[5]);
    EXPECT_EQ(1, table.layerStencilBit[9]);
    EXPECT_EQ(0, table.layerStencilBit[12]);
    EXPECT_EQ(-1, table.layerStencilBit[20]);

    // Through the loop: an object on layer 12 writes bit 0, one on layer 20 (drawn first, nearer) none.
    AddObject(lit).layer = 12;
    AddObject(lit).layer = 20;
    Render();
    std::vector<std::string> references;
    for (const std::string& call : device.calls)
        if (call == "stencil 193" || call == "stencil 192")
            references.push_back(call);
    ASSERT_GE(references.size(), 2u);
    EXPECT_EQ("stencil 192", references[0]);
    EXPECT_EQ("stencil 193", references[1]);
}

// Shadows reach the nearer of the far plane and the shadow distance: an object past either is
// written beyond the shadow distance (code 224), one before both inside (192).
TEST_F(LegacyDeferredLoopTest, TheShadowDistanceEndsAtTheFarPlaneOrTheQualityDistanceWhicheverIsNearer)
{
    struct Case
    {
        float zFar, shadowDistance, depth;
        const char* reference;
    };
    const Case cases[] = {
        {10.0f, 20.0f, 15.0f, "stencil 224"},
        {1000.0f, 20.0f, 15.0f, "stencil 192"},
        {30.0f, 20.0f, 25.0f, "stencil 224"},
        {30.0f, 40.0f, 25.0f, "stencil 192"},
    };
    RenderNode& node = AddObject(lit);
    for (const Case& c : cases)
    {
        camera->SetFar(c.zFar);
        cull->parameters.shadowDistance = c.shadowDistance;
        objects[0].negatedViewDepth = c.depth;
        node.block.worldAABB = AABB(Vector3f(0, 0, c.depth), Vector3f(0.5f, 0.5f, 0.5f));
        Render();
        const auto first = std::find_if(device.calls.begin(), device.calls.end(),
                                        [](const std::string& call) { return call.rfind("stencil ", 0) == 0; });
        ASSERT_NE(device.calls.end(), first) << c.zFar << " " << c.shadowDistance;
        EXPECT_EQ(c.reference, *first)
            << "far " << c.zFar << ", shadow distance " << c.shadowDistance << ", depth " << c.depth;
    }
}

TEST_F(LegacyDeferredLoopTest, TheFinalPassSetsTheLightmapDecodeValuesForThePassNotPerObject)
{
    // Without lightmap settings: the plain static decode and the realtime one, whatever the objects.
    ShaderPassContext& state = *GetDefaultShaderPassContext();
    const float stale[4] = {7, 7, 7, 7};
    for (const char* name : {"zanth_Lightmap_HDR", "zanth_DynamicLightmap_HDR"})
        state.globalProperties.SetVector(PropertyNameToIndex(name), stale);
    LegacyDeferredLoopState loop;
    loop.context = renderLoop.GetContext();
    loop.objects = &objects;
    RenderLegacyDeferredFinalPass(loop, nullptr, nullptr, false);
    const auto vector = [&](const char* name) {
        const int index = state.globalProperties.Find(kShaderPropertyVector, PropertyNameToIndex(name));
        Vector4f value(0, 0, 0, 0);
        if (index >= 0)
            std::memcpy(&value, state.globalProperties.GetValueAddress(index), sizeof(value));
        return value;
    };
    EXPECT_EQ(Vector4f(1, 1, 0, 0), vector("zanth_Lightmap_HDR")) << "no object drawn, the values are still set";
    EXPECT_EQ(GetRealtimeLightmapDecodeValues(), vector("zanth_DynamicLightmap_HDR"));
    EXPECT_TRUE(g_LoopDraws.empty());
}

TEST_F(LegacyDeferredLoopTest, WithoutALightBufferTheFinalPassReadsWhiteOrBlackForHDR)
{
    AddObject(lit);
    LegacyDeferredLoopState loop;
    loop.context = renderLoop.GetContext();
    loop.objects = &objects;
    loop.order.push_back(0);
    RenderNodeQueue& queue = shared->queues[0];
    queue.GetNode(0).materials = &nodeMaterials[0];
    InitializeBuiltinTextures();
    RenderLegacyDeferredFinalPass(loop, nullptr, nullptr, false);
    ASSERT_NE(nullptr, GetWhiteTexture());
    EXPECT_EQ(GetWhiteTexture()->GetTextureID(), GlobalTextureID("_LightBuffer"));
    RenderLegacyDeferredFinalPass(loop, nullptr, nullptr, true);
    EXPECT_EQ(GetBlackTexture()->GetTextureID(), GlobalTextureID("_LightBuffer"));
    EXPECT_EQ((std::vector<std::string>{"draw 0", "draw 0"}), g_LoopDraws);
    ResetBuiltinTexturesForTests();
}
} // namespace
