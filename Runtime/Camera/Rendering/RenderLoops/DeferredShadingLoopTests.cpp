// The G-buffer draw job over hand-made render nodes on a recording device: the stencil reference
// of each object (drawn, no baked lighting, beyond the shadow distance, its layer's bit), a new
// set-up for an object whose reference differs, only the "DEFERRED" pass of a sub-shader drawn,
// objects flagged forward skipped, and a range starting mid-order set up in full.
#include "Runtime/Camera/Rendering/RenderLoops/DeferredShadingLoop.h"

#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/CameraCulling.h"
#include "Runtime/Camera/Rendering/MeshDrawing.h"
#include "Runtime/Camera/Rendering/RendererBase.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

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
} // namespace
