#include "Runtime/Camera/Culling/ShadowCasterCulling.h"

#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/PlaneSetVisibility.h"

#include <cstring>
#include <random>
#include <vector>

namespace
{
ShadowCullData MakeShadowCullData()
{
    ShadowCullData cull = {};
    cull.shadowPlane = Plane(0.0f, 0.0f, -1.0f, 0.0f);
    cull.shadowSphere = Sphere(Vector3f(0, 0, 0), 10.0f);
    cull.shadowSphereSquaredRadius = 100.0f;
    return cull;
}

TEST(ShadowCasterRange, LayerMaskThenLayerDistanceRadialOrAlongTheShadowPlane)
{
    ShadowCullData cull = MakeShadowCullData();
    cull.planeOffset = 2.0f;
    cull.layerShadowDistances[1] = 10.0f;
    ShadowCasterTestInfo info = {};
    info.cullData = &cull;
    info.shadowLayerMask = (1u << 0) | (1u << 1);

    const AABB nearBox(Vector3f(0, 0, 5), Vector3f(1, 1, 1));
    // 11 + 1 - 12 = 0 against the offset plane: touching counts as inside.
    const AABB touchingOffsetPlane(Vector3f(0, 0, 13), Vector3f(1, 1, 1));
    const AABB farBox(Vector3f(0, 0, 14), Vector3f(1, 1, 1));
    struct Case
    {
        bool radial;
        int32_t layer;
        const AABB* box;
        bool inRange;
        const char* what;
    };
    const Case cases[] = {
        {false, 2, &nearBox, false, "layer outside the shadow mask"},
        {false, 40, &nearBox, false, "layer past the last"},
        {false, 0, &farBox, true, "distance 0 never limits"},
        {false, 1, &nearBox, true, "planar, before the plane"},
        {false, 1, &touchingOffsetPlane, true, "planar distance includes the plane offset"},
        {false, 1, &farBox, false, "planar, beyond"},
        {true, 1, &nearBox, true, "radial, inside"},
        {true, 1, &touchingOffsetPlane, false, "radial ignores the plane offset"},
        {true, 0, &farBox, true, "radial distance 0 never limits"},
    };
    for (const Case& c : cases)
    {
        cull.radialLayerCulling = c.radial;
        EXPECT_EQ(IsShadowCasterInRange(info, c.layer, *c.box), c.inRange) << c.what;
    }

    // Radial range is inclusive at exactly the distance.
    cull.radialLayerCulling = true;
    EXPECT_TRUE(IsShadowCasterInRange(info, 1, AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1))));
}

TEST(ShadowCasterRange, ShadowRangeIsTheSphereWithItsCentreTestOrThePlane)
{
    ShadowCullData cull = MakeShadowCullData();
    cull.useSphere = true;
    EXPECT_TRUE(cull.IsInShadowRange(AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1))));
    EXPECT_TRUE(cull.IsInShadowRange(AABB(Vector3f(0, 0, 10.5f), Vector3f(1, 1, 1)))) << "box reaches into the sphere";
    EXPECT_FALSE(cull.IsInShadowRange(AABB(Vector3f(0, 0, 12), Vector3f(1, 1, 1))));
    // The centre test reads the stored squared radius, not the sphere's own radius.
    cull.shadowSphere.m_Radius = 0.0f;
    EXPECT_TRUE(cull.IsInShadowRange(AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1))));

    cull.useSphere = false;
    EXPECT_TRUE(cull.IsInShadowRange(AABB(Vector3f(0, 0, -5), Vector3f(1, 1, 1))));
    EXPECT_TRUE(cull.IsInShadowRange(AABB(Vector3f(0, 0, 1), Vector3f(1, 1, 1)))) << "touching the plane";
    EXPECT_FALSE(cull.IsInShadowRange(AABB(Vector3f(0, 0, 50), Vector3f(1, 1, 1))));
}

using ShadowCasterFilterTest = RendererTest;

TEST_F(ShadowCasterFilterTest, CastersNeedShadowsOnAndSkipLightmappedOnlyWhenTheLightAsks)
{
    TestRenderer* casting = NewRenderer("Casting");
    TestRenderer* notCasting = NewRenderer("NotCasting");
    TestRenderer* lightmapped = NewRenderer("Lightmapped");
    TestRenderer* shadowsOnly = NewRenderer("ShadowsOnly");
    casting->GetRendererData().castShadows = 1;
    notCasting->GetRendererData().castShadows = 0;
    lightmapped->GetRendererData().castShadows = 1;
    lightmapped->GetRendererData().lightmapIndex = 0;
    shadowsOnly->GetRendererData().castShadows = 3;
    casting->GetRendererData().lightmapIndex = kNoLightmapIndex;
    shadowsOnly->GetRendererData().lightmapIndex = kNoLightmapIndex;

    const SceneNode nodes[] = {{casting, 0, -1, 0, 0, 0, 0},
                               {notCasting, 0, -1, 0, 0, 0, 0},
                               {lightmapped, 0, -1, 0, 0, 0, 0},
                               {shadowsOnly, 0, -1, 0, 0, 0, 0},
                               {nullptr, 0, -1, 0, 0, 0, 0},
                               {casting, 3, -1, 0, 0, 0, 0}};
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const AABB boxes[] = {box, box, box, box, box, box};
    const ShadowCullData cull = MakeShadowCullData();
    ShadowCasterTestInfo info = {};
    info.cullData = &cull;
    info.shadowLayerMask = 1u;

    for (bool skip : {false, true})
    {
        info.skipLightmapped = skip;
        int32_t storage[] = {5, 4, 3, 2, 1, 0};
        IndexList list = {storage, 6, 6};
        FilterShadowCasters(list, nodes, boxes, info);
        const std::vector<int32_t> expected = skip ? std::vector<int32_t>{3, 0} : std::vector<int32_t>{3, 2, 0};
        EXPECT_EQ(std::vector<int32_t>(storage, storage + list.count), expected) << "skip lightmapped " << skip;
    }
}

TEST_F(ShadowCasterFilterTest, PointAndSpotCastersMustAlsoLieInTheLightsVolume)
{
    TestRenderer* renderers[3] = {NewRenderer("A"), NewRenderer("B"), NewRenderer("C")};
    const float x[3] = {0.0f, 4.0f, 20.0f};
    SceneNode nodes[3];
    AABB boxes[3];
    for (int i = 0; i < 3; ++i)
    {
        RendererBlock& data = renderers[i]->GetRendererData();
        data.castShadows = 1;
        data.lightmapIndex = kNoLightmapIndex;
        data.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        data.worldMatrix = Matrix4x4f::kIdentity;
        data.worldMatrix.m_Data[12] = x[i];
        nodes[i] = SceneNode{renderers[i], 0, -1, 0, 0, 0, 0};
        boxes[i] = AABB(Vector3f(x[i], 0, 0), Vector3f(1, 1, 1));
    }
    const ShadowCullData cull = MakeShadowCullData();
    ShadowCasterTestInfo info = {};
    info.cullData = &cull;
    info.shadowLayerMask = 1u;

    // Point light at the origin of radius 3.5: the second box (3 .. 5 on x) reaches into it, the
    // third lies far away.
    info.lightSphere = Sphere(Vector3f(0, 0, 0), 3.5f);
    int32_t storage[3] = {0, 1, 2};
    IndexList list = {storage, 3, 3};
    FilterPointLightShadowCasters(list, nodes, boxes, info);
    EXPECT_EQ(std::vector<int32_t>(storage, storage + list.count), (std::vector<int32_t>{0, 1}));

    // Spot volume: the slab -2 <= x <= 10 in world space; through A = B = identity the local boxes
    // are placed by their world matrices, so the same slab decides. Then a B that moves everything
    // by +9 on x leaves only the first renderer's local box inside.
    info.lightPlanes[0] = Plane(1, 0, 0, 2);
    info.lightPlanes[1] = Plane(-1, 0, 0, 10);
    for (int i = 2; i < 6; ++i)
        info.lightPlanes[i] = Plane(0, 0, 0, 1);
    info.matrixA = Matrix4x4f::kIdentity;
    Matrix4x4f slab = Matrix4x4f::kIdentity;
    // An orthographic map of -2 .. 10 on x to clip x in [-1, 1]; y and z stay within [-1, 1].
    slab.m_Data[0] = 2.0f / 12.0f;
    slab.m_Data[12] = -(10.0f - 2.0f) / 12.0f;
    info.matrixB = slab;
    int32_t spot[3] = {0, 1, 2};
    IndexList spotList = {spot, 3, 3};
    FilterSpotLightShadowCasters(spotList, nodes, boxes, info);
    EXPECT_EQ(std::vector<int32_t>(spot, spot + spotList.count), (std::vector<int32_t>{0, 1}));

    Matrix4x4f moved = slab;
    moved.m_Data[12] += 9.0f * slab.m_Data[0];
    info.matrixB = moved;
    int32_t shifted[3] = {0, 1, 2};
    IndexList shiftedList = {shifted, 3, 3};
    FilterSpotLightShadowCasters(shiftedList, nodes, boxes, info);
    EXPECT_EQ(std::vector<int32_t>(shifted, shifted + shiftedList.count), (std::vector<int32_t>{0}));
}

// A camera at the origin looking down -z (fov 60, planes 0.3 and 100, shadow distance 40) and one
// shadowed light, over a seeded scene of casters on every side of the view.
struct ShadowCullingScene
{
    std::vector<SceneNode> nodes[kSceneListCount];
    std::vector<AABB> bounds[kSceneListCount];
    SceneCullingParameters cameraScene;
    CameraCullingParameters camera;
    SharedLightData* light = nullptr;

    ShadowCullingScene(RendererBase* const renderers[3], int32_t lightType, uint32_t seed, int32_t count)
    {
        memset(static_cast<void*>(&camera), 0, sizeof(camera));
        camera.fieldOfView = 60.0f;
        camera.aspect = 1.0f;
        camera.projectionNear = camera.nearPlane = 0.3f;
        camera.projectionFar = camera.farPlane = 100.0f;
        camera.shadowDistance = 40.0f;
        camera.shadowDistanceOverProjectionFar = 0.4f;
        camera.forward = Vector3f(0, 0, -1);
        camera.cameraToWorld = Matrix4x4f::kIdentity;
        camera.standardProjection.MakePerspective(60.0f, 1.0f, 0.3f, 100.0f);
        camera.cullingWorldToClip = camera.standardProjection;
        Matrix4x4f::InvertFull(camera.cullingWorldToClip, camera.clipToWorld);
        Matrix4x4f shadowRange;
        shadowRange.MakePerspective(60.0f, 1.0f, 0.3f, 40.0f);
        PlanesFromMatrix(shadowRange, camera.cameraCullPlanes);
        camera.farPlaneOffset = 0.0f;
        for (int layer = 0; layer < kCullingLayerCount; ++layer)
            camera.layerCullDistances[layer] = layer == 3 ? 20.0f : 0.0f;

        cameraScene = {};
        const Plane frustum[6] = {camera.cameraCullPlanes[0], camera.cameraCullPlanes[1], camera.cameraCullPlanes[2],
                                  camera.cameraCullPlanes[3], camera.cameraCullPlanes[4], camera.cameraCullPlanes[5]};
        cameraScene.SetCullingPlanes(0xFFFFFFEFu, frustum, 6);

        std::mt19937 random(seed);
        std::uniform_real_distribution<float> position(-60.0f, 60.0f);
        for (int list = 0; list < kSceneListCount; ++list)
        {
            const int32_t n = list == kSceneListDynamic ? count : list == kSceneListStatic ? count / 3 : 0;
            for (int32_t i = 0; i < n; ++i)
            {
                const uint8_t flags = random() % 13 == 0 ? kSceneNodeRemovalPending : 0;
                nodes[list].push_back(SceneNode{renderers[random() % 3], static_cast<int32_t>(random() % 6), -1, 0, 0,
                                                0, flags});
                bounds[list].push_back(
                    AABB(Vector3f(position(random), position(random) * 0.5f, position(random) - 20.0f),
                         Vector3f(0.5f, 0.5f, 0.5f)));
            }
            cameraScene.renderers[list] = {bounds[list].data(), nodes[list].data(), n};
        }

        light = SharedLightData::Create(kMemRenderer);
        light->m_Type = lightType;
        light->m_Range = 12.0f;
        light->m_SpotAngle = 60.0f;
        light->m_CullingMask = 0xFFFFFFDFu;
        // Directional lights shine down and forward; local ones sit in the view.
        Matrix4x4f lightToWorld;
        if (lightType == kLightDirectional)
            lightToWorld.SetBasis(Vector3f(1, 0, 0), Normalize(Vector3f(0, 1, -1)), Normalize(Vector3f(0, -1, -1)));
        else
            lightToWorld.SetPositionAndBasis(Vector3f(2, 1, -15), Vector3f(1, 0, 0), Vector3f(0, 0, 1),
                                             Vector3f(0, -1, 0));
        Matrix4x4f worldToLight;
        Matrix4x4f::InvertFull(lightToWorld, worldToLight);
        light->SetTransformMatrices(lightToWorld, worldToLight);
        Light::UpdateDerivedData(*light);
    }
    ~ShadowCullingScene() { light->Release(); }

    void Cull(CameraCullData& data, bool withShadowData)
    {
        data.Init();
        data.parameters = cameraScene;
        data.parameters.packedPlanes = data.parameters.packedPlaneStorage;
        data.shadowCamera = camera;
        FillShadowCullData(camera, data.shadowCull);
        data.shadowCullData = withShadowData ? &data.shadowCull : nullptr;
        ActiveLight active;
        memset(static_cast<void*>(&active), 0, sizeof(active));
        light->AddRef();
        active.lightData = light;
        active.type = light->m_Type;
        data.activeLights.lights.push_back(active);
        data.shadowRecords.reserve(1);
        ShadowCullRecord record = {};
        record.lightIndex = 0;
        data.shadowRecords.push_back(record);
        if (light->m_Type == kLightDirectional)
            ScheduleDirectionalShadowCasterCullingJobs(1, data.parameters, data);
        else
            EXPECT_EQ(1, ScheduleLocalShadowCasterCullingJobs(0, 1, data));
        WaitJobToken(data.shadowRecords[0].token);
    }

    // What the culling must keep, tested one caster at a time.
    std::vector<int32_t> BruteForce(const CameraCullData& data, int list) const
    {
        const ShadowCullRecord& record = data.shadowRecords[0];
        std::vector<int32_t> kept;
        for (size_t i = 0; i < nodes[list].size(); ++i)
        {
            const SceneNode& node = nodes[list][i];
            const AABB& box = bounds[list][i];
            if (!PassesSceneNodeFilter(record.parameters, node) ||
                !TestAABBPackedPlanes(box, record.parameters.packedPlanes, record.parameters.packedPlaneCount) ||
                node.renderer->GetRendererData().castShadows == 0)
                continue;
            if (node.layer == 3 && box.m_Center.z < -20.0f - 0.5f)
                continue;
            if (light->m_Type == kLightPoint && !IntersectAABBSphere(box, Sphere(light->GetPosition(), 12.0f)))
                continue;
            kept.push_back(static_cast<int32_t>(i));
        }
        return kept;
    }
};

using ShadowCasterCullingJobsTest = RendererTest;

TEST_F(ShadowCasterCullingJobsTest, DirectionalAndPointCastersMatchTheOneByOneTestsWithoutAndWithWorkers)
{
    TestRenderer* renderers[3] = {NewRenderer("One"), NewRenderer("Two"), NewRenderer("Off")};
    renderers[0]->GetRendererData().castShadows = 1;
    renderers[1]->GetRendererData().castShadows = 2;
    renderers[2]->GetRendererData().castShadows = 0;
    RendererBase* const bases[3] = {renderers[0], renderers[1], renderers[2]};
    for (const int32_t type : {kLightDirectional, kLightPoint})
    {
        ShadowCullingScene scene(bases, type, 85, 20000);
        CameraCullData inline_;
        ASSERT_FALSE(HasJobWorkerPool());
        scene.Cull(inline_, true);
        CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 4);
        CameraCullData threaded;
        scene.Cull(threaded, true);
        DestroyMainJobWorkerPool();
        for (const int list : {kSceneListStatic, kSceneListDynamic})
        {
            const std::vector<int32_t> expected = scene.BruteForce(inline_, list);
            const IndexList& a = inline_.shadowRecords[0].lists[list];
            const IndexList& b = threaded.shadowRecords[0].lists[list];
            EXPECT_EQ(std::vector<int32_t>(a.indices, a.indices + a.count), expected) << type << " list " << list;
            EXPECT_EQ(std::vector<int32_t>(b.indices, b.indices + b.count), expected) << type << " list " << list;
            // Every filter drops some casters and keeps others.
            EXPECT_GT(expected.size(), 10u) << type << " list " << list;
            EXPECT_LT(expected.size(), scene.nodes[list].size() / 2) << type << " list " << list;
        }
        // Layer 5 is outside the light's mask, layer 4 outside the camera's.
        const ShadowCullRecord& record = inline_.shadowRecords[0];
        EXPECT_EQ(0xFFFFFFCFu, record.parameters.cullingMask);
        inline_.Release();
        threaded.Release();
    }
}

TEST_F(ShadowCasterCullingJobsTest, NothingIsCulledWithoutTheCamerasShadowData)
{
    TestRenderer* renderer = NewRenderer("One");
    renderer->GetRendererData().castShadows = 1;
    RendererBase* const bases[3] = {renderer, renderer, renderer};
    ShadowCullingScene scene(bases, kLightDirectional, 3, 500);
    CameraCullData data;
    scene.Cull(data, false);
    for (const IndexList& list : data.shadowRecords[0].lists)
        EXPECT_EQ(0, list.capacity);
    data.Release();
}
}
