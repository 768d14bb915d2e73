#include "Runtime/Camera/Culling/RendererCullingJobs.h"

#include "Runtime/Camera/Culling/Testing/WallOcclusion.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <string>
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

// The camera's occlusion for a cull of the parameters' lists against the wall: the query scheduled
// as the camera schedules it, and the renderer culling after it.
// A piece of the camera's occlusion may be left out after it is prepared, and the module may be
// left uninstalled.
void CullBehindTheWall(WallOcclusion& wall, const SceneCullingParameters& parameters, CullResult& result,
                       void (*leaveOut)(CameraCullData&) = nullptr, bool installModule = true)
{
    SetOcclusionInterface(installModule ? &wall : nullptr);
    wall.PrepareCull(result.data);
    if (leaveOut != nullptr)
        leaveOut(result.data);
    JobToken query;
    ScheduleOcclusionQueryJobs(query, parameters, result.data);
    JobToken cull;
    ScheduleRendererCullingJobs(cull, query, parameters, result.data);
    if (wall.held)
        wall.Open();
    WaitJobToken(cull);
    SetOcclusionInterface(nullptr);
}

// What a game sees of a box behind the wall: hidden from the static list and the dynamic one when the
// query runs, drawn from both when the query turns occlusion off for this cull (it could not run),
// though the cull was scheduled with occlusion on. The query either runs as a worker takes it, many
// times so that it comes before, while and after the renderer culling is scheduled, or is held until
// the culling is scheduled; either way the culling jobs go by what the query decided.
// In each list a box in front of the wall and one behind it, both inside the planes.
struct WallScene
{
    const AABB boxes[2] = {AABB(Vector3f(0, 0, 20), Vector3f(1, 1, 1)), AABB(Vector3f(0, 0, 80), Vector3f(1, 1, 1))};
    const SceneNode nodes[2] = {SceneNode{kCullTestRenderer, 0, -1, 0, 0, 1, 0}, SceneNode{kCullTestRenderer, 0, -1, 0, 0, 1, 0}};
    SceneCullingParameters parameters{};

    WallScene()
    {
        const Plane planes[] = {Plane(1, 0, 0, 100), Plane(-1, 0, 0, 100), Plane(0, 1, 0, 100), Plane(0, -1, 0, 100),
                                Plane(0, 0, 1, 0),   Plane(0, 0, -1, 200)};
        parameters.SetCullingPlanes(0xFFFFFFFFu, planes, 6);
        parameters.renderers[kSceneListStatic] = {boxes, nodes, 2};
        parameters.renderers[kSceneListDynamic] = {boxes, nodes, 2};
    }
    WallScene(const WallScene&) = delete;
};

TEST(RendererCullingJobs, WithOcclusionTurnedOffByTheQueryABoxBehindTheWallIsDrawn)
{
    const WallScene scene;
    const AABB* boxes = scene.boxes;
    const SceneCullingParameters& parameters = scene.parameters;
    struct Case
    {
        bool queryFails;
        bool held;
        int runs;
        std::vector<int32_t> visible;
    };
    const Case cases[] = {{false, false, 50, {0}}, {true, false, 50, {0, 1}}, {false, true, 1, {0}}, {true, true, 1, {0, 1}}};
    CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 2);
    for (const Case& c : cases)
        for (int run = 0; run < c.runs; ++run)
        {
            WallOcclusion wall;
            wall.staticBoxes = boxes;
            wall.staticCount = 2;
            wall.queryFails = c.queryFails;
            wall.held = c.held;
            CullResult result(parameters);
            CullBehindTheWall(wall, parameters, result);
            SCOPED_TRACE(std::string("query fails ") + (c.queryFails ? "yes" : "no") + ", held " + (c.held ? "yes" : "no") +
                         ", run " + std::to_string(run));
            EXPECT_EQ(!c.queryFails, result.data.useOcclusionCulling);
            EXPECT_EQ(c.visible, result.Visible(kSceneListStatic));
            EXPECT_EQ(c.visible, result.Visible(kSceneListDynamic));
            if (testing::Test::HasFailure())
                break;
        }
    DestroyMainJobWorkerPool();
}

// A camera that asks for occlusion without all it takes (the module, the visibility the query
// fills, the occlusion data, the clip matrix) gets a cull without it: the box behind the wall is
// drawn from both lists. With every piece the query runs and hides it.
TEST(RendererCullingJobs, AnOcclusionCullMissingAPieceIsTurnedOffAndDrawsTheBoxBehindTheWall)
{
    const WallScene scene;
    const struct
    {
        const char* what;
        void (*leaveOut)(CameraCullData&);
        bool installModule;
        bool occlusion;
        std::vector<int32_t> visible;
    } cases[] = {
        {"every piece", nullptr, true, true, {0}},
        {"no module", nullptr, false, false, {0, 1}},
        {"no visibility", [](CameraCullData& data) { data.occlusionVisibility = nullptr; }, true, false, {0, 1}},
        {"no occlusion data", [](CameraCullData& data) { data.occlusionQuery.occlusionData = nullptr; }, true, false, {0, 1}},
        {"no clip matrix", [](CameraCullData& data) { data.occlusionQuery.clipMatrix = nullptr; }, true, false, {0, 1}},
    };
    for (const auto& c : cases)
    {
        WallOcclusion wall;
        wall.staticBoxes = scene.boxes;
        wall.staticCount = 2;
        CullResult result(scene.parameters);
        CullBehindTheWall(wall, scene.parameters, result, c.leaveOut, c.installModule);
        EXPECT_EQ(c.occlusion, result.data.useOcclusionCulling) << c.what;
        EXPECT_EQ(c.visible, result.Visible(kSceneListStatic)) << c.what;
        EXPECT_EQ(c.visible, result.Visible(kSceneListDynamic)) << c.what;
    }
}

// The static list's batches as the occlusion query leaves them, with two workers (600 renderers
// make min(2 x 2 + 2, 16, ceil(600 / 256)) = 3 batches of 200): a cull without occlusion splits it;
// one whose query fails culls it against the planes in the single batch it was scheduled with,
// however soon the query failed; one whose query runs leaves it to the combine step, which filters
// the merged list and calls no batch filter. The filter drops the first renderer of each batch.
TEST(RendererCullingJobs, TheStaticListIsOneBatchUnderAQueryThatFailsAndSplitWithoutOcclusion)
{
    const int32_t count = 600;
    std::vector<SceneNode> nodes(static_cast<size_t>(count), SceneNode{kCullTestRenderer, 0, -1, 0, 0, 1, 0});
    std::vector<AABB> bounds(static_cast<size_t>(count), AABB(Vector3f(0, 0, 20), Vector3f(1, 1, 1)));
    SceneCullingParameters parameters{};
    const Plane planes[] = {Plane(1, 0, 0, 100), Plane(-1, 0, 0, 100), Plane(0, 1, 0, 100), Plane(0, -1, 0, 100),
                            Plane(0, 0, 1, 0),   Plane(0, 0, -1, 200)};
    parameters.SetCullingPlanes(0xFFFFFFFFu, planes, 6);
    parameters.renderers[kSceneListStatic] = {bounds.data(), nodes.data(), count};
    BatchRecorder recorder;
    parameters.batchFilter = &RecordBatchAndDropFirst;
    parameters.batchFilterUserData = &recorder;
    struct Case
    {
        const char* what;
        bool occlusion;
        bool queryFails;
        std::vector<std::pair<ptrdiff_t, int32_t>> batches;
    };
    const Case cases[] = {{"without occlusion", false, false, {{0, 200}, {200, 200}, {400, 200}}},
                          {"the query fails", true, true, {{0, 600}}},
                          {"the query runs", true, false, {}}};
    CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 2);
    for (const Case& c : cases)
        for (int run = 0; run < 20; ++run)
        {
            SCOPED_TRACE(std::string(c.what) + ", run " + std::to_string(run));
            CullResult result(parameters);
            recorder.slices.clear();
            recorder.base = result.data.visible[kSceneListStatic].indices;
            WallOcclusion wall;
            wall.staticBoxes = bounds.data();
            wall.staticCount = count;
            wall.queryFails = c.queryFails;
            if (c.occlusion)
                CullBehindTheWall(wall, parameters, result);
            else
                Cull(parameters, result);
            std::sort(recorder.slices.begin(), recorder.slices.end());
            EXPECT_EQ(recorder.slices, c.batches);
            std::vector<int32_t> expected;
            for (int32_t i = 0; i < count; ++i)
                if (std::none_of(c.batches.begin(), c.batches.end(), [&](const auto& b) { return b.first == i; }))
                    expected.push_back(i);
            EXPECT_EQ(result.Visible(kSceneListStatic), expected);
            if (testing::Test::HasFailure())
                break;
        }
    DestroyMainJobWorkerPool();
}
}
