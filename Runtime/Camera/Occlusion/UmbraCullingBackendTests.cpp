#include "Runtime/Camera/Occlusion/UmbraCullingBackend.h"

#include "Runtime/Camera/Occlusion/Testing/OcclusionTestHelpers.h"

#include "Runtime/Camera/Occlusion/OcclusionVisibilityRecord.h"

#include "Runtime/Camera/SceneCulling/CullingTypes.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Sphere.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Tools/OcclusionDataWriter/OcclusionDataWriter.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace
{
const char* const kDeprecated = "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.";


// Clusters A (x 0-10) and B (x 10-20) joined by gate 0; objects 0 and 1 in A, object 2 in B.
std::vector<uint8_t> TwoRoomBlock()
{
    return WriteOcclusionData({Box(0, 0, 0, 10, 10, 10), Box(10, 0, 0, 20, 10, 10)}, {{7, 0, 1, Box(9.5f, 2, 2, 10.5f, 8, 8)}},
                              {{Around(2, 5, 5), 0, 0}, {Around(8, 5, 5), 0, 1}, {Around(15, 5, 5), 1, 2}});
}

// Many rooms in a row, each joined to the next, with objects spread over them.
std::vector<uint8_t> CorridorBlock(int rooms, int objectsPerRoom)
{
    std::vector<MinMaxAABB> clusters;
    std::vector<OcclusionFixtureGate> gates;
    std::vector<OcclusionFixtureObject> objects;
    for (int r = 0; r < rooms; ++r)
    {
        clusters.push_back(Box(float(r) * 10, 0, 0, float(r + 1) * 10, 10, 10));
        if (r + 1 < rooms)
            gates.push_back({r, uint32_t(r), uint32_t(r + 1), Box(float(r + 1) * 10 - 0.5f, 2, 2, float(r + 1) * 10 + 0.5f, 8, 8)});
        for (int o = 0; o < objectsPerRoom; ++o)
            objects.push_back({Around(float(r) * 10 + 1 + float(o % 8), 5, 5), uint32_t(r), int32_t(objects.size())});
    }
    return WriteOcclusionData(clusters, gates, objects);
}

struct Loaded
{
    UmbraCullingBackend backend;
    OcclusionData* data = nullptr;
    explicit Loaded(const std::vector<uint8_t>& block) { data = backend.LoadOcclusionData(block.data(), block.size()); }
    ~Loaded() { backend.ReleaseOcclusionData(data); }
};

// One camera's query inputs.
struct CameraSetup
{
    Matrix4x4f clip = ClipOfBox(Box(-100, -100, -100, 100, 100, 100));
    Vector3f position;
    std::vector<Plane> planes = std::vector<Plane>(6, Plane(Vector3f(0, 0, 0), 0));
    // The count handed over; -1 for all the planes. Planes past it stand for stale ones.
    int32_t planeCount = -1;
    const uint32_t* portalStates = nullptr;

    OcclusionQueryParameters Parameters(const OcclusionData* data) const
    {
        const int32_t count = planeCount >= 0 ? planeCount : int32_t(planes.size());
        return {&clip, &position, planes.data(), count, data, portalStates, nullptr, 0, 0.0f};
    }
};

// Visible list 0 as the camera's cull makes it: job 0 over the list's buffer, the others on their own.
std::vector<int32_t> CullStatic(UmbraCullingBackend& backend, const OcclusionData* data, const CameraSetup& camera, int32_t jobCount,
                                bool* failed = nullptr)
{
    const int32_t objectCount = backend.GetStaticObjectCount(data);
    IndexList list0{};
    list0.Allocate(objectCount);
    std::vector<OcclusionVisibility*> visibilities;
    visibilities.push_back(backend.CreateVisibility(data, list0.indices, kMemTempJobAlloc));
    for (int32_t k = 1; k < jobCount; ++k)
        visibilities.push_back(backend.CreateVisibility(data, nullptr, kMemTempJobAlloc));
    const OcclusionQueryParameters parameters = camera.Parameters(data);
    bool anyFailed = false;
    for (int32_t k = 0; k < jobCount; ++k)
        anyFailed |= backend.QueryPortalVisibility(visibilities[size_t(k)], parameters, 0, k, jobCount);
    backend.MergeVisibilities(list0, data, visibilities.data(), jobCount);
    std::vector<int32_t> result(list0.indices, list0.indices + list0.count);
    backend.ReleaseVisibility(visibilities[0], false, kMemTempJobAlloc);
    for (int32_t k = 1; k < jobCount; ++k)
        backend.ReleaseVisibility(visibilities[size_t(k)], true, kMemTempJobAlloc);
    list0.Free();
    if (failed != nullptr)
        *failed = anyFailed;
    return result;
}

}

TEST(UmbraCullingBackend, LoadKeepsItsOwnByteEqualCopyAndRejectsForeignBlocksWithTheRebakeWarning)
{
    const std::vector<uint8_t> block = TwoRoomBlock();
    UmbraCullingBackend backend;
    LogCapture log;
    OcclusionData* data = backend.LoadOcclusionData(block.data(), block.size());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(backend.GetOcclusionDataSize(data), block.size());
    const void* kept = backend.GetOcclusionDataBytes(data);
    EXPECT_NE(kept, static_cast<const void*>(data));
    EXPECT_NE(kept, static_cast<const void*>(block.data()));
    EXPECT_EQ(std::memcmp(kept, block.data(), block.size()), 0);
    EXPECT_EQ(backend.GetStaticObjectCount(data), 3);
    EXPECT_EQ(backend.GetStaticObjectUserId(data, 2), 2);
    EXPECT_EQ(backend.GetStaticObjectUserId(data, 3), -1);
    backend.ReleaseOcclusionData(data);
    EXPECT_TRUE(log.Entries().empty());

    EXPECT_EQ(backend.LoadOcclusionData(nullptr, block.size()), nullptr);
    EXPECT_EQ(backend.LoadOcclusionData(block.data(), 0), nullptr);
    EXPECT_TRUE(log.Entries().empty());

    std::vector<uint8_t> foreign = block;
    PatchOcclusionData(foreign, 0, 0x44434241u);
    std::vector<uint8_t> cut(block.begin(), block.end() - 4);
    for (const std::vector<uint8_t>* bad : {&foreign, &cut})
    {
        log.Clear();
        EXPECT_EQ(backend.LoadOcclusionData(bad->data(), bad->size()), nullptr);
        ASSERT_EQ(log.Count(kDeprecated), 1);
        EXPECT_EQ(LogTypeForMode(log.Entries()[0].mode), kLogTypeWarning);
    }
    EXPECT_EQ(backend.GetStaticObjectCount(nullptr), 0);
}

TEST(UmbraCullingBackend, TwoRoomsShowEverythingUntilTheGateClosesAndACameraOutsideLeavesItToThePlanes)
{
    Loaded loaded(TwoRoomBlock());
    ASSERT_NE(loaded.data, nullptr);
    CameraSetup camera;
    camera.position = Vector3f(5, 5, 5);
    EXPECT_EQ(CullStatic(loaded.backend, loaded.data, camera, 1), Ids({0, 1, 2}));

    uint32_t states[1] = {0xffffffffu};
    camera.portalStates = states;
    loaded.backend.SetPortalState(loaded.data, states, 0, false);
    EXPECT_EQ(states[0], 0xfffffffeu);
    EXPECT_EQ(CullStatic(loaded.backend, loaded.data, camera, 1), Ids({0, 1}));
    loaded.backend.SetPortalState(loaded.data, states, 0, true);
    EXPECT_EQ(CullStatic(loaded.backend, loaded.data, camera, 1), Ids({0, 1, 2}));

    // Outside every cluster, with the gate closed: only the frustum (x 0-9) removes object 2.
    loaded.backend.SetPortalState(loaded.data, states, 0, false);
    camera.position = Vector3f(50, 50, 50);
    camera.clip = ClipOfBox(Box(0, 0, 0, 9, 10, 10));
    EXPECT_EQ(CullStatic(loaded.backend, loaded.data, camera, 1), Ids({0, 1}));
    // An extra plane (x <= 5 kept) beyond the six frustum planes removes object 1 too.
    camera.planes.push_back(Plane(Vector3f(-1, 0, 0), 5));
    EXPECT_EQ(CullStatic(loaded.backend, loaded.data, camera, 1), Ids({0}));
    // Planes past the count are not read: stale ones that would reject everything change nothing.
    camera.planeCount = 7;
    camera.planes.resize(20, Plane(Vector3f(1, 0, 0), -1000));
    EXPECT_EQ(CullStatic(loaded.backend, loaded.data, camera, 1), Ids({0}));
}

TEST(UmbraCullingBackend, SixJobsMergedEqualOneJobAndANonFiniteCameraFailsTheQuery)
{
    Loaded loaded(CorridorBlock(7, 9));
    ASSERT_NE(loaded.data, nullptr);
    std::vector<uint32_t> states(2, 0xffffffffu);
    CameraSetup camera;
    camera.portalStates = states.data();
    const Vector3f positions[] = {Vector3f(5, 5, 5), Vector3f(35, 5, 5), Vector3f(500, 5, 5)};
    for (const Vector3f& position : positions)
    {
        camera.position = position;
        for (uint32_t closed : {0u, 2u, 4u})
        {
            std::fill(states.begin(), states.end(), 0xffffffffu);
            loaded.backend.SetPortalState(loaded.data, states.data(), closed, false);
            bool failed = true;
            const std::vector<int32_t> one = CullStatic(loaded.backend, loaded.data, camera, 1, &failed);
            EXPECT_FALSE(failed);
            EXPECT_FALSE(one.empty());
            EXPECT_EQ(CullStatic(loaded.backend, loaded.data, camera, 6), one) << position.x << " gate " << closed;
        }
    }

    camera.position = Vector3f(std::numeric_limits<float>::quiet_NaN(), 5, 5);
    bool failed = false;
    CullStatic(loaded.backend, loaded.data, camera, 6, &failed);
    EXPECT_TRUE(failed);
    camera.position = Vector3f(5, 5, 5);
    camera.clip.m_Data[0] = std::numeric_limits<float>::infinity();
    CullStatic(loaded.backend, loaded.data, camera, 1, &failed);
    EXPECT_TRUE(failed);
}

TEST(UmbraCullingBackend, MergeAppendsFirstOccurrencesInJobOrderForObjectsAndClusters)
{
    Loaded loaded(CorridorBlock(10, 1));
    ASSERT_NE(loaded.data, nullptr);
    IndexList list0{};
    list0.Allocate(loaded.backend.GetStaticObjectCount(loaded.data));
    OcclusionVisibility* jobs[3] = {loaded.backend.CreateVisibility(loaded.data, list0.indices, kMemTempJobAlloc),
                                    loaded.backend.CreateVisibility(loaded.data, nullptr, kMemTempJobAlloc),
                                    loaded.backend.CreateVisibility(loaded.data, nullptr, kMemTempJobAlloc)};
    ASSERT_EQ(jobs[0]->objects.indices, list0.indices);
    EXPECT_EQ(jobs[1]->objects.capacity, 10);
    EXPECT_EQ(jobs[1]->clusters.capacity, 10);
    const std::vector<std::vector<int32_t>> objectLists = {{3, 5}, {5, 7}, {7, 3, 9}};
    const std::vector<std::vector<int32_t>> clusterLists = {{1}, {4, 1}, {0, 4}};
    for (int k = 0; k < 3; ++k)
    {
        jobs[k]->objects.size = int32_t(objectLists[size_t(k)].size());
        std::copy(objectLists[size_t(k)].begin(), objectLists[size_t(k)].end(), jobs[k]->objects.indices);
        jobs[k]->clusters.size = int32_t(clusterLists[size_t(k)].size());
        std::copy(clusterLists[size_t(k)].begin(), clusterLists[size_t(k)].end(), jobs[k]->clusters.indices);
    }

    // One job: the count alone follows the camera's list.
    loaded.backend.MergeVisibilities(list0, loaded.data, jobs, 1);
    EXPECT_EQ(std::vector<int32_t>(list0.indices, list0.indices + list0.count), Ids({3, 5}));

    loaded.backend.MergeVisibilities(list0, loaded.data, jobs, 3);
    EXPECT_EQ(std::vector<int32_t>(list0.indices, list0.indices + list0.count), Ids({3, 5, 7, 9}));
    EXPECT_EQ(jobs[0]->objects.size, 4);
    EXPECT_EQ(std::vector<int32_t>(jobs[0]->clusters.indices, jobs[0]->clusters.indices + jobs[0]->clusters.size), Ids({1, 4, 0}));

    // Indices a damaged job list could hold (negative, past the static slots) are not appended.
    jobs[1]->objects.size = 3;
    jobs[1]->objects.indices[0] = -1;
    jobs[1]->objects.indices[1] = 10;
    jobs[1]->objects.indices[2] = 2;
    jobs[0]->objects.size = 0;
    loaded.backend.MergeVisibilities(list0, loaded.data, jobs, 2);
    EXPECT_EQ(std::vector<int32_t>(list0.indices, list0.indices + list0.count), Ids({2}));

    for (OcclusionVisibility* job : jobs)
        loaded.backend.ReleaseVisibility(job, job != jobs[0], kMemTempJobAlloc);
    list0.Free();
}

namespace
{
// Portals of a fake scene side: instance ids in the combined table, and the portals in memory with
// their open state and the gate they were given.
struct FakePortals
{
    int32_t staticRendererCount = 0;
    std::vector<int32_t> table;
    bool found = true;
    std::map<int32_t, bool> openById;
    std::map<int32_t, int32_t> portalIndexById;
    int releases = 0;

    OcclusionPortalSource Source()
    {
        OcclusionPortalSource source{};
        source.gather = [](int32_t& t, const int32_t*& ids, int32_t& size, void* user) {
            auto& self = *static_cast<FakePortals*>(user);
            t = self.staticRendererCount;
            ids = self.table.data();
            size = int32_t(self.table.size());
            return self.found;
        };
        source.release = [](void* user) { ++static_cast<FakePortals*>(user)->releases; };
        source.assign = [](int32_t id, int32_t gate, bool& open, void* user) {
            auto& self = *static_cast<FakePortals*>(user);
            auto it = self.openById.find(id);
            if (it == self.openById.end())
                return false;
            self.portalIndexById[id] = gate;
            open = it->second;
            return true;
        };
        source.userData = this;
        return source;
    }
};

std::vector<uint8_t> GateBlock(std::vector<int32_t> gateUserIds)
{
    std::vector<OcclusionFixtureGate> gates;
    for (int32_t id : gateUserIds)
        gates.push_back({id, 0, 0, Box(0, 0, 0, 1, 1, 1)});
    return WriteOcclusionData({Box(0, 0, 0, 10, 10, 10)}, gates, {});
}

struct PortalSourceScope
{
    explicit PortalSourceScope(const OcclusionPortalSource* source) { SetOcclusionPortalSource(source); }
    ~PortalSourceScope() { SetOcclusionPortalSource(nullptr); }
};
}

TEST(UmbraCullingBackend, PortalStatesOpenEveryGateAndTakeTheStateOfEachPortalInMemory)
{
    // T = 5: gate user id 5 + d names table slot d.
    std::vector<int32_t> ids(40, 4);
    ids[0] = 5;      // slot 0: closed portal 11
    ids[1] = 6;      // slot 1: no portal (0)
    ids[2] = 7;      // slot 2: portal 12, not in memory
    ids[3] = 8;      // slot 3: open portal 13
    ids[4] = 1000;   // past the table
    ids[39] = 5 + 4; // slot 4: closed portal 14
    Loaded loaded(GateBlock(ids));
    ASSERT_NE(loaded.data, nullptr);
    FakePortals portals;
    portals.staticRendererCount = 5;
    portals.table = {11, 0, 12, 13, 14};
    portals.openById = {{11, false}, {13, true}, {14, false}};
    const OcclusionPortalSource source = portals.Source();
    PortalSourceScope scope(&source);

    uint32_t* states = loaded.backend.CreatePortalStates(loaded.data);
    ASSERT_NE(states, nullptr);
    EXPECT_EQ(states[0], 0xfffffffeu);
    EXPECT_EQ(states[1], 0xffffffffu & ~(1u << 7));
    EXPECT_EQ(portals.portalIndexById, (std::map<int32_t, int32_t>{{11, 0}, {13, 3}, {14, 39}}));
    EXPECT_EQ(portals.releases, 1);

    LogCapture log;
    loaded.backend.SetPortalState(loaded.data, states, 39, true);
    EXPECT_EQ(states[1], 0xffffffffu);
    loaded.backend.SetPortalState(loaded.data, states, 39, false);
    EXPECT_EQ(states[1], 0xffffff7fu);
    EXPECT_TRUE(log.Entries().empty());
    for (uint32_t bad : {40u, 63u, 0xffffffffu})
    {
        loaded.backend.SetPortalState(loaded.data, states, bad, false);
        EXPECT_EQ(states[1], 0xffffff7fu) << bad;
    }
    EXPECT_EQ(log.Count("Invalid portal index"), 3);
    loaded.backend.SetPortalState(loaded.data, nullptr, 0, false);
    loaded.backend.SetPortalState(nullptr, states, 0, true);
    EXPECT_EQ(states[0], 0xfffffffeu);
    ZANTH_FREE(kMemCulling, states);
}

TEST(UmbraCullingBackend, PortalStatesAreNullWithoutDataGatesOrPortals)
{
    Loaded withGates(GateBlock({5, 6}));
    Loaded withoutGates(GateBlock({}));
    FakePortals portals;
    portals.staticRendererCount = 5;
    portals.table = {11};
    const OcclusionPortalSource source = portals.Source();

    EXPECT_EQ(withGates.backend.CreatePortalStates(withGates.data), nullptr) << "no portal source";
    PortalSourceScope scope(&source);
    EXPECT_EQ(withoutGates.backend.CreatePortalStates(withoutGates.data), nullptr);
    portals.table.clear();
    EXPECT_EQ(withGates.backend.CreatePortalStates(withGates.data), nullptr);
    portals.table = {11};
    portals.found = false;
    EXPECT_EQ(withGates.backend.CreatePortalStates(withGates.data), nullptr);
    EXPECT_EQ(withGates.backend.CreatePortalStates(nullptr), nullptr);
    // Unmatched gates (no portal 11 in memory) stay open.
    portals.found = true;
    uint32_t* states = withGates.backend.CreatePortalStates(withGates.data);
    ASSERT_NE(states, nullptr);
    EXPECT_EQ(states[0], 0xffffffffu);
    EXPECT_TRUE(portals.portalIndexById.empty());
    ZANTH_FREE(kMemCulling, states);
}

TEST(UmbraCullingBackend, LightsOutsideTheVisibleRoomsAreDroppedAndUnflaggedLightsFollowTheKeptOnes)
{
    Loaded loaded(TwoRoomBlock());
    ASSERT_NE(loaded.data, nullptr);
    uint32_t states[1] = {0xfffffffeu};
    CameraSetup camera;
    camera.position = Vector3f(5, 5, 5);
    camera.portalStates = states;
    const OcclusionQueryParameters parameters = camera.Parameters(loaded.data);
    OcclusionVisibility* visibility = loaded.backend.CreateVisibility(loaded.data, nullptr, kMemTempJobAlloc);
    ASSERT_FALSE(loaded.backend.QueryPortalVisibility(visibility, parameters, 0, 0, 1));

    // Lights 0 and 2 in room B (hidden behind the closed gate), 1 and 3 in room A; light 2 unflagged.
    const Sphere spheres[] = {Sphere(Vector3f(15, 5, 5), 1), Sphere(Vector3f(5, 5, 5), 1), Sphere(Vector3f(16, 5, 5), 1),
                              Sphere(Vector3f(3, 5, 5), 1)};
    const int32_t flags[] = {1, 1, 0, 1};
    std::vector<int32_t> indices = {99, 0, 1, 2, 3, 99};
    OcclusionLightCullData data{&parameters, true, visibility, spheres, 4, flags, indices.data()};
    int32_t count = 4;
    loaded.backend.CullLocalLights(data, 1, count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<int32_t>(indices.begin(), indices.begin() + 5), Ids({99, 1, 3, 2, 3}));
    EXPECT_EQ(indices[5], 99);

    // Without occlusion on this camera nothing changes.
    indices = {0, 1, 2, 3};
    data.useOcclusionCulling = false;
    count = 4;
    loaded.backend.CullLocalLights(data, 0, count);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(indices, Ids({0, 1, 2, 3}));
    loaded.backend.ReleaseVisibility(visibility, true, kMemTempJobAlloc);
}

TEST(UmbraCullingBackend, ShadowCastersOfOtherListsCountFromTheListStartAndStaticOnesComeFromTheSlice)
{
    Loaded loaded(CorridorBlock(2, 6));
    ASSERT_NE(loaded.data, nullptr);
    CameraSetup camera;
    camera.position = Vector3f(5, 5, 5);
    const OcclusionQueryParameters parameters = camera.Parameters(loaded.data);
    OcclusionShadowCuller* culler = loaded.backend.CreateShadowCuller();
    ASSERT_NE(culler, nullptr);
    OcclusionVisibility* visibility = loaded.backend.CreateVisibility(loaded.data, nullptr, kMemTempJobAlloc);
    loaded.backend.QueryPortalVisibility(visibility, parameters, 0, 0, 1);
    const Vector3f receivers[2] = {Vector3f(0, 0, 0), Vector3f(1, 1, 1)};
    EXPECT_EQ(loaded.backend.PrepareShadowCuller(culler, visibility, parameters, Vector3f(0, -1, 0), receivers, 1), 0);

    std::vector<AABB> bounds(10, AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1)));
    std::vector<int32_t> casters(10, -7);
    OcclusionShadowCullData dynamicList{&parameters, culler, kSceneListDynamic, bounds.data(), casters.data()};
    EXPECT_EQ(loaded.backend.CullShadowCasters(dynamicList, 4, 3, 1, 0), 3);
    EXPECT_EQ(std::vector<int32_t>(casters.begin() + 3, casters.begin() + 8), Ids({-7, 4, 5, 6, -7}));

    // 12 static objects in 3 batches: batch 1 holds objects 4 to 7.
    std::vector<int32_t> statics(12, -7);
    OcclusionShadowCullData staticList{&parameters, culler, kSceneListStatic, nullptr, statics.data()};
    EXPECT_EQ(loaded.backend.CullShadowCasters(staticList, 4, 4, 3, 1), 4);
    EXPECT_EQ(std::vector<int32_t>(statics.begin() + 4, statics.begin() + 8), Ids({4, 5, 6, 7}));
    EXPECT_EQ(statics[3], -7);
    EXPECT_EQ(statics[8], -7);
    loaded.backend.ReleaseVisibility(visibility, true, kMemTempJobAlloc);
    loaded.backend.ReleaseShadowCuller(culler);
}

TEST(UmbraCullingBackend, BoxesAndSpheresPassAndTheMaskIsSetOnlyWithinTheRange)
{
    Loaded loaded(TwoRoomBlock());
    OcclusionVisibility* visibility = loaded.backend.CreateVisibility(loaded.data, nullptr, kMemTempJobAlloc);
    OcclusionBuffer* buffer = loaded.backend.GetOcclusionBuffer(visibility);
    ASSERT_NE(buffer, nullptr);
    const AABB boxes[4] = {AABB(Vector3f(2, 5, 5), Vector3f(1, 1, 1)), AABB(Vector3f(15, 5, 5), Vector3f(1, 1, 1)),
                           AABB(Vector3f(50, 5, 5), Vector3f(1, 1, 1)), AABB(Vector3f(5, 5, 5), Vector3f(1, 1, 1))};
    int32_t storage[3] = {3, 1, 0};
    IndexList list{storage, 3, 3};
    loaded.backend.CullBoxesAgainstOcclusion(boxes, buffer, list);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(std::vector<int32_t>(storage, storage + 3), Ids({3, 1, 0}));

    const Sphere spheres[4] = {Sphere(Vector3f(2, 5, 5), 1), Sphere(Vector3f(15, 5, 5), 1), Sphere(Vector3f(50, 5, 5), 1),
                               Sphere(Vector3f(5, 5, 5), 1)};
    uint8_t flags[4] = {0x10, 0x00, 0x04, 0x00};
    loaded.backend.CullSpheresAgainstOcclusion(spheres, buffer, 1, 3, flags, 0x04, true);
    EXPECT_EQ(flags[0], 0x10);
    EXPECT_EQ(flags[1], 0x04);
    EXPECT_EQ(flags[2], 0x04);
    EXPECT_EQ(flags[3], 0x00);
    loaded.backend.ReleaseVisibility(visibility, true, kMemTempJobAlloc);
}

// The module registers once per process: the checks run in a child. Start-up and clean-up may
// follow each other more than once.
TEST(OcclusionModule, RegistrationPublishesTheBackendOnStartUpAndNullOnCleanUp)
{
    RunChecksInChildProcess([] {
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        const uint32_t bindings = callbacks.moduleRegisterBindings.GetCount();
        const uint32_t initialise = callbacks.moduleInitialize.GetCount();
        const uint32_t cleanup = callbacks.moduleCleanup.GetCount();
        RegisterOcclusionModule();
        RegisterOcclusionModule();
        EXPECT_EQ(callbacks.moduleRegisterBindings.GetCount(), bindings + 1);
        EXPECT_EQ(callbacks.moduleInitialize.GetCount(), initialise + 1);
        EXPECT_EQ(callbacks.moduleCleanup.GetCount(), cleanup + 1);
        EXPECT_EQ(GetOcclusionInterface(), nullptr);
        callbacks.moduleRegisterBindings.Invoke();
        EXPECT_EQ(GetOcclusionInterface(), nullptr);
        callbacks.moduleInitialize.Invoke();
        OcclusionInterface* backend = GetOcclusionInterface();
        ASSERT_NE(backend, nullptr);
        const std::vector<uint8_t> block = TwoRoomBlock();
        OcclusionData* data = backend->LoadOcclusionData(block.data(), block.size());
        EXPECT_EQ(backend->GetStaticObjectCount(data), 3);
        backend->ReleaseOcclusionData(data);
        callbacks.moduleCleanup.Invoke();
        EXPECT_EQ(GetOcclusionInterface(), nullptr);
        // A second start-up after the clean-up makes a backend of its own that loads data again.
        callbacks.moduleInitialize.Invoke();
        backend = GetOcclusionInterface();
        ASSERT_NE(backend, nullptr);
        data = backend->LoadOcclusionData(block.data(), block.size());
        EXPECT_EQ(backend->GetStaticObjectCount(data), 3);
        backend->ReleaseOcclusionData(data);
        callbacks.moduleCleanup.Invoke();
        EXPECT_EQ(GetOcclusionInterface(), nullptr);
    });
}
