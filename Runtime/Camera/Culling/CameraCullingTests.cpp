#include "Runtime/Camera/Culling/CameraCulling.h"

#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageInterest.h"
#include "Runtime/Camera/Lighting/Testing/ActiveLightCounts.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Camera/RenderQueue/Testing/CullTestRenderer.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Camera/Culling/LocalLightCulling.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/Startup/EngineCallbackLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{
const int kCallbackTypes[] = {1, 4, 9};

struct PerTypeCall
{
    int type;
    std::vector<RendererBase*> renderers;
};

std::vector<PerTypeCall>& PerTypeCalls()
{
    static std::vector<PerTypeCall> calls;
    return calls;
}

template<int Type>
void RecordPerType(RendererBase** renderers, int count, Camera*, const Matrix4x4f*)
{
    PerTypeCalls().push_back(PerTypeCall{Type, std::vector<RendererBase*>(renderers, renderers + count)});
}

struct PerTypeRegistration
{
    PerTypeRegistration()
    {
        GetEngineCallbackLists().rendererTypeCallbacks[1].Register(&RecordPerType<1>);
        GetEngineCallbackLists().rendererTypeCallbacks[4].Register(&RecordPerType<4>);
        GetEngineCallbackLists().rendererTypeCallbacks[9].Register(&RecordPerType<9>);
        PerTypeCalls().clear();
    }
    ~PerTypeRegistration()
    {
        GetEngineCallbackLists().rendererTypeCallbacks[1].Unregister(&RecordPerType<1>);
        GetEngineCallbackLists().rendererTypeCallbacks[4].Unregister(&RecordPerType<4>);
        GetEngineCallbackLists().rendererTypeCallbacks[9].Unregister(&RecordPerType<9>);
        PerTypeCalls().clear();
    }
};

bool IsCallbackType(int type)
{
    return std::find(std::begin(kCallbackTypes), std::end(kCallbackTypes), type) != std::end(kCallbackTypes);
}

// 20,000 renderers over the five lists, on 32 layers, a tenth pending removal, a quarter in LOD
// groups, some wanting "OnWillRenderObject", every renderer type; ten planes.
struct SeededScene
{
    std::vector<std::unique_ptr<CullTestRenderer>> renderers;
    std::vector<SceneNode> nodes[kSceneListCount];
    std::vector<AABB> bounds[kSceneListCount];
    std::vector<uint8_t> lodMasks;
    LODDataSet lodSet;
    Plane planes[kMaxCullingPlanes];
    std::vector<SharedLightData*> lights;

    explicit SeededScene(uint32_t seed)
    {
        const int32_t counts[kSceneListCount] = {4000, 11000, 1500, 500, 3000};
        std::mt19937 random(seed);
        lodMasks.resize(128);
        for (uint8_t& mask : lodMasks)
            mask = static_cast<uint8_t>(1u << (random() % 3));
        lodSet = {lodMasks.data(), static_cast<uint32_t>(lodMasks.size())};
        const Plane box[kMaxCullingPlanes] = {
            Plane(1, 0, 0, 100), Plane(-1, 0, 0, 100), Plane(0, 1, 0, 100), Plane(0, -1, 0, 100),
            Plane(0, 0, 1, 0), Plane(0, 0, -1, 220), Plane(0.7071f, 0.7071f, 0, 120), Plane(-0.7071f, 0.7071f, 0, 120),
            Plane(0.7071f, -0.7071f, 0, 120), Plane(-0.7071f, -0.7071f, 0, 120)};
        std::copy(std::begin(box), std::end(box), planes);
        std::uniform_real_distribution<float> position(-160.0f, 160.0f);
        for (int list = 0; list < kSceneListCount; ++list)
            for (int32_t i = 0; i < counts[list]; ++i)
            {
                const AABB worldBounds(Vector3f(position(random), position(random), position(random) + 110.0f),
                                       Vector3f(1.0f, 2.0f, 3.0f));
                const int layer = static_cast<int>(random() % 32);
                renderers.push_back(std::make_unique<CullTestRenderer>(static_cast<uint8_t>(random() % 10), layer, worldBounds));
                const uint16_t group = random() % 4 == 0 ? static_cast<uint16_t>(1 + random() % 127) : 0;
                uint8_t flags = random() % 10 == 0 ? kSceneNodeRemovalPending : 0;
                if (random() % 3 == 0)
                    flags |= kSceneNodeWillRender;
                nodes[list].push_back(SceneNode{renderers.back().get(), layer, -1, 0, group, 1u << (random() % 3), flags});
                bounds[list].push_back(worldBounds);
            }
    }
    ~SeededScene()
    {
        for (SharedLightData* light : lights)
            light->Release();
    }

    void Prepare(CameraCullData& data, int32_t layerCullMode)
    {
        data.Init();
        SceneCullingParameters& parameters = data.parameters;
        for (int list = 0; list < kSceneListCount; ++list)
            parameters.renderers[list] = {bounds[list].data(), nodes[list].data(), static_cast<int32_t>(nodes[list].size())};
        parameters.SetCullingPlanes(0xFFF0FFFFu, planes, kMaxCullingPlanes);
        parameters.layerCullMode = layerCullMode;
        for (int layer = 0; layer < kCullingLayerCount; ++layer)
            parameters.layerCullDistances[layer] = layer % 4 == 0 ? 0.0f : 70.0f + 8.0f * static_cast<float>(layer);
        parameters.cameraPosition = Vector3f(0, 0, 0);
        parameters.lodData = {&lodSet, 1};
        parameters.renderingPath = kRenderingPathForward;
        data.AllocateVisibleLists(parameters.renderers);
    }

    // What the lighting code would have left: a directional, a spot and two point lights.
    void AddLights(ActiveLights& active)
    {
        if (lights.empty())
        {
            const int32_t types[] = {kLightDirectional, kLightSpot, kLightPoint, kLightPoint};
            for (int32_t type : types)
            {
                SharedLightData* light = SharedLightData::Create(kMemRenderer);
                light->m_Type = type;
                light->m_Range = 90.0f;
                light->m_SpotAngle = 60.0f;
                const Vector3f position(10.0f * static_cast<float>(lights.size()), 0, 60);
                light->m_LightToWorld.MakeTranslation(position);
                light->m_WorldToLight.MakeTranslation(-position);
                lights.push_back(light);
            }
        }
        const int32_t counts[kActiveLightCategoryCount] = {1, 1, 2, 0, 0};
        for (int32_t category = 0; category < kActiveLightCategoryCount; ++category)
            SetActiveLightCategoryCount(active, category, counts[category]);
        for (size_t i = 0; i < lights.size(); ++i)
        {
            lights[i]->AddRef();
            ActiveLight record = {};
            record.lightData = lights[i];
            record.shadowCullIndex = -1;
            record.cullingMask = i == 2 ? 0x0000FFFFu : 0xFFFFFFFFu;
            record.worldBounds = AABB(lights[i]->GetPosition(), Vector3f(90, 90, 90));
            record.boundingSphere = Sphere(lights[i]->GetPosition(), 90.0f);
            record.renderMode = static_cast<int32_t>(i % 3);
            record.luminance = 1.0f + 0.25f * static_cast<float>(i);
            active.lights.push_back(record);
        }
        active.hasMainLight = active.anyDirectionalShadows = true;
    }
};

struct SceneResult
{
    std::vector<int32_t> visible[kSceneListCount];
    std::vector<std::pair<int32_t, int32_t>> willRender;
    std::vector<std::pair<int32_t, int32_t>> perType[kRendererTypeListCount];
    std::vector<std::pair<int, std::vector<RendererBase*>>> perTypeCalls;
    std::vector<RendererBase*> queueRenderers;
    std::vector<int32_t> lightOffsets;
    std::vector<std::pair<int32_t, float>> lightEntries;
};

std::vector<std::pair<int32_t, int32_t>> Entries(const dynamic_array<CulledRendererEntry>& entries)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const CulledRendererEntry& entry : entries)
        out.push_back({entry.listIndex, entry.nodeIndex});
    return out;
}

SceneResult CullSeeded(SeededScene& scene, int32_t layerCullMode, int workers)
{
    if (workers > 0)
        CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
    PerTypeRegistration registration;
    CameraCullData data;
    scene.Prepare(data, layerCullMode);
    CullScene(data.parameters, nullptr, data);
    scene.AddLights(data.activeLights);
    SharedRenderData* shared = data.GetSharedRenderData();
    EXPECT_EQ(data.GetSharedRenderData(), shared);
    WaitJobToken(shared->perObjectLights.token);

    SceneResult result;
    for (int list = 0; list < kSceneListCount; ++list)
        result.visible[list].assign(data.visible[list].indices, data.visible[list].indices + data.visible[list].count);
    result.willRender = Entries(data.willRender);
    for (int type = 0; type < kRendererTypeListCount; ++type)
        result.perType[type] = Entries(data.perType[type]);
    for (const PerTypeCall& call : PerTypeCalls())
        result.perTypeCalls.push_back({call.type, call.renderers});
    RenderNodeQueue& queue = shared->queues[0];
    for (int i = 0; i < queue.GetNodeCount(); ++i)
        result.queueRenderers.push_back(queue.GetNode(i).renderer);
    result.lightOffsets.assign(shared->perObjectLights.offsets.begin(), shared->perObjectLights.offsets.end());
    for (const PerObjectLightEntry& entry : shared->perObjectLights.entries)
        result.lightEntries.push_back({entry.lightIndex, entry.importance});
    data.Release();
    EXPECT_EQ(data.sharedRenderData, nullptr);
    if (workers > 0)
        DestroyMainJobWorkerPool();
    return result;
}

bool LightReachesNode(const ActiveLight& light, int range, const RendererBlock& block, int layer)
{
    if (layer < 0 || layer > 31 || ((1u << layer) & light.cullingMask) == 0)
        return false;
    if (range == 0)
        return true;
    if (range == 1)
    {
        RenderNode node = {};
        node.block = block;
        return IntersectAABBAABB(block.worldAABB, light.worldBounds) && IsNodeInsideSpotCone(light, node);
    }
    return IntersectAABBSphere(block.worldAABB, light.boundingSphere) &&
           IntersectTransformedAABBSphere(block.localAABB, block.worldMatrix, 0, light.boundingSphere);
}

// The whole cull, one renderer at a time.
SceneResult BruteForce(SeededScene& scene, int32_t layerCullMode)
{
    CameraCullData data;
    scene.Prepare(data, layerCullMode);
    const SceneCullingParameters& parameters = data.parameters;
    SceneResult result;
    for (int list = 0; list < kSceneListCount; ++list)
        for (int32_t i = 0; i < static_cast<int32_t>(scene.nodes[list].size()); ++i)
        {
            const SceneNode& node = scene.nodes[list][i];
            const bool lodVisible = node.lodGroup == 0 || (scene.lodMasks[node.lodGroup] & node.lodMask) != 0;
            if (((1u << node.layer) & 0xFFF0FFFFu) == 0 || (node.flags & kSceneNodeRemovalPending) != 0 || !lodVisible ||
                !TestAABBPlanes(scene.bounds[list][i], scene.planes, kMaxCullingPlanes) ||
                IsCulledByLayerDistance(node.layer, scene.bounds[list][i], parameters))
                continue;
            result.visible[list].push_back(i);
            if ((node.flags & kSceneNodeWillRender) != 0)
                result.willRender.push_back({list, i});
            const int type = node.renderer->GetRendererType();
            if (IsCallbackType(type))
                result.perType[type].push_back({list, i});
            result.queueRenderers.push_back(node.renderer);
        }
    for (int type : kCallbackTypes)
    {
        std::vector<RendererBase*> renderers;
        for (const auto& entry : result.perType[type])
            renderers.push_back(scene.nodes[entry.first][entry.second].renderer);
        if (!renderers.empty())
            result.perTypeCalls.push_back({type, renderers});
    }
    ActiveLights lights;
    scene.AddLights(lights);
    for (RendererBase* renderer : result.queueRenderers)
    {
        const RendererBlock& block = renderer->GetRendererData();
        std::vector<std::pair<int32_t, float>> mine;
        int32_t first = 0;
        for (int range = 0; range < kActiveLightCategoryCount; ++range)
        {
            for (int32_t i = first; i < first + lights.GetCategoryCount(range); ++i)
                if (LightReachesNode(lights.lights[i], range, block, renderer->GetLayer()))
                    mine.push_back({i, ComputeLightImportance(lights.lights[i], block.worldAABB.m_Center)});
            first += lights.GetCategoryCount(range);
        }
        std::stable_sort(mine.begin(), mine.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        const int32_t offset = static_cast<int32_t>(result.lightEntries.size());
        result.lightOffsets.push_back(mine.empty() ? offset : offset | static_cast<int32_t>(kPerObjectLightsPresentBit));
        result.lightEntries.insert(result.lightEntries.end(), mine.begin(), mine.end());
    }
    result.lightOffsets.push_back(static_cast<int32_t>(result.lightEntries.size()));
    lights.ReleaseLights();
    data.Release();
    return result;
}

void ExpectSameResults(const SceneResult& actual, const SceneResult& expected, const char* what)
{
    for (int list = 0; list < kSceneListCount; ++list)
        EXPECT_EQ(actual.visible[list], expected.visible[list]) << what << ", list " << list;
    EXPECT_EQ(actual.willRender, expected.willRender) << what;
    for (int type = 0; type < kRendererTypeListCount; ++type)
        EXPECT_EQ(actual.perType[type], expected.perType[type]) << what << ", type " << type;
    EXPECT_EQ(actual.perTypeCalls, expected.perTypeCalls) << what;
    EXPECT_EQ(actual.queueRenderers, expected.queueRenderers) << what;
    EXPECT_EQ(actual.lightOffsets, expected.lightOffsets) << what;
    EXPECT_EQ(actual.lightEntries, expected.lightEntries) << what;
}

TEST(CameraCulling, SeededSceneGivesTheSameResultsWithoutAndWithWorkersAndAgreesWithTheBruteForceCull)
{
    ASSERT_FALSE(HasJobWorkerPool());
    for (int32_t mode : {kLayerCullPlanar, kLayerCullSpherical})
    {
        SeededScene scene(67 + static_cast<uint32_t>(mode));
        const SceneResult expected = BruteForce(scene, mode);
        // Every step must have something to do and something to drop.
        for (int list = 0; list < kSceneListCount; ++list)
        {
            EXPECT_GT(expected.visible[list].size(), 0u);
            EXPECT_LT(expected.visible[list].size(), scene.nodes[list].size() / 2);
        }
        EXPECT_GT(expected.willRender.size(), 500u);
        EXPECT_EQ(expected.perTypeCalls.size(), 3u);
        EXPECT_GT(expected.lightEntries.size(), expected.queueRenderers.size());

        const SceneResult inline_ = CullSeeded(scene, mode, 0);
        const SceneResult threaded = CullSeeded(scene, mode, 4);
        ExpectSameResults(inline_, expected, mode == kLayerCullPlanar ? "planar, no workers" : "radial, no workers");
        ExpectSameResults(threaded, expected, mode == kLayerCullPlanar ? "planar, 4 workers" : "radial, 4 workers");
    }
}

// After-culling notifications see the visible renderers first: one of them may remove another from
// the scene, and the removed one must then get neither "OnWillRenderObject" nor its per-type call.
class CameraCullingRendererTest : public RendererTest
{
protected:
    static std::vector<Renderer*>& WillRender()
    {
        static std::vector<Renderer*> renderers;
        return renderers;
    }
    static void RecordWillRender(Object* receiver, int, MessageData*)
    {
        WillRender().push_back(static_cast<Renderer*>(receiver));
    }
    void SetUp() override
    {
        RendererTest::SetUp();
        WillRender().clear();
        GetMessageTable().RegisterCallback(g_RendererClassRecord, kOnWillRenderObject, &RecordWillRender, nullptr);
        GetMessageTable().ResolveHandlers();
    }
};

TEST_F(CameraCullingRendererTest, RenderersRemovedOrDestroyedInAnAfterCullingNotificationGetNoWillRenderOrPerTypeCall)
{
    for (bool destroy : {false, true})
    {
        WillRender().clear();
        Messages().clear();
        TestRenderer* renderers[3];
        const char* names[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i)
        {
            renderers[i] = NewRegisteredRenderer(names[i], Vector3f(static_cast<float>(i), 0, 0));
            renderers[i]->messageInterest = kInterestWillRenderObject;
            renderers[i]->GetGameObject()->UpdateMessageInterest();
        }
        Renderer* victim = renderers[1];
        GameObject* victimObject = victim->GetGameObject();
        if (destroy)
            m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), victimObject));
        // Runs inside A's "OnBecameVisible", the first notification of the pass.
        Action() = [victim, victimObject, destroy](Renderer&) {
            if (destroy)
                DestroyObjectWithRules(victimObject, false);
            else
                victim->RemoveFromScene();
        };

        PerTypeRegistration registration;
        RendererRegistry& registry = *GetRendererRegistry();
        CameraCullData data;
        data.Init();
        data.parameters.renderers[kSceneListDynamic] = {registry.GetDynamicBounds(), registry.GetDynamicNodes(),
                                                        registry.GetDynamicCount()};
        data.parameters.SetCullingPlanes(0xFFFFFFFFu, nullptr, 0);
        data.AllocateVisibleLists(data.parameters.renderers);
        CullScene(data.parameters, nullptr, data);

        const char* what = destroy ? "destroyed" : "removed";
        ASSERT_EQ(data.willRender.size(), 3u) << what;
        EXPECT_EQ(CountMessages(renderers[0], "OnBecameVisible"), 1) << what;
        EXPECT_EQ(WillRender(), (std::vector<Renderer*>{renderers[0], renderers[2]})) << what;
        ASSERT_EQ(PerTypeCalls().size(), 1u) << what;
        EXPECT_EQ(PerTypeCalls()[0].renderers, (std::vector<RendererBase*>{renderers[0], renderers[2]})) << what;
        data.Release();
        // As after every camera.
        registry.ProcessPendingRemovalsIfAny();
        EXPECT_EQ(registry.GetNodeCount(), 2) << what;
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectWithRules(gameObject, false);
        m_GameObjects.clear();
        Renderer::ProcessUpdateList(true);
        registry.ProcessPendingRemovalsIfAny();
        ASSERT_EQ(registry.GetNodeCount(), 0) << what;
    }
}

TEST(CameraCulling, WithoutLightsOrLightCallbacksBothFlagsClearAndALightCallbackRunsAfterEachLocalPass)
{
    CameraCullData data;
    data.Init();
    data.activeLights.hasMainLight = data.activeLights.anyDirectionalShadows = true;
    data.parameters.cullLights = true;
    CullLights(data.parameters, data);
    EXPECT_FALSE(data.activeLights.hasMainLight);
    EXPECT_FALSE(data.activeLights.anyDirectionalShadows);
    EXPECT_TRUE(data.activeLights.lights.empty());

    static int calls;
    static CameraCullData* seen;
    calls = 0;
    seen = nullptr;
    auto callback = +[](const LightCullingDepthContext*, CameraCullData* cullData, ActiveLights*, int32_t*, int32_t) {
        ++calls;
        seen = cullData;
    };
    GetEngineCallbackLists().lightCulling.Register(callback);
    data.AllocateVisibleLists(data.parameters.renderers);
    CullScene(data.parameters, nullptr, data);
    GetEngineCallbackLists().lightCulling.Unregister(callback);
    // The spot pass and the point pass.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seen, &data);
    data.Release();
}

TEST(CameraCulling, ShadowRecordsGoToLightsWithBothFlagsAndAShadowType)
{
    SharedLightData* casting = SharedLightData::Create(kMemRenderer);
    casting->m_Shadows.m_Type = kLightShadowsHard;
    SharedLightData* plain = SharedLightData::Create(kMemRenderer);
    struct Case
    {
        SharedLightData* light;
        bool hasShadows;
        bool inView;
        int32_t expectedIndex;
    };
    const Case cases[] = {
        {casting, true, true, 0}, {casting, false, true, -1}, {casting, true, false, -1},
        {plain, true, true, -1},  {casting, true, true, 1},
    };
    ActiveLights lights;
    for (const Case& c : cases)
    {
        ActiveLight light = {};
        light.lightData = c.light;
        light.shadowCullIndex = 99;
        light.isVisible = c.hasShadows;
        light.shadowsInRange = c.inView;
        lights.lights.push_back(light);
    }
    dynamic_array<ShadowCullRecord> records(kMemTempJobAlloc);
    CreateShadowRecords(lights, records, 0, 2);
    CreateShadowRecords(lights, records, 2, 5);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].lightIndex, 0);
    EXPECT_EQ(records[1].lightIndex, 4);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lights.lights[i].shadowCullIndex, cases[i].expectedIndex) << "light " << i;
    casting->Release();
    plain->Release();
}

TEST(CameraCulling, SetCullingPlanesKeepsTenPlanesTakesTheFarPlaneAndClearsTheLayerMode)
{
    Plane planes[12];
    for (int i = 0; i < 12; ++i)
        planes[i] = Plane(0, 0, 1, static_cast<float>(i));
    struct Case
    {
        int32_t count;
        int32_t stored;
        int32_t packed;
    };
    const Case cases[] = {{0, 0, 0}, {5, 5, 8}, {6, 6, 8}, {10, 10, 12}, {12, 10, 12}, {-3, 0, 0}};
    for (const Case& c : cases)
    {
        SceneCullingParameters parameters = {};
        parameters.farPlane = Plane(1, 0, 0, -7);
        parameters.layerCullMode = kLayerCullSpherical;
        parameters.SetCullingPlanes(0x5u, planes, c.count);
        EXPECT_EQ(parameters.cullingPlaneCount, c.stored) << c.count;
        EXPECT_EQ(parameters.packedPlaneCount, c.packed) << c.count;
        EXPECT_EQ(parameters.packedPlanes, parameters.packedPlaneStorage);
        EXPECT_EQ(parameters.farPlane.distance, c.stored > 5 ? 5.0f : -7.0f) << c.count;
        EXPECT_EQ(parameters.layerCullMode, kLayerCullNone);
        EXPECT_EQ(parameters.cullingMask, 0x5u);
    }
}

TEST(CameraCulling, RenderNodeQueueTakesVisibleRenderersInListOrderAndPassesOverPendingRemovals)
{
    const AABB box(Vector3f(0, 0, 5), Vector3f(1, 1, 1));
    CullTestRenderer a(1, 0, box), b(2, 0, box), c(3, 0, box), d(9, 0, box);
    SceneNode dynamicNodes[] = {{&a, 0, -1, 0, 0, 0, 0}, {&b, 0, -1, 0, 0, 0, 0}};
    SceneNode cameraNodes[] = {{&c, 0, -1, 0, 0, 0, 0}, {&d, 0, -1, 0, 0, 0, 0}};
    const AABB boxes[] = {box, box};
    CameraCullData data;
    data.Init();
    data.parameters.renderers[kSceneListDynamic] = {boxes, dynamicNodes, 2};
    data.parameters.renderers[kSceneListCameraIntermediate] = {boxes, cameraNodes, 2};
    data.AllocateVisibleLists(data.parameters.renderers);
    data.visible[kSceneListDynamic].indices[0] = 1;
    data.visible[kSceneListDynamic].indices[1] = 0;
    data.visible[kSceneListDynamic].count = 2;
    data.visible[kSceneListCameraIntermediate].indices[0] = 1;
    data.visible[kSceneListCameraIntermediate].indices[1] = 0;
    data.visible[kSceneListCameraIntermediate].count = 2;
    // Removed by a notification after the cull.
    cameraNodes[0].flags = kSceneNodeRemovalPending;

    SharedRenderData* shared = data.GetSharedRenderData();
    RenderNodeQueue& queue = shared->queues[0];
    ASSERT_EQ(queue.GetNodeCount(), 3);
    EXPECT_EQ(queue.GetNode(0).renderer, &b);
    EXPECT_EQ(queue.GetNode(1).renderer, &a);
    EXPECT_EQ(queue.GetNode(2).renderer, &d);
    EXPECT_EQ(shared->queues[1].GetNodeCount(), 0);
    // No lights: the per-object lists stay empty.
    EXPECT_TRUE(shared->perObjectLights.offsets.empty());
    data.Release();
    EXPECT_EQ(data.visible[kSceneListDynamic].indices, nullptr);
}
}

namespace
{
TEST(CameraCulling, GatheringKeepsListThenVisibleOrderAcrossBatchesAndFindsNothingWithoutFlagsOrCallbacks)
{
    const AABB box(Vector3f(0, 0, 5), Vector3f(1, 1, 1));
    std::vector<std::unique_ptr<CullTestRenderer>> renderers;
    std::vector<SceneNode> nodes[kSceneListCount];
    std::vector<AABB> boxes[kSceneListCount];
    const int32_t counts[kSceneListCount] = {0, 1500, 0, 3, 0};
    for (int list = 0; list < kSceneListCount; ++list)
        for (int32_t i = 0; i < counts[list]; ++i)
        {
            renderers.push_back(std::make_unique<CullTestRenderer>(static_cast<uint8_t>(i % 10), 0, box));
            nodes[list].push_back(SceneNode{renderers.back().get(), 0, -1, 0, 0, 0, 0});
            boxes[list].push_back(box);
        }

    struct Case
    {
        int workers;
        bool flags;
        int callbackType;
    };
    const Case cases[] = {{0, false, -1}, {2, false, -1}, {2, true, -1}, {2, true, 3}, {4, false, 7}};
    for (const Case& c : cases)
    {
        if (c.workers > 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", c.workers);
        CameraCullData data;
        data.Init();
        for (int list = 0; list < kSceneListCount; ++list)
        {
            for (SceneNode& node : nodes[list])
                node.flags = 0;
            data.parameters.renderers[list] = {boxes[list].data(), nodes[list].data(), counts[list]};
        }
        data.AllocateVisibleLists(data.parameters.renderers);
        std::vector<std::pair<int32_t, int32_t>> expectedWillRender;
        std::vector<std::pair<int32_t, int32_t>> expectedPerType;
        // Visible: every index but multiples of 5, in falling order, so batch order shows in the result.
        for (int list = 0; list < kSceneListCount; ++list)
            for (int32_t i = counts[list] - 1; i >= 0; --i)
            {
                if (i % 5 == 0)
                    continue;
                data.visible[list].indices[data.visible[list].count++] = i;
                if (c.flags && i % 3 == 0)
                {
                    nodes[list][i].flags = kSceneNodeWillRender;
                    expectedWillRender.push_back({list, i});
                }
                if (i % 10 == c.callbackType)
                    expectedPerType.push_back({list, i});
            }
        bool typeHasCallbacks[kRendererTypeListCount] = {};
        if (c.callbackType >= 0)
            typeHasCallbacks[c.callbackType] = true;
        JobToken none;
        ScheduleCullingGathering(data.gatheringToken, none, data.parameters, typeHasCallbacks, data);
        WaitJobToken(data.gatheringToken);
        EXPECT_EQ(Entries(data.willRender), expectedWillRender) << c.workers << " workers";
        const std::vector<std::pair<int32_t, int32_t>> noEntries;
        for (int type = 0; type < kRendererTypeListCount; ++type)
            EXPECT_EQ(Entries(data.perType[type]), type == c.callbackType ? expectedPerType : noEntries)
                << c.workers << " workers, type " << type;
        data.Release();
        if (c.workers > 0)
            DestroyMainJobWorkerPool();
    }
}

// Without per-type callbacks gathering may skip a list none of whose nodes will render: a single
// will-render node must still be found wherever the cull's batches put it (a batch's quads or its
// tail, the first batch or the last), and a flag on a node the planes cull adds nothing.
TEST(CameraCulling, AWillRenderNodeIsGatheredWhereverItLiesWithoutPerTypeCallbacks)
{
    ASSERT_FALSE(HasJobWorkerPool());
    const int32_t kCount = 1001;
    std::vector<std::unique_ptr<CullTestRenderer>> renderers;
    std::vector<SceneNode> nodes;
    std::vector<AABB> boxes;
    for (int32_t i = 0; i < kCount; ++i)
    {
        // Every seventh box lies past the plane x = 10 and is culled.
        const AABB box(Vector3f(i % 7 == 0 ? 30.0f : 0.0f, 0, 0), Vector3f(1, 1, 1));
        renderers.push_back(std::make_unique<CullTestRenderer>(kRendererTypeMesh, 0, box));
        nodes.push_back(SceneNode{renderers.back().get(), 0, -1, 0, 0, 0, 0});
        boxes.push_back(box);
    }
    const Plane planes[6] = {Plane(1, 0, 0, 10),  Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10),
                             Plane(0, -1, 0, 10), Plane(0, 0, 1, 10),  Plane(0, 0, -1, 10)};
    struct Case
    {
        int32_t flagged;
        bool gathered;
    };
    // 1000 is in the tail of four of the whole list; 7 and 994 are culled by the plane.
    const Case cases[] = {{1, true}, {500, true}, {999, true}, {1000, true}, {7, false}, {994, false}, {-1, false}};
    for (int workers : {0, 3})
    {
        if (workers > 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
        for (const Case& c : cases)
        {
            for (SceneNode& node : nodes)
                node.flags = 0;
            if (c.flagged >= 0)
                nodes[static_cast<size_t>(c.flagged)].flags = kSceneNodeWillRender;
            CameraCullData data;
            data.Init();
            data.parameters.renderers[kSceneListDynamic] = {boxes.data(), nodes.data(), kCount};
            data.parameters.SetCullingPlanes(0xFFFFFFFFu, planes, 6);
            data.parameters.layerCullMode = kLayerCullSpherical;
            data.AllocateVisibleLists(data.parameters.renderers);
            CullScene(data.parameters, nullptr, data);
            const std::vector<std::pair<int32_t, int32_t>> expected =
                c.gathered ? std::vector<std::pair<int32_t, int32_t>>{{kSceneListDynamic, c.flagged}}
                           : std::vector<std::pair<int32_t, int32_t>>{};
            EXPECT_EQ(data.visible[kSceneListDynamic].count, kCount - (kCount + 6) / 7) << workers << " workers";
            EXPECT_EQ(Entries(data.willRender), expected) << workers << " workers, flag on " << c.flagged;
            data.Release();
        }
        if (workers > 0)
            DestroyMainJobWorkerPool();
    }
}
} // namespace
