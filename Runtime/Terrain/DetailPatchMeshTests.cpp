// Detail patch meshes: repeatable generation, object counts under density and dither, the vertex
// limit, billboard corners and bounds, colours from the noise, normals per render mode and layers
// that name no prototype.
#include "Runtime/Terrain/DetailDatabase.h"

#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainMessages.h"
#include "Runtime/Terrain/Testing/TerrainTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

using namespace TerrainTestSupport;
using namespace GameObjectTestFixtures;

namespace
{
// What a patch mesh holds, channel by channel, for comparing rebuilds.
struct PatchMeshContents
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<uint8_t> colours;
    std::vector<float> uv0;
    std::vector<float> uv1;
    std::vector<Vector4f> tangents;
    std::vector<uint32_t> indices;
    AABB bounds;

    explicit PatchMeshContents(const Mesh& mesh)
    {
        const uint32_t n = mesh.GetVertexCount();
        positions.resize(n);
        normals.resize(n);
        colours.resize(size_t(n) * 4);
        uv0.resize(size_t(n) * 2);
        uv1.resize(size_t(n) * 2);
        tangents.resize(n);
        mesh.GetVertices(positions.data());
        mesh.GetNormals(normals.data());
        mesh.ExtractColors32(colours.data());
        mesh.GetUVs(0, uv0.data(), 2);
        mesh.GetUVs(1, uv1.data(), 2);
        mesh.GetTangents(tangents.data());
        dynamic_array<uint32_t> stored(kMemTempAlloc);
        mesh.GetIndices(stored, 0);
        indices.assign(stored.begin(), stored.end());
        bounds = mesh.GetLocalAABB();
    }
    bool operator==(const PatchMeshContents& other) const
    {
        const auto same = [](const auto& a, const auto& b) {
            return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
        };
        return same(positions, other.positions) && same(normals, other.normals) && same(colours, other.colours) &&
               same(uv0, other.uv0) && same(uv1, other.uv1) && same(tangents, other.tangents) &&
               indices == other.indices && memcmp(&bounds, &other.bounds, sizeof(bounds)) == 0;
    }
};

constexpr uint8_t kDither[8][8] = {
    {1, 49, 13, 61, 4, 52, 16, 64},  {33, 17, 45, 29, 36, 20, 48, 32}, {9, 57, 5, 53, 12, 60, 8, 56},
    {41, 25, 37, 21, 44, 28, 40, 24}, {3, 51, 15, 63, 2, 50, 14, 62},  {35, 19, 47, 31, 34, 18, 46, 30},
    {11, 59, 7, 55, 10, 58, 6, 54},  {43, 27, 39, 23, 42, 26, 38, 22},
};

class DetailPatchMeshTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Data = NewTerrainData();
        HeightmapSetResolution(m_Data->m_Heightmap, 33);
        // 64 x 8 x 64 world units, every height a quarter up.
        m_Data->m_Heightmap.m_Scale = Vector3f(2.0f, 8.0f, 2.0f);
        std::vector<float> heights(33 * 33, 0.25f);
        HeightmapSetHeights(m_Data->m_Heightmap, 0, 0, 33, 33, heights.data(), false);
        m_Texture = NewSolidTexture(8, ColorRGBA32(255, 255, 255, 255));
    }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DestroyObjectNow(mesh);
        DestroyObjectNow(m_Data);
        DestroyObjectNow(m_Texture);
    }
    DetailDatabase& Details() { return m_Data->m_DetailDatabase; }
    Vector3f Size() const { return HeightmapGetSize(m_Data->m_Heightmap); }
    // One texture prototype of the mode; the grid of patchCount patches of samples cells a side.
    DetailPrototype& UsePrototype(int renderMode, int patchCount, int samples)
    {
        dynamic_array<DetailPrototype> prototypes(kMemTempAlloc);
        prototypes.resize(1);
        prototypes[0].prototypeTexture.instanceID = m_Texture->GetInstanceID();
        prototypes[0].renderMode = renderMode;
        Details().SetDetailPrototypes(prototypes);
        Details().SetDetailResolution(patchCount, samples);
        return Details().m_DetailPrototypes[0];
    }
    // Every cell of the terrain gets count objects of layer 0.
    void FillCounts(int count)
    {
        const int side = Details().m_PatchCount * Details().m_PatchSamples;
        std::vector<int> map(size_t(side) * size_t(side), count);
        Details().SetLayers(0, 0, side, side, 0, map.data());
    }
    Mesh* Build(int px, int py, int mode, float density)
    {
        Mesh* mesh = Details().BuildPatchMesh(px, py, Size(), mode, density);
        if (mesh != nullptr)
            m_Meshes.push_back(mesh);
        return mesh;
    }
    // Objects per cell of patch (px, py), from each object's terrain position.
    std::vector<int> ObjectsPerCell(const PatchMeshContents& contents, int px, int py, uint32_t verticesPerObject) const
    {
        const int res = m_Data->m_DetailDatabase.m_PatchSamples;
        const int side = m_Data->m_DetailDatabase.m_PatchCount * res;
        std::vector<int> cells(size_t(res) * size_t(res), 0);
        for (size_t v = 0; v < contents.positions.size(); v += verticesPerObject)
        {
            const int x = static_cast<int>(std::floor(contents.uv1[2 * v] * float(side))) - px * res;
            const int y = static_cast<int>(std::floor(contents.uv1[2 * v + 1] * float(side))) - py * res;
            EXPECT_TRUE(x >= 0 && x < res && y >= 0 && y < res) << x << "," << y;
            if (x >= 0 && x < res && y >= 0 && y < res)
                ++cells[size_t(y) * size_t(res) + size_t(x)];
        }
        return cells;
    }

    MessageTableScope m_Messages;
    RecordingTextureDevice m_TextureDevice;
    TerrainData* m_Data = nullptr;
    Texture2D* m_Texture = nullptr;
    std::vector<Mesh*> m_Meshes;
};

TEST_F(DetailPatchMeshTest, APatchRebuiltIsTheSameMeshAndItsObjectsFollowTheCellSeeds)
{
    UsePrototype(2, 2, 8);
    FillCounts(3);
    Mesh* first = Build(1, 0, 2, 1.0f);
    Mesh* again = Build(1, 0, 2, 1.0f);
    Mesh* other = Build(0, 1, 2, 1.0f);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, again);
    ASSERT_NE(nullptr, other);
    const PatchMeshContents contents(*first);
    EXPECT_TRUE(contents == PatchMeshContents(*again));
    EXPECT_FALSE(contents == PatchMeshContents(*other));
    EXPECT_EQ(61u, first->GetHideFlags());
    ASSERT_EQ(64u * 3u * 4u, contents.positions.size());
    EXPECT_EQ(64u * 3u * 6u, contents.indices.size());

    // Cell (3, 2) of patch (1, 0), layer 0: its first object's place drawn from the cell's own seed.
    const int res = 8;
    const int pc = 2;
    DetailRandom random;
    random.Seed(uint32_t((1 * pc + 0) * 1013 + (2 * res + 3)));
    const float cell = 1.0f / float(res * pc);
    const float u = (1.0f / 2.0f + 3.0f / 16.0f) + random.NextUnit() * cell;
    const float v = (0.0f + 2.0f / 16.0f) + random.NextUnit() * cell;
    const size_t vertex = size_t(2 * res + 3) * 3 * 4;
    EXPECT_EQ(u, contents.uv1[2 * vertex]);
    EXPECT_EQ(v, contents.uv1[2 * vertex + 1]);
    const auto first6 = contents.indices.begin() + ptrdiff_t(vertex / 4 * 6);
    EXPECT_EQ(uint32_t(vertex), *std::min_element(first6, first6 + 6)) << "the object's indices are offset by its first vertex";
    EXPECT_EQ(uint32_t(vertex + 3), *std::max_element(first6, first6 + 6));
}

TEST_F(DetailPatchMeshTest, DensityThinsEachCellByItsDitherValue)
{
    UsePrototype(2, 1, 16);
    const struct
    {
        int count;
        float density;
    } cases[] = {{5, 1.0f}, {1, 0.5f}, {4, 0.5f}, {200, 0.25f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " at density " << c.density);
        FillCounts(c.count);
        Mesh* mesh = Build(0, 0, 2, c.density);
        ASSERT_NE(nullptr, mesh);
        const std::vector<int> cells = ObjectsPerCell(PatchMeshContents(*mesh), 0, 0, 4);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const float expected = float(c.count) * c.density + (float(kDither[x % 8][y % 8]) - 0.5f) / 64.0f;
                ASSERT_EQ(int(expected), cells[size_t(y) * 16 + size_t(x)]) << x << "," << y;
            }
    }
    // One object at half density: exactly the cells whose dither is 33 or more.
    FillCounts(1);
    const std::vector<int> half = ObjectsPerCell(PatchMeshContents(*Build(0, 0, 2, 0.5f)), 0, 0, 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(kDither[x % 8][y % 8] >= 33 ? 1 : 0, half[size_t(y) * 16 + size_t(x)]) << x << "," << y;
    EXPECT_EQ(nullptr, Build(0, 0, 2, 0.0f)) << "density 0 leaves the patch empty";
    EXPECT_EQ(nullptr, Build(0, 0, 1, 1.0f)) << "no layer of render mode 1";
}

TEST_F(DetailPatchMeshTest, APatchStopsAtSixtyFiveThousandVerticesWithTheWarning)
{
    UsePrototype(2, 1, 16);
    FillCounts(64);
    LogCapture log;
    Mesh* mesh = Build(0, 0, 2, 1.0f);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(1, log.Count(TerrainMessages::kDetailPatchVertexLimit));
    EXPECT_EQ(65000u, mesh->GetVertexCount());
    EXPECT_EQ(16250u * 6u, mesh->GetTotalIndexCount());
    const std::vector<int> cells = ObjectsPerCell(PatchMeshContents(*mesh), 0, 0, 4);
    EXPECT_EQ(64, cells[252]);
    EXPECT_EQ(58, cells[253]) << "the cell at the limit is cut to whole objects";
    EXPECT_EQ(0, cells[254]);
}

TEST_F(DetailPatchMeshTest, BillboardsCarryTheirCornersAndBoundsRiseAndWidenByTheirSize)
{
    DetailPrototype& prototype = UsePrototype(0, 1, 8);
    prototype.minWidth = prototype.maxWidth = 2.0f;
    prototype.minHeight = prototype.maxHeight = 3.0f;
    FillCounts(1);
    Mesh* mesh = Build(0, 0, 0, 1.0f);
    ASSERT_NE(nullptr, mesh);
    const PatchMeshContents contents(*mesh);
    ASSERT_EQ(64u * 4u, contents.positions.size());
    const Vector4f corners[4] = {Vector4f(-1, 0, 0, 0), Vector4f(-1, 3, 0, 0), Vector4f(1, 3, 0, 0), Vector4f(1, 0, 0, 0)};
    // A quarter of 8 up, as the 16-bit heights store it.
    const float groundHeight = HeightmapGetInterpolatedHeight(m_Data->m_Heightmap, 0.5f, 0.5f);
    Vector3f low(1e9f, 1e9f, 1e9f);
    Vector3f high(-1e9f, -1e9f, -1e9f);
    for (size_t v = 0; v < contents.positions.size(); ++v)
    {
        EXPECT_EQ(corners[v % 4], contents.tangents[v]) << v;
        EXPECT_EQ(contents.positions[v - v % 4], contents.positions[v]) << "every corner stands on the ground point";
        EXPECT_FLOAT_EQ(groundHeight, contents.positions[v].y);
        EXPECT_EQ(Vector3f(0.0f, 1.0f, 0.0f), contents.normals[v]);
        low = Vector3f(std::min(low.x, contents.positions[v].x), groundHeight, std::min(low.z, contents.positions[v].z));
        high = Vector3f(std::max(high.x, contents.positions[v].x), groundHeight, std::max(high.z, contents.positions[v].z));
    }
    // The ground points' box, topped by the height and widened by max(height, half width) = 3.
    const AABB& bounds = contents.bounds;
    EXPECT_FLOAT_EQ(groundHeight, bounds.m_Center.y - bounds.m_Extent.y);
    EXPECT_FLOAT_EQ(groundHeight + 3.0f, bounds.m_Center.y + bounds.m_Extent.y);
    EXPECT_NEAR(low.x - 3.0f, bounds.m_Center.x - bounds.m_Extent.x, 1e-4f);
    EXPECT_NEAR(high.z + 3.0f, bounds.m_Center.z + bounds.m_Extent.z, 1e-4f);
}

TEST_F(DetailPatchMeshTest, ObjectColoursBlendHealthyAndDryByTheNoiseAtTheirGroundPoint)
{
    DetailPrototype& prototype = UsePrototype(0, 1, 8);
    prototype.healthyColor = ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f);
    prototype.dryColor = ColorRGBA(0.0f, 0.25f, 1.0f, 1.0f);
    prototype.noiseSpread = 0.37f;
    FillCounts(2);
    Mesh* mesh = Build(0, 0, 0, 1.0f);
    ASSERT_NE(nullptr, mesh);
    const PatchMeshContents contents(*mesh);
    const ColorRGBA32 source = Details().m_DetailPrototypes[0].colors[0];
    int blends = 0;
    for (size_t v = 0; v < contents.positions.size(); v += 4)
    {
        const Vector3f ground = contents.positions[v];
        const float t = (PerlinNoise2D(ground.x * 0.37f, ground.z * 0.37f) + 0.69f) / 1.483f;
        const auto channel = [&](float healthy, float dry, uint8_t base) {
            const float value = std::clamp(healthy * t + dry * (1.0f - t), 0.0f, 1.0f);
            return uint8_t((base * (uint8_t(value * 255.0f + 0.5f) + 1)) >> 8);
        };
        const uint8_t expected[4] = {channel(1.0f, 0.0f, source.r), channel(0.5f, 0.25f, source.g),
                                     channel(0.0f, 1.0f, source.b), channel(1.0f, 1.0f, source.a)};
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(expected[c], contents.colours[v * 4 + size_t(c)]) << v << " channel " << c;
        blends += (t > 0.05f && t < 0.95f) ? 1 : 0;
    }
    EXPECT_GT(blends, 0) << "some objects lie between healthy and dry";
}

TEST_F(DetailPatchMeshTest, BothMeshModesOfATexturePrototypeTakeTheTerrainNormal)
{
    // A tilted terrain: heights rise along x, so the terrain normal leans towards -x.
    std::vector<float> heights(33 * 33);
    for (int z = 0; z < 33; ++z)
        for (int x = 0; x < 33; ++x)
            heights[size_t(z) * 33 + size_t(x)] = float(x) / 32.0f;
    HeightmapSetHeights(m_Data->m_Heightmap, 0, 0, 33, 33, heights.data(), false);
    for (int mode : {1, 2})
    {
        SCOPED_TRACE(mode);
        UsePrototype(mode, 1, 8);
        FillCounts(1);
        Mesh* mesh = Build(0, 0, mode, 1.0f);
        ASSERT_NE(nullptr, mesh);
        const PatchMeshContents contents(*mesh);
        ASSERT_EQ(64u * 4u, contents.positions.size());
        EXPECT_TRUE(contents.tangents[0] == Vector4f(0, 0, 0, 0)) << "meshes carry no corner offsets";
        for (size_t v = 0; v < contents.positions.size(); ++v)
        {
            const Vector3f expected = HeightmapGetInterpolatedNormal(m_Data->m_Heightmap, contents.uv1[2 * v], contents.uv1[2 * v + 1]);
            ASSERT_EQ(expected, contents.normals[v]) << v;
            ASSERT_LT(contents.normals[v].x, 0.0f);
        }
    }
}

TEST_F(DetailPatchMeshTest, ALayerNamingAPrototypeBeyondTheListIsSkipped)
{
    UsePrototype(2, 1, 8);
    FillCounts(2);
    DetailPatch& patch = Details().m_Patches[0];
    // A second layer whose prototype a shorter list dropped, before the good one.
    patch.layerIndices.insert(patch.layerIndices.begin(), uint8_t(7));
    std::vector<uint8_t> counts(patch.numberOfObjects.begin(), patch.numberOfObjects.end());
    patch.numberOfObjects.insert(patch.numberOfObjects.begin(), counts.begin(), counts.end());
    Mesh* mesh = Build(0, 0, 2, 1.0f);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(64u * 2u * 4u, mesh->GetVertexCount()) << "only the layer with a prototype";
    EXPECT_EQ(nullptr, Build(1, 0, 2, 1.0f)) << "a patch outside the grid";
}

// A mesh prototype of vertex-lit mode: each copy stands on its ground point, scaled by the size
// and turned about the up axis, its normals turned with it and left unscaled.
TEST_F(DetailPatchMeshTest, VertexLitMeshCopiesStandOnTheirGroundPointTurnedWithTheirNormals)
{
    UsePrototype(1, 1, 8);
    DetailPrototype& prototype = Details().m_DetailPrototypes[0];
    // The geometry a mesh prototype caches: a post one unit tall and one across, facing +x.
    const Vector3f vertices[3] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)};
    prototype.vertices.assign(vertices, vertices + 3);
    prototype.normals.assign(3, Vector3f(1.0f, 0.0f, 0.0f));
    prototype.uvs.assign(3, Vector2f(0.5f, 0.5f));
    prototype.colors.assign(3, ColorRGBA32(255, 255, 255, 255));
    const uint16_t triangle[3] = {0, 1, 2};
    prototype.triangles.assign(triangle, triangle + 3);
    prototype.minWidth = prototype.maxWidth = 2.0f;
    prototype.minHeight = prototype.maxHeight = 3.0f;
    FillCounts(1);
    Mesh* mesh = Build(0, 0, 1, 1.0f);
    ASSERT_NE(nullptr, mesh);
    const PatchMeshContents contents(*mesh);
    ASSERT_EQ(64u * 3u, contents.positions.size());
    const Vector3f size = Size();
    std::set<int> headings;
    for (size_t v = 0; v < contents.positions.size(); v += 3)
    {
        const float u = contents.uv1[2 * v];
        const float w = contents.uv1[2 * v + 1];
        const Vector3f ground(u * size.x, HeightmapGetInterpolatedHeight(m_Data->m_Heightmap, u, w), w * size.z);
        EXPECT_TRUE(CompareApproximately(ground, contents.positions[v], 1e-4f)) << v;
        EXPECT_TRUE(CompareApproximately(ground + Vector3f(0.0f, 3.0f, 0.0f), contents.positions[v + 1], 1e-4f)) << v;
        // The foot's far corner lies two units from the ground point in the turned +x direction.
        const Vector3f across = (contents.positions[v + 2] - ground) / 2.0f;
        EXPECT_NEAR(0.0f, across.y, 1e-5f);
        EXPECT_NEAR(1.0f, Magnitude(across), 1e-4f);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(CompareApproximately(across, contents.normals[v + i], 1e-4f)) << "the normal turns as the copy does";
        headings.insert(static_cast<int>(std::floor(std::atan2(across.z, across.x) * 4.0f)));
    }
    EXPECT_GT(headings.size(), 8u) << "the copies face many ways";
}
} // namespace
