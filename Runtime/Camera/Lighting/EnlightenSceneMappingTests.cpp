// The GI scene mapping's queries: renderer lookups through the sorted table, searches by hash that
// keep the first match, terrain chunk systems, the statically batched renderer's correction, the
// scene-range lists and the collection of non-persistent renderers.
#include "Runtime/Camera/Lighting/EnlightenSceneMapping.h"

#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// System s owns `renderers` consecutive entries with the given ids, in atlas `atlas`.
void AddSystem(EnlightenSceneMapping& mapping, std::initializer_list<int32_t> renderers, int32_t atlas,
               const Hash128& input, const Hash128& radiosity)
{
    const int32_t system = static_cast<int32_t>(mapping.m_Systems.size());
    mapping.m_Systems.push_back(EnlightenSystemInformation{static_cast<uint32_t>(mapping.m_Renderers.size()),
                                                           static_cast<uint32_t>(renderers.size()), atlas, 0, 0, input,
                                                           radiosity});
    for (int32_t id : renderers)
        mapping.m_Renderers.push_back(
            EnlightenRendererInformation{id, Vector4f(1, 1, 0, 0), system, Hash128(uint64_t(id), uint64_t(mapping.m_Renderers.size()))});
}

// A terrain (id 900) of 4 x 2 chunk systems 1..8 after one ordinary system 0 whose first renderer
// also carries the terrain's id, so the two lookups of GetInstanceHash answer apart.
EnlightenSceneMapping TerrainMapping()
{
    EnlightenSceneMapping mapping;
    mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation{64, Hash128(), 0});
    AddSystem(mapping, {900, 7}, 0, Hash128(100, 0), Hash128(200, 0));
    for (int32_t j = 0; j < 8; ++j)
        AddSystem(mapping, {j == 0 ? 900 : 910 + j}, 0, Hash128(101 + uint64_t(j), 0), Hash128(201 + uint64_t(j), 0));
    mapping.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation{1, 4, 2});
    mapping.BuildRendererLookup();
    return mapping;
}

class StaticBatchedRenderer : public TestRenderer
{
public:
    using TestRenderer::TestRenderer;
    int32_t GetStaticBatchMeshID() const override { return batchMeshID; }
    int32_t batchMeshID = 0;
};

class EnlightenSceneMappingTest : public LightingTestFixtures::LightingTest
{
};

TEST_F(EnlightenSceneMappingTest, AnEmptyMappingFailsEverySearchAndLeavesOutputs)
{
    EnlightenSceneMapping mapping;
    mapping.BuildRendererLookup();
    EXPECT_EQ(nullptr, mapping.GetRendererInformation(0));
    EXPECT_EQ(nullptr, mapping.GetSystemFirstRenderer(0));
    EXPECT_EQ(0u, mapping.GetSystemRendererCount(0));
    EXPECT_EQ(Hash128(), mapping.GetInstanceHash(1));
    EXPECT_EQ(Hash128(), mapping.GetRadiositySystemHash(nullptr));
    EXPECT_EQ(-1, mapping.GetSystemIndex(Hash128()));
    EXPECT_EQ(nullptr, mapping.GetSystemAtlasByHash(Hash128()));
    EXPECT_EQ(nullptr, mapping.GetSystemAtlas(nullptr));
    EXPECT_FALSE(mapping.HasRadiositySystem(Hash128()));
    int32_t first = 77, nx = 78, ny = 79;
    Vector4f st(9, 9, 9, 9);
    EXPECT_FALSE(mapping.GetTerrainChunks(0, first, &nx, &ny));
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(0, Hash128(), st));
    EXPECT_FALSE(mapping.GetTerrainChunkCounts(Hash128(), nx, ny));
    EXPECT_EQ(77, first);
    EXPECT_EQ(78, nx);
    EXPECT_EQ(79, ny);
    EXPECT_EQ(9.0f, st.x);
    dynamic_array<Hash128> hashes;
    hashes.push_back(Hash128(1, 1));
    mapping.CollectRadiositySystemHashes(hashes);
    EXPECT_TRUE(hashes.empty());
    mapping.ResetSceneRanges(3);
    EXPECT_TRUE(mapping.m_SceneRanges.empty());
}

TEST_F(EnlightenSceneMappingTest, RendererAndHashLookupsKeepTheFirstMatch)
{
    EnlightenSceneMapping mapping;
    mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation{64, Hash128(), 0});
    mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation{128, Hash128(), 1});
    // Two entries with empty references (id 0) and two systems sharing an input hash.
    AddSystem(mapping, {30, 0}, 0, Hash128(1, 0), Hash128(11, 0));
    AddSystem(mapping, {0, 30, 20}, 1, Hash128(1, 0), Hash128(12, 0));
    AddSystem(mapping, {40}, 1, Hash128(2, 0), Hash128(13, 0));
    mapping.BuildRendererLookup();

    ASSERT_EQ(4u, mapping.m_RendererLookup.size());
    EXPECT_EQ(&mapping.m_Renderers[1], mapping.GetRendererInformation(0));
    EXPECT_EQ(&mapping.m_Renderers[0], mapping.GetRendererInformation(30));
    EXPECT_EQ(nullptr, mapping.GetRendererInformation(25));
    EXPECT_EQ(mapping.m_Renderers[4].instanceHash, mapping.GetRendererInstanceHash(20));
    EXPECT_EQ(Hash128(1, 0), mapping.GetInputSystemHash(20));
    EXPECT_EQ(Hash128(2, 0), mapping.GetInputSystemHash(40));
    EXPECT_EQ(Hash128(), mapping.GetInputSystemHash(25));
    // A null renderer finds the entry whose reference is empty (system 0's second renderer).
    EXPECT_EQ(Hash128(11, 0), mapping.GetRadiositySystemHash(nullptr));

    EXPECT_EQ(&mapping.m_Renderers[2], mapping.GetSystemFirstRenderer(1));
    EXPECT_EQ(3u, mapping.GetSystemRendererCount(1));
    for (int32_t outside : {-1, 3})
    {
        EXPECT_EQ(nullptr, mapping.GetSystemFirstRenderer(outside));
        EXPECT_EQ(0u, mapping.GetSystemRendererCount(outside));
    }
    EXPECT_EQ(0, mapping.GetSystemIndex(Hash128(1, 0)));
    EXPECT_EQ(2, mapping.GetSystemIndex(Hash128(2, 0)));
    EXPECT_EQ(&mapping.m_Systems[0], mapping.GetSystemInformation(Hash128(1, 0)));
    EXPECT_EQ(&mapping.m_SystemAtlases[1], mapping.GetSystemAtlasByHash(Hash128(2, 0)));
    EXPECT_EQ(nullptr, mapping.GetSystemAtlasByHash(Hash128(3, 0)));
    EXPECT_TRUE(mapping.HasRadiositySystem(Hash128(12, 0)));
    // All sixteen bytes count.
    EXPECT_FALSE(mapping.HasRadiositySystem(Hash128(12, 1)));

    dynamic_array<Hash128> hashes;
    mapping.CollectRadiositySystemHashes(hashes);
    ASSERT_EQ(3u, hashes.size());
    EXPECT_EQ(Hash128(13, 0), hashes[2]);
    mapping.m_Probesets.push_back(Hash128(5, 6));
    mapping.CollectProbesetHashes(hashes);
    ASSERT_EQ(1u, hashes.size());
    EXPECT_EQ(Hash128(5, 6), hashes[0]);
}

TEST_F(EnlightenSceneMappingTest, TerrainChunksMapToTheirSquareOfTheTerrain)
{
    const EnlightenSceneMapping mapping = TerrainMapping();

    // Chunk 5 lies in column 1, row 1.
    Vector4f st;
    ASSERT_TRUE(mapping.GetTerrainChunkUVST(900, Hash128(106, 0), st));
    EXPECT_EQ(0.25f, st.x);
    EXPECT_EQ(0.5f, st.y);
    EXPECT_EQ(0.25f, st.z);
    EXPECT_EQ(0.5f, st.w);
    ASSERT_TRUE(mapping.GetTerrainChunkUVST(900, Hash128(108, 0), st));
    EXPECT_EQ(0.75f, st.z);
    EXPECT_EQ(0.5f, st.w);
    // The ordinary system is no chunk, and another id is no terrain.
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(900, Hash128(100, 0), st));
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(7, Hash128(106, 0), st));

    int32_t nx = 0, ny = 0;
    ASSERT_TRUE(mapping.GetTerrainChunkCounts(Hash128(101, 0), nx, ny));
    EXPECT_EQ(4, nx);
    EXPECT_EQ(2, ny);
    EXPECT_FALSE(mapping.GetTerrainChunkCounts(Hash128(104, 0), nx, ny));

    int32_t first = -1;
    ASSERT_TRUE(mapping.GetTerrainChunks(900, first));
    EXPECT_EQ(1, first);
    EXPECT_FALSE(mapping.GetTerrainChunks(911, first));

    // The terrain's entry answers before the lookup's lower entry of the same id.
    EXPECT_EQ(mapping.m_Renderers[2].instanceHash, mapping.GetInstanceHash(900));
    EXPECT_EQ(mapping.m_Renderers[0].instanceHash, mapping.GetRendererInstanceHash(900));
    EXPECT_EQ(mapping.m_Renderers[1].instanceHash, mapping.GetInstanceHash(7));
}

TEST_F(EnlightenSceneMappingTest, AChunkRecordPastTheSystemsStopsAtTheirEnd)
{
    EnlightenSceneMapping mapping = TerrainMapping();
    mapping.m_TerrainChunks[0].numChunksInX = 1 << 20;
    mapping.m_TerrainChunks[0].numChunksInY = 1 << 20;
    Vector4f st(9, 9, 9, 9);
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(900, Hash128(999, 0), st));
    EXPECT_TRUE(mapping.GetTerrainChunkUVST(900, Hash128(108, 0), st));

    // A chunkless record may name the system count itself, which the checks after a read accept:
    // it has no first renderer to compare.
    mapping.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation{static_cast<int32_t>(mapping.m_Systems.size()), 0, 0});
    mapping.m_TerrainChunks.erase(mapping.m_TerrainChunks.begin(), mapping.m_TerrainChunks.begin() + 1);
    const char* reason = nullptr;
    EXPECT_TRUE(mapping.Validate(&reason));
    int32_t first = -1;
    EXPECT_FALSE(mapping.GetTerrainChunks(900, first));
    EXPECT_EQ(mapping.m_Renderers[0].instanceHash, mapping.GetInstanceHash(900));
}

TEST_F(EnlightenSceneMappingTest, AStaticallyBatchedRendererGetsItsOwnScaleAndOffsetTakenOut)
{
    StaticBatchedRenderer* renderer = TransformTestFixtures::NewObject<StaticBatchedRenderer>();
    m_Objects.push_back(renderer);
    renderer->SetLightmapST(Vector4f(2, 2, 0.5f, 0.5f), 1);
    EnlightenRendererInformation entry{renderer->GetInstanceID(), Vector4f(1, 1, 0, 0), 0, Hash128()};

    struct Case
    {
        int32_t batchMeshID;
        Vector4f expected;
    };
    for (const Case& c : {Case{0, Vector4f(1, 1, 0, 0)}, Case{17, Vector4f(0.5f, 0.5f, -0.25f, -0.25f)}})
    {
        renderer->batchMeshID = c.batchMeshID;
        const Vector4f st = GetDynamicLightmapST(renderer, entry);
        EXPECT_EQ(c.expected.x, st.x) << c.batchMeshID;
        EXPECT_EQ(c.expected.y, st.y) << c.batchMeshID;
        EXPECT_EQ(c.expected.z, st.z) << c.batchMeshID;
        EXPECT_EQ(c.expected.w, st.w) << c.batchMeshID;
    }
    const Vector4f unchanged = GetDynamicLightmapST(nullptr, entry);
    EXPECT_EQ(1.0f, unchanged.x);
    EXPECT_EQ(0.0f, unchanged.z);
}

TEST_F(EnlightenSceneMappingTest, AppendAndRemoveShiftAtlasesAndKeepProbeSets)
{
    EnlightenSceneMapping scene;
    for (int32_t a = 0; a < 3; ++a)
    {
        scene.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation{64, Hash128(), a});
        AddSystem(scene, {10 + a}, a, Hash128(uint64_t(a + 1), 0), Hash128());
    }
    EnlightenSceneMapping current = scene;
    current.m_Probesets.push_back(Hash128(8, 8));
    current.ResetSceneRanges(1);
    current.AppendScene(2, scene);
    ASSERT_EQ(6u, current.m_Systems.size());
    for (int32_t s = 3; s < 6; ++s)
        EXPECT_EQ(s, current.m_Systems[s].atlasIndex);
    ASSERT_EQ(1u, current.m_Probesets.size());
    EXPECT_EQ(Hash128(8, 8), current.m_Probesets[0]);

    // The first scene's two systems use atlases 0 and 1, the second's atlas 2: cutting the first
    // moves atlas 2 and later by -2.
    EnlightenSceneMapping two;
    for (int32_t a = 0; a < 3; ++a)
        two.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation{64, Hash128(), a});
    AddSystem(two, {1}, 0, Hash128(1, 0), Hash128());
    AddSystem(two, {2}, 1, Hash128(2, 0), Hash128());
    AddSystem(two, {3}, 2, Hash128(3, 0), Hash128());
    AppendSceneRange(1, 0, 2, two.m_SceneRanges);
    AppendSceneRange(2, 2, 1, two.m_SceneRanges);
    EXPECT_EQ(std::make_pair(2, -2), two.RemoveSceneRange(0));
    ASSERT_EQ(1u, two.m_Systems.size());
    EXPECT_EQ(0, two.m_Systems[0].atlasIndex);
    EXPECT_EQ(0, two.m_SystemAtlases[0].firstSystemId);
    ASSERT_NE(nullptr, two.GetRendererInformation(3));
    EXPECT_EQ(0, two.GetRendererInformation(3)->systemId);
    EXPECT_EQ(std::make_pair(-1, 0), two.RemoveSceneRange(0));
}

TEST_F(EnlightenSceneMappingTest, SceneRangeListsFindByHashAndACountOfZeroKeepsThem)
{
    dynamic_array<SceneRange> ranges;
    AppendSceneRange(4, 0, 2, ranges);
    AppendSceneRange(5, 2, 1, ranges);
    ResetSceneRangeList(6, 0, ranges);
    ASSERT_EQ(2u, ranges.size());
    EXPECT_TRUE(HasSceneRangeHash(ranges, Hash128()));
    EXPECT_FALSE(HasSceneRangeHash(ranges, Hash128(0, 1)));
    ranges[1].sceneHash = Hash128(0, 1);
    EXPECT_TRUE(HasSceneRangeHash(ranges, Hash128(0, 1)));
    EXPECT_EQ(1, FindSceneRangeIndex(ranges, 5));
    ResetSceneRangeList(6, 3, ranges);
    ASSERT_EQ(1u, ranges.size());
    EXPECT_EQ(6, ranges[0].scene);
    EXPECT_FALSE(HasSceneRangeHash(dynamic_array<SceneRange>(), Hash128()));
}

TEST_F(EnlightenSceneMappingTest, OnlyNonPersistentRenderersAreCollected)
{
    TestRenderer* kept = TransformTestFixtures::NewObject<TestRenderer>();
    TestRenderer* persistent = TransformTestFixtures::NewObject<TestRenderer>();
    m_Objects.push_back(kept);
    m_Objects.push_back(persistent);
    persistent->SetIsPersistent(true);
    dynamic_array<Renderer*> out;
    out.push_back(nullptr);
    CollectNonPersistentRenderers(out);
    // Other tests of the program may leave renderers behind: only these two are checked.
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(nullptr, out[0]);
    EXPECT_NE(out.end(), std::find(out.begin() + 1, out.end(), kept));
    EXPECT_EQ(out.end(), std::find(out.begin(), out.end(), persistent));
    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_FALSE(out[i]->IsPersistent());
    // No terrain class is registered below the terrain module: nothing is appended.
    dynamic_array<Object*> terrains;
    CollectNonPersistentTerrains(terrains);
    EXPECT_TRUE(terrains.empty());
}
} // namespace
