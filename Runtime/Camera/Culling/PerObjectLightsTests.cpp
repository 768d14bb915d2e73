#include "Runtime/Camera/Culling/PerObjectLights.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/Culling/Testing/PerObjectLightScene.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
using PerObjectLightTesting::AddNode;
using PerObjectLightTesting::LightSet;

TEST(PerObjectLights, BatchMinimumHoldsAboutFiveHundredPairsAndNeverDividesByZero)
{
    struct Case
    {
        uint32_t nodes;
        uint32_t lights;
        uint32_t minimum;
    };
    const Case cases[] = {
        {1, 1, 1},
        {1000, 1, 500},
        {1000, 8, 62},
        {10, 1000, 1},
        {100000, 4, 125},
        // 65,536 x 65,536 is 2^32: in 32 bits the pair count wraps to 0 and the divisor with it.
        {65536, 65536, 1},
        {0xFFFFFFFFu, 2, 249},
        {0, 5, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputePerObjectLightBatchMinimum(c.nodes, c.lights), c.minimum) << c.nodes << " x " << c.lights;
}

TEST(PerObjectLights, DeferredPathsLightOnlyMaterialsAfterTheOpaqueQueuesOrWithoutAPassForThePath)
{
    ParsedShader withPasses;
    withPasses.queue = 2000;
    for (int32_t& index : withPasses.pathSubShaders)
        index = 0;
    ParsedShader transparent;
    transparent.queue = 3000;
    for (int32_t& index : transparent.pathSubShaders)
        index = 0;
    ParsedShader forwardOnly;
    forwardOnly.queue = 2000;
    for (int32_t& index : forwardOnly.pathSubShaders)
        index = -1;
    forwardOnly.pathSubShaders[2] = 0;
    ParsedShader preOnly;
    preOnly.queue = 2000;
    for (int32_t& index : preOnly.pathSubShaders)
        index = -1;
    preOnly.pathSubShaders[3] = 0;

    struct Case
    {
        int32_t path;
        int32_t customQueue;
        const ParsedShader* shader;
        bool needs;
    };
    const Case cases[] = {
        {kRenderingPathVertexLit, -1, &withPasses, true},
        {kRenderingPathForward, -1, &withPasses, true},
        {kRenderingPathDeferredShading, -1, &withPasses, false},
        {kRenderingPathDeferredLighting, -1, &withPasses, false},
        {kRenderingPathDeferredShading, 2500, &withPasses, false},
        {kRenderingPathDeferredShading, 2501, &withPasses, true},
        {kRenderingPathDeferredShading, -1, &transparent, true},
        {kRenderingPathDeferredShading, 2000, &transparent, false},
        {kRenderingPathDeferredShading, -1, &forwardOnly, true},
        {kRenderingPathDeferredLighting, -1, &preOnly, false},
        {kRenderingPathDeferredShading, -1, &preOnly, true},
        {kRenderingPathDeferredShading, -1, nullptr, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaterialNeedsPerObjectLights(c.path, c.customQueue, c.shader), c.needs)
            << "path " << c.path << " queue " << c.customQueue;
}

struct LightsResult
{
    std::vector<int32_t> offsets;
    std::vector<std::pair<int32_t, float>> entries;
};

LightsResult RunPerObjectLights(int32_t path, RenderNodeQueue& queue, const ActiveLights& lights)
{
    PerObjectLightOutput output;
    SchedulePerObjectLights(path, queue, lights, output);
    WaitJobToken(output.token);
    LightsResult result;
    result.offsets.assign(output.offsets.begin(), output.offsets.end());
    for (const PerObjectLightEntry& entry : output.entries)
        result.entries.push_back({entry.lightIndex, entry.importance});
    return result;
}

TEST(PerObjectLights, EdgeCaseTableGivesTheSameListsWithoutAndWithWorkers)
{
    LightSet lights;
    lights.Add(kLightDirectional, 0.0f, kLightRenderModeAuto, 1.0f, kLightmapClassMixed)->m_Shadows.m_Type = kLightShadowsNone;
    lights.Add(kLightSpot, 10.0f, kLightRenderModeAuto, 1.0f);
    lights.Add(kLightPoint, 10.0f, kLightRenderModeAuto, 1.0f);
    lights.Add(kLightPoint, 10.0f, kLightRenderModeImportant, 0.5f);
    lights.Add(kLightPoint, 10.0f, kLightRenderModeNotImportant, 2.0f);
    lights.SetCategoryCounts({1, 1, 3, 0, 0});

    RenderNodeQueue queue(kMemTempJobAlloc);
    // 0: inside the cone and every sphere, 5 from the lights.
    AddNode(queue, Vector3f(0, 0, 5), 0, 0xFFFF);
    // 1: boxes overlap but outside the 30-degree cone; inside the spheres.
    AddNode(queue, Vector3f(4, 0, 5), 0, 0xFFFF);
    // 2: lightmapped: the fully baked directional light is skipped, the others stay.
    AddNode(queue, Vector3f(0, 0, 5), 0, 3);
    // 3: a layer no light lights.
    AddNode(queue, Vector3f(0, 0, 5), 5, 0xFFFF);
    // 4: outside every box and sphere: only the directional light.
    AddNode(queue, Vector3f(0, 0, 40), 0, 0xFFFF);

    // 1 / (1 + 25 d^2 / r^2) with d = 5, r = 10; and d^2 = 41 for node 1.
    const float near = 1.0f / 7.25f;
    const float aside = 1.0f / 11.25f;
    const std::vector<std::pair<int32_t, float>> expectedEntries = {
        {3, 1000.0f + 0.5f * near}, {0, 1.0f}, {1, near}, {2, near}, {4, 2.0f * near - 1000.0f},
        {3, 1000.0f + 0.5f * aside}, {0, 1.0f}, {2, aside}, {4, 2.0f * aside - 1000.0f},
        {3, 1000.0f + 0.5f * near}, {1, near}, {2, near}, {4, 2.0f * near - 1000.0f},
        {0, 1.0f},
    };
    const int32_t bit = static_cast<int32_t>(kPerObjectLightsPresentBit);
    const std::vector<int32_t> expectedOffsets = {0 | bit, 5 | bit, 9 | bit, 13, 13 | bit, 14};

    for (int workers : {0, 4})
    {
        if (workers > 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
        const LightsResult result = RunPerObjectLights(kRenderingPathForward, queue, lights.list);
        if (workers > 0)
            DestroyMainJobWorkerPool();
        EXPECT_EQ(result.offsets, expectedOffsets) << workers << " workers";
        ASSERT_EQ(result.entries.size(), expectedEntries.size()) << workers << " workers";
        for (size_t i = 0; i < expectedEntries.size(); ++i)
        {
            EXPECT_EQ(result.entries[i].first, expectedEntries[i].first) << "entry " << i << ", " << workers << " workers";
            EXPECT_FLOAT_EQ(result.entries[i].second, expectedEntries[i].second) << "entry " << i;
        }
    }

    // The lists built again into the same output replace the first ones.
    PerObjectLightOutput output;
    for (int build = 0; build < 2; ++build)
    {
        SchedulePerObjectLights(kRenderingPathForward, queue, lights.list, output);
        WaitJobToken(output.token);
    }
    EXPECT_EQ(std::vector<int32_t>(output.offsets.begin(), output.offsets.end()), expectedOffsets);
    ASSERT_EQ(output.entries.size(), expectedEntries.size());
    for (size_t i = 0; i < expectedEntries.size(); ++i)
        EXPECT_EQ(output.entries[i].lightIndex, expectedEntries[i].first) << "entry " << i << " built again";
}

TEST(PerObjectLights, ShadowedDirectionalLightCountsSixteenTimesAndAreaLightsUseTheirAreaRange)
{
    LightSet lights;
    lights.Add(kLightDirectional, 0.0f, kLightRenderModeAuto, 0.5f)->m_Shadows.m_Type = kLightShadowsSoft;
    SharedLightData* area = lights.Add(kLightArea, 1.0f, kLightRenderModeAuto, 1.0f);
    area->m_AreaLightRange = 20.0f;
    EXPECT_FLOAT_EQ(ComputeLightImportance(lights.list.lights[0], Vector3f(3, 4, 5)), 8.0f);
    // d^2 = 100, r = 20: 1 / (1 + 25 * 100 / 400).
    EXPECT_FLOAT_EQ(ComputeLightImportance(lights.list.lights[1], Vector3f(0, 10, 0)), 1.0f / 7.25f);
}

TEST(PerObjectLights, DeferredOpaqueNodesGetEmptyListsWithoutTheLightBitAndNothingRunsWithoutNodesOrLights)
{
    LightSet lights;
    lights.Add(kLightDirectional, 0.0f, kLightRenderModeAuto, 1.0f);
    lights.list.directionalCount = 1;
    RenderNodeQueue queue(kMemTempJobAlloc);
    AddNode(queue, Vector3f(0, 0, 5), 0, 0xFFFF);
    AddNode(queue, Vector3f(0, 0, 6), 0, 0xFFFF);

    // The nodes hold no material that needs forward lights.
    const LightsResult deferred = RunPerObjectLights(kRenderingPathDeferredShading, queue, lights.list);
    EXPECT_EQ(deferred.offsets, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_TRUE(deferred.entries.empty());
    const LightsResult forward = RunPerObjectLights(kRenderingPathForward, queue, lights.list);
    const int32_t bit = static_cast<int32_t>(kPerObjectLightsPresentBit);
    EXPECT_EQ(forward.offsets, (std::vector<int32_t>{0 | bit, 1 | bit, 2}));

    ActiveLights none;
    EXPECT_TRUE(RunPerObjectLights(kRenderingPathForward, queue, none).offsets.empty());
    RenderNodeQueue empty(kMemTempJobAlloc);
    EXPECT_TRUE(RunPerObjectLights(kRenderingPathForward, empty, lights.list).offsets.empty());
}

// The lists are built every frame for every lit node, on the workers at once: a heap block per node
// made them queue on the heap's lock.
TEST(PerObjectLights, SortedListsOfManyNodesTakeNoBlockFromTheHeap)
{
    LightSet lights;
    // Every node lies within 64 of the origin.
    lights.AddReversedRanking(100.0f);
    RenderNodeQueue queue(kMemTempJobAlloc);
    const int kNodes = 2000;
    for (int n = 0; n < kNodes; ++n)
        AddNode(queue, Vector3f(static_cast<float>(n % 40), 0, static_cast<float>(n / 40)), 0, 0xFFFF);

    // Without a worker pool the lists are built here, on the heaps that count.
    ASSERT_FALSE(HasJobWorkerPool());
    [[maybe_unused]] const uint64_t before = GetMemoryManager().GetMainThreadHeapAllocationsMade();
    PerObjectLightOutput output;
    SchedulePerObjectLights(kRenderingPathForward, queue, lights.list, output);
    WaitJobToken(output.token);
#if !ZANTH_SYSTEM_ALLOCATOR
    // The system allocator, which serves every label in the sanitizer build, counts nothing.
    EXPECT_EQ(before, GetMemoryManager().GetMainThreadHeapAllocationsMade());
#endif

    ASSERT_EQ(output.entries.size(), static_cast<size_t>(3 * kNodes));
    for (int n = 0; n < kNodes; ++n)
    {
        const PerObjectLightEntry* list = output.entries.begin() + 3 * n;
        EXPECT_EQ(list[0].lightIndex, 2) << "node " << n;
        EXPECT_EQ(list[1].lightIndex, 1) << "node " << n;
        EXPECT_EQ(list[2].lightIndex, 0) << "node " << n;
    }
}
}
