// The occlusion side of a camera's renderer culling, with the module's backend published: the query
// jobs, their merge into visible list 0 and the fall-back to the planes.

#include "Runtime/Camera/Occlusion/UmbraCullingBackend.h"

#include "Runtime/Camera/Occlusion/Testing/OcclusionTestHelpers.h"

#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Culling/RendererCullingJobs.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Camera/Culling/LocalLightCulling.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Tools/OcclusionDataWriter/OcclusionDataWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace
{
RendererBase* const kRenderer = reinterpret_cast<RendererBase*>(alignof(void*) * 16);


// Rooms in a row joined by gates, objectsPerRoom static renderers in each, and a few dynamic ones.
struct OcclusionRooms
{
    UmbraCullingBackend backend;
    OcclusionData* data = nullptr;
    std::vector<uint32_t> portalStates;
    std::vector<SceneNode> nodes[2];
    std::vector<AABB> bounds[2];
    Matrix4x4f clip;
    SceneCullingParameters parameters{};

    OcclusionRooms(int rooms, int objectsPerRoom, const MinMaxAABB& frustum)
    {
        std::vector<MinMaxAABB> clusters;
        std::vector<OcclusionFixtureGate> gates;
        std::vector<OcclusionFixtureObject> objects;
        for (int r = 0; r < rooms; ++r)
        {
            const float x = float(r) * 10;
            clusters.push_back(Box(x, 0, 0, x + 10, 10, 10));
            if (r + 1 < rooms)
                gates.push_back({r, uint32_t(r), uint32_t(r + 1), Box(x + 9.5f, 2, 2, x + 10.5f, 8, 8)});
            for (int o = 0; o < objectsPerRoom; ++o)
            {
                const float ox = x + 1.0f + 8.0f * float(o) / float(objectsPerRoom);
                const MinMaxAABB box = Box(ox - 0.2f, 4.5f, 4.5f, ox + 0.2f, 5.5f, 5.5f);
                objects.push_back({box, uint32_t(r), int32_t(objects.size())});
                nodes[0].push_back(SceneNode{kRenderer, 0, int32_t(nodes[0].size()), 0, 0, 1, 0});
                bounds[0].push_back(AABB(box));
            }
        }
        const std::vector<uint8_t> block = WriteOcclusionData(clusters, gates, objects);
        data = backend.LoadOcclusionData(block.data(), block.size());
        portalStates.assign((gates.size() + 31) / 32 + 1, 0xffffffffu);
        for (float x : {5.0f, 15.0f, -30.0f})
        {
            nodes[1].push_back(SceneNode{kRenderer, 0, -1, 0, 0, 1, 0});
            bounds[1].push_back(AABB(Vector3f(x, 5, 5), Vector3f(0.5f, 0.5f, 0.5f)));
        }
        clip = ClipOfBox(frustum);
        Plane planes[6];
        PlanesOfBox(frustum, planes);
        parameters.SetCullingPlanes(0xffffffffu, planes, 6);
        parameters.renderers[kSceneListStatic] = {bounds[0].data(), nodes[0].data(), int32_t(nodes[0].size())};
        parameters.renderers[kSceneListDynamic] = {bounds[1].data(), nodes[1].data(), int32_t(nodes[1].size())};
        SetOcclusionInterface(&backend);
    }
    ~OcclusionRooms()
    {
        SetOcclusionInterface(nullptr);
        backend.ReleaseOcclusionData(data);
    }

    struct Result
    {
        bool usedOcclusion;
        std::vector<int32_t> lists[2];
    };

    // A camera's cull: occlusion jobs, then the renderer culling jobs after them.
    Result Cull(const Vector3f& position, bool useOcclusion = true, bool withModule = true)
    {
        parameters.cameraPosition = position;
        SetOcclusionInterface(withModule ? &backend : nullptr);
        CameraCullData cull;
        cull.Init();
        cull.useOcclusionCulling = useOcclusion;
        cull.occlusionQuery.clipMatrix = &clip;
        cull.PrepareOcclusion(data, portalStates.data());
        cull.AllocateVisibleLists(parameters.renderers);
        ScheduleOcclusionQueryJobs(cull.occlusionToken, parameters, cull);
        ScheduleRendererCullingJobs(cull.visibilityToken, cull.occlusionToken, parameters, cull);
        WaitJobToken(cull.visibilityToken);
        WaitJobToken(cull.occlusionToken);
        Result result{cull.useOcclusionCulling, {}};
        for (int list = 0; list < 2; ++list)
            result.lists[list].assign(cull.visible[list].indices, cull.visible[list].indices + cull.visible[list].count);
        cull.Release();
        SetOcclusionInterface(&backend);
        return result;
    }
};

}

TEST(OcclusionCullingJobs, ClosingTheGateHidesTheFarRoomAndACameraOutsideLeavesItToTheFrustum)
{
    // Objects 0 and 1 in room A, 2 and 3 in room B; the frustum covers both rooms.
    OcclusionRooms scene(2, 2, Box(-1, -1, -1, 21, 11, 11));
    ASSERT_NE(scene.data, nullptr);
    OcclusionRooms::Result open = scene.Cull(Vector3f(5, 5, 5));
    EXPECT_TRUE(open.usedOcclusion);
    EXPECT_EQ(open.lists[0], Ids({0, 1, 2, 3}));
    // Dynamic renderers still meet the planes: the one at x = -30 is outside the frustum.
    EXPECT_EQ(open.lists[1], Ids({0, 1}));

    scene.backend.SetPortalState(scene.data, scene.portalStates.data(), 0, false);
    EXPECT_EQ(scene.Cull(Vector3f(5, 5, 5)).lists[0], Ids({0, 1}));
    EXPECT_EQ(scene.Cull(Vector3f(15, 5, 5)).lists[0], Ids({2, 3}));
    // Outside every room the gate decides nothing.
    EXPECT_EQ(scene.Cull(Vector3f(50, 50, 50)).lists[0], Ids({0, 1, 2, 3}));
}

TEST(OcclusionCullingJobs, ANonFiniteCameraAndAMissingModuleCullTheStaticListByThePlanes)
{
    // The frustum (x up to 12) holds room A and the start of room B.
    OcclusionRooms scene(2, 4, Box(-1, -1, -1, 12, 11, 11));
    ASSERT_NE(scene.data, nullptr);
    scene.backend.SetPortalState(scene.data, scene.portalStates.data(), 0, false);
    EXPECT_EQ(scene.Cull(Vector3f(5, 5, 5)).lists[0], Ids({0, 1, 2, 3}));

    struct Case
    {
        const char* what;
        Vector3f position;
        bool useOcclusion;
        bool withModule;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"non-finite camera", Vector3f(nan, 5, 5), true, true},
        {"camera without occlusion", Vector3f(5, 5, 5), false, true},
        {"module absent", Vector3f(5, 5, 5), true, false},
    };
    for (const Case& c : cases)
    {
        const OcclusionRooms::Result result = scene.Cull(c.position, c.useOcclusion, c.withModule);
        EXPECT_FALSE(result.usedOcclusion) << c.what;
        // Object 4 (x 1) of room B is in the frustum; the closed gate no longer hides it.
        EXPECT_EQ(result.lists[0], Ids({0, 1, 2, 3, 4})) << c.what;
        EXPECT_EQ(result.lists[1], Ids({0})) << c.what;
    }
}

TEST(OcclusionCullingJobs, SixQueryJobsOnWorkersGiveTheListOfOneJob)
{
    OcclusionRooms scene(9, 37, Box(-1, -1, -1, 61, 11, 11));
    ASSERT_NE(scene.data, nullptr);
    scene.backend.SetPortalState(scene.data, scene.portalStates.data(), 4, false);
    const Vector3f positions[] = {Vector3f(5, 5, 5), Vector3f(45, 5, 5), Vector3f(75, 5, 5), Vector3f(500, 5, 5)};
    std::vector<std::vector<int32_t>> inline_;
    for (const Vector3f& position : positions)
        inline_.push_back(scene.Cull(position).lists[0]);

    for (uint32_t workers : {2u, 3u, 5u})
    {
        CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
        for (size_t p = 0; p < std::size(positions); ++p)
        {
            const OcclusionRooms::Result threaded = scene.Cull(positions[p]);
            EXPECT_TRUE(threaded.usedOcclusion);
            EXPECT_EQ(threaded.lists[0], inline_[p]) << workers << " workers, camera " << positions[p].x;
        }
        DestroyMainJobWorkerPool();
    }
    // The rooms behind the closed gate (5 to 8) are hidden from room 0, the frustum cuts past x 61.
    EXPECT_EQ(inline_[0].size(), size_t(5 * 37));
    EXPECT_LT(inline_[2].size(), size_t(9 * 37));
}

// Local lights meet the occlusion result after the planes. Lights that cast shadows go through the
// visible clusters too and lead the list; the others only meet the occlusion buffer.
TEST(OcclusionCullingJobs, ShadowedLightsBehindAClosedGateDropOutOfTheVisibleLights)
{
    OcclusionRooms scene(2, 2, Box(-1, -1, -1, 21, 11, 11));
    ASSERT_NE(scene.data, nullptr);
    CullableLights lights;
    const Vector3f positions[3] = {Vector3f(3, 5, 5), Vector3f(15, 5, 5), Vector3f(16, 5, 5)};
    for (int i = 0; i < 3; ++i)
    {
        SharedLightData* light = SharedLightData::Create(kMemRenderer);
        light->m_Range = 0.5f;
        lights.local.push_back(light);
        lights.localSpheres.push_back(Sphere(positions[i], 0.5f));
        lights.localShadows.push_back(i == 2 ? 1 : 0);
    }
    auto visibleLights = [&](bool gateOpen) {
        scene.backend.SetPortalState(scene.data, scene.portalStates.data(), 0, gateOpen);
        scene.parameters.cameraPosition = Vector3f(5, 5, 5);
        CameraCullData cull;
        cull.Init();
        cull.useOcclusionCulling = true;
        cull.occlusionQuery.clipMatrix = &scene.clip;
        cull.PrepareOcclusion(scene.data, scene.portalStates.data());
        cull.AllocateVisibleLists(scene.parameters.renderers);
        ScheduleOcclusionQueryJobs(cull.occlusionToken, scene.parameters, cull);
        LocalLightCullingOutput output;
        JobToken token;
        ScheduleLocalLightCulling(token, &cull, scene.parameters, lights, output, cull.occlusionToken);
        WaitJobToken(token);
        WaitJobToken(cull.occlusionToken);
        std::vector<int32_t> visible(output.visible.begin(), output.visible.begin() + output.visibleCount);
        cull.Release();
        return visible;
    };
    EXPECT_EQ(visibleLights(true), Ids({2, 0, 1}));
    EXPECT_EQ(visibleLights(false), Ids({0, 1}));
    for (SharedLightData* light : lights.local)
        light->Release();
}
