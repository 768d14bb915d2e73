#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"

#include "Runtime/Camera/SceneCulling/CullingTypes.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Camera/RenderQueue/Testing/CullTestRenderer.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Camera/Lighting/Testing/ReflectionProbeTestFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace
{
// Renderer types of these tests: one with both fills, one without callbacks.
constexpr uint8_t kJobFilledType = 12;
constexpr uint8_t kUnregisteredType = 13;
// Renderers on this layer produce no node.
constexpr int kSkippedLayer = 31;

int g_MainThreadFills = 0;
int g_BeginCalls = 0;
int g_EndCalls = 0;
uintptr_t g_EndWord = 0;

void FillTestNode(RenderNodeFillJobData& job, int32_t item)
{
    RendererBase& renderer = *job.sceneNodes[job.visibleIndices[item]].renderer;
    RenderNode& node = job.nodes[job.nodeWriteIndex];
    memset(static_cast<void*>(&node), 0, sizeof(node));
    CopyRendererToRenderNode(renderer, GetRenderNodeFillLODFade(job, item), node);
    node.layer = renderer.GetLayer();
    ++job.nodeWriteIndex;
}

// The type's job fill: the run of its items, skipping the skipped layer and, for shadow-caster
// queues, renderers that cast no shadows.
void TestJobFill(RenderNodeFillJobData& job)
{
    int32_t item = job.currentItemIndex;
    for (; item < job.endItemIndex && GetRenderNodeFillItemType(job, item) == kJobFilledType; ++item)
    {
        const SceneNode& entry = job.sceneNodes[job.visibleIndices[item]];
        if ((entry.flags & kSceneNodeRemovalPending) != 0 || entry.renderer->GetLayer() == kSkippedLayer)
            continue;
        if ((job.queueFlags & kRenderNodeQueueShadowCasters) != 0 && entry.renderer->GetRendererData().castShadows == 0)
            continue;
        FillTestNode(job, item);
    }
    job.currentItemIndex = item;
}

void TestMainThreadFill(RenderNodeQueue&, RenderNodeFillJobData& job)
{
    ++g_MainThreadFills;
    TestJobFill(job);
}

uintptr_t TestBegin()
{
    ++g_BeginCalls;
    return 77;
}

void TestEnd(uintptr_t word)
{
    ++g_EndCalls;
    g_EndWord = word;
}

class RenderNodeQueueFill : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        m_Saved = GetRenderNodeFillCallbacks(kJobFilledType);
        RegisterRenderNodeFillCallbacks(kJobFilledType, &TestMainThreadFill, &TestJobFill, &TestBegin, &TestEnd);
        g_MainThreadFills = g_BeginCalls = g_EndCalls = 0;
        g_EndWord = 0;
        if (GetParam() > 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", GetParam());
    }
    void TearDown() override
    {
        if (GetParam() > 0)
            DestroyMainJobWorkerPool();
        RegisterRenderNodeFillCallbacks(kJobFilledType, m_Saved.mainThreadFill, m_Saved.jobFill, m_Saved.begin, m_Saved.end);
    }

    RenderNodeFillCallbacks m_Saved;
};

std::multiset<const RendererBase*> QueueRenderers(const RenderNodeQueue& queue)
{
    std::multiset<const RendererBase*> out;
    for (int i = 0; i < queue.GetRendererNodeCount(); ++i)
        out.insert(queue.GetNode(i).renderer);
    return out;
}

TEST_P(RenderNodeQueueFill, ThousandRenderersGiveOneNodeEachContiguouslyInEightBatchesWithFourWorkers)
{
    FillScene scene;
    for (int i = 0; i < 1000; ++i)
        scene.Add(kJobFilledType, i % 8);
    scene.Finish();
    RenderNodeQueue queue(kMemTempJobAlloc);
    RenderNodeFillContext* context = ScheduleRenderNodeFill(queue, scene.visible, scene.lists, nullptr, 0);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->jobCount, GetParam() == 4 ? 8u : 1u);
    if (GetParam() == 4)
        for (uint32_t j = 0; j < 8; ++j)
        {
            EXPECT_EQ(context->batchStart[j], 125u * j);
            EXPECT_EQ(context->batchCount[j], 125u);
        }
    EXPECT_FALSE(CompleteRenderNodeFill(context) == false) << "1000 nodes where there were none";
    EXPECT_EQ(queue.GetRendererNodeCount(), 1000);
    EXPECT_EQ(queue.GetNodeCount(), 1000);
    std::multiset<const RendererBase*> expected;
    for (const auto& renderer : scene.renderers)
        expected.insert(renderer.get());
    EXPECT_EQ(QueueRenderers(queue), expected);
    EXPECT_EQ(g_MainThreadFills, 0) << "the job fills made every node";
    EXPECT_EQ(g_BeginCalls, 1);
    EXPECT_EQ(g_EndCalls, 1);
    EXPECT_EQ(g_EndWord, 77u);
    queue.Cleanup();
}

TEST_P(RenderNodeQueueFill, SkippedRenderersLeaveNoHoleTheTailFillsTheEmptyBatch)
{
    FillScene scene;
    std::multiset<const RendererBase*> expected;
    for (int i = 0; i < 1000; ++i)
    {
        // With four workers the third batch is items 250 to 374: all skipped; elsewhere every fifth.
        const bool skipped = (i >= 250 && i < 375) || i % 5 == 0;
        scene.Add(kJobFilledType, skipped ? kSkippedLayer : 1);
        if (!skipped)
            expected.insert(scene.renderers.back().get());
    }
    scene.Finish();
    RenderNodeQueue queue(kMemTempJobAlloc);
    CompleteRenderNodeFill(ScheduleRenderNodeFill(queue, scene.visible, scene.lists, nullptr, 0));
    EXPECT_EQ(queue.GetRendererNodeCount(), static_cast<int>(expected.size()));
    EXPECT_EQ(QueueRenderers(queue), expected);
    for (int i = 0; i < queue.GetNodeCount(); ++i)
        EXPECT_NE(queue.GetNode(i).layer, kSkippedLayer) << i;
    queue.Cleanup();
}

TEST_P(RenderNodeQueueFill, TypesWithoutCallbacksFillOnTheMainThreadAfterTheJobNodes)
{
    FillScene scene;
    std::vector<const RendererBase*> unregistered;
    for (int i = 0; i < 600; ++i)
    {
        const bool plain = i % 3 == 0;
        scene.Add(plain ? kUnregisteredType : kJobFilledType, plain ? 2 : 1);
        if (plain)
            unregistered.push_back(scene.renderers.back().get());
    }
    // Removed while culling ran: passed over by the deferral.
    scene.nodes[3].flags = kSceneNodeRemovalPending;
    unregistered.erase(std::find(unregistered.begin(), unregistered.end(), scene.renderers[3].get()));
    scene.Finish();
    RenderNodeQueue queue(kMemTempJobAlloc);
    CompleteRenderNodeFill(ScheduleRenderNodeFill(queue, scene.visible, scene.lists, nullptr, 0));
    ASSERT_EQ(queue.GetRendererNodeCount(), 400 + 199);
    for (int i = 0; i < 400; ++i)
        EXPECT_EQ(queue.GetNode(i).renderer->GetRendererType(), kJobFilledType) << i;
    for (int i = 0; i < 199; ++i)
        EXPECT_EQ(queue.GetNode(400 + i).renderer, unregistered[i]) << "deferred items keep list order " << i;
    queue.Cleanup();
}

TEST_P(RenderNodeQueueFill, ShadowCasterFillsLeaveOutRenderersThatCastNoShadows)
{
    FillScene scene;
    for (int i = 0; i < 300; ++i)
        scene.Add(i % 2 == 0 ? kJobFilledType : kUnregisteredType, 1, static_cast<uint8_t>(i % 4 < 2 ? 0 : 1));
    scene.Finish();
    RenderNodeQueue queue(kMemTempJobAlloc);
    CompleteRenderNodeFill(ScheduleRenderNodeFill(queue, scene.visible, scene.lists, nullptr, kRenderNodeQueueShadowCasters));
    ASSERT_EQ(queue.GetRendererNodeCount(), 150);
    for (int i = 0; i < queue.GetNodeCount(); ++i)
        EXPECT_NE(queue.GetNode(i).block.castShadows, 0) << i;
    queue.Cleanup();
}

INSTANTIATE_TEST_SUITE_P(Workers, RenderNodeQueueFill, testing::Values(0, 4));

// Group 1 cross-fades its levels 0 and 1 at 0.3 (the weight of level 0), group 2 reports the
// percentage position 0.25 of its one level: each renderer's node carries its own level's share,
// as the shaders read it.
TEST(RenderNodeQueue, LODFadesAreEachRenderersShareOfItsGroupsFade)
{
    const float fades[3] = {0.0f, 0.3f, 0.25f};
    const uint8_t masks[3] = {0, 0b11, 0b1};
    const LODDataSet set = {masks, 3, fades};
    const LODDataArray lod = {&set, 1};
    const struct
    {
        uint16_t group;
        uint32_t mask;
        float fade;
    } cases[] = {
        {1, 0b01, 0.3f},   // the more detailed level: the fade itself
        {1, 0b10, 0.7f},   // the less detailed level: the rest
        {1, 0b11, 0.0f},   // in both levels: drawn whole
        {2, 0b01, -0.25f}, // a settled level's percentage, negative
        {2, 0, 0.0f},      // no mask: no fade
        {7, 0b01, 0.0f},   // past the set
    };
    FillScene scene;
    for (const auto& c : cases)
    {
        scene.Add(kUnregisteredType, 1);
        scene.nodes.back().lodGroup = c.group;
        scene.nodes.back().lodMask = c.mask;
    }
    scene.Finish();
    RenderNodeQueue queue(kMemTempJobAlloc);
    CompleteRenderNodeFill(ScheduleRenderNodeFill(queue, scene.visible, scene.lists, &lod, 0));
    ASSERT_EQ(queue.GetNodeCount(), static_cast<int>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_FLOAT_EQ(cases[i].fade, queue.GetNode(static_cast<int>(i)).lodFade) << i;
    queue.Cleanup();
}
} // namespace

namespace
{
using ReflectionProbeTestFixtures::ReflectionProbeTest;

// A queue filled once keeps the probes of that frame while the registry changes its own context;
// the next fill takes the new one, and the clean-up empties the copy.
TEST_F(ReflectionProbeTest, AFilledQueueKeepsItsCopyOfTheProbeContext)
{
    ReflectionProbe* first = NewProbe("First", Vector3f(0, 0, 0));
    NewProbe("Second", Vector3f(10, 0, 0));
    ReflectionProbeRegistry& registry = *GetReflectionProbeRegistry();
    registry.SetDefaultReflection(0, 0.5f);
    RenderNodeQueue queue(kMemTempJobAlloc);
    const IndexList visible[kSceneListCount] = {};
    const SceneList lists[kSceneListCount] = {};
    // Nothing is visible: no fill is scheduled, yet the copy is taken.
    EXPECT_EQ(nullptr, ScheduleRenderNodeFill(queue, visible, lists, nullptr, kRenderNodeQueueMainFlags));
    ASSERT_EQ(2u, queue.GetReflectionProbeContext().m_CubeBoxes.size());

    first->SetEnabled(false);
    registry.RebuildSlots();
    ASSERT_EQ(1u, registry.GetContext().m_CubeBoxes.size());
    const ReflectionProbeContext& copy = queue.GetReflectionProbeContext();
    ASSERT_EQ(2u, copy.m_CubeBoxes.size());
    ASSERT_EQ(2u, copy.m_CubeRecords.size());
    EXPECT_EQ(Vector3f(0, 0, 0), copy.m_CubeBoxes[0].m_Center);
    EXPECT_EQ(Vector3f(10, 0, 0), copy.m_CubeBoxes[1].m_Center);
    EXPECT_EQ(0, std::memcmp(&copy.m_DefaultBinding, &registry.GetContext().m_DefaultBinding, sizeof(copy.m_DefaultBinding)));
    ReflectionProbeBinding out;
    out.Clear();
    copy.FillBinding(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), -1, -1, 1, out);
    EXPECT_EQ(Vector3f(0, 0, 0), out.probe0Box.m_Center) << "the removed probe still lights this frame's queue";

    ScheduleRenderNodeFill(queue, visible, lists, nullptr, kRenderNodeQueueMainFlags);
    ASSERT_EQ(1u, queue.GetReflectionProbeContext().m_CubeBoxes.size());
    EXPECT_EQ(Vector3f(10, 0, 0), queue.GetReflectionProbeContext().m_CubeBoxes[0].m_Center);
    queue.Cleanup();
    EXPECT_TRUE(queue.GetReflectionProbeContext().m_CubeBoxes.empty());
    EXPECT_TRUE(queue.GetReflectionProbeContext().m_CubeRecords.empty());
}
} // namespace
