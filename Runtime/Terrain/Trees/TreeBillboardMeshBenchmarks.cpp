// A billboard batch of 16,000 trees built into its mesh, beside its anchor: a plain loop writing
// the same four 32-byte vertices and six indices a tree from the same instances, records and atlas
// strip. The engine path also resizes the mesh, hands over the vertices and indices and computes
// the bounds. Goal: within 1.2x of the loop.

// goal BM_BuildTreeBillboardMesh <= 1.2 x BM_PlainBillboardLoop

#include "Runtime/Math/Rect.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Terrain/Testing/TerrainBenchmarkSupport.h"
#include "Runtime/Terrain/Trees/TreeBillboardMesh.h"
#include "Runtime/Terrain/Trees/TreeCell.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
const int kBillboardTrees = 16000;

struct BillboardBenchmarkData
{
    TreeDatabase trees{nullptr};
    TreeBillboardSource source;
    Rectf rect = Rectf(0.25f, 0.0f, 0.5f, 1.0f);
    std::vector<int32_t> list;

    BillboardBenchmarkData()
    {
        EnsureTerrainClassesForBenchmarks();
        TreeDatabase::Prototype& record = trees.m_Prototypes.emplace_back();
        record.type = kTreeTypeMesh;
        record.treeHeight = 10.0f;
        record.treeVisibleHeight = 8.0f;
        record.treeWidth = 4.0f;
        for (int i = 0; i < kBillboardTrees; ++i)
        {
            TreeInstance tree;
            tree.position = Vector3f(float(i % 127) / 127.0f, 0.1f, float(i / 127) / 127.0f);
            tree.widthScale = 1.0f + float(i % 7) * 0.05f;
            tree.heightScale = 1.0f + float(i % 5) * 0.05f;
            tree.color = ColorRGBA32(uint8_t(200 + i % 50), 220, 200, 255);
            tree.lightmapColor = ColorRGBA32(255, uint8_t(180 + i % 70), 255, 255);
            trees.m_TreeInstances.push_back(tree);
            list.push_back(i);
        }
        source.database = &trees;
        source.terrainSize = Vector3f(2000.0f, 100.0f, 2000.0f);
        source.atlasRects = &rect;
        source.atlasRectCount = 1;
    }
};

BillboardBenchmarkData& Data()
{
    static BillboardBenchmarkData* data = new BillboardBenchmarkData();
    return *data;
}

void BM_BuildTreeBillboardMesh(benchmark::State& state)
{
    BillboardBenchmarkData& data = Data();
    Mesh* mesh = CreateTreeBillboardMesh();
    for (auto _ : state)
    {
        BuildTreeBillboardMesh(data.source, *mesh, data.list.data(), data.list.size(), true);
        benchmark::DoNotOptimize(mesh->GetVertexData().GetData());
    }
    if (mesh->GetVertexCount() != 4u * kBillboardTrees)
        state.SkipWithError("the batch holds another number of vertices");
    DestroyObjectNow(mesh);
}
BENCHMARK(BM_BuildTreeBillboardMesh)->Unit(benchmark::kMicrosecond);

void BM_PlainBillboardLoop(benchmark::State& state)
{
    BillboardBenchmarkData& data = Data();
    std::vector<TreeBillboardVertex> vertices(4u * kBillboardTrees);
    std::vector<uint16_t> indices(6u * kBillboardTrees);
    const TreeDatabase::Prototype& record = data.trees.m_Prototypes[0];
    for (auto _ : state)
    {
        for (size_t t = 0; t < data.list.size(); ++t)
        {
            const TreeInstance& tree = data.trees.m_TreeInstances[data.list[t]];
            const float side = std::max(record.treeHeight, record.treeWidth);
            const float pad = (side - record.treeHeight) / 2.0f;
            const float halfSquare = tree.widthScale * side * 0.5f;
            const float halfTree = tree.widthScale * record.treeWidth * 0.5f;
            const float bottom = -((record.treeHeight - record.treeVisibleHeight) + pad) * tree.heightScale;
            const float top = (record.treeVisibleHeight + pad) * tree.heightScale;
            const Vector3f position(tree.position.x * 2000.0f, tree.position.y * 100.0f, tree.position.z * 2000.0f);
            const uint8_t rgba[4] = {uint8_t(tree.color.r * tree.lightmapColor.r / 255), uint8_t(tree.color.g * tree.lightmapColor.g / 255),
                                     uint8_t(tree.color.b * tree.lightmapColor.b / 255), uint8_t(tree.color.a * tree.lightmapColor.a / 255)};
            const float corners[4][4] = {{data.rect.x, -halfSquare, -halfTree, bottom},
                                         {data.rect.x + data.rect.width, -halfSquare, halfTree, bottom},
                                         {data.rect.x, halfSquare, -halfTree, top},
                                         {data.rect.x + data.rect.width, halfSquare, halfTree, top}};
            TreeBillboardVertex* out = &vertices[4 * t];
            for (int corner = 0; corner < 4; ++corner)
            {
                out[corner].position = position;
                memcpy(out[corner].color, rgba, 4);
                out[corner].atlasU = corners[corner][0];
                out[corner].halfSquare = corners[corner][1];
                out[corner].halfTree = corners[corner][2];
                out[corner].height = corners[corner][3];
            }
            uint16_t* quad = &indices[6 * t];
            const uint16_t v = uint16_t(4 * t);
            quad[0] = v;
            quad[1] = uint16_t(v + 1);
            quad[2] = uint16_t(v + 2);
            quad[3] = uint16_t(v + 2);
            quad[4] = uint16_t(v + 1);
            quad[5] = uint16_t(v + 3);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
}
BENCHMARK(BM_PlainBillboardLoop)->Unit(benchmark::kMicrosecond);
} // namespace
