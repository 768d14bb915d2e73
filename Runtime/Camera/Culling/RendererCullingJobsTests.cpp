#include "Runtime/Camera/Culling/RendererCullingJobs.h"

#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Camera/SceneCulling/Testing/OcclusionModuleStub.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

namespace
{
RendererBase* const kCullTestRenderer = reinterpret_cast<RendererBase*>(alignof(void*) * 16);

// A seeded scene of five lists with layers, removals, LOD groups and boxes on both sides of the
// planes and the layer distances.
struct CullingScene
{
    std::vector<SceneNode> nodes[kSceneListCount];
    std::vector<AABB> bounds[kSceneListCount];
    std::vector<uint8_t> lodMasks;
    LODDataSet lodSet;
    PlaneBlock blocks[2];
    SceneCullingParameters parameters;

    CullingScene(uint32_t seed, const int32_t counts[kSceneListCount])
    {
        std::mt19937 random(seed);
        lodMasks.resize(64);
        for (uint8_t& mask : lodMasks)
            mask = static_cast<uint8_t>(1u << (random() % 3));
        lodSet = {lodMasks.data(), static_cast<uint32_t>(lodMasks.size())};

        parameters = {};
        parameters.cullingMask = 0xFFFF00FFu;
        const Plane planes[] = {Plane(1, 0, 0, 100), Plane(-1, 0, 0, 100), Plane(0, 1, 0, 100), Plane(0, -1, 0, 100),
                                Plane(0, 0, 1, 0), Plane(0, 0, -1, 200)};
        parameters.packedPlanes = blocks;
        parameters.packedPlaneCount = PackPlanesForSimd(planes, 6, blocks);
        parameters.farPlane = planes[5];
        parameters.layerCullMode = kLayerCullSpherical;
        for (int layer = 0; layer < kCullingLayerCount; ++layer)
            parameters.layerCullDistances[layer] = layer % 3 == 0 ? 0.0f : 60.0f + 10.0f * static_cast<float>(layer);
        parameters.lodData = {&lodSet, 1};

        std::uniform_real_distribution<float> position(-150.0f, 150.0f);
        for (int list = 0; list < kSceneListCount; ++list)
        {
            for (int32_t i = 0; i < counts[list]; ++i)
            {
                const uint16_t group = random() % 4 == 0 ? static_cast<uint16_t>(1 + random() % 63) : 0;
                const uint8_t flags = random() % 10 == 0 ? kSceneNodeRemovalPending : 0;
                nodes[list].push_back(SceneNode{kCullTestRenderer, static_cast<int32_t>(random() % 32), -1, 0, group,
                                                1u << (random() % 3), flags});
                bounds[list].push_back(AABB(Vector3f(position(random), position(random), position(random) + 100.0f),
                                            Vector3f(1.0f, 2.0f, 3.0f)));
            }
            parameters.renderers[list] = {bounds[list].data(), nodes[list].data(), counts[list]};
        }
    }

    std::vector<int32_t> BruteForce(int list) const
    {
        std::vector<int32_t> visible;
        for (int32_t i = 0; i < parameters.renderers[list].count; ++i)
            if (PassesSceneNodeFilter(parameters, nodes[list][i]) &&
                TestAABBPackedPlanes(bounds[list][i], parameters.packedPlanes, parameters.packedPlaneCount) &&
                !IsCulledByLayerDistance(nodes[list][i].layer, bounds[list][i], parameters))
                visible.push_back(i);
        return visible;
    }
};

struct CullResult
{
    CameraCullData data;

    explicit CullResult(const SceneCullingParameters& parameters)
    {
        data = {};
        for (int list = 0; list < kSceneListCount; ++list)
            data.visible[list].Allocate(parameters.renderers[list].count);
    }
    ~CullResult()
    {
        for (IndexList& list : data.visible)
            list.Free();
    }
    std::vector<int32_t> Visible(int list) const
    {
        return std::vector<int32_t>(data.visible[list].indices, data.visible[list].indices + data.visible[list].count);
    }
};

void Cull(const SceneCullingParameters& parameters, CullResult& result)
{
    JobToken fence;
    JobToken none;
    ScheduleRendererCullingJobs(fence, none, parameters, result.data);
    WaitJobToken(fence);
}

TEST(RendererCullingJobs, WithoutAndWithWorkersEveryListEqualsTheBruteForceCullInInputOrder)
{
    const int32_t counts[kSceneListCount] = {5000, 9000, 300, 1, 2700};
    const CullingScene scene(67, counts);

    CullResult inline_(scene.parameters);
    ASSERT_FALSE(HasJobWorkerPool());
    Cull(scene.parameters, inline_);

    CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 4);
    CullResult threaded(scene.parameters);
    Cull(scene.parameters, threaded);
    DestroyMainJobWorkerPool();

    for (int list = 0; list < kSceneListCount; ++list)
    {
        const std::vector<int32_t> expected = scene.BruteForce(list);
        EXPECT_EQ(inline_.Visible(list), expected) << "list " << list;
        EXPECT_EQ(threaded.Visible(list), expected) << "list " << list;
        // The scene is made so that every filter drops some renderers and keeps others.
        if (counts[list] > 100)
        {
            EXPECT_GT(expected.size(), 0u) << list;
            EXPECT_LT(expected.size(), static_cast<size_t>(counts[list]) / 2) << list;
        }
    }
}

struct BatchRecorder
{
    std::mutex mutex;
    const int32_t* base = nullptr;
    std::vector<std::pair<ptrdiff_t, int32_t>> slices;
};

void RecordBatchAndDropFirst(const SceneNode*, const AABB*, IndexList& visible, void* userData)
{
    BatchRecorder& recorder = *static_cast<BatchRecorder*>(userData);
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        recorder.slices.emplace_back(visible.indices - recorder.base, visible.capacity);
    }
    // The filter may shorten its slice; the combine step must close the gap it leaves.
    if (visible.count > 0)
    {
        std::copy(visible.indices + 1, visible.indices + visible.count, visible.indices);
        --visible.count;
    }
}

TEST(RendererCullingJobs, ListsSplitIntoBatchesOf256OrMoreAndShortenedBatchesJoinInOrder)
{
    struct Case
    {
        int32_t count;
        int workers;
        std::vector<std::pair<ptrdiff_t, int32_t>> batches;
    };
    const Case cases[] = {
        {300, 2, {{0, 150}, {150, 150}}},
        {256, 2, {{0, 256}}},
        {300, 0, {{0, 300}}},
        {5000, 1, {{0, 1250}, {1250, 1250}, {2500, 1250}, {3750, 1250}}},
    };
    for (const Case& c : cases)
    {
        std::vector<SceneNode> nodes(static_cast<size_t>(c.count), SceneNode{kCullTestRenderer, 0, -1, 0, 0, 0, 0});
        std::vector<AABB> bounds(static_cast<size_t>(c.count), AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        SceneCullingParameters parameters = {};
        parameters.cullingMask = 1;
        parameters.renderers[kSceneListDynamic] = {bounds.data(), nodes.data(), c.count};
        BatchRecorder recorder;
        parameters.batchFilter = &RecordBatchAndDropFirst;
        parameters.batchFilterUserData = &recorder;

        if (c.workers > 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", c.workers);
        {
            CullResult result(parameters);
            recorder.base = result.data.visible[kSceneListDynamic].indices;
            Cull(parameters, result);
            std::sort(recorder.slices.begin(), recorder.slices.end());
            EXPECT_EQ(recorder.slices, c.batches) << c.count << " renderers, " << c.workers << " workers";

            std::vector<int32_t> expected;
            for (int32_t i = 0; i < c.count; ++i)
                if (std::none_of(c.batches.begin(), c.batches.end(), [&](const auto& b) { return b.first == i; }))
                    expected.push_back(i);
            EXPECT_EQ(result.Visible(kSceneListDynamic), expected) << c.count << " renderers, " << c.workers;
            EXPECT_EQ(result.data.visible[kSceneListStatic].count, 0);
        }
        if (c.workers > 0)
            DestroyMainJobWorkerPool();
    }
}

TEST(RendererCullingJobs, NoListsScheduleNothingAndTheFenceIsDoneAtOnce)
{
    const SceneList lists[kSceneListCount] = {{nullptr, nullptr, 0}, {nullptr, nullptr, 3}, {nullptr, nullptr, 0},
                                              {nullptr, nullptr, 1}, {nullptr, nullptr, 0}};
    EXPECT_EQ(CountNonEmptyRendererLists(lists), 2);

    CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 2);
    SceneCullingParameters parameters = {};
    CameraCullData output = {};
    JobToken fence;
    JobToken none;
    ScheduleRendererCullingJobs(fence, none, parameters, output);
    EXPECT_FALSE(fence.HasGroup());
    EXPECT_EQ(CountNonEmptyRendererLists(parameters.renderers), 0);
    DestroyMainJobWorkerPool();
}

TEST(RendererCullingJobs, OcclusionCulledStaticListIsOneBatchThatFiltersTheIndicesAlreadyPlaced)
{
    const int32_t counts[kSceneListCount] = {600, 0, 0, 0, 0};
    const CullingScene scene(7, counts);
    CullResult result(scene.parameters);
    // What an occlusion query would have left in list 0: every third renderer, in its order.
    IndexList& placed = result.data.visible[kSceneListStatic];
    for (int32_t i = 0; i < counts[0]; i += 3)
        placed.indices[placed.count++] = i;
    result.data.useOcclusionCulling = true;

    CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 3);
    Cull(scene.parameters, result);
    DestroyMainJobWorkerPool();

    std::vector<int32_t> expected;
    for (int32_t i = 0; i < counts[0]; i += 3)
        if (PassesSceneNodeFilter(scene.parameters, scene.nodes[0][i]) &&
            !IsCulledByLayerDistance(scene.nodes[0][i].layer, scene.bounds[0][i], scene.parameters))
            expected.push_back(i);
    EXPECT_EQ(result.Visible(kSceneListStatic), expected);
    EXPECT_LT(expected.size(), 200u);
}

// An occluder: the wall z = 50 hides every box behind it. Its query waits at a gate the test opens
// once the renderer culling is scheduled, as a query still running then does, and fails when asked
// to, as it does for a camera it cannot place; a query that runs merges the static boxes in front.
class WallOcclusion final : public OcclusionModuleStub
{
public:
    const AABB* staticBoxes = nullptr;
    int32_t staticCount = 0;
    bool queryFails = false;

    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = true;
        m_Opened.notify_all();
    }

    int32_t GetStaticObjectCount(const OcclusionData*) override { return staticCount; }
    int32_t GetStaticObjectUserId(const OcclusionData*, int32_t object) override { return object; }
    OcclusionBuffer* GetOcclusionBuffer(OcclusionVisibility*) override { return reinterpret_cast<OcclusionBuffer*>(this); }
    void MergeVisibilities(IndexList& visibleStatic, const OcclusionData*, OcclusionVisibility* const*, int32_t) override
    {
        visibleStatic.count = 0;
        for (int32_t i = 0; i < staticCount; ++i)
            if (InFront(staticBoxes[i]))
                visibleStatic.indices[visibleStatic.count++] = i;
    }
    bool QueryPortalVisibility(OcclusionVisibility*, const OcclusionQueryParameters&, uint32_t, int32_t, int32_t) override
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Opened.wait(lock, [this] { return m_Open; });
        return queryFails;
    }
    void CullBoxesAgainstOcclusion(const AABB* boxes, const OcclusionBuffer*, IndexList& list) override
    {
        int32_t kept = 0;
        for (int32_t k = 0; k < list.count; ++k)
            if (InFront(boxes[list.indices[k]]))
                list.indices[kept++] = list.indices[k];
        list.count = kept;
    }

private:
    static bool InFront(const AABB& box) { return box.m_Center.z < 50.0f; }
    std::mutex m_Mutex;
    std::condition_variable m_Opened;
    bool m_Open = false;
};

// Occlusion culling that the query turns off for this cull (it could not run) leaves every list to
// the planes: the box behind the wall is drawn, in the static list and the dynamic one, though the
// buffer was taken when the cull was scheduled. A query that runs hides it from both.
TEST(RendererCullingJobs, WithOcclusionTurnedOffByTheQueryABoxBehindTheWallIsDrawn)
{
    // In each list a box in front of the wall and one behind it, both inside the planes.
    const AABB boxes[2] = {AABB(Vector3f(0, 0, 20), Vector3f(1, 1, 1)), AABB(Vector3f(0, 0, 80), Vector3f(1, 1, 1))};
    const SceneNode nodes[2] = {SceneNode{kCullTestRenderer, 0, -1, 0, 0, 1, 0}, SceneNode{kCullTestRenderer, 0, -1, 0, 0, 1, 0}};
    SceneCullingParameters parameters{};
    const Plane planes[] = {Plane(1, 0, 0, 100), Plane(-1, 0, 0, 100), Plane(0, 1, 0, 100), Plane(0, -1, 0, 100),
                            Plane(0, 0, 1, 0),   Plane(0, 0, -1, 200)};
    parameters.SetCullingPlanes(0xFFFFFFFFu, planes, 6);
    parameters.renderers[kSceneListStatic] = {boxes, nodes, 2};
    parameters.renderers[kSceneListDynamic] = {boxes, nodes, 2};
    const Matrix4x4f clip = Matrix4x4f::kIdentity;
    struct Case
    {
        bool queryFails;
        std::vector<int32_t> visible;
    };
    const Case cases[] = {{false, {0}}, {true, {0, 1}}};
    CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 2);
    for (const Case& c : cases)
    {
        WallOcclusion wall;
        wall.staticBoxes = boxes;
        wall.staticCount = 2;
        wall.queryFails = c.queryFails;
        SetOcclusionInterface(&wall);
        CullResult result(parameters);
        result.data.useOcclusionCulling = true;
        result.data.occlusionVisibility = &wall;
        result.data.occlusionQuery.occlusionData = reinterpret_cast<const OcclusionData*>(&wall);
        result.data.occlusionQuery.clipMatrix = &clip;
        JobToken query;
        ScheduleOcclusionQueryJobs(query, parameters, result.data);
        JobToken cull;
        ScheduleRendererCullingJobs(cull, query, parameters, result.data);
        wall.Open();
        WaitJobToken(cull);
        SetOcclusionInterface(nullptr);
        EXPECT_EQ(!c.queryFails, result.data.useOcclusionCulling);
        EXPECT_EQ(c.visible, result.Visible(kSceneListStatic)) << "query fails " << c.queryFails;
        EXPECT_EQ(c.visible, result.Visible(kSceneListDynamic)) << "query fails " << c.queryFails;
    }
    DestroyMainJobWorkerPool();
}
}
