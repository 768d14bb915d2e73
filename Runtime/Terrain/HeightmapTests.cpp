// The heightmap: resolutions, writes and reads of samples, the LOD tables with delayed edits, the
// queries, the neighbour lookups, the consistency repair and the physics height field.
#include "Runtime/Terrain/Heightmap.h"

#include "Runtime/Terrain/Testing/TerrainTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

using namespace TerrainTestSupport;

namespace
{
class HeightmapTest : public testing::Test
{
protected:
    void SetUp() override { m_Data = NewTerrainData(); }
    void TearDown() override { DestroyObjectNow(m_Data); }
    Heightmap& Map() { return m_Data->m_Heightmap; }

    TerrainData* m_Data = nullptr;
};

TEST(HeightmapAdjustedSize, RoundsUpToSixteenTimesAPowerOfTwoPlusOne)
{
    const int cases[][2] = {{0, 33},     {33, 33},     {50, 33},     {51, 65},       {65, 65},       {100, 129},
                            {129, 129},  {200, 257},   {300, 513},   {1000, 1025},   {4096, 4097},   {4097, 4097},
                            {5000, 8193}, {-40, 33},   {34832, 32769}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], HeightmapGetAdjustedSize(c[0])) << c[0];
}

TEST_F(HeightmapTest, SetResolutionZeroesSamplesAndTablesOfTheLevels)
{
    HeightmapSetResolution(Map(), 100);
    EXPECT_EQ(129, Map().m_Width);
    EXPECT_EQ(129, Map().m_Height);
    EXPECT_EQ(3, Map().m_Levels);
    EXPECT_EQ(size_t(129 * 129), Map().m_Heights.size());
    // 64 + 16 + 4 + 1 patches.
    EXPECT_EQ(size_t(85), Map().m_PrecomputedError.size());
    EXPECT_EQ(size_t(170), Map().m_MinMaxPatchHeights.size());
    EXPECT_EQ(84, HeightmapGetPatchIndex(Map(), 0, 0, 3));
    EXPECT_EQ(64 + 2 * 4 + 3, HeightmapGetPatchIndex(Map(), 3, 2, 1));
}

TEST_F(HeightmapTest, WritesRoundToTheSampleRangeAndBlockReadsNormalise)
{
    HeightmapSetResolution(Map(), 33);
    const float written[] = {1.0f, 1.5f, 0.5f, 0.25f, -0.1f};
    const int16_t stored[] = {32766, 32766, 16383, 8192, 0};
    HeightmapSetHeights(Map(), 2, 3, 5, 1, written, false);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stored[i], Map().m_Heights[(2 + i) * 33 + 3]) << i;
    float read[5];
    HeightmapGetHeights(Map(), 2, 3, 5, 1, read);
    EXPECT_EQ(1.0f, read[0]);
    EXPECT_EQ(16383.0f * (1.0f / 32766.0f), read[2]);
    EXPECT_EQ(0.0f, read[4]);
}

// Distinct samples show a swapped axis or a wrong stride: every block inside the grid, the whole
// grid included, reads sample (xBase + i, zBase + j) at output[j x countX + i].
TEST_F(HeightmapTest, BlockReadsInsideTheGridFollowTheSampleLayout)
{
    HeightmapSetResolution(Map(), 33);
    for (size_t i = 0; i < Map().m_Heights.size(); ++i)
        Map().m_Heights[i] = int16_t(i);
    const int blocks[][4] = {{2, 5, 3, 4}, {0, 0, 33, 33}, {32, 0, 1, 33}, {0, 32, 33, 1}, {7, 9, 1, 1}};
    for (const auto& block : blocks)
    {
        std::vector<float> read(size_t(block[2]) * size_t(block[3]), -1.0f);
        HeightmapGetHeights(Map(), block[0], block[1], block[2], block[3], read.data());
        for (int j = 0; j < block[3]; ++j)
            for (int i = 0; i < block[2]; ++i)
                ASSERT_EQ(float((block[0] + i) * 33 + block[1] + j) * (1.0f / 32766.0f), read[size_t(j) * block[2] + i])
                    << block[0] << "," << block[1] << " " << block[2] << "x" << block[3] << " at " << i << "," << j;
    }
}

TEST_F(HeightmapTest, ABlockPartlyOffTheGridStoresOnlyItsSamplesInside)
{
    HeightmapSetResolution(Map(), 33);
    std::vector<float> block(4 * 4, 0.5f);
    block[3 * 4 + 3] = 1.0f;  // sample (33, 33): off the grid
    HeightmapSetHeights(Map(), 30, 30, 4, 4, block.data(), false);
    int changed = 0;
    for (int16_t sample : Map().m_Heights)
        changed += sample != 0;
    EXPECT_EQ(9, changed) << "samples 30..32 in each direction";
    EXPECT_EQ(16383, Map().m_Heights.back()) << "the last sample keeps its own value";
}

TEST_F(HeightmapTest, FlatMapsHaveNoErrorNoSlopeAndThinBounds)
{
    HeightmapSetResolution(Map(), 65);
    std::vector<float> flat(65 * 65, 0.25f);
    HeightmapSetHeights(Map(), 0, 0, 65, 65, flat.data(), false);
    for (float error : Map().m_PrecomputedError)
        EXPECT_EQ(0.0f, error);
    const AABB bounds = HeightmapGetPatchBounds(Map(), 0, 0, Map().m_Levels);
    EXPECT_FLOAT_EQ(0.0001f, bounds.m_Extent.y);
    EXPECT_EQ(0.0f, HeightmapGetSteepness(Map(), 0.3f, 0.7f));
    const Vector3f n = HeightmapGetInterpolatedNormal(Map(), 0.3f, 0.7f);
    EXPECT_EQ(0.0f, n.x);
    EXPECT_EQ(1.0f, n.y);
    EXPECT_EQ(0.0f, n.z);
}

TEST_F(HeightmapTest, ACoarsePatchErrorIsTheLargestDeviationFromItsBilinearCells)
{
    HeightmapSetResolution(Map(), 65);
    // One spike at an odd sample: the level-1 cell around it interpolates 0 there.
    const float spike = 0.5f;
    HeightmapSetHeights(Map(), 5, 7, 1, 1, &spike, false);
    EXPECT_FLOAT_EQ(16383.0f / 32766.0f, HeightmapComputeMaximumHeightError(Map(), 0, 0, 1));
    EXPECT_EQ(0.0f, HeightmapComputeMaximumHeightError(Map(), 1, 0, 1));
    const int index = HeightmapGetPatchIndex(Map(), 0, 0, 1);
    EXPECT_FLOAT_EQ(16383.0f / 32766.0f, Map().m_PrecomputedError[index]);
    EXPECT_FLOAT_EQ(16383.0f / 32766.0f, Map().m_MinMaxPatchHeights[2 * HeightmapGetPatchIndex(Map(), 0, 0, 2) + 1]);
}

TEST_F(HeightmapTest, TheDiagonalSplitMeetsOnTheDiagonalAndEndsOnTheLastSample)
{
    HeightmapSetResolution(Map(), 33);
    Map().m_Scale = Vector3f(1.0f, 100.0f, 1.0f);
    const float corners[] = {0.0f, 0.5f, 0.25f, 1.0f};  // z-major: (0,0) (1,0) (0,1) (1,1)
    HeightmapSetHeights(Map(), 0, 0, 2, 2, corners, false);
    const float h00 = 0.0f, h10 = 16383.0f * 100.0f / 32766.0f, h01 = 8192.0f * 100.0f / 32766.0f, h11 = 100.0f;
    // tx = 0.75, tz = 0.25: the first triangle.
    const float first = HeightmapGetInterpolatedHeight(Map(), 0.75f / 32.0f, 0.25f / 32.0f);
    EXPECT_NEAR(h00 + (h10 - h00) * 0.75f + (h11 - h10) * 0.25f, first, 1e-4f);
    const float second = HeightmapGetInterpolatedHeight(Map(), 0.25f / 32.0f, 0.75f / 32.0f);
    EXPECT_NEAR(h00 + (h11 - h01) * 0.25f + (h01 - h00) * 0.75f, second, 1e-4f);
    const float diagonal = HeightmapGetInterpolatedHeight(Map(), 0.5f / 32.0f, 0.5f / 32.0f);
    EXPECT_NEAR(h00 + (h10 - h00) * 0.5f + (h11 - h10) * 0.5f, diagonal, 1e-4f);
    EXPECT_NEAR(h00 + (h11 - h01) * 0.5f + (h01 - h00) * 0.5f, diagonal, 1e-4f);
    const float last = 0.75f;
    HeightmapSetHeights(Map(), 32, 32, 1, 1, &last, false);
    EXPECT_EQ(HeightmapGetHeight(Map(), 32, 32), HeightmapGetInterpolatedHeight(Map(), 1.0f, 1.0f));
}

// The diagonal split written plainly, with a branch per triangle and every corner read, to hold
// the query to the same bits.
float BranchedInterpolatedHeight(const Heightmap& map, float x, float z)
{
    const int last = map.m_Width - 1;
    const float fx = x * float(last), fz = z * float(last);
    const int ix = int(fx), iz = int(fz);
    const float tx = fx - float(ix), tz = fz - float(iz);
    auto sample = [&](int i, int k) {
        i = i < 0 ? 0 : (i > last ? last : i);
        k = k < 0 ? 0 : (k > last ? last : k);
        return float(map.m_Heights[size_t(i) * size_t(map.m_Height) + size_t(k)]) * map.m_Scale.y / 32766.0f;
    };
    const float h00 = sample(ix, iz), h10 = sample(ix + 1, iz), h01 = sample(ix, iz + 1), h11 = sample(ix + 1, iz + 1);
    if (tx > tz)
        return h00 + (h10 - h00) * tx + (h11 - h10) * tz;
    return h00 + (h11 - h01) * tx + (h01 - h00) * tz;
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST_F(HeightmapTest, InterpolatedHeightKeepsTheBitsOfBothTrianglesOnTheGridAndOffIt)
{
    HeightmapSetResolution(Map(), 33);
    Map().m_Scale = Vector3f(1.0f, 613.0f, 1.0f);
    uint32_t state = 12345u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    // Uneven samples, so that h10 and h01 differ and a swapped corner or edge shows.
    for (int16_t& value : Map().m_Heights)
        value = int16_t(next() % 32767u);
    // Inside cells on both sides of the diagonal, on the diagonal, on grid lines, at both ends and
    // past them on either side (the clamps' both limits).
    std::vector<std::pair<float, float>> points = {
        {0.0f, 0.0f},    {1.0f, 1.0f},     {1.0f, 0.0f},   {0.0f, 1.0f},  {0.5f, 0.5f},  {-0.2f, 0.4f},
        {0.4f, -0.2f},   {1.3f, 0.6f},     {0.6f, 1.3f},   {-0.5f, 1.5f}, {1.5f, -0.5f}, {0.7f / 32.0f, 0.2f / 32.0f},
        {0.2f / 32.0f, 0.7f / 32.0f}, {31.9f / 32.0f, 31.95f / 32.0f}, {31.95f / 32.0f, 31.9f / 32.0f}};
    for (int i = 0; i < 2000; ++i)
        points.emplace_back(float(next() % 14000u) / 10000.0f - 0.2f, float(next() % 14000u) / 10000.0f - 0.2f);
    int upper = 0, lower = 0;
    for (const auto& p : points)
    {
        const float fx = p.first * 32.0f, fz = p.second * 32.0f;
        (fx - float(int(fx)) > fz - float(int(fz)) ? upper : lower) += 1;
        EXPECT_EQ(FloatBits(BranchedInterpolatedHeight(Map(), p.first, p.second)),
                  FloatBits(HeightmapGetInterpolatedHeight(Map(), p.first, p.second)))
            << p.first << ", " << p.second;
    }
    EXPECT_GT(upper, 500);
    EXPECT_GT(lower, 500);
}

TEST_F(HeightmapTest, InterpolatedHeightOfAMapWithoutSamplesIsZero)
{
    Map().m_Heights.clear();
    Map().m_Width = 33;
    Map().m_Height = 33;
    EXPECT_EQ(0.0f, HeightmapGetInterpolatedHeight(Map(), 0.5f, 0.5f));
    EXPECT_EQ(0.0f, HeightmapGetInterpolatedHeight(Map(), 1.0f, 0.0f));
}

TEST_F(HeightmapTest, ADelayedEditSendsFourAndTheDelayedRecomputeReturnsTheTouchedPatchesOnce)
{
    HeightmapSetResolution(Map(), 65);
    GameObjectTestFixtures::MessageTableScope messages;
    GameObject* user = GameObjectTestFixtures::NewGameObject();
    TerrainDataAddUser(*m_Data, user);
    GameObjectTestFixtures::MonoBehaviourProbe* probe = GameObjectTestFixtures::NewRegisteredObject<GameObjectTestFixtures::MonoBehaviourProbe>();
    user->AddComponentInternal(*probe);
    GameObjectTestFixtures::ReceivedMessages().clear();

    // Sample (20, 3): level-0 patch (1, 0); its widened range also reaches patch (0, 0) at x = 17.
    const float value = 0.75f;
    HeightmapSetHeights(Map(), 20, 3, 1, 1, &value, true);
    ASSERT_EQ(1u, GameObjectTestFixtures::ReceivedMessages().size());
    EXPECT_EQ(4u, GameObjectTestFixtures::ReceivedMessages()[0].data);

    std::set<int> expected;
    for (int level = 0; level <= Map().m_Levels; ++level)
    {
        const int n = 1 << (Map().m_Levels - level);
        const int s = 1 << level;
        for (int pz = 0; pz < n; ++pz)
            for (int px = 0; px < n; ++px)
            {
                const int index = HeightmapGetPatchIndex(Map(), px, pz, level);
                const bool touched = 16 * s * px <= 21 && 16 * s * px + 17 * s >= 20 && 16 * s * pz <= 4 && 16 * s * pz + 17 * s >= 3;
                EXPECT_EQ(touched, std::isinf(Map().m_PrecomputedError[index])) << index;
                if (touched)
                    expected.insert(index);
            }
    }
    dynamic_array<int> patches(kMemTempAlloc);
    HeightmapApplyDelayedLOD(Map(), patches);
    EXPECT_EQ(expected, std::set<int>(patches.begin(), patches.end()));
    EXPECT_EQ(expected.size(), patches.size());
    for (float error : Map().m_PrecomputedError)
        EXPECT_FALSE(std::isinf(error));
    HeightmapApplyDelayedLOD(Map(), patches);
    EXPECT_TRUE(patches.empty());

    TerrainDataRemoveUser(*m_Data, user);
    DestroyObjectWithRules(user, false);
}

TEST_F(HeightmapTest, TheNeighbourLookupContinuesIntoTheLeftNeighbour)
{
    HeightmapSetResolution(Map(), 33);
    TerrainData* left = NewTerrainData();
    HeightmapSetResolution(left->m_Heightmap, 33);
    std::vector<float> ramp(33);
    for (int x = 0; x < 33; ++x)
        ramp[x] = float(x) / 64.0f;
    // A row along x at z = 4: countX 33, countZ 1.
    HeightmapSetHeights(left->m_Heightmap, 0, 4, 33, 1, ramp.data(), false);

    TerrainNeighborLinks leftLinks;
    leftLinks.m_TerrainDataID = left->GetInstanceID();
    TerrainNeighborLinks links;
    links.m_TerrainDataID = m_Data->GetInstanceID();
    links.m_LeftNeighbor = &leftLinks;
    EXPECT_EQ(HeightmapGetHeight(left->m_Heightmap, 31, 4), HeightmapGetHeightAcrossNeighbors(Map(), -1, 4, &links));
    EXPECT_NE(0.0f, HeightmapGetHeightAcrossNeighbors(Map(), -1, 4, &links));
    // Without a neighbour the coordinate is clamped to this heightmap.
    EXPECT_EQ(0.0f, HeightmapGetHeightAcrossNeighbors(Map(), -1, 4, &leftLinks));
    DestroyObjectNow(left);
}

TEST_F(HeightmapTest, TheConsistencyCheckResetsLevelsOutsideTheirRangeAndRebuildsDamagedTables)
{
    LogCapture log;
    for (int levels : {0, 12, -3, 40})
    {
        Map().m_Levels = levels;
        Map().m_Width = Map().m_Height = 7;
        Map().m_Heights.assign(size_t(5), int16_t(9));
        HeightmapCheckConsistency(Map());
        EXPECT_EQ(1, Map().m_Levels);
        EXPECT_EQ(33, Map().m_Width);
        EXPECT_EQ(size_t(33 * 33), Map().m_Heights.size());
        EXPECT_EQ(size_t(5), Map().m_PrecomputedError.size());
    }
    EXPECT_EQ(4u, log.Entries().size());

    HeightmapSetResolution(Map(), 33);
    const float spike = 1.0f;
    HeightmapSetHeights(Map(), 3, 3, 1, 1, &spike, false);
    const std::vector<float> errors(Map().m_PrecomputedError.begin(), Map().m_PrecomputedError.end());
    Map().m_PrecomputedError.resize(2);
    HeightmapCheckConsistency(Map());
    EXPECT_EQ(errors, std::vector<float>(Map().m_PrecomputedError.begin(), Map().m_PrecomputedError.end()));
}

// Stored samples that do not match the level count become zeros: tables of the wrong size then
// hold no error and a range of 0 everywhere, whatever they held; tables of the right size are
// kept as stored.
TEST_F(HeightmapTest, UnmatchedSamplesBecomeZerosWithZeroTablesOrTheStoredOnes)
{
    for (const bool tablesFit : {false, true})
    {
        SCOPED_TRACE(tablesFit);
        // Levels 2: 65 x 65 samples, 16 + 4 + 1 patches.
        Map().m_Levels = 2;
        Map().m_Heights.assign(size_t(5), int16_t(9));
        const size_t patches = tablesFit ? 21 : 7;
        Map().m_PrecomputedError.assign(patches, 3.0f);
        Map().m_MinMaxPatchHeights.assign(2 * patches, 0.5f);
        HeightmapCheckConsistency(Map());
        EXPECT_EQ(65, Map().m_Width);
        EXPECT_EQ(std::vector<int16_t>(65 * 65, 0),
                  std::vector<int16_t>(Map().m_Heights.begin(), Map().m_Heights.end()));
        EXPECT_EQ(std::vector<float>(21, tablesFit ? 3.0f : 0.0f),
                  std::vector<float>(Map().m_PrecomputedError.begin(), Map().m_PrecomputedError.end()));
        EXPECT_EQ(std::vector<float>(42, tablesFit ? 0.5f : 0.0f),
                  std::vector<float>(Map().m_MinMaxPatchHeights.begin(), Map().m_MinMaxPatchHeights.end()));
    }
}

TEST_F(HeightmapTest, ThePhysicsFieldIsCreatedOnceAndEditedInPlaceWithTheCollidersRebuilt)
{
    HeightmapSetResolution(Map(), 33);
    Map().m_Thickness = 1.0f;
    EXPECT_EQ(nullptr, HeightmapGetPhysicsHeightfield(Map())) << "no module, no field";

    static std::vector<Object*> rebuilt;
    rebuilt.clear();
    SetTerrainColliderShapeRebuild([](Object& collider) { rebuilt.push_back(&collider); });
    TerrainColliderNode first;
    TerrainColliderNode second;
    first.owner = reinterpret_cast<Object*>(uintptr_t(0x10));
    second.owner = reinterpret_cast<Object*>(uintptr_t(0x20));
    first.previous = &Map().m_Colliders;
    first.next = &second;
    second.previous = &first;
    second.next = &Map().m_Colliders;
    Map().m_Colliders.next = &first;
    Map().m_Colliders.previous = &second;

    {
        ScopedPhysicsInterface scope;
        const float raised = 0.5f;
        HeightmapSetHeights(Map(), 1, 1, 1, 1, &raised, false);
        HeightmapInitPhysics(Map());
        ASSERT_EQ(1u, scope.physics.creates.size());
        const RecordingPhysicsInterface::Create& create = scope.physics.creates[0];
        EXPECT_EQ(33, create.rows);
        EXPECT_EQ(33, create.columns);
        EXPECT_EQ(4u, create.stride);
        EXPECT_EQ(-1.0f, create.thickness);
        EXPECT_EQ(4.0f, create.edgeThreshold);
        EXPECT_EQ(16383, create.samples[1 * 33 + 1].height);
        EXPECT_EQ(0x80, create.samples[0].materialIndex0);
        EXPECT_EQ(0, create.samples[0].materialIndex1);
        EXPECT_EQ(2u, rebuilt.size());

        rebuilt.clear();
        std::vector<float> block(16);
        for (int i = 0; i < 16; ++i)
            block[i] = float(i) / 16.0f;
        HeightmapSetHeights(Map(), 5, 9, 4, 4, block.data(), false);
        ASSERT_EQ(1u, scope.physics.modifies.size());
        const RecordingPhysicsInterface::Modify& modify = scope.physics.modifies[0];
        EXPECT_EQ(Map().m_PhysicsHeightfield, modify.field);
        EXPECT_EQ(5, modify.row);
        EXPECT_EQ(9, modify.column);
        EXPECT_EQ(4, modify.rows);
        EXPECT_EQ(4, modify.columns);
        EXPECT_EQ(-1.0f, modify.thickness);
        // Physics sample i x countZ + j is source j x countX + i.
        EXPECT_EQ(int16_t(std::floor(float(1 * 4 + 2) / 16.0f * 32766.0f + 0.5f)), modify.samples[2 * 4 + 1].height);
        EXPECT_EQ((std::vector<Object*>{first.owner, second.owner}), rebuilt);

        // The same thickness changes nothing; another rebuilds the field.
        rebuilt.clear();
        HeightmapSetThickness(Map(), 1.0f);
        EXPECT_EQ(1u, scope.physics.creates.size());
        EXPECT_TRUE(rebuilt.empty());
        HeightmapSetThickness(Map(), 3.0f);
        ASSERT_EQ(2u, scope.physics.creates.size());
        EXPECT_EQ(-3.0f, scope.physics.creates[1].thickness);
        EXPECT_EQ(1u, scope.physics.released.size());
        HeightmapSetResolution(Map(), 33);
        EXPECT_EQ(3u, scope.physics.creates.size());
        Map().m_Colliders.next = &Map().m_Colliders;
        Map().m_Colliders.previous = &Map().m_Colliders;
        DestroyObjectNow(m_Data);
        m_Data = nullptr;
        EXPECT_EQ(2u + 1u, scope.physics.released.size());
    }
    SetTerrainColliderShapeRebuild(nullptr);
}
} // namespace
