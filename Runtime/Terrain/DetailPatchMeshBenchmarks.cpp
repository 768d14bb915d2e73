// A waving-grass patch mesh of 8192 objects (16 x 16 cells of 32 four-vertex quads) built by the
// detail store, beside its anchor: a plain loop making the same random draws, height and normal
// look-ups, noise, colours and turned, scaled placements, copying into the same work arrays. The
// engine path also makes the Mesh, writes its channels and indices and computes its bounds.
// Goal: within 1.3x of the loop.

// goal BM_DetailDatabase_BuildPatchMesh8192Grass <= 1.3 x BM_PlainLoop_Place8192Grass

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Testing/TerrainBenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
const int kGrassCells = 16;
const int kGrassPerCell = 32;

struct GrassBenchmarkData
{
    TerrainData* data = nullptr;

    GrassBenchmarkData()
    {
        EnsureTerrainClassesForBenchmarks();
        data = static_cast<TerrainData*>(Object::CreateByFactory(&g_TerrainDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        HeightmapSetResolution(data->m_Heightmap, 33);
        HeightmapSetSize(data->m_Heightmap, Vector3f(100.0f, 10.0f, 100.0f));
        std::vector<float> heights(33 * 33);
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = float((i * 7919u) % 101u) / 100.0f;
        HeightmapSetHeights(data->m_Heightmap, 0, 0, 33, 33, heights.data(), false);
        DetailDatabase& details = data->m_DetailDatabase;
        // The quad a texture prototype becomes, its uvs already in the atlas.
        DetailPrototype& prototype = details.m_DetailPrototypes.emplace_back();
        prototype.renderMode = 2;
        const Vector3f vertices[4] = {Vector3f(-0.5f, 0.0f, 0.0f), Vector3f(-0.5f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 0.0f),
                                      Vector3f(0.5f, 0.0f, 0.0f)};
        const ColorRGBA32 colors[4] = {ColorRGBA32(160, 160, 160, 0), ColorRGBA32(255, 255, 255, 255),
                                       ColorRGBA32(255, 255, 255, 255), ColorRGBA32(160, 160, 160, 0)};
        const Vector2f uvs[4] = {Vector2f(0.0f, 0.0f), Vector2f(0.0f, 1.0f), Vector2f(1.0f, 1.0f), Vector2f(1.0f, 0.0f)};
        const uint16_t triangles[6] = {0, 1, 2, 2, 3, 0};
        prototype.vertices.assign(vertices, vertices + 4);
        prototype.colors.assign(colors, colors + 4);
        prototype.uvs.assign(uvs, uvs + 4);
        prototype.triangles.assign(triangles, triangles + 6);
        details.m_PrototypesDirty = false;
        details.SetDetailResolution(1, kGrassCells);
        DetailPatch& patch = details.m_Patches[0];
        patch.layerIndices.push_back(0);
        patch.numberOfObjects.resize(size_t(kGrassCells) * kGrassCells, uint8_t(kGrassPerCell));
    }
};

GrassBenchmarkData& GrassData()
{
    static GrassBenchmarkData* data = new GrassBenchmarkData();
    return *data;
}

void BM_DetailDatabase_BuildPatchMesh8192Grass(benchmark::State& state)
{
    GrassBenchmarkData& grass = GrassData();
    const Vector3f size = HeightmapGetSize(grass.data->m_Heightmap);
    for (auto _ : state)
    {
        Mesh* mesh = grass.data->m_DetailDatabase.BuildPatchMesh(0, 0, size, 2, 1.0f);
        benchmark::DoNotOptimize(mesh);
        if (mesh == nullptr || mesh->GetVertexCount() != uint32_t(kGrassCells * kGrassCells * kGrassPerCell * 4))
        {
            state.SkipWithError("the patch mesh was not built whole");
            break;
        }
        state.PauseTiming();
        DestroyObjectNow(mesh);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DetailDatabase_BuildPatchMesh8192Grass)->Unit(benchmark::kMillisecond);

void BM_PlainLoop_Place8192Grass(benchmark::State& state)
{
    GrassBenchmarkData& grass = GrassData();
    const Heightmap& heightmap = grass.data->m_Heightmap;
    const DetailPrototype& p = grass.data->m_DetailDatabase.m_DetailPrototypes[0];
    const Vector3f size = HeightmapGetSize(heightmap);
    const size_t vertexCount = size_t(kGrassCells) * kGrassCells * kGrassPerCell * 4;
    std::vector<Vector3f> positions(vertexCount);
    std::vector<Vector3f> normals(vertexCount);
    std::vector<Vector2f> uvs(vertexCount);
    std::vector<Vector2f> terrainUVs(vertexCount);
    std::vector<ColorRGBA32> colours(vertexCount);
    std::vector<uint16_t> indices(vertexCount / 4 * 6);
    const float cell = 1.0f / float(kGrassCells);
    for (auto _ : state)
    {
        uint32_t n = 0;
        uint32_t k = 0;
        DetailRandom random;
        for (int y = 0; y < kGrassCells; ++y)
        {
            for (int x = 0; x < kGrassCells; ++x)
            {
                random.Seed(uint32_t(y * kGrassCells + x));
                for (int object = 0; object < kGrassPerCell; ++object)
                {
                    const float u = float(x) * cell + random.NextUnit() * cell;
                    const float v = float(y) * cell + random.NextUnit() * cell;
                    const Vector3f ground(u * size.x, HeightmapGetInterpolatedHeight(heightmap, u, v), v * size.z);
                    const float t = (PerlinNoise2D(ground.x * p.noiseSpread, ground.z * p.noiseSpread) + 0.69f) / 1.483f;
                    const auto channel = [t](float a, float b) {
                        return uint8_t(std::clamp(a * t + b * (1.0f - t), 0.0f, 1.0f) * 255.0f + 0.5f);
                    };
                    const ColorRGBA32 colour(channel(p.healthyColor.r, p.dryColor.r), channel(p.healthyColor.g, p.dryColor.g),
                                             channel(p.healthyColor.b, p.dryColor.b), channel(p.healthyColor.a, p.dryColor.a));
                    const float angle = random.NextUnit() * 6.283185f;
                    const Quaternionf turn(0.0f, std::sin(angle / 2.0f), 0.0f, std::cos(angle / 2.0f));
                    const float width = p.minWidth * (1.0f - t) + p.maxWidth * t;
                    const float height = p.minHeight * (1.0f - t) + p.maxHeight * t;
                    Matrix4x4f placement;
                    placement.MakeTRS(ground, turn, Vector3f(width, height, width));
                    const Vector3f normal = HeightmapGetInterpolatedNormal(heightmap, u, v);
                    TintVertexColors(p.colors.data(), colours.data(), colour, n, 4);
                    for (uint32_t i = 0; i < 4; ++i)
                    {
                        positions[n + i] = placement.MultiplyPoint3(p.vertices[i]);
                        uvs[n + i] = p.uvs[i];
                        terrainUVs[n + i] = Vector2f(u, v);
                        normals[n + i] = normal;
                    }
                    for (uint32_t i = 0; i < 6; ++i)
                        indices[k + i] = uint16_t(n + p.triangles[i]);
                    n += 4;
                    k += 6;
                }
            }
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(colours.data());
        benchmark::DoNotOptimize(indices.data());
    }
}
BENCHMARK(BM_PlainLoop_Place8192Grass)->Unit(benchmark::kMillisecond);
} // namespace
