// The G-buffer draw job over hand-made render nodes on a recording device: the stencil reference
// of each object (drawn, no baked lighting, beyond the shadow distance, its layer's bit), a new
// set-up for an object whose reference differs, only the "DEFERRED" pass of a sub-shader drawn,
// objects flagged forward skipped, and a range starting mid-order set up in full. Then the whole
// opaque pass on a recording device: nothing without its shader, every object left to the forward
// loop when none has a deferred pass or the pool gives no G-buffer, the final pass's quad, the
// stencil cleared after lighting on request, and the global keywords as they were.
#include "Runtime/Camera/RenderLoops/DeferredShadingLoop.h"

#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderLoops/DeferredDepthTextures.h"
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"
#include "Runtime/Camera/RenderLoops/GBufferPass.h"
#include "Runtime/Camera/Culling/PerObjectLights.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
using namespace ParsedShaderTesting;

std::vector<std::string> g_GBufferDraws;

void RecordGBufferDraw(RenderNodeQueue&, int nodeIndex, const uint32_t*, int)
{
    g_GBufferDraws.push_back("draw " + std::to_string(nodeIndex));
}

RenderNode BareNode()
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.block.lightmapIndex = 0xFFFF;
    node.block.realtimeLightmapIndex = 0xFFFF;
    node.lightProbeProxyVolumeIndex = -1;
    return node;
}

TEST(GBufferStencilRef, TheReferenceTellsDrawnBakedShadowRangeAndLayer)
{
    LayerStencilTable table;
    FillLayerStencilTable((1u << 3) | (1u << 8) | (1u << 9), table); // bits 3, 2, 1
    LightProbeContext probes = {};
    probes.flags = 3;
    struct Case
    {
        const char* what;
        uint16_t lightmapIndex;
        int lightProbeUsage;
        bool inShadowRange;
        int32_t layer;
        uint32_t reference;
    };
    const Case cases[] = {
        {"lightmapped, in range, layer without a bit", 0, 0, true, 0, 128},
        {"dynamic, beyond the shadow distance, layer with bit 2", 0xFFFF, 0, false, 8, 128 + 64 + 32 + 4},
        {"lit by probes", 0xFFFF, 1, true, 3, 128 + 8},
        {"the fourth lightmap state 0xFFFE counts as none", 0xFFFE, 0, true, 9, 128 + 64 + 2},
        {"a stored layer past 31 adds no bit", 0, 0, true, 40, 128},
        {"a negative layer adds no bit", 0, 0, true, -1, 128},
    };
    for (const Case& c : cases)
    {
        RenderNode node = BareNode();
        node.block.lightmapIndex = c.lightmapIndex;
        node.block.lightProbeUsage = static_cast<uint8_t>(c.lightProbeUsage);
        node.layer = c.layer;
        EXPECT_EQ(c.reference, GetGBufferStencilRef(node, c.inShadowRange, table, probes)) << c.what;
    }
    RenderNode probed = BareNode();
    probed.block.lightProbeUsage = 1;
    LightProbeContext noProbes = {};
    EXPECT_EQ(128u + 64u, GetGBufferStencilRef(probed, true, table, noProbes)) << "probes not allowed: dynamic";
}

TEST(GBufferStencilRef, TheStateReplacesEverythingButTheScratchBit)
{
    const GfxStencilState state = MakeGBufferStencilState();
    EXPECT_EQ(1, state.stencilEnable);
    EXPECT_EQ(255, state.readMask);
    EXPECT_EQ(0xEF, state.writeMask);
    for (const GfxStencilFaceState& face : {state.front, state.back})
    {
        EXPECT_EQ(8, face.func);
        EXPECT_EQ(2, face.pass);
        EXPECT_EQ(0, face.fail);
        EXPECT_EQ(0, face.depthFail);
    }
}

class GBufferDrawJobTest : public ParsedShaderFixture
{
protected:
    void SetUp() override
    {
        ParsedShaderFixture::SetUp();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        InitBuiltinShaderParamRegistry();
        g_GBufferDraws.clear();
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
        m_Camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Camera->ResetToDefaults();
        void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        m_Shared = new (memory) SharedRenderData();
        m_RenderLoop.BeginFrame(*m_Camera, m_Shared);
        void* loopMemory = MallocWithLabel(sizeof(DeferredShadingLoop), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        m_Loop = new (loopMemory) DeferredShadingLoop(*m_RenderLoop.GetContext());
        m_Loop->lightProbeContext.flags = 3;
        m_Shader = LoadShader("Deferred", {StoredSubShader({StoredPass("forward", "FORWARDBASE"), StoredPass("deferred", "DEFERRED")})});
    }
    void TearDown() override
    {
        m_Loop->Release();
        m_RenderLoop.EndFrame();
        m_Shared->Release();
        for (Material* material : m_Materials)
            DestroyObjectNow(material);
        DestroyObjectNow(m_Camera);
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        ParsedShaderFixture::TearDown();
    }

    // An object of a new node on layer `layer` with the shader's material; flags per object.
    void AddObject(int32_t layer, uint8_t flags, Material* material = nullptr)
    {
        if (material == nullptr)
        {
            material = Material::CreateMaterial(m_Shader, 0);
            m_Materials.push_back(material);
            material->GetProperties();
        }
        SharedMaterialData* data = material->GetSharedMaterialData();
        data->AddRef();
        m_NodeMaterials.push_back(RenderNodeMaterial{data, -1});
        RenderNodeQueue& queue = m_Shared->queues[0];
        const int index = queue.AddNode();
        RenderNode& node = queue.GetNode(index);
        node = BareNode();
        node.block.worldMatrix = Matrix4x4f::kIdentity;
        node.layer = layer;
        node.materialCount = 1;
        node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&RecordGBufferDraw);
        RenderObject object;
        std::memset(static_cast<void*>(&object), 0, sizeof(object));
        object.shader = m_Shader;
        object.nodeIndex = static_cast<uint32_t>(index);
        object.renderQueue = 2000;
        object.subShaderIndex = -1;
        m_Loop->objects.push_back(object);
        m_Loop->objectFlags.push_back(flags);
        m_Loop->order.push_back(static_cast<int32_t>(m_Loop->order.size()));
    }
    // The stencil references set and the draws, in call order, of a job over [first, end).
    std::vector<std::string> Run(int32_t first, int32_t end)
    {
        RenderNodeQueue& queue = m_Shared->queues[0];
        for (int i = 0; i < queue.GetRendererNodeCount(); ++i)
            queue.GetNode(i).materials = &m_NodeMaterials[static_cast<size_t>(i)];
        // As the loop runs its jobs: the passes hand over their references, the loop's state stays.
        ShaderPassContext& global = *GetDefaultShaderPassContext();
        global.stencilStateEnabled = 0;
        void* memory = MallocWithLabel(sizeof(GBufferJobData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        GBufferJobData* job = new (memory) GBufferJobData(global, *m_RenderLoop.GetContext());
        global.stencilStateEnabled = 1;
        job->stencilState = device.CreateStencilState(MakeGBufferStencilState());
        job->first = first;
        job->end = end;
        device.calls.clear();
        g_GBufferDraws.clear();
        GBufferDrawJob(job, m_Loop);
        job->Release();
        std::vector<std::string> seen;
        for (const std::string& call : device.calls)
            if (call.rfind("stencil ", 0) == 0 || call == "bind main thread")
                seen.push_back(call == "bind main thread" ? "bind" : call);
        for (const std::string& draw : g_GBufferDraws)
            seen.push_back(draw);
        return seen;
    }

    Camera* m_Camera = nullptr;
    SharedRenderData* m_Shared = nullptr;
    RenderLoop m_RenderLoop;
    DeferredShadingLoop* m_Loop = nullptr;
    Shader* m_Shader = nullptr;
    std::vector<Material*> m_Materials;
    std::vector<RenderNodeMaterial> m_NodeMaterials;
    bool m_OwnsPassContext = false;
};

TEST_F(GBufferDrawJobTest, OnlyTheDeferredPassDrawsWithEachObjectsReferenceAndForwardObjectsAreLeftOut)
{
    FillLayerStencilTable(1u << 5, m_Loop->layerStencilTable); // layer 5 has bit 3
    Material* shared = Material::CreateMaterial(m_Shader, 0);
    m_Materials.push_back(shared);
    shared->GetProperties();
    AddObject(0, kDeferredObjectInShadowRange, shared);
    AddObject(5, kDeferredObjectInShadowRange, shared); // same material, other reference
    AddObject(0, kDeferredObjectInShadowRange | kDeferredObjectDrawnForward, shared);
    AddObject(0, 0, shared);

    const std::vector<std::string> seen = Run(0, 4);

    // Passes: one bind a set-up; the forward pass never binds.
    const std::vector<std::string> expected = {"bind",       "stencil 192", "bind",   "stencil 200", "bind",
                                               "stencil 224", "draw 0",     "draw 1", "draw 3"};
    EXPECT_EQ(expected, seen);
}

TEST_F(GBufferDrawJobTest, ObjectsThatShareEverythingJoinOneSetUpAndAMidRangeStartSetsUpItsFirstObject)
{
    Material* shared = Material::CreateMaterial(m_Shader, 0);
    m_Materials.push_back(shared);
    shared->GetProperties();
    for (int i = 0; i < 4; ++i)
        AddObject(0, kDeferredObjectInShadowRange, shared);

    EXPECT_EQ((std::vector<std::string>{"bind", "stencil 192", "draw 0", "draw 1", "draw 2", "draw 3"}), Run(0, 4));
    EXPECT_EQ((std::vector<std::string>{"bind", "stencil 192", "draw 2", "draw 3"}), Run(2, 4));
    EXPECT_EQ((std::vector<std::string>{}), Run(4, 4)) << "an empty range draws nothing";
    EXPECT_EQ((std::vector<std::string>{"bind", "stencil 192", "draw 3"}), Run(3, 99)) << "the end is kept in the order";
}

// While the reflections pass runs, it lights the objects' reflections afterwards: both probe slots
// hold the black cube through the G-buffer. Without it the objects get the scene's probes (here the
// default binding).
TEST_F(GBufferDrawJobTest, WithTheReflectionsPassBothProbesAreTheBlackCubeElseTheScenesProbes)
{
    InitializeBuiltinTextures();
    ASSERT_NE(0u, static_cast<uint32_t>(GetBlackCubeTextureId()));
    ReflectionProbeContext probes = m_Shared->queues[0].GetReflectionProbeContext();
    probes.m_DefaultBinding.Clear();
    probes.m_DefaultBinding.probe0Cubemap = 7001;
    probes.m_DefaultBinding.probe1Cubemap = 7002;
    m_Shared->queues[0].CopyReflectionProbeContext(probes);
    AddObject(0, kDeferredObjectInShadowRange);
    const struct
    {
        bool reflectionsPass;
        uint32_t probe0;
        uint32_t probe1;
    } cases[] = {{true, static_cast<uint32_t>(GetBlackCubeTextureId()), static_cast<uint32_t>(GetBlackCubeTextureId())},
                 {false, 7001u, 7002u}};
    for (const auto& c : cases)
    {
        if (c.reflectionsPass)
            m_Loop->options |= kDeferredOptionReflections;
        else
            m_Loop->options &= ~static_cast<uint32_t>(kDeferredOptionReflections);
        device.GetBuiltinTexture(kBuiltinTextureSpecCube0).textureID = 0;
        device.GetBuiltinTexture(kBuiltinTextureSpecCube1).textureID = 0;
        EXPECT_EQ((std::vector<std::string>{"bind", "stencil 192", "draw 0"}), Run(0, 1)) << c.reflectionsPass;
        EXPECT_EQ(c.probe0, static_cast<uint32_t>(device.GetBuiltinTexture(kBuiltinTextureSpecCube0).textureID))
            << c.reflectionsPass;
        EXPECT_EQ(c.probe1, static_cast<uint32_t>(device.GetBuiltinTexture(kBuiltinTextureSpecCube1).textureID))
            << c.reflectionsPass;
    }
    ResetBuiltinTexturesForTests();
}
} // namespace

namespace
{
class DeferredShadingRenderTest : public CameraTestFixtures::CameraTest
{
protected:
    class Device : public RecordingPassDevice
    {
    public:
        void Clear(uint32_t flags, const float* color, float depth, int stencil) override
        {
            clears.push_back(std::to_string(flags) + " " + std::to_string(depth) + " " + std::to_string(stencil));
            // The event command buffers below clear with their event's number in red.
            if (color != nullptr && color[0] >= 2.0f)
            {
                log.push_back("event " + std::to_string(static_cast<int>(color[0])));
                if (const RenderSettings* scene = GetRenderSettings())
                    fogAtEvents.push_back(scene->GetUseFog());
            }
        }
        void ImmediateBegin(int, const void*) override
        {
            ++quads;
            log.push_back("quad");
        }
        void ImmediateEnd() override {}
        std::vector<std::string> clears;
        std::vector<std::string> log;
        // Whether the scene's fog was on at each event, where the scene has settings.
        std::vector<bool> fogAtEvents;
        int quads = 0;
    };

    void SetUp() override
    {
        CameraTest::SetUp();
        m_SavedCaps = *GetGraphicsCaps();
        GraphicsCaps& caps = *GetGraphicsCaps();
        caps.activeTier = 2;
        caps.supportedProgramTypes[0] = 6;
        caps.supportedProgramTypeCount = 1;
        caps.hasDeferredShading = true;
        m_SavedTextureCaps = GetTextureDeviceCaps();
        for (uint8_t& supported : GetTextureDeviceCaps().supportsRenderTextureFormat)
            supported = 1;
        GetTextureDeviceCaps().maxRenderTextureSize = 4096;
        GetTextureDeviceCaps().npotRenderTextureSupport = 2;
        screen.width = 64;
        screen.height = 64;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        CreateTempRenderTexturePool();
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
        m_PreviousSettings = GetGlobalManagerOrNull(kGraphicsSettingsSlot);
        settings = static_cast<GraphicsSettings*>(
            Object::CreateByFactory(&g_GraphicsSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SetGlobalManager(kGraphicsSettingsSlot, settings);
        deferredShader = MakeShader("Hidden/Tested/DeferredShading",
                                    {StoredSubShader({StoredPass("lights", nullptr), StoredPass("final", nullptr)})});
        forwardShader = MakeShader("Tested/Forward", {StoredSubShader({StoredPass("base", "FORWARDBASE")})});
        settings->GetBuiltinShaderSetting(kBuiltinShaderDeferred) = BuiltinShaderSettings{deferredShader->GetInstanceID(), 1};
        settings->GetBuiltinShaderSetting(kBuiltinShaderDeferredReflections) = BuiltinShaderSettings{0, 0};
        camera = NewCamera();
        GetCameraManager()->SetCurrentCamera(camera);
        void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        shared = new (memory) SharedRenderData();
        renderLoop.BeginFrame(*camera, shared);
        // The fixture's cull data is not zeroed: what another test left in its memory would read as
        // a replacement shader.
        cull.Init();
    }
    void TearDown() override
    {
        cull.Release();
        renderLoop.EndFrame();
        shared->Release();
        GetCameraManager()->SetCurrentCamera(nullptr);
        CleanupDeferredShadingMaterials();
        for (Material* material : m_Materials)
            DestroyObjectNow(material);
        SetGlobalManager(kGraphicsSettingsSlot, m_PreviousSettings);
        DestroyObjectNow(settings);
        for (Shader* shader : m_Shaders)
            DestroyObjectNow(shader);
        GetTempRenderTexturePool()->DestroyAll();
        DestroyTempRenderTexturePool();
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        GetTextureDeviceCaps() = m_SavedTextureCaps;
        *GetGraphicsCaps() = m_SavedCaps;
        CameraTest::TearDown();
    }
    Shader* MakeShader(const char* name, std::initializer_list<SerializedSubShader> subShaders)
    {
        Shader* shader =
            static_cast<Shader*>(Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Shaders.push_back(shader);
        SerializedShader& stored = *shader->GetStoredForm();
        stored.m_Name.assign(name);
        for (const SerializedSubShader& subShader : subShaders)
            stored.m_SubShaders.push_back(subShader);
        shader->SetName(name);
        shader->AfterLoadThreaded();
        shader->AfterLoad(0);
        return shader;
    }
    void AddObjects(int count, Shader* shader)
    {
        RenderNodeQueue& queue = shared->queues[0];
        for (int i = 0; i < count; ++i)
        {
            Material* material = Material::CreateMaterial(shader, 0);
            m_Materials.push_back(material);
            material->GetProperties();
            // The queue releases its nodes' material data.
            SharedMaterialData* data = material->GetSharedMaterialData();
            data->AddRef();
            m_NodeMaterials.push_back(RenderNodeMaterial{data, -1});
            const int index = queue.AddNode();
            RenderNode& node = queue.GetNode(index);
            node = BareNode();
            node.block.worldMatrix = Matrix4x4f::kIdentity;
            node.materialCount = 1;
            node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&RecordGBufferDraw);
            RenderObject object;
            std::memset(static_cast<void*>(&object), 0, sizeof(object));
            object.shader = shader;
            object.nodeIndex = static_cast<uint32_t>(index);
            object.renderQueue = 2000;
            object.subShaderIndex = -1;
            object.negatedViewDepth = static_cast<float>(i + 1);
            renderLoop.GetContext()->opaqueObjects.push_back(object);
        }
    }
    std::vector<uint32_t> Render()
    {
        RenderNodeQueue& queue = shared->queues[0];
        for (int i = 0; i < queue.GetRendererNodeCount(); ++i)
            queue.GetNode(i).materials = &m_NodeMaterials[static_cast<size_t>(i)];
        leftovers.clear();
        RenderDeferredShading(*renderLoop.GetContext(), renderLoop.GetContext()->opaqueObjects, leftovers, cull,
                              depthTarget, depthNormalsTarget, depthCopied);
        std::vector<uint32_t> nodes;
        for (const RenderObject& object : leftovers)
            nodes.push_back(object.nodeIndex);
        std::sort(nodes.begin(), nodes.end());
        return nodes;
    }

    Device device;
    GraphicsSettings* settings = nullptr;
    Shader* deferredShader = nullptr;
    Shader* forwardShader = nullptr;
    Camera* camera = nullptr;
    SharedRenderData* shared = nullptr;
    RenderLoop renderLoop;
    CameraCullData cull;
    dynamic_array<RenderObject> leftovers{kMemTempJobAlloc};
    RenderTexture* depthTarget = reinterpret_cast<RenderTexture*>(1);
    RenderTexture* depthNormalsTarget = reinterpret_cast<RenderTexture*>(1);
    bool depthCopied = true;
    std::vector<Shader*> m_Shaders;
    std::vector<Material*> m_Materials;
    std::vector<RenderNodeMaterial> m_NodeMaterials;
    Object* m_PreviousSettings = nullptr;
    GraphicsCaps m_SavedCaps;
    TextureDeviceCaps m_SavedTextureCaps;
    bool m_OwnsPassContext = false;
};

TEST_F(DeferredShadingRenderTest, WithoutAUsableShaderNothingIsDrawnAndNothingIsLeftOver)
{
    AddObjects(3, forwardShader);
    // No shader, then one with a single pass: the final pass would be missing.
    const int32_t shaders[] = {0, forwardShader->GetInstanceID()};
    for (int32_t shader : shaders)
    {
        settings->GetBuiltinShaderSetting(kBuiltinShaderDeferred) = BuiltinShaderSettings{shader, 1};
        EXPECT_TRUE(Render().empty()) << shader;
        EXPECT_EQ(nullptr, depthTarget) << "the outputs are cleared on entry";
        EXPECT_EQ(nullptr, depthNormalsTarget);
        EXPECT_FALSE(depthCopied);
        EXPECT_TRUE(device.clears.empty());
        EXPECT_EQ(0, device.quads);
        EXPECT_EQ(0, GetTempRenderTexturePool()->GetInUseCount());
    }
}

TEST_F(DeferredShadingRenderTest, ObjectsWithoutADeferredPassAreAllLeftOverAndTheFinalPassStillDraws)
{
    AddObjects(3, forwardShader);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), Render());
    ASSERT_FALSE(device.clears.empty());
    EXPECT_EQ("7 1.000000 0", device.clears.front()) << "the G-buffer cleared";
    EXPECT_EQ(1, device.quads) << "the final pass decodes the light target";
    EXPECT_NE(nullptr, depthTarget);
    EXPECT_EQ(depthTarget, renderLoop.GetRenderTexture(depthCopied ? static_cast<int>(kRenderLoopSlotDeferredDepth) : static_cast<int>(kGBufferFirstTextureSlot)))
        << "the depth copy where the device makes one, else the first G-buffer target";
    EXPECT_TRUE(GetDefaultShaderPassContext()->stencilStateEnabled != 0);
}

TEST_F(DeferredShadingRenderTest, WithoutAGBufferTargetTheForwardLoopGetsEveryObject)
{
    Shader* deferred = MakeShader("Tested/Deferred", {StoredSubShader({StoredPass("gbuffer", "DEFERRED")})});
    AddObjects(2, deferred);
    AddObjects(1, forwardShader);
    EXPECT_EQ((std::vector<uint32_t>{2}), Render()) << "with targets only the forward-only object is left over";
    EXPECT_EQ(1, device.quads);

    // The pool sizes its textures by the current camera: without one it gives none.
    device.clears.clear();
    device.quads = 0;
    GetCameraManager()->SetCurrentCamera(nullptr);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), Render());
    EXPECT_EQ(nullptr, depthTarget);
    EXPECT_TRUE(device.clears.empty()) << "nothing bound, nothing cleared";
    EXPECT_EQ(0, device.quads) << "no lights, no final pass";
    EXPECT_TRUE(GetDefaultShaderPassContext()->stencilStateEnabled != 0);
}

TEST_F(DeferredShadingRenderTest, TheStencilIsClearedAfterLightingOnlyWhenTheCameraAsks)
{
    for (bool clearStencil : {false, true})
    {
        device.clears.clear();
        camera->GetState().m_ClearStencilAfterLightingPass = clearStencil;
        Render();
        ASSERT_FALSE(device.clears.empty());
        EXPECT_EQ(clearStencil, device.clears.back() == "4 1.000000 0") << device.clears.back();
    }
}

TEST_F(DeferredShadingRenderTest, TheGlobalKeywordWordsAreTheSameAfterTheRender)
{
    ShaderPassContext& state = *GetDefaultShaderPassContext();
    const ShaderKeywordSet saved = state.globalKeywords;
    // The light pass clears the shadow keywords whatever it drew: one of them set before must be
    // set again afterwards.
    state.globalKeywords.Enable(kKeywordShadowsDepth);
    state.globalKeywords.Enable(40);
    const ShaderKeywordSet before = state.globalKeywords;
    AddObjects(2, forwardShader);
    Render();
    EXPECT_EQ(0, std::memcmp(before.words, state.globalKeywords.words, sizeof(before.words)));
    state.globalKeywords = saved;
}
TEST_F(DeferredShadingRenderTest, AnHDRCameraGetsNoFinalPass)
{
    GraphicsCaps& caps = *GetGraphicsCaps();
    caps.hasMixedBitDepthRenderTargets = true;
    for (uint8_t& format : caps.supportsRenderTextureFormat)
        format = 1;
    ShaderPassContext& state = *GetDefaultShaderPassContext();
    const ShaderKeywordSet saved = state.globalKeywords;
    AddObjects(2, forwardShader);
    camera->SetRenderingPath(3);
    for (bool hdr : {false, true})
    {
        device.quads = 0;
        camera->GetState().m_HDR = hdr;
        camera->SetupRenderWithParams(state, camera->GetRenderingParams(), 0);
        ASSERT_EQ(hdr, camera->GetUsingHDR());
        EXPECT_EQ((std::vector<uint32_t>{0, 1}), Render()) << hdr;
        EXPECT_EQ(hdr ? 0 : 1, device.quads) << "the lights go straight into the camera target in HDR";
    }
    state.globalKeywords = saved;
}

// Events 6 and 7 run around the lights, 8 and 9 around the final pass; a camera in HDR has no final
// pass, yet 8 and 9 still run, right after the lights.
TEST_F(DeferredShadingRenderTest, TheFinalPassEventsRunAfterTheLightsEvenWithoutAFinalPassInHDR)
{
    GraphicsCaps& caps = *GetGraphicsCaps();
    caps.hasMixedBitDepthRenderTargets = true;
    for (uint8_t& format : caps.supportsRenderTextureFormat)
        format = 1;
    ShaderPassContext& state = *GetDefaultShaderPassContext();
    const ShaderKeywordSet saved = state.globalKeywords;
    std::vector<RenderingCommandBuffer*> buffers;
    for (int event : {6, 7, 8, 9})
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        buffer->ClearRenderTarget(1, ColorRGBA(static_cast<float>(event), 0, 0, 1), 1.0f, 0);
        camera->GetCommandBuffers().Add(event, buffer);
        buffers.push_back(buffer);
    }
    AddObjects(2, forwardShader);
    camera->SetRenderingPath(3);
    for (bool hdr : {false, true})
    {
        device.log.clear();
        camera->GetState().m_HDR = hdr;
        camera->SetupRenderWithParams(state, camera->GetRenderingParams(), 0);
        ASSERT_EQ(hdr, camera->GetUsingHDR());
        Render();
        const std::vector<std::string> expected =
            hdr ? std::vector<std::string>{"event 6", "event 7", "event 8", "event 9"}
                : std::vector<std::string>{"event 6", "event 7", "event 8", "quad", "event 9"};
        EXPECT_EQ(expected, device.log) << hdr;
    }
    camera->GetCommandBuffers().ClearAll();
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Release();
    state.globalKeywords = saved;
}

// Bounds that no receiver set stay infinite (nothing to grow: they would turn into huge finite
// ones); set bounds grow by a hundredth on every side.
TEST(DeferredReceiverBounds, OnlyBoundsSomeReceiverSetGrow)
{
    MinMaxAABB none;
    GrowDeferredReceiverBounds(none);
    EXPECT_EQ(Vector3f::kInfinity, none.min);
    EXPECT_EQ(-Vector3f::kInfinity, none.max);
    EXPECT_TRUE(none.IsUnset());

    MinMaxAABB set(Vector3f(0, 1, 2), Vector3f(3, 4, 5));
    GrowDeferredReceiverBounds(set);
    EXPECT_EQ(Vector3f(-0.01f, 0.99f, 1.99f), set.min);
    EXPECT_EQ(Vector3f(3.01f, 4.01f, 5.01f), set.max);
}

// Path 3 of the render loop draws the deferred loop's leftovers forward with the scene's fog off:
// the forward opaque event's command buffer, which runs around those draws, sees it off; then the
// fog is on again. A forward camera's opaque pass runs with the fog as it is.
TEST_F(DeferredShadingRenderTest, PathThreeDrawsTheLeftoversForwardWithoutFogAndPutsTheFogBack)
{
    RenderSettings* scene =
        static_cast<RenderSettings*>(Object::CreateByFactory(&g_RenderSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    scene->ResetToDefaults();
    Object* previousScene = GetGlobalManagerOrNull(kRenderSettingsSlot);
    SetGlobalManager(kRenderSettingsSlot, scene);
    scene->SetUseFog(true);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->ClearRenderTarget(1, ColorRGBA(static_cast<float>(kCameraEventBeforeForwardOpaque), 0, 0, 1), 1.0f, 0);
    camera->GetCommandBuffers().Add(kCameraEventBeforeForwardOpaque, buffer);
    AddObjects(2, forwardShader);
    RenderNodeQueue& queue = shared->queues[0];
    for (int i = 0; i < queue.GetRendererNodeCount(); ++i)
        queue.GetNode(i).materials = &m_NodeMaterials[static_cast<size_t>(i)];
    for (const int path : {kRenderingPathDeferredShading, kRenderingPathForward})
    {
        device.log.clear();
        device.fogAtEvents.clear();
        renderLoop.Render(path, cull, nullptr, false);
        // On path 3 the forward pass follows the deferred final pass.
        const std::vector<std::string> expected = path == kRenderingPathDeferredShading
                                                      ? std::vector<std::string>{"quad", "event 10"}
                                                      : std::vector<std::string>{"event 10"};
        EXPECT_EQ(expected, device.log) << path;
        EXPECT_EQ((std::vector<bool>{path != kRenderingPathDeferredShading}), device.fogAtEvents) << path;
        EXPECT_TRUE(scene->GetUseFog()) << path;
    }
    camera->GetCommandBuffers().ClearAll();
    buffer->Release();
    SetGlobalManager(kRenderSettingsSlot, previousScene);
    DestroyObjectNow(scene);
}
// When the pool gives no G-buffer target every object is left over, and nothing has cleared the
// camera's target: the forward loop that draws them clears it first, as on the forward path. With
// the G-buffer the leftovers draw over its picture, uncleared.
TEST_F(DeferredShadingRenderTest, WithoutAGBufferTheForwardLoopClearsTheCameraBeforeTheLeftovers)
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->ClearRenderTarget(1, ColorRGBA(static_cast<float>(kCameraEventBeforeForwardOpaque), 0, 0, 1), 1.0f, 0);
    camera->GetCommandBuffers().Add(kCameraEventBeforeForwardOpaque, buffer);
    camera->SetClearFlags(kCameraClearSolidColor);
    AddObjects(2, forwardShader);
    RenderNodeQueue& queue = shared->queues[0];
    for (int i = 0; i < queue.GetRendererNodeCount(); ++i)
        queue.GetNode(i).materials = &m_NodeMaterials[static_cast<size_t>(i)];
    for (const bool gbuffer : {true, false})
    {
        // The pool sizes its textures by the current camera: without one it gives none.
        GetCameraManager()->SetCurrentCamera(gbuffer ? camera : nullptr);
        device.clears.clear();
        device.log.clear();
        renderLoop.Render(kRenderingPathDeferredShading, cull, nullptr, false);
        ASSERT_EQ("event 10", device.log.back()) << gbuffer;
        // The event's own clear comes last; what came before it tells who cleared.
        device.clears.pop_back();
        if (gbuffer)
        {
            ASSERT_FALSE(device.clears.empty());
            EXPECT_EQ("7 1.000000 0", device.clears.front()) << "the G-buffer cleared";
        }
        else
        {
            EXPECT_EQ((std::vector<std::string>{"7 1.000000 0"}), device.clears) << "the camera's clear, colour and depth";
        }
    }
    GetCameraManager()->SetCurrentCamera(camera);
    camera->GetCommandBuffers().ClearAll();
    buffer->Release();
}

TEST_F(DeferredShadingRenderTest, TheReflectionsRunBeforeTheLightsOnlyWhileTheirSettingIsOn)
{
    Shader* reflections = MakeShader("Hidden/Tested/DeferredReflections",
                                     {StoredSubShader({StoredPass("probes", nullptr), StoredPass("composite", nullptr)})});
    AddObjects(2, forwardShader);
    for (int mode : {0, 1})
    {
        settings->GetBuiltinShaderSetting(kBuiltinShaderDeferredReflections) = BuiltinShaderSettings{reflections->GetInstanceID(), mode};
        device.clears.clear();
        device.quads = 0;
        Render();
        EXPECT_EQ(mode != 0 ? 2 : 1, std::count(device.clears.begin(), device.clears.end(), "1 1.000000 0"))
            << "the reflections target's colour, then the final pass's";
        EXPECT_EQ(mode != 0 ? 2 : 1, device.quads) << "the composite, then the final pass";
        EXPECT_EQ(mode != 0, renderLoop.GetRenderTexture(kDeferredReflectionsTextureSlot) != nullptr) << mode;
    }
}
} // namespace
