#include "Platform/Occlusion/OcclusionKit.h"

#include "Platform/Occlusion/OcclusionDataFormat.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Sphere.h"
#include "Tools/OcclusionDataWriter/OcclusionDataWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace OcclusionKit;

namespace
{
MinMaxAABB Box(float x0, float y0, float z0, float x1, float y1, float z1) { return MinMaxAABB(Vector3f(x0, y0, z0), Vector3f(x1, y1, z1)); }

// A small object around a point.
MinMaxAABB Around(float x, float y, float z) { return Box(x - 0.5f, y - 0.5f, z - 0.5f, x + 0.5f, y + 0.5f, z + 0.5f); }

// An orthographic clip matrix whose frustum is exactly the box.
Matrix4x4f ClipOfBox(const MinMaxAABB& box)
{
    float m[16] = {};
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int a = 0; a < 3; ++a)
    {
        m[a * 5] = 2.0f / (hi[a] - lo[a]);
        m[12 + a] = -(hi[a] + lo[a]) / (hi[a] - lo[a]);
    }
    m[15] = 1.0f;
    return Matrix4x4f(m);
}

// Clusters A (x 0-10) and B (x 10-20) joined by gate 0 (user id 7); objects 0 and 1 in A, 2 in B.
std::vector<uint8_t> TwoRoomBlock()
{
    return WriteOcclusionData({Box(0, 0, 0, 10, 10, 10), Box(10, 0, 0, 20, 10, 10)}, {{7, 0, 1, Box(9.5f, 2, 2, 10.5f, 8, 8)}},
                              {{Around(2, 5, 5), 0, 100}, {Around(8, 5, 5), 0, 101}, {Around(15, 5, 5), 1, 102}});
}

struct LoadedData
{
    Data* data = nullptr;
    Status status = kStatusInvalidData;
    explicit LoadedData(const std::vector<uint8_t>& block) { status = LoadData(block.data(), block.size(), kMemCulling, &data); }
    ~LoadedData() { ReleaseData(data); }
};

// Index buffers, lists and a buffer sized for the data, as the backend would make them.
struct Output
{
    std::vector<int32_t> objectIndices, clusterIndices;
    IndexList objects{}, clusters{};
    OcclusionBuffer* buffer = nullptr;
    Visibility visibility{};

    explicit Output(const Data* data, int32_t objectCapacity = -1)
        : objectIndices(size_t(objectCapacity < 0 ? GetObjectCount(data) : objectCapacity) + 1),
          clusterIndices(size_t(GetClusterCount(data)) + 1)
    {
        objects = {objectIndices.data(), objectCapacity < 0 ? GetObjectCount(data) : objectCapacity, 0};
        clusters = {clusterIndices.data(), GetClusterCount(data), 0};
        buffer = CreateOcclusionBuffer(data, kMemTempAlloc);
        visibility = {&objects, &clusters, buffer};
    }
    ~Output() { ReleaseOcclusionBuffer(buffer); }
    std::vector<int32_t> Objects() const { return std::vector<int32_t>(objects.indices, objects.indices + objects.size); }
    std::vector<int32_t> Clusters() const { return std::vector<int32_t>(clusters.indices, clusters.indices + clusters.size); }
};

struct QueryCall
{
    Vector3f position;
    Matrix4x4f clip;
    std::vector<float> extraPlanes;
    const uint32_t* gateStates = nullptr;

    Status Run(const Data* data, Output& out, int32_t slice = 0, int32_t sliceCount = 1) const
    {
        Query* query = CreateQuery(data, gateStates, nullptr, kMemTempJobAlloc);
        Camera camera{&clip, &position, extraPlanes.data(), int32_t(extraPlanes.size() / 4)};
        Status status = QueryPortalVisibility(query, camera, slice, sliceCount, out.visibility);
        ReleaseQuery(query);
        return status;
    }
};

QueryCall CameraAt(const Vector3f& position) { return {position, ClipOfBox(Box(-100, -100, -100, 100, 100, 100)), {}, nullptr}; }
}

TEST(OcclusionKitData, LoadKeepsByteEqualCopyAndAnswersCountsAndUserIds)
{
    std::vector<uint8_t> block = TwoRoomBlock();
    LoadedData loaded(block);
    ASSERT_EQ(loaded.status, kStatusOk);
    ASSERT_EQ(GetDataSize(loaded.data), block.size());
    EXPECT_NE(GetDataBytes(loaded.data), block.data());
    EXPECT_EQ(std::memcmp(GetDataBytes(loaded.data), block.data(), block.size()), 0);
    EXPECT_EQ(GetClusterCount(loaded.data), 2);
    EXPECT_EQ(GetGateCount(loaded.data), 1);
    EXPECT_EQ(GetObjectCount(loaded.data), 3);
    EXPECT_EQ(GetObjectUserId(loaded.data, 0), 100);
    EXPECT_EQ(GetObjectUserId(loaded.data, 2), 102);
    EXPECT_EQ(GetGateUserId(loaded.data, 0), 7);
    EXPECT_EQ(GetGateUserId(loaded.data, -1), -1);
    EXPECT_EQ(GetObjectUserId(loaded.data, 3), -1);
    EXPECT_EQ(GetObjectUserId(loaded.data, -1), -1);
    EXPECT_EQ(GetGateUserId(loaded.data, 1), -1);
    EXPECT_EQ(GetGateStateWordCount(loaded.data), 1);
}

TEST(OcclusionKitData, CorruptForeignAndCutBlocksAreNotLoaded)
{
    const std::vector<uint8_t> good = TwoRoomBlock();
    const uint32_t gates = kHeaderSize + 2 * kClusterRecordSize;
    const uint32_t objects = gates + kGateRecordSize;
    struct Case
    {
        const char* what;
        uint32_t offset;
        uint32_t value;
    };
    const Case patches[] = {
        {"foreign magic", 0, 0x44434241u},
        {"version 2", kVersionOffset, 2},
        {"version 0", kVersionOffset, 0},
        {"size field past the length", kBlockSizeOffset, uint32_t(good.size()) + 4},
        {"size field short of the length", kBlockSizeOffset, uint32_t(good.size()) - 4},
        {"one cluster more than the bytes", kClusterCountOffset, 3},
        {"one gate fewer than the bytes", kGateCountOffset, 0},
        // 2^27 more objects of 32 bytes wrap a 32-bit size back to the same value.
        {"object count that wraps a 32-bit size", kObjectCountOffset, 3 + (1u << 27)},
        {"gate to a cluster past the table", gates + kGateClusterBOffset, 2},
        {"gate from a cluster past the table", gates + kGateClusterAOffset, 0xffffffffu},
        {"object in a cluster past the table", objects + 2 * kObjectRecordSize + kObjectClusterOffset, 2},
        {"object in the highest cluster number", objects + kObjectClusterOffset, 0xffffffffu},
        {"object in the cluster with the sign bit", objects + kObjectRecordSize + kObjectClusterOffset, 0x80000000u},
    };
    for (const Case& c : patches)
    {
        std::vector<uint8_t> block = good;
        PatchOcclusionData(block, c.offset, c.value);
        LoadedData loaded(block);
        EXPECT_EQ(loaded.status, kStatusInvalidData) << c.what;
        EXPECT_EQ(loaded.data, nullptr) << c.what;
    }

    std::vector<uint8_t> cut(good.begin(), good.end() - 4);
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    std::vector<uint8_t> headerOnly(good.begin(), good.begin() + kHeaderSize - 1);
    for (const std::vector<uint8_t>* block : {&cut, &longer, &headerOnly})
        EXPECT_EQ(LoadedData(*block).status, kStatusInvalidData) << block->size() << " bytes";

    LoadedData earlier(good);
    Data* data = earlier.data;
    EXPECT_EQ(LoadData(nullptr, good.size(), kMemCulling, &data), kStatusInvalidData);
    EXPECT_EQ(data, nullptr);
}

TEST(OcclusionKitData, EmptyBlockLoads)
{
    LoadedData loaded(WriteOcclusionData({}, {}, {}));
    ASSERT_EQ(loaded.status, kStatusOk);
    EXPECT_EQ(GetObjectCount(loaded.data), 0);
    EXPECT_EQ(GetGateStateWordCount(loaded.data), 0);
    Output out(loaded.data);
    EXPECT_EQ(CameraAt(Vector3f(1, 1, 1)).Run(loaded.data, out), kStatusOk);
    EXPECT_TRUE(out.Objects().empty());
}

TEST(OcclusionKitPortals, CameraOnAClusterFaceIsInsideItAndTheSharedFaceGoesToTheFirst)
{
    // A is x 0-10, B is x 10-20, both y and z 0-10.
    LoadedData loaded(TwoRoomBlock());
    ASSERT_EQ(loaded.status, kStatusOk);
    struct Case
    {
        Vector3f position;
        int32_t cluster;
    };
    const Case cases[] = {{Vector3f(0, 5, 5), 0},        {Vector3f(-0.01f, 5, 5), -1}, {Vector3f(10, 5, 5), 0},
                          {Vector3f(20, 5, 5), 1},       {Vector3f(20.01f, 5, 5), -1}, {Vector3f(15, 0, 10), 1},
                          {Vector3f(5, 10, 0), 0},       {Vector3f(15, -0.01f, 5), -1}, {Vector3f(5, 10.01f, 5), -1},
                          {Vector3f(15, 5, 10.01f), -1}, {Vector3f(5, 5, -0.01f), -1}};
    for (const Case& c : cases)
        EXPECT_EQ(FindCameraCluster(loaded.data, c.position), c.cluster) << c.position.x << " " << c.position.y << " " << c.position.z;
}

TEST(OcclusionKitPortals, OpenGateShowsBothRoomsAndClosedGateHidesTheFarOne)
{
    LoadedData loaded(TwoRoomBlock());
    ASSERT_EQ(loaded.status, kStatusOk);
    QueryCall call = CameraAt(Vector3f(5, 5, 5));
    EXPECT_EQ(FindCameraCluster(loaded.data, Vector3f(5, 5, 5)), 0);

    Output open(loaded.data);
    ASSERT_EQ(call.Run(loaded.data, open), kStatusOk);
    EXPECT_EQ(open.Objects(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(open.Clusters(), (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(IsClusterVisible(open.buffer, 1));

    uint32_t closed = 0;
    call.gateStates = &closed;
    Output shut(loaded.data);
    ASSERT_EQ(call.Run(loaded.data, shut), kStatusOk);
    EXPECT_EQ(shut.Objects(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(shut.Clusters(), (std::vector<int32_t>{0}));
    EXPECT_TRUE(IsClusterVisible(shut.buffer, 0));
    EXPECT_FALSE(IsClusterVisible(shut.buffer, 1));

    // From B, closing the gate hides A.
    call.position = Vector3f(15, 5, 5);
    Output fromB(loaded.data);
    ASSERT_EQ(call.Run(loaded.data, fromB), kStatusOk);
    EXPECT_EQ(fromB.Objects(), (std::vector<int32_t>{2}));
}

TEST(OcclusionKitPortals, CameraOutsideEveryClusterLeavesTheDecisionToThePlanes)
{
    LoadedData loaded(TwoRoomBlock());
    uint32_t closed = 0;
    // The frustum holds objects 0 and 1 only; the closed gate must not matter.
    QueryCall call{Vector3f(50, 50, 50), ClipOfBox(Box(-1, 0, 0, 12, 10, 10)), {}, &closed};
    EXPECT_EQ(FindCameraCluster(loaded.data, call.position), -1);
    Output out(loaded.data);
    ASSERT_EQ(call.Run(loaded.data, out), kStatusOk);
    EXPECT_EQ(out.Objects(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(out.Clusters(), (std::vector<int32_t>{0, 1}));

    // An extra plane keeping x <= 5 removes object 1 as well.
    call.extraPlanes = {-1, 0, 0, 5};
    Output clipped(loaded.data);
    ASSERT_EQ(call.Run(loaded.data, clipped), kStatusOk);
    EXPECT_EQ(clipped.Objects(), (std::vector<int32_t>{0}));
}

TEST(OcclusionKitPortals, ReachabilityFollowsChainsInAnyGateOrder)
{
    // A - B - C - D in a row, gates stored from the far end, one gate from C to itself, and E apart.
    std::vector<MinMaxAABB> clusters;
    std::vector<OcclusionFixtureObject> objects;
    for (int c = 0; c < 5; ++c)
    {
        float x = 10.0f * float(c);
        clusters.push_back(Box(x, 0, 0, x + 10, 10, 10));
        objects.push_back({Around(x + 5, 5, 5), uint32_t(c), c});
    }
    std::vector<OcclusionFixtureGate> gates = {{0, 3, 2, Box(0, 0, 0, 1, 1, 1)}, {1, 2, 2, Box(0, 0, 0, 1, 1, 1)},
                                               {2, 2, 1, Box(0, 0, 0, 1, 1, 1)}, {3, 0, 1, Box(0, 0, 0, 1, 1, 1)}};
    LoadedData loaded(WriteOcclusionData(clusters, gates, objects));
    ASSERT_EQ(loaded.status, kStatusOk);
    QueryCall call = CameraAt(Vector3f(5, 5, 5));
    Output all(loaded.data);
    ASSERT_EQ(call.Run(loaded.data, all), kStatusOk);
    EXPECT_EQ(all.Objects(), (std::vector<int32_t>{0, 1, 2, 3}));

    // Closing gate 2 (B to C) cuts C and D off.
    uint32_t states = ~(1u << 2);
    call.gateStates = &states;
    Output cut(loaded.data);
    ASSERT_EQ(call.Run(loaded.data, cut), kStatusOk);
    EXPECT_EQ(cut.Objects(), (std::vector<int32_t>{0, 1}));

    // From B, in the middle, the walk leaves through B's own gates in both directions; closing gate
    // 3 (A to B) cuts A off alone.
    QueryCall middle = CameraAt(Vector3f(15, 5, 5));
    Output fromB(loaded.data);
    ASSERT_EQ(middle.Run(loaded.data, fromB), kStatusOk);
    EXPECT_EQ(fromB.Objects(), (std::vector<int32_t>{0, 1, 2, 3}));
    uint32_t withoutAB = ~(1u << 3);
    middle.gateStates = &withoutAB;
    Output fromBWithoutA(loaded.data);
    ASSERT_EQ(middle.Run(loaded.data, fromBWithoutA), kStatusOk);
    EXPECT_EQ(fromBWithoutA.Objects(), (std::vector<int32_t>{1, 2, 3}));
}

TEST(OcclusionKitPortals, MergedSlicesEqualTheSingleQueryAndEachSliceKeepsItsRun)
{
    // Three rooms in a row, 23 objects spread over them, some outside the frustum, B's gate to C shut.
    std::vector<MinMaxAABB> clusters = {Box(0, 0, 0, 10, 10, 10), Box(10, 0, 0, 20, 10, 10), Box(20, 0, 0, 30, 10, 10)};
    std::vector<OcclusionFixtureObject> objects;
    for (int i = 0; i < 23; ++i)
    {
        float x = float((i * 7) % 30) + 0.5f;
        float y = (i % 5 == 0) ? 40.0f : 5.0f;
        objects.push_back({Around(x, y, 5), uint32_t(int(x) / 10), i});
    }
    LoadedData loaded(WriteOcclusionData(clusters, {{0, 0, 1, Box(0, 0, 0, 1, 1, 1)}, {1, 1, 2, Box(0, 0, 0, 1, 1, 1)}}, objects));
    ASSERT_EQ(loaded.status, kStatusOk);
    uint32_t states = 1u;
    QueryCall call{Vector3f(5, 5, 5), ClipOfBox(Box(-1, -1, -1, 31, 20, 11)), {}, &states};

    Output single(loaded.data);
    ASSERT_EQ(call.Run(loaded.data, single), kStatusOk);
    std::vector<int32_t> expected;
    for (int i = 0; i < 23; ++i)
        if (objects[size_t(i)].cluster < 2 && i % 5 != 0)
            expected.push_back(i);
    ASSERT_EQ(single.Objects(), expected);

    for (int32_t sliceCount : {2, 6, 23, 30})
    {
        std::vector<int32_t> objectsMerged, clustersMerged;
        int32_t perSlice = (23 + sliceCount - 1) / sliceCount;
        for (int32_t k = 0; k < sliceCount; ++k)
        {
            Output part(loaded.data);
            ASSERT_EQ(call.Run(loaded.data, part, k, sliceCount), kStatusOk);
            for (int32_t index : part.Objects())
            {
                EXPECT_GE(index, k * perSlice) << sliceCount;
                EXPECT_LT(index, (k + 1) * perSlice) << sliceCount;
                objectsMerged.push_back(index);
            }
            for (int32_t cluster : part.Clusters())
                clustersMerged.push_back(cluster);
        }
        EXPECT_EQ(objectsMerged, expected) << sliceCount << " slices";
        EXPECT_EQ(clustersMerged, (std::vector<int32_t>{0, 1})) << sliceCount << " slices";
    }

    // A slice past the last, before the first, or of no slices at all covers nothing.
    for (const auto& [slice, sliceCount] : {std::pair{6, 6}, std::pair{-1, 6}, std::pair{0, 0}})
    {
        Output outside(loaded.data);
        EXPECT_EQ(call.Run(loaded.data, outside, slice, sliceCount), kStatusOk) << slice << " of " << sliceCount;
        EXPECT_TRUE(outside.Objects().empty()) << slice << " of " << sliceCount;
    }
}

TEST(OcclusionKitPortals, BoxTouchingAPlaneFromBehindStaysAndOneJustBehindGoes)
{
    // The frustum is the cube -8..8, so every plane sits at distance 8 along one axis and the sums
    // are exact. Along each of the six planes in turn: a box whose face lies on the plane from
    // outside (reach 0) is kept, one a quarter unit further out (reach -0.25) is culled.
    struct Case
    {
        const char* plane;
        int axis;
        float side;
    };
    const Case cases[] = {{"left", 0, -1}, {"right", 0, 1}, {"bottom", 1, -1}, {"top", 1, 1}, {"near", 2, -1}, {"far", 2, 1}};
    std::vector<OcclusionFixtureObject> objects;
    for (const Case& c : cases)
        for (float gap : {0.0f, 0.25f})
        {
            float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
            const float inner = c.side * (8 + gap), outer = c.side * (9 + gap);
            lo[c.axis] = c.side < 0 ? outer : inner;
            hi[c.axis] = c.side < 0 ? inner : outer;
            objects.push_back({Box(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]), 0, int32_t(objects.size())});
        }
    // A box well inside, so an extra plane has something to cut.
    objects.push_back({Box(-2, -1, -1, 2, 1, 1), 0, 12});
    LoadedData loaded(WriteOcclusionData({Box(-20, -20, -20, 20, 20, 20)}, {}, objects));
    ASSERT_EQ(loaded.status, kStatusOk);
    QueryCall call{Vector3f(0, 0, 0), ClipOfBox(Box(-8, -8, -8, 8, 8, 8)), {}, nullptr};

    Output out(loaded.data);
    ASSERT_EQ(call.Run(loaded.data, out), kStatusOk);
    std::vector<int32_t> kept = out.Objects();
    for (size_t k = 0; k < 6; ++k)
    {
        const bool touchingKept = std::find(kept.begin(), kept.end(), int32_t(2 * k)) != kept.end();
        const bool behindKept = std::find(kept.begin(), kept.end(), int32_t(2 * k + 1)) != kept.end();
        EXPECT_TRUE(touchingKept) << cases[k].plane;
        EXPECT_FALSE(behindKept) << cases[k].plane;
    }
    EXPECT_EQ(kept, (std::vector<int32_t>{0, 2, 4, 6, 8, 10, 12}));

    // An extra plane keeping x <= -2 meets the inner box's face from behind and keeps it; one keeping
    // x <= -2.25 culls it.
    for (const auto& [distance, keepsInner] : {std::pair{-2.0f, true}, std::pair{-2.25f, false}})
    {
        call.extraPlanes = {-1, 0, 0, distance};
        Output clipped(loaded.data);
        ASSERT_EQ(call.Run(loaded.data, clipped), kStatusOk);
        std::vector<int32_t> inner = clipped.Objects();
        EXPECT_EQ(std::find(inner.begin(), inner.end(), 12) != inner.end(), keepsInner) << distance;
    }
}

TEST(OcclusionKitPortals, NonFiniteCameraGivesStatusFiveAndHidesNothing)
{
    LoadedData loaded(TwoRoomBlock());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    uint32_t closed = 0;
    struct Case
    {
        const char* what;
        Vector3f position;
        int element;
        float value;
    };
    const Case cases[] = {{"NaN position", Vector3f(nan, 5, 5), -1, 0}, {"infinite position", Vector3f(5, -inf, 5), -1, 0},
                          {"NaN in the clip matrix", Vector3f(5, 5, 5), 3, nan}, {"infinity in the clip matrix", Vector3f(5, 5, 5), 14, inf}};
    for (const Case& c : cases)
    {
        QueryCall call = CameraAt(c.position);
        call.gateStates = &closed;
        if (c.element >= 0)
            call.clip[c.element] = c.value;
        Output out(loaded.data);
        out.objects.size = 2;
        EXPECT_EQ(call.Run(loaded.data, out), kStatusNonFiniteCamera) << c.what;
        EXPECT_TRUE(out.Objects().empty()) << c.what;
        EXPECT_TRUE(out.Clusters().empty()) << c.what;
        EXPECT_TRUE(IsClusterVisible(out.buffer, 1)) << c.what;
    }
}

TEST(OcclusionKitPortals, TooSmallOutputIsLeftEmptyRatherThanCut)
{
    // The camera in A with the gate open sees three objects and two clusters.
    LoadedData loaded(TwoRoomBlock());
    QueryCall call = CameraAt(Vector3f(5, 5, 5));
    Output out(loaded.data, 2);
    EXPECT_EQ(call.Run(loaded.data, out), kStatusOutputTooSmall);
    EXPECT_TRUE(out.Objects().empty());
    EXPECT_TRUE(IsClusterVisible(out.buffer, 1));

    Output exact(loaded.data, 3);
    EXPECT_EQ(call.Run(loaded.data, exact), kStatusOk);
    EXPECT_EQ(exact.Objects(), (std::vector<int32_t>{0, 1, 2}));

    for (const auto& [clusterCapacity, status] : {std::pair{1, kStatusOutputTooSmall}, std::pair{2, kStatusOk}})
    {
        Output clusters(loaded.data);
        clusters.clusters.capacity = clusterCapacity;
        EXPECT_EQ(call.Run(loaded.data, clusters), status) << clusterCapacity;
        EXPECT_EQ(clusters.Clusters().size(), status == kStatusOk ? 2u : 0u) << clusterCapacity;
        EXPECT_EQ(clusters.Objects().size(), status == kStatusOk ? 3u : 0u) << clusterCapacity;
    }
}

TEST(OcclusionKitBuffers, BufferHidesNothingUntilAQueryFillsIt)
{
    LoadedData loaded(TwoRoomBlock());
    Output out(loaded.data);
    EXPECT_TRUE(IsClusterVisible(out.buffer, 0));
    EXPECT_TRUE(IsClusterVisible(out.buffer, 1));

    uint32_t closed = 0;
    QueryCall call = CameraAt(Vector3f(5, 5, 5));
    call.gateStates = &closed;
    ASSERT_EQ(call.Run(loaded.data, out), kStatusOk);
    EXPECT_TRUE(IsClusterVisible(out.buffer, 0));
    EXPECT_FALSE(IsClusterVisible(out.buffer, 1));
}

TEST(OcclusionKitBuffers, UnionIsAnOrAndForeignBuffersHideNothing)
{
    LoadedData loaded(TwoRoomBlock());
    LoadedData other(TwoRoomBlock());
    uint32_t closed = 0;
    QueryCall fromA = CameraAt(Vector3f(5, 5, 5));
    fromA.gateStates = &closed;
    QueryCall fromB = fromA;
    fromB.position = Vector3f(15, 5, 5);
    Output a(loaded.data), b(loaded.data);
    ASSERT_EQ(fromA.Run(loaded.data, a), kStatusOk);
    ASSERT_EQ(fromB.Run(loaded.data, b), kStatusOk);
    ASSERT_FALSE(IsClusterVisible(a.buffer, 1));
    UnionOcclusionBuffers(a.buffer, b.buffer);
    EXPECT_TRUE(IsClusterVisible(a.buffer, 0));
    EXPECT_TRUE(IsClusterVisible(a.buffer, 1));
    EXPECT_FALSE(IsClusterVisible(a.buffer, 2));

    Output c(loaded.data), foreign(other.data);
    ASSERT_EQ(fromA.Run(loaded.data, c), kStatusOk);
    ASSERT_EQ(fromA.Run(other.data, foreign), kStatusOk);
    UnionOcclusionBuffers(c.buffer, foreign.buffer);
    EXPECT_TRUE(IsClusterVisible(c.buffer, 1));

    // Nothing is proven hidden, even far outside every visible cluster.
    EXPECT_TRUE(TestBox(a.buffer, Around(500, 500, 500)));
    EXPECT_TRUE(TestSphere(a.buffer, Sphere(Vector3f(500, 500, 500), 1.0f)));
}

TEST(OcclusionKitLights, LightsTouchingAVisibleClusterOrNoClusterStay)
{
    LoadedData loaded(TwoRoomBlock());
    const Sphere spheres[] = {
        Sphere(Vector3f(5, 5, 5), 1),     // in A
        Sphere(Vector3f(15, 5, 5), 1),    // in B only
        Sphere(Vector3f(200, 5, 5), 1),   // outside every cluster
        Sphere(Vector3f(15, 5, 5), 6),    // in B, reaching into A
        Sphere(Vector3f(std::numeric_limits<float>::quiet_NaN(), 5, 5), 1),
        Sphere(Vector3f(12, 5, 5), 3),    // in B, reaching back into A from B's near side
    };
    int32_t visibleA[] = {0};
    IndexList onlyA{visibleA, 1, 1};
    Query* query = CreateQuery(loaded.data, nullptr, nullptr, kMemTempJobAlloc);
    std::vector<int32_t> lights = {5, 4, 3, 2, 1, 0};
    int32_t kept = QueryLights(query, onlyA, spheres, lights.data(), 6);
    EXPECT_EQ(std::vector<int32_t>(lights.begin(), lights.begin() + kept), (std::vector<int32_t>{5, 4, 3, 2, 0}));

    IndexList none{visibleA, 1, 0};
    std::vector<int32_t> all = {1, 0};
    EXPECT_EQ(QueryLights(query, none, spheres, all.data(), 2), 2);
    EXPECT_EQ(all, (std::vector<int32_t>{1, 0}));
    ReleaseQuery(query);
}

TEST(OcclusionKitShadows, StaticCasterQueryAppendsEveryObjectOfItsSlice)
{
    std::vector<OcclusionFixtureObject> objects;
    for (int i = 0; i < 10; ++i)
        objects.push_back({Around(float(i), 5, 5), 0, i});
    LoadedData loaded(WriteOcclusionData({Box(0, 0, 0, 10, 10, 10)}, {}, objects));
    ASSERT_EQ(loaded.status, kStatusOk);
    Query* query = CreateQuery(loaded.data, nullptr, nullptr, kMemTempJobAlloc);
    ShadowCuller* culler = CreateShadowCuller(kMemTempAlloc);
    Output camera(loaded.data);
    EXPECT_EQ(PrepareShadowCuller(query, culler, camera.visibility, Vector3f(0, 1, 0), nullptr, 0), kStatusOk);
    EXPECT_TRUE(TestShadowCasterBox(culler, Around(50, 50, 50)));

    // Slice 1 of 3 is objects 4 to 7, written after what the list already holds.
    int32_t buffer[6] = {-9, -9, -9, -9, -9, -9};
    IndexList out{buffer, 5, 1};
    ASSERT_EQ(QueryStaticShadowCasters(query, culler, 1, 3, out), kStatusOk);
    EXPECT_EQ(std::vector<int32_t>(buffer, buffer + out.size), (std::vector<int32_t>{-9, 4, 5, 6, 7}));
    // Past the capacity nothing is written.
    EXPECT_EQ(QueryStaticShadowCasters(query, culler, 2, 3, out), kStatusOutputTooSmall);
    EXPECT_EQ(out.size, 5);
    EXPECT_EQ(buffer[5], -9);
    ReleaseShadowCuller(culler);
    ReleaseQuery(query);
}
