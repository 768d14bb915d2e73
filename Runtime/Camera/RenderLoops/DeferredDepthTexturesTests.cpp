// The deferred depth helpers on a recording device of a chosen type: which device types copy the
// depth buffer into "Deferred Depth", what a pool without textures leaves behind, and the combine
// pass without its shader.
#include "Runtime/Camera/RenderLoops/DeferredDepthTextures.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Camera/Rendering/Testing/CameraDepthRenderJobsTestFixtures.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

using namespace CameraTestFixtures;

namespace
{
// The recording device as another device type, counting the depth copies.
class TypedDepthDevice : public DrawRecordingDevice
{
public:
    void SetRenderer(int renderer) { m_Renderer = renderer; }
    void ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) override { ++depthCopies; }
    int depthCopies = 0;
};

class DeferredDepthTexturesTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        m_SavedCaps = *GetGraphicsCaps();
        m_SavedTextureCaps = GetTextureDeviceCaps();
        GetGraphicsCaps()->npotRenderTextureSupport = 2;
        for (int format : {0, 1})
        {
            GetGraphicsCaps()->supportsRenderTextureFormat[format] = 1;
            GetTextureDeviceCaps().supportsRenderTextureFormat[format] = 1;
        }
        SetGfxDevice(&device);
        CreateTempRenderTexturePool();
        screen.width = 64;
        screen.height = 32;
        camera = NewCamera();
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
    }
    void TearDown() override
    {
        loop.EndFrame();
        GetCameraManager()->SetCurrentCamera(nullptr);
        GetTempRenderTexturePool()->DestroyAll();
        DestroyTempRenderTexturePool();
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        SetGfxDevice(nullptr);
        *GetGraphicsCaps() = m_SavedCaps;
        GetTextureDeviceCaps() = m_SavedTextureCaps;
        CameraTest::TearDown();
    }

    TypedDepthDevice device;
    Camera* camera = nullptr;
    RenderLoop loop;
    GraphicsCaps m_SavedCaps;
    TextureDeviceCaps m_SavedTextureCaps;
    bool m_OwnsPassContext = false;
};

TEST_F(DeferredDepthTexturesTest, OnlyOpenGLCoreAndES3CopyTheDepthIntoDeferredDepth)
{
    GetCameraManager()->SetCurrentCamera(camera);
    struct Case
    {
        int renderer;
        bool made;
    } cases[] = {{kGfxRendererOpenGLCore, true}, {kGfxRendererOpenGLES3x, true}, {kGfxRendererOpenGLES20, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.renderer);
        loop.BeginFrame(*camera, nullptr);
        device.SetRenderer(c.renderer);
        device.depthCopies = 0;
        RenderTexture* texture = reinterpret_cast<RenderTexture*>(1);
        TextureID id = 77;
        bool made = false;
        ResolveDeferredDepthTexture(device, loop, 2, texture, id, made);
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(device.depthCopies, c.made ? 1 : 0);
        RenderTexture* slot = loop.GetRenderTexture(kRenderLoopSlotDeferredDepth);
        if (c.made)
        {
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(texture, slot);
            EXPECT_EQ(std::string(slot->GetName()), kDeferredDepthTextureName);
            EXPECT_EQ(id, slot->GetTextureID());
            EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 1);
        }
        else
        {
            EXPECT_EQ(slot, nullptr);
            EXPECT_EQ(texture, reinterpret_cast<RenderTexture*>(1));
            EXPECT_EQ(id, 77u);
        }
        // The frame's end hands the slot's texture back.
        loop.EndFrame();
        EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 0);
    }
}

// The loop hands back exactly the textures its slots hold when the frame ends, also when the next
// frame begins over one not ended: none twice, none after its slot was emptied or refilled. The
// slots from 3 to the last are stored; 2 and below (the active and the camera's targets) and any
// past the last never are.
TEST_F(DeferredDepthTexturesTest, TheFramesEndHandsBackWhatTheSlotsHoldOnce)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    const auto take = [&pool]() { return pool.Get(16, 16, 0, 0, 0, 0, 0, 1); };
    for (const bool endedByNextBegin : {false, true})
    {
        SCOPED_TRACE(endedByNextBegin ? "ended by the next begin" : "ended");
        loop.BeginFrame(*camera, nullptr);
        RenderTexture* kept = take();
        RenderTexture* replaced = take();
        RenderTexture* replacing = take();
        RenderTexture* emptied = take();
        RenderTexture* last = take();
        RenderTexture* lowest = take();
        ASSERT_TRUE(kept != nullptr && replaced != nullptr && replacing != nullptr && emptied != nullptr && last != nullptr &&
                    lowest != nullptr);
        loop.SetRenderTexture(3, lowest);
        loop.SetRenderTexture(4, kept);
        loop.SetRenderTexture(7, replaced);
        loop.SetRenderTexture(7, replacing);
        loop.SetRenderTexture(10, emptied);
        loop.SetRenderTexture(10, nullptr);
        loop.SetRenderTexture(kRenderLoopBuiltinTargetCount - 1, last);
        loop.SetRenderTexture(2, emptied);
        loop.SetRenderTexture(kRenderLoopBuiltinTargetCount, emptied);
        EXPECT_EQ(nullptr, loop.GetRenderTexture(2));
        EXPECT_EQ(lowest, loop.GetRenderTexture(3));
        EXPECT_EQ(last, loop.GetRenderTexture(kRenderLoopBuiltinTargetCount - 1));
        EXPECT_EQ(nullptr, loop.GetRenderTexture(kRenderLoopBuiltinTargetCount));
        EXPECT_EQ(replacing, loop.GetRenderTexture(7));
        EXPECT_EQ(nullptr, loop.GetRenderTexture(10));
        EXPECT_EQ(6, pool.GetInUseCount());
        if (endedByNextBegin)
            loop.BeginFrame(*camera, nullptr);
        else
            loop.EndFrame();
        EXPECT_EQ(2, pool.GetInUseCount()) << "the replaced and the emptied textures stay with their taker";
        for (int slot = 0; slot < kRenderLoopBuiltinTargetCount; ++slot)
            EXPECT_EQ(nullptr, loop.GetRenderTexture(slot)) << slot;
        loop.EndFrame();
        EXPECT_EQ(2, pool.GetInUseCount()) << "a second end hands nothing back again";
        pool.Release(replaced);
        pool.Release(emptied);
        EXPECT_EQ(0, pool.GetInUseCount());
    }
}

// A render starts with empty slots: what a slot held before it belongs to no pass of this render.
TEST_F(DeferredDepthTexturesTest, EveryRenderStartsWithEmptySlots)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    loop.BeginFrame(*camera, nullptr);
    RenderTexture* earlier = pool.Get(16, 16, 0, 0, 0, 0, 0, 1);
    ASSERT_NE(nullptr, earlier);
    loop.SetRenderTexture(4, earlier);
    ASSERT_EQ(earlier, loop.GetRenderTexture(4)) << "the slot holds its texture until the render starts";
    CameraCullData cullData = {};
    loop.Render(kRenderingPathForward, cullData, nullptr, false);
    for (int slot = 0; slot < kRenderLoopBuiltinTargetCount; ++slot)
        EXPECT_EQ(nullptr, loop.GetRenderTexture(slot)) << slot;
    loop.EndFrame();
    pool.Release(earlier);
    EXPECT_EQ(0, pool.GetInUseCount());
}

TEST_F(DeferredDepthTexturesTest, APoolWithoutATextureLeavesTheOutputsAndMakesNothing)
{
    // Camera-sized requests without a current camera get nothing from the pool.
    loop.BeginFrame(*camera, nullptr);
    device.SetRenderer(kGfxRendererOpenGLCore);
    RenderTexture* texture = nullptr;
    TextureID id = 5;
    bool made = false;
    ResolveDeferredDepthTexture(device, loop, 2, texture, id, made);
    EXPECT_FALSE(made);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(device.depthCopies, 0);
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    EXPECT_EQ(RenderBasePassDepth(*loop.GetContext(), objects, nullptr, *GetDefaultShaderPassContext()), nullptr);
    EXPECT_EQ(loop.GetRenderTexture(kRenderLoopSlotBasePassDepth), nullptr);
}

TEST_F(DeferredDepthTexturesTest, WithoutTheCombineShaderThereIsNoDepthNormalsTextureOnEveryCall)
{
    GetCameraManager()->SetCurrentCamera(camera);
    loop.BeginFrame(*camera, nullptr);
    for (int call = 0; call < 2; ++call)
    {
        EXPECT_EQ(RenderCombinedDepthNormals(*loop.GetContext()), nullptr);
        EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 0);
    }
}
TEST_F(DeferredDepthTexturesTest, NoLeftoversOrNoDepthTargetBindsAndDrawsNothing)
{
    GetCameraManager()->SetCurrentCamera(camera);
    void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    SharedRenderData* shared = new (memory) SharedRenderData();
    loop.BeginFrame(*camera, shared);
    RenderLoopContext& context = *loop.GetContext();
    const size_t setupsBefore = device.targetSetups.size();
    dynamic_array<RenderObject> none(kMemTempAlloc);
    DrawLeftoverObjectsDepth(context, nullptr, nullptr, nullptr, nullptr, true);
    DrawLeftoverObjectsDepth(context, nullptr, &none, nullptr, nullptr, true);
    EXPECT_EQ(device.targetSetups.size(), setupsBefore);

    // A list without a depth target to add to changes nothing either.
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    objects.push_back(RenderObject{});
    camera->SetDepthTextureMode(kDepthTextureDepth | kDepthTextureDepthNormals);
    UpdateCameraDepthTextures(context, nullptr, nullptr, objects, false, false, true);
    UpdateCameraDepthTextures(context, nullptr, nullptr, none, false, false, true);
    EXPECT_EQ(device.targetSetups.size(), setupsBefore);
    EXPECT_TRUE(device.clears.empty());
    loop.EndFrame();
    shared->Release();
}
} // namespace

namespace
{
using CameraDepthRenderJobsTesting::CameraDepthRenderJobsTest;
using CameraDepthRenderJobsTesting::g_DepthDraws;

// The deferred loops' leftovers add their casters' depth to the camera target: all of them when the
// camera wants a depth texture, else only the shadow receivers (screen-space shadows read it there).
TEST_F(CameraDepthRenderJobsTest, WithoutADepthTextureOnlyTheLeftoverShadowReceiversAddTheirDepth)
{
    Shader* caster = CasterShader("Opaque");
    Shader* noCaster = CasterShader("Opaque", false);
    const int receiver = AddNode(caster, {-1}, Vector3f(0, 0, -3));
    const int receiverWithoutCaster = AddNode(noCaster, {-1}, Vector3f(0, 0, -4));
    const int nonReceiver = AddNode(caster, {-1}, Vector3f(0, 0, -5));
    shared->queues[0].GetNode(receiver).block.receiveShadows = 1;
    shared->queues[0].GetNode(receiverWithoutCaster).block.receiveShadows = 1;
    LinkMaterials();
    dynamic_array<RenderObject> leftovers(kMemTempAlloc);
    for (int node : {receiver, receiverWithoutCaster, nonReceiver})
    {
        RenderObject object = ObjectOf(node, 0, 3.0f + static_cast<float>(node));
        object.shader = node == receiverWithoutCaster ? noCaster : caster;
        leftovers.push_back(object);
    }
    RenderLoopContext context;
    shared->AddRef();
    context.sharedRenderData = shared;
    context.mainQueue = &shared->queues[0];

    DrawLeftoverObjectsDepth(context, nullptr, &leftovers, nullptr, nullptr, false);
    EXPECT_EQ(g_DepthDraws, (std::vector<int>{receiver}));
    g_DepthDraws.clear();
    DrawLeftoverObjectsDepth(context, nullptr, &leftovers, nullptr, nullptr, true);
    EXPECT_EQ(g_DepthDraws, (std::vector<int>{receiver, nonReceiver}));
}
} // namespace
