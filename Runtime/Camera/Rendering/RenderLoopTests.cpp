// The render loop's frame context from one render to the next: a render starts from a fresh
// context's state over the frame's shared render data, the last frame's data is let go when its
// render ends, and a context that a render job still holds is left to the job.
#include "Runtime/Camera/Rendering/RenderLoop.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

using namespace CameraTestFixtures;

namespace
{
class RenderLoopTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        camera = NewCamera();
        for (SharedRenderData*& shared : frames)
        {
            void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
            shared = new (memory) SharedRenderData();
        }
    }
    void TearDown() override
    {
        loop.EndFrame();
        for (SharedRenderData* shared : frames)
            shared->Release();
        CameraTest::TearDown();
    }

    // What a render's passes leave in the context.
    static void FillAsARenderWould(RenderLoopContext& context)
    {
        std::memset(static_cast<void*>(&context.cullingParameters), 0x5A, sizeof(context.cullingParameters));
        context.shadowCache = reinterpret_cast<ShadowMapCache*>(16);
        context.worldToCamera.MakeTranslation(Vector3f(1.0f, 2.0f, 3.0f));
        context.pixelRect = GfxRectInt{1, 2, 30, 40};
        context.cameraPosition = Vector3f(4.0f, 5.0f, 6.0f);
        context.orthographicSort = context.stereo = context.hasReplacementShader = true;
        context.opaqueObjects.push_back(RenderObject{});
        context.transparentObjects.push_back(RenderObject{});
        context.depthPassState = &context;
        context.depthPassIndex = 3;
    }

    // Every field as a fresh context over `shared` has it.
    void ExpectFresh(const RenderLoopContext& context, SharedRenderData* shared)
    {
        static const unsigned char kZeros[sizeof(CameraCullingParameters)] = {};
        EXPECT_EQ(0, std::memcmp(&context.cullingParameters, kZeros, sizeof(kZeros)));
        EXPECT_EQ(context.camera, camera);
        EXPECT_EQ(context.loop, &loop);
        EXPECT_EQ(context.shadowCache, nullptr);
        EXPECT_EQ(0, std::memcmp(&context.worldToCamera, &Matrix4x4f::kIdentity, sizeof(Matrix4x4f)));
        EXPECT_EQ(context.pixelRect.x | context.pixelRect.y | context.pixelRect.width | context.pixelRect.height, 0);
        EXPECT_EQ(context.cameraPosition.x + context.cameraPosition.y + context.cameraPosition.z, 0.0f);
        EXPECT_FALSE(context.orthographicSort || context.stereo || context.hasReplacementShader);
        EXPECT_EQ(context.sharedRenderData, shared);
        EXPECT_EQ(context.mainQueue, &shared->queues[0]);
        EXPECT_EQ(context.shadowQueue, &shared->queues[1]);
        EXPECT_TRUE(context.opaqueObjects.empty());
        EXPECT_TRUE(context.transparentObjects.empty());
        EXPECT_EQ(context.depthPassState, nullptr);
        EXPECT_EQ(context.depthPassIndex, -1);
        // A context outlives its frame: nothing of it is job memory, which is expected back within
        // four frames.
        EXPECT_EQ(context.GetMemoryLabel(), kMemRenderer);
        EXPECT_EQ(context.opaqueObjects.get_memory_label(), kMemRenderer);
        EXPECT_EQ(context.transparentObjects.get_memory_label(), kMemRenderer);
    }

    Camera* camera = nullptr;
    RenderLoop loop;
    SharedRenderData* frames[3] = {};
};

TEST_F(RenderLoopTest, EachRenderStartsFromAFreshContextOverItsOwnFramesData)
{
    // Three renders, each over another frame's data: a render holds its frame's data (one
    // reference beside the test's) and lets it go at its end, whatever the last render left.
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        loop.BeginFrame(*camera, frames[frame]);
        ASSERT_NE(loop.GetContext(), nullptr);
        ExpectFresh(*loop.GetContext(), frames[frame]);
        EXPECT_EQ(frames[frame]->refCount, 2);
        FillAsARenderWould(*loop.GetContext());
        loop.EndFrame();
        EXPECT_EQ(loop.GetContext(), nullptr);
        EXPECT_EQ(frames[frame]->refCount, 1);
    }
    // A frame without shared render data has no queues either.
    loop.BeginFrame(*camera, nullptr);
    EXPECT_EQ(loop.GetContext()->sharedRenderData, nullptr);
    EXPECT_EQ(loop.GetContext()->mainQueue, nullptr);
    EXPECT_EQ(loop.GetContext()->shadowQueue, nullptr);
}

TEST_F(RenderLoopTest, AContextARenderJobStillHoldsIsLeftToTheJob)
{
    loop.BeginFrame(*camera, frames[0]);
    RenderLoopContext* held = loop.GetContext();
    FillAsARenderWould(*held);
    held->AddRef();
    loop.EndFrame();
    // The job reads what the render left, and the frame's data with it, until it lets go.
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(held->sharedRenderData, frames[0]);
    EXPECT_EQ(frames[0]->refCount, 2);
    EXPECT_EQ(held->opaqueObjects.size(), 1u);
    EXPECT_EQ(held->depthPassIndex, 3);

    // The next render, while the job still runs, draws in a context of its own.
    loop.BeginFrame(*camera, frames[1]);
    ASSERT_NE(loop.GetContext(), held);
    ExpectFresh(*loop.GetContext(), frames[1]);
    EXPECT_EQ(held->depthPassIndex, 3);
    EXPECT_EQ(held->pixelRect.width, 30);
    held->Release();
    EXPECT_EQ(frames[0]->refCount, 1);

    // And once nothing else holds the render's context, the one after starts fresh in it too.
    FillAsARenderWould(*loop.GetContext());
    loop.EndFrame();
    loop.BeginFrame(*camera, frames[2]);
    ExpectFresh(*loop.GetContext(), frames[2]);
    EXPECT_EQ(frames[1]->refCount, 1);
}
} // namespace
