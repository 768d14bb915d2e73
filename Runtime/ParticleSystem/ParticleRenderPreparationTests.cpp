#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/ParticleSystem/ParticleRenderPreparation.h"
#include "Runtime/ParticleSystem/ParticleStreams.h"
#include "Runtime/ParticleSystem/Testing/ParticleSystemTestFixture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Storage with n particles of the given positions (z only) and ages, released with the holder.
class SortStreams
{
public:
    explicit SortStreams(uint32_t n) : m_Streams(ParticleStreams::Create())
    {
        m_Streams->Reserve((n + 31u) & ~31u);
        m_Streams->Resize(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            m_Streams->position.x[i] = 0.0f;
            m_Streams->position.y[i] = 0.0f;
            m_Streams->position.z[i] = 0.0f;
            m_Streams->agePercent[i] = 0.0f;
            m_Streams->randomSeed[i] = i;
        }
    }
    ~SortStreams() { m_Streams->Release(); }
    SortStreams(const SortStreams&) = delete;
    SortStreams& operator=(const SortStreams&) = delete;
    ParticleStreams& operator*() const { return *m_Streams; }
    ParticleStreams* operator->() const { return m_Streams; }

private:
    ParticleStreams* m_Streams;
};

std::vector<uint32_t> SortedIndices(const ParticleStreams& streams, uint16_t mode, const Matrix4x4f& view)
{
    Matrix4x4f inverse;
    EXPECT_TRUE(Matrix4x4f::InvertAffine(view, inverse));
    std::vector<ParticleSortItem> items(ParticleSortCapacity(streams.GetParticleCount()) + 1, ParticleSortItem{~0u, 0});
    const uint32_t count = SortParticles(view, inverse, streams, mode, items.data());
    EXPECT_EQ(~0u, items.back().index) << "nothing is written past the padded count";
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < count; ++i)
        order.push_back(items[i].index);
    return order;
}

TEST(ParticleSort, DepthOrdersFarToNearAndAgeModesOrderByLifeLeftOrAge)
{
    // A camera at z = 5 looking down -z, and one turned to look down -x from x = 5: the same
    // particles lie at view depths -10, -2 and +3 (behind the camera) either way.
    Matrix4x4f alongZ;
    alongZ.MakeTranslation(Vector3f(0, 0, -5));
    Matrix4x4f alongX;
    alongX.MakeTRInverse(Vector3f(5, 0, 0), Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    struct Case
    {
        const Matrix4x4f* view;
        int axis;
    };
    for (const Case& c : {Case{&alongZ, 2}, Case{&alongX, 0}})
    {
        SortStreams s(3);
        // Stored +3, -10, -2 so that the order has to change.
        const float depths[3] = {3.0f, -10.0f, -2.0f};
        for (uint32_t i = 0; i < 3; ++i)
        {
            ParticleStream<float>& along = c.axis == 2 ? s->position.z : s->position.x;
            along[i] = depths[i] + 5.0f;
        }
        EXPECT_EQ((std::vector<uint32_t>{1, 2, 0, 0}), SortedIndices(*s, kParticleSortByDepth, *c.view)) << c.axis;
    }

    SortStreams aged(3);
    const float ages[3] = {10.0f, 90.0f, 50.0f};
    for (uint32_t i = 0; i < 3; ++i)
        aged->agePercent[i] = ages[i];
    const Matrix4x4f& identity = Matrix4x4f::kIdentity;
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 1, 1}), SortedIndices(*aged, kParticleSortYoungestFirst, identity));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 0, 0}), SortedIndices(*aged, kParticleSortOldestFirst, identity));
    // An age past the end keys 0 life left, not a negative float (which would sort first).
    aged->agePercent[2] = 100.00001f;
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2}), SortedIndices(*aged, kParticleSortYoungestFirst, identity));
}

TEST(ParticleSort, PaddingRepeatsTheLastItemAndUnknownModesKeepStorageOrder)
{
    const Matrix4x4f& identity = Matrix4x4f::kIdentity;
    SortStreams seven(7);
    for (uint32_t i = 0; i < 7; ++i)
        seven->agePercent[i] = float(i * 10 % 7);
    const std::vector<uint32_t> order = SortedIndices(*seven, kParticleSortOldestFirst, identity);
    ASSERT_EQ(8u, order.size());
    EXPECT_EQ(order[6], order[7]);
    EXPECT_EQ(0u, order[6]) << "age 0 comes last";

    SortStreams none(0);
    EXPECT_TRUE(SortedIndices(*none, kParticleSortByDepth, identity).empty());

    SortStreams five(5);
    for (uint16_t mode : {uint16_t(0), uint16_t(4), uint16_t(0xFFFF)})
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 4, 4, 4}), SortedIndices(*five, mode, identity)) << mode;
}

TEST(ParticleSort, OrdersEveryItemOnceForKeyPatternsThatStressThePivots)
{
    std::mt19937 random(126);
    struct Pattern
    {
        const char* name;
        uint32_t (*key)(uint32_t i, uint32_t n, std::mt19937& random);
    };
    const Pattern patterns[] = {
        {"random", [](uint32_t, uint32_t, std::mt19937& r) { return uint32_t(r()); }},
        {"few distinct", [](uint32_t, uint32_t, std::mt19937& r) { return uint32_t(r() % 3); }},
        {"all equal", [](uint32_t, uint32_t, std::mt19937&) { return 7u; }},
        {"ascending", [](uint32_t i, uint32_t, std::mt19937&) { return i; }},
        {"descending", [](uint32_t i, uint32_t n, std::mt19937&) { return n - i; }},
        {"organ pipe", [](uint32_t i, uint32_t n, std::mt19937&) { return i < n / 2 ? i : n - i; }},
        {"sawtooth", [](uint32_t i, uint32_t, std::mt19937&) { return i % 64; }},
        {"top bit", [](uint32_t i, uint32_t, std::mt19937&) { return (i & 1) != 0 ? 0x80000000u + i : i; }},
    };
    for (const Pattern& pattern : patterns)
        for (uint32_t n : {1u, 2u, 31u, 32u, 65u, 66u, 1000u, 20011u})
        {
            std::vector<ParticleSortItem> items(n);
            for (uint32_t i = 0; i < n; ++i)
                items[i] = ParticleSortItem{i, pattern.key(i, n, random)};
            std::vector<ParticleSortItem> expected = items;
            SortParticleItems(items.data(), n);
            std::vector<bool> seen(n, false);
            bool once = true;
            bool descending = true;
            for (uint32_t i = 0; i < n; ++i)
            {
                once = once && items[i].index < n && !seen[items[i].index] &&
                       items[i].key == expected[items[i].index].key;
                if (items[i].index < n)
                    seen[items[i].index] = true;
                descending = descending && (i == 0 || items[i - 1].key >= items[i].key);
            }
            EXPECT_TRUE(once) << pattern.name << " " << n;
            EXPECT_TRUE(descending) << pattern.name << " " << n;
        }
}

// The mesh choice's random value written out from its definition: one xorshift128 step of a
// generator seeded with seed - 1135456673.
float MeshChoiceValue(uint32_t seed)
{
    const uint32_t x = seed - 1135456673u;
    const uint32_t w = x * 1790253981u + 1900727103u;
    const uint32_t t = x ^ (x << 11);
    const uint32_t result = w ^ (w >> 19) ^ t ^ (t >> 8);
    return float(result & 0x7FFFFFu) / 8388607.0f;
}

TEST(ParticleMeshChoice, EachParticleTakesTheMeshWhoseShareHoldsItsValue)
{
    int taken[2][3] = {};
    for (uint32_t seed = 0; seed < 3000; ++seed)
    {
        const float r = MeshChoiceValue(seed * 2654435761u);
        const int32_t two = ChooseParticleMesh(seed * 2654435761u, 2);
        EXPECT_EQ(r <= 0.5f ? 0 : 1, two) << seed;
        const int32_t three = ChooseParticleMesh(seed * 2654435761u, 3);
        EXPECT_EQ(r <= 1.0f / 3.0f ? 0 : (r <= 2.0f / 3.0f ? 1 : 2), three) << seed;
        if (two >= 0 && three >= 0)
        {
            ++taken[0][two];
            ++taken[1][three];
        }
        EXPECT_EQ(0, ChooseParticleMesh(seed, 1));
    }
    for (int k = 0; k < 2; ++k)
        EXPECT_GT(taken[0][k], 1300) << k;
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(taken[1][k], 850) << k;
}

// A mesh of the given vertex count whose one submesh is two triangles.
void MakeBatchMesh(Mesh& mesh, uint32_t vertexCount)
{
    std::vector<Vector3f> positions(vertexCount, Vector3f(0, 0, 0));
    mesh.SetVertices(positions.data(), vertexCount);
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(mesh.SetTriangles16(triangles, 6, 0, kTopologyTriangles, false));
}

class ParticleMeshBatchTest : public ParticleSystemTest
{
protected:
    ParticleSystemRenderer* NewRenderer(std::initializer_list<Mesh*> meshes)
    {
        NewSystem(true);
        ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
            m_GameObjects.back()->FindComponentOfType(g_ParticleSystemRendererClassRecord));
        int slot = 0;
        for (Mesh* mesh : meshes)
            renderer->m_Mesh[slot++].instanceID = mesh->GetInstanceID();
        renderer->UpdateCachedMeshes();
        return renderer;
    }
};

TEST_F(ParticleMeshBatchTest, BatchesKeepEachDrawWithinSixteenBitIndicesAndWarnPastEight)
{
    const std::string warning = "Mesh particle system has too many vertices - some particles will be ignored";
    struct Case
    {
        uint32_t vertices;
        uint32_t particles;
        std::vector<uint32_t> ends;
        const char* asked;
    };
    const Case cases[] = {
        {10000, 30, {6, 12, 18, 24, 30}, nullptr},
        {65534, 8, {1, 2, 3, 4, 5, 6, 7, 8}, nullptr},
        {65534, 9, {1, 2, 3, 4, 5, 6, 7, 8}, "589806"},
        // A mesh above the ceiling closes an empty batch before the first particle.
        {65535, 7, {0, 1, 2, 3, 4, 5, 6, 7}, nullptr},
        {65535, 8, {0, 1, 2, 3, 4, 5, 6, 7}, "524281"},
        {4, 0, {0}, nullptr},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        NewMesh mesh;
        MakeBatchMesh(*mesh, c.vertices);
        ParticleSystemRenderer* renderer = NewRenderer({&*mesh});
        SortStreams s(c.particles);
        MeshParticleBatches& batches = renderer->renderData.meshBatches;
        BuildMeshBatches(*renderer, batches, *s);
        EXPECT_EQ(1, batches.meshCount);
        EXPECT_EQ(int32_t(c.vertices), batches.maxMeshVertexCount);
        ASSERT_EQ(c.ends.size(), size_t(batches.batchCount)) << c.vertices << " x " << c.particles;
        for (size_t b = 0; b < c.ends.size(); ++b)
        {
            EXPECT_EQ(c.ends[b], batches.batchEndParticle[b]) << b;
            EXPECT_EQ(c.ends[b] * c.vertices, batches.batchEndVertex[b]) << b;
            EXPECT_EQ(c.ends[b] * 6, batches.batchEndIndex[b]) << b;
            const uint32_t start = b == 0 ? 0 : batches.batchEndVertex[b - 1];
            EXPECT_TRUE(batches.batchEndVertex[b] - start <= 65534 || c.vertices > 65534) << b;
        }
        const std::vector<CapturedLogEntry> entries = log.Entries();
        if (c.asked == nullptr)
            EXPECT_TRUE(entries.empty()) << c.vertices << " x " << c.particles;
        else
        {
            ASSERT_EQ(1u, entries.size());
            EXPECT_EQ(warning + " (" + c.asked + " exceeds limit of 524280)", entries[0].message);
            EXPECT_NE(0u, entries[0].mode & kLogModeWarning);
        }
        ReleaseMeshBatches(batches);
        renderer->m_Mesh[0].instanceID = 0;
        renderer->UpdateCachedMeshes();
    }
}

TEST_F(ParticleMeshBatchTest, SeveralMeshesAddUpTheMeshEachParticleTakes)
{
    NewMesh small, large;
    MakeBatchMesh(*small, 4);
    MakeBatchMesh(*large, 30000);
    ParticleSystemRenderer* renderer = NewRenderer({&*small, &*large});
    SortStreams s(10);
    uint32_t vertices[8] = {};
    uint32_t b = 0;
    uint32_t total = 0;
    uint32_t start = 0;
    for (uint32_t i = 0; i < 10; ++i)
    {
        s->randomSeed[i] = i * 7919u;
        const uint32_t v = MeshChoiceValue(s->randomSeed[i]) <= 0.5f ? 4 : 30000;
        if (total + v - start > 65534)
        {
            vertices[b++] = total;
            start = total;
        }
        total += v;
    }
    vertices[b++] = total;
    MeshParticleBatches& batches = renderer->renderData.meshBatches;
    BuildMeshBatches(*renderer, batches, *s);
    EXPECT_EQ(2, batches.meshCount);
    EXPECT_EQ(30000, batches.maxMeshVertexCount);
    ASSERT_EQ(b, batches.batchCount);
    EXPECT_GT(b, 1u) << "the fixture needs more than one batch";
    for (uint32_t k = 0; k < b; ++k)
        EXPECT_EQ(vertices[k], batches.batchEndVertex[k]) << k;
    EXPECT_EQ(10u * 6u, batches.batchEndIndex[b - 1]);
    EXPECT_EQ(6, batches.meshes[1].indexCount);
    EXPECT_NE(nullptr, batches.meshes[1].vertexData);

    // A rebuild without meshes holds nothing.
    renderer->m_Mesh[0].instanceID = 0;
    renderer->m_Mesh[1].instanceID = 0;
    renderer->UpdateCachedMeshes();
    BuildMeshBatches(*renderer, batches, *s);
    EXPECT_EQ(0, batches.meshCount);
    EXPECT_EQ(0, batches.batchCount);
    EXPECT_EQ(nullptr, batches.meshes[0].vertexData);
}
} // namespace
