// The light pre-pass base pass over a recording device with the temporary pool: the target and its
// clears, each object's stencil code, receivers inside the shadow distance, the objects handed back
// to the forward loop in order, several base passes and named sub-shaders, and a pool that gives no
// target.
#include "Runtime/Camera/RenderLoops/NormalsSpecularPass.h"

#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/CameraState.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Camera/RenderLoops/LegacyDeferredLoop.h"
#include "Runtime/Camera/RenderLoops/LightBufferPass.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/VR/VRDeviceInterface.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace
{
using namespace ParsedShaderTesting;

std::vector<std::string> g_BaseDraws;

void RecordBaseDraw(RenderNodeQueue&, int nodeIndex, const uint32_t*, int)
{
    g_BaseDraws.push_back("draw " + std::to_string(nodeIndex));
}

// The shader fixture's set-up and clean-up, run inside the camera fixture.
class ShaderSupport : public ParsedShaderFixture
{
public:
    void Begin() { SetUp(); }
    void End() { TearDown(); }
    using ParsedShaderFixture::LoadShader;
    void TestBody() override {}
};

class NormalsSpecularPassTest : public CameraTestFixtures::CameraTest
{
protected:
    class Device : public RecordingPassDevice
    {
    public:
        void Clear(uint32_t flags, const float*, float depth, int stencil) override
        {
            Record("clear " + std::to_string(flags) + " " + std::to_string(depth) + " " + std::to_string(stencil));
        }
    };

    void SetUp() override
    {
        CameraTest::SetUp();
        screen.width = 64;
        screen.height = 64;
        m_Shaders.Begin();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        InitBuiltinShaderParamRegistry();
        CreateTempRenderTexturePool();
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
        g_BaseDraws.clear();
        camera = NewCamera();
        GetCameraManager()->SetCurrentCamera(camera);
        void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        shared = new (memory) SharedRenderData();
        renderLoop.BeginFrame(*camera, shared);
        renderLoop.GetContext()->worldToCamera = Matrix4x4f::kIdentity;
        loop.context = renderLoop.GetContext();
        loop.objects = &objects;
        loop.lightProbeContext.flags = 3;
        loop.shadowDistance = 20.0f;
        FillLayerStencilTable(0, table);
        base = m_Shaders.LoadShader("Base", {StoredSubShader({StoredPass("forward", "FORWARDBASE"), StoredPass("base", "PREPASSBASE"),
                                                              StoredPass("final", "PREPASSFINAL")})});
        forward = m_Shaders.LoadShader("Forward", {StoredSubShader({StoredPass("forward", "FORWARDBASE")})});
    }
    void TearDown() override
    {
        renderLoop.EndFrame();
        shared->Release();
        for (Material* material : materials)
            DestroyObjectNow(material);
        GetCameraManager()->SetCurrentCamera(nullptr);
        GetTempRenderTexturePool()->DestroyAll();
        DestroyTempRenderTexturePool();
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        m_Shaders.End();
        CameraTest::TearDown();
    }

    // An object of a new node drawn with the shader's material (one per shader), at view depth 5.
    RenderNode& AddObject(Shader* shader, float depth = 5.0f)
    {
        Material*& material = shaderMaterials[shader];
        if (material == nullptr)
        {
            material = Material::CreateMaterial(shader, 0);
            materials.push_back(material);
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
        node.block.worldAABB = AABB(Vector3f(0, 0, depth), Vector3f(0.5f, 0.5f, 0.5f));
        node.lightProbeProxyVolumeIndex = -1;
        node.materialCount = 1;
        node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&RecordBaseDraw);
        RenderObject object;
        std::memset(static_cast<void*>(&object), 0, sizeof(object));
        object.shader = shader;
        object.nodeIndex = static_cast<uint32_t>(index);
        object.renderQueue = 2000;
        object.subShaderIndex = -1;
        object.negatedViewDepth = depth;
        objects.push_back(object);
        loop.order.push_back(static_cast<int32_t>(loop.order.size()));
        return node;
    }
    RenderTexture* Render()
    {
        RenderNodeQueue& queue = shared->queues[0];
        for (int i = 0; i < queue.GetRendererNodeCount(); ++i)
            queue.GetNode(i).materials = &nodeMaterials[static_cast<size_t>(i)];
        device.calls.clear();
        g_BaseDraws.clear();
        receiverBounds = MinMaxAABB();
        leftovers.clear();
        ShaderPassContext& global = *GetDefaultShaderPassContext();
        global.stencilStateEnabled = 0;
        RenderTexture* target = RenderNormalsSpecularPass(loop, nullptr, table, leftovers, receiversFound, receiverBounds);
        global.stencilStateEnabled = 1;
        return target;
    }
    // The clears, stencil references and binds in call order, then the draws.
    std::vector<std::string> Seen() const
    {
        std::vector<std::string> seen;
        for (const std::string& call : device.calls)
            if (call.rfind("stencil ", 0) == 0 || call.rfind("clear ", 0) == 0 || call == "bind main thread")
                seen.push_back(call == "bind main thread" ? "bind" : call);
        for (const std::string& draw : g_BaseDraws)
            seen.push_back(draw);
        return seen;
    }
    void SetOrder(std::initializer_list<int32_t> order)
    {
        loop.order.clear();
        for (int32_t index : order)
            loop.order.push_back(index);
    }
    std::vector<uint32_t> LeftoverNodes() const
    {
        std::vector<uint32_t> nodes;
        for (const RenderObject& object : leftovers)
            nodes.push_back(object.nodeIndex);
        return nodes;
    }

    ShaderSupport m_Shaders;
    Device device;
    Camera* camera = nullptr;
    SharedRenderData* shared = nullptr;
    RenderLoop renderLoop;
    dynamic_array<RenderObject> objects{kMemTempAlloc};
    dynamic_array<RenderObject> leftovers{kMemTempAlloc};
    LegacyDeferredLoopState loop;
    LayerStencilTable table;
    MinMaxAABB receiverBounds;
    bool receiversFound = false;
    Shader* base = nullptr;
    Shader* forward = nullptr;
    std::map<Shader*, Material*> shaderMaterials;
    std::vector<Material*> materials;
    std::vector<RenderNodeMaterial> nodeMaterials;
    bool m_OwnsPassContext = false;
};

TEST_F(NormalsSpecularPassTest, TheTargetIsNamedKeptInItsSlotAndClearedWithDepthAndStencilUnlessTheCameraClearsNothing)
{
    RenderTexture* target = Render();
    ASSERT_NE(nullptr, target);
    EXPECT_STREQ("Deferred NormalsSpec", target->GetName());
    EXPECT_EQ(target, renderLoop.GetRenderTexture(kNormalsSpecularTextureSlot));
    EXPECT_EQ((std::vector<std::string>{"clear 7 1.000000 0"}), Seen());

    renderLoop.SetRenderTexture(kNormalsSpecularTextureSlot, nullptr);
    camera->SetClearFlags(4);
    ASSERT_NE(nullptr, Render());
    EXPECT_EQ((std::vector<std::string>{"clear 1 1.000000 0"}), Seen()) << "colour only: depth and stencil are kept";
}

// A headset that keeps each opaque-pass notice and marks it among the draws.
class BasePassNoticeVR : public VRDeviceInterface
{
public:
    void InvalidateEyeTextures() override {}
    void NotifyOpaquePass(int32_t targetEye, float separation, float convergence, bool mirror) override
    {
        notices.push_back({static_cast<float>(targetEye), separation, convergence, mirror ? 1.0f : 0.0f});
        g_BaseDraws.push_back("vr");
    }
    std::vector<std::vector<float>> notices;
};

TEST_F(NormalsSpecularPassTest, AHeadsetHearsOfTheOpaquePassOnceWithTheCamerasStereoValuesBeforeTheDraws)
{
    BasePassNoticeVR headset;
    VRDeviceInterface* saved = GetVRInterface();
    SetVRInterface(&headset);
    CameraState& state = camera->GetState();
    state.m_TargetEye = 2;
    state.m_StereoSeparation = 0.064f;
    state.m_StereoConvergence = 7.0f;
    state.m_StereoMirrorMode = true;
    AddObject(base);
    AddObject(base);
    Render();
    SetVRInterface(saved);
    ASSERT_EQ(1u, headset.notices.size());
    EXPECT_EQ((std::vector<float>{2.0f, 0.064f, 7.0f, 1.0f}), headset.notices[0]);
    EXPECT_EQ((std::vector<std::string>{"vr", "draw 0", "draw 1"}), g_BaseDraws);
}

TEST_F(NormalsSpecularPassTest, EachObjectWritesItsDrawnBakedShadowAndLayerCode)
{
    // Layers 3, 6 and 8 get bits 3, 2 and 1.
    FillLayerStencilTable((1u << 3) | (1u << 6) | (1u << 8), table);
    // Dynamic, beyond the shadow distance, on the layer with bit 2: 128 + 64 + 32 + 4.
    AddObject(base, 30.0f).layer = 6;
    // Lightmapped, inside, on a layer without a bit: 128.
    AddObject(base).block.lightmapIndex = 2;
    // A stored layer past 31 indexes no table entry.
    AddObject(base).layer = 40;
    Render();
    const std::vector<std::string> expected = {"clear 7 1.000000 0", "bind", "stencil 228", "bind", "stencil 128",
                                               "bind", "stencil 192", "draw 0", "draw 1", "draw 2"};
    EXPECT_EQ(expected, Seen());
    const GfxStencilState* stencil = device.lastStencil;
    ASSERT_NE(nullptr, stencil);
    EXPECT_EQ(0xEF, stencil->writeMask) << "bit 4 is the light pass's scratch";
    EXPECT_EQ(8, stencil->front.func);
    EXPECT_EQ(2, stencil->back.pass);
}

TEST_F(NormalsSpecularPassTest, ReceiversInsideTheDistanceGrowTheBoundsAndOnlyLeftoverOnesAreFound)
{
    // Its centre lies beyond the distance, its bounds reach back inside.
    RenderNode& reaching = AddObject(base, 21.0f);
    reaching.block.receiveShadows = 1;
    reaching.block.worldAABB = AABB(Vector3f(0, 0, 21), Vector3f(0.5f, 0.5f, 2.0f));
    Render();
    EXPECT_TRUE(receiverBounds.IsValid()) << "a reach-back counts as inside";
    EXPECT_FALSE(receiversFound) << "a drawn receiver only grows the bounds";
    EXPECT_EQ((std::vector<std::string>{"clear 7 1.000000 0", "bind", "stencil 192", "draw 0"}), Seen());

    AddObject(forward, 50.0f).block.receiveShadows = 1;
    Render();
    EXPECT_FALSE(receiversFound) << "a leftover beyond the distance is not found";
    objects[1].negatedViewDepth = 10.0f;
    Render();
    EXPECT_TRUE(receiversFound);
}

TEST_F(NormalsSpecularPassTest, LeftoversKeepTheSortedOrderAndAreNotDrawn)
{
    AddObject(forward);
    AddObject(base);
    AddObject(forward);
    AddObject(forward);
    // The walk goes by the order, not by the array.
    SetOrder({3, 1, 0, 2});
    Render();
    EXPECT_EQ((std::vector<uint32_t>{3, 0, 2}), LeftoverNodes());
    EXPECT_EQ((std::vector<std::string>{"clear 7 1.000000 0", "bind", "stencil 192", "draw 1"}), Seen());
}

TEST_F(NormalsSpecularPassTest, TwoBasePassesReapplyStateAndANamedSubShaderWins)
{
    Shader* twice = m_Shaders.LoadShader(
        "Twice", {StoredSubShader({StoredPass("a", "PREPASSBASE"), StoredPass("b", "PREPASSBASE")})});
    AddObject(twice);
    Render();
    EXPECT_EQ((std::vector<std::string>{"clear 7 1.000000 0", "bind", "stencil 192", "bind", "stencil 192", "draw 0", "draw 0"}),
              Seen());

    // Sub-shader 1 has the base pass; the shader's own choice for the path is sub-shader 0.
    Shader* named = m_Shaders.LoadShader("Named", {StoredSubShader({StoredPass("forward", "FORWARDBASE")}),
                                                   StoredSubShader({StoredPass("base", "PREPASSBASE")})});
    objects.clear();
    loop.order.clear();
    AddObject(named);
    Render();
    EXPECT_EQ(1u, leftovers.size()) << "no base pass in the shader's own sub-shader";
    objects[0].subShaderIndex = 1;
    Render();
    EXPECT_TRUE(leftovers.empty());
    EXPECT_EQ((std::vector<std::string>{"clear 7 1.000000 0", "bind", "stencil 192", "draw 1"}), Seen());
}

TEST_F(NormalsSpecularPassTest, WithoutATargetFromThePoolNothingIsDrawnAndEveryObjectIsALeftover)
{
    AddObject(base);
    AddObject(forward);
    SetOrder({1, 0});
    GetCameraManager()->SetCurrentCamera(nullptr);
    EXPECT_EQ(nullptr, Render());
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), LeftoverNodes());
    EXPECT_TRUE(Seen().empty());
    EXPECT_EQ(nullptr, renderLoop.GetRenderTexture(kNormalsSpecularTextureSlot));
    EXPECT_EQ(0, GetTempRenderTexturePool()->GetInUseCount());
}
} // namespace
