// The heightmap renderer's frame on a 4097 x 4097 terrain (87381 patch nodes) for a camera above one
// corner: level selection, balancing and the patch renderers handed to the camera's list on the
// no-op device, beside its anchor: a plain recursive quadtree walk over the same error table and
// bounds with the same distance test, the same balancing and stitch masks, appending the same draw
// records to a plain array. Goal: within 1.5x. And the vertex build of 10,000 patches (positions,
// Sobel normals and uvs, uploaded to the no-op device through the free list) beside a plain loop
// writing the same 289 vertices. Goal: within 1.3x.

// goal BM_TerrainRenderer_SelectBalanceRender <= 1.5 x BM_PlainQuadtree_SelectBalanceRender
// goal BM_TerrainRenderer_BuildVertexBuffer <= 1.3 x BM_PlainLoop_PatchVertices

#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mesh/Asset/SharedGfxBuffer.h"
#include "Runtime/Terrain/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Testing/TerrainBenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
const int kTerrainSide = 4097;
const int kVertexPatches = 10000;
const TerrainLODView kView = {Vector3f(300.0f, 250.0f, 300.0f), 0.3f, 60.0f, 1080.0f};
const float kPixelError = 5.0f;
const float kBasemapDistance = 1000.0f;

struct RendererBenchmarkData
{
    NullGfxDevice device;
    TerrainData* data = nullptr;
    TerrainRenderer* renderer = nullptr;

    RendererBenchmarkData()
    {
        EnsureTerrainClassesForBenchmarks();
        SetGfxDevice(&device);
        data = static_cast<TerrainData*>(Object::CreateByFactory(&g_TerrainDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        Heightmap& heightmap = data->m_Heightmap;
        HeightmapSetResolution(heightmap, kTerrainSide);
        heightmap.m_Scale = Vector3f(1.0f, 600.0f, 1.0f);
        // Rolling hills with a little noise, so that errors vary over the whole map.
        uint32_t state = 0x9E3779B9u;
        for (int x = 0; x < kTerrainSide; ++x)
        {
            for (int z = 0; z < kTerrainSide; ++z)
            {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                const float hills = 0.5f + 0.25f * sinf(float(x) * 0.01f) * cosf(float(z) * 0.013f);
                heightmap.m_Heights[size_t(x) * kTerrainSide + size_t(z)] = int16_t(hills * 30000.0f + float(state % 200u));
            }
        }
        HeightmapRecomputePatches(heightmap, 0, 0, kTerrainSide, kTerrainSide, false);
        renderer = new TerrainRenderer(data->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
    }
};

RendererBenchmarkData& RendererData()
{
    static RendererBenchmarkData* data = new RendererBenchmarkData();
    return *data;
}

// ---- The anchor: a plain quadtree over arrays of its own ----

struct PlainNode
{
    int x, y, level;
    float error;
    AABB bounds;
    int state;
    int drawn;
    bool nearPatch;
    int mask;
};

struct PlainRecord
{
    int node;
    int32_t material;
    Matrix4x4f matrix;
    AABB localBounds;
    int mask;
};

class PlainQuadtree
{
public:
    explicit PlainQuadtree(const TerrainRenderer& source) : m_Levels(source.m_LevelCount)
    {
        int start = 0;
        for (int level = 0; level <= m_Levels; ++level)
        {
            m_Start[level] = start;
            start += (1 << (m_Levels - level)) * (1 << (m_Levels - level));
        }
        for (const PatchNode& node : source.m_PatchNodes)
            m_Nodes.push_back(PlainNode{node.x, node.y, node.level, node.m_MaxError, node.m_WorldBounds, 0, 0, false, -1});
        m_Records.reserve(m_Nodes.size());
    }
    void Frame(const TerrainLODView& view)
    {
        const float h = std::fabs(view.nearClip * tanf(view.fieldOfView * 0.5f / 360.0f * 2.0f * 3.1415927f));
        m_Scale = view.nearClip / h / (2.0f * kPixelError / view.pixelHeight);
        m_Camera = view.position;
        m_BasemapSqr = kBasemapDistance * kBasemapDistance;
        Select(Root());
        Balance(Root());
        m_Records.clear();
        Render(Root());
    }
    size_t RecordCount() const { return m_Records.size(); }

private:
    int Root() const { return int(m_Nodes.size()) - 1; }
    int Level(int index) const { return m_Nodes[size_t(index)].level; }
    int Index(int x, int y, int level) const { return m_Start[level] + y * (1 << (m_Levels - level)) + x; }
    void Coordinates(int index, int& x, int& y, int& level) const
    {
        const PlainNode& node = m_Nodes[size_t(index)];
        x = node.x;
        y = node.y;
        level = node.level;
    }
    int Child(int index, int i) const
    {
        int x, y, level;
        Coordinates(index, x, y, level);
        return Index(2 * x + (i & 1), 2 * y + (i >> 1), level - 1);
    }
    int Parent(int index) const
    {
        int x, y, level;
        Coordinates(index, x, y, level);
        return level >= m_Levels ? -1 : Index(x / 2, y / 2, level + 1);
    }
    int Neighbor(int index, int direction) const
    {
        static const int kOffsets[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
        int x, y, level;
        Coordinates(index, x, y, level);
        x += kOffsets[direction][0];
        y += kOffsets[direction][1];
        const int n = 1 << (m_Levels - level);
        return x >= 0 && x < n && y >= 0 && y < n ? Index(x, y, level) : -1;
    }
    void Draw(int index)
    {
        PlainNode& node = m_Nodes[size_t(index)];
        node.state = 2;
        node.nearPatch = m_BasemapSqr > PointAABBSqrDistance(m_Camera, node.bounds);
    }
    void Select(int index)
    {
        PlainNode& node = m_Nodes[size_t(index)];
        const float d = PointAABBSqrDistance(m_Camera, node.bounds);
        const float reach = m_Scale * node.error;
        if (d > reach * reach || Level(index) == 0)
        {
            Draw(index);
            Clear(index);
            return;
        }
        node.state = 1;
        for (int i = 0; i < 4; ++i)
            Select(Child(index, i));
    }
    void Clear(int index)
    {
        if (Level(index) == 0)
            return;
        for (int i = 0; i < 4; ++i)
        {
            const int child = Child(index, i);
            if (m_Nodes[size_t(child)].state != 0)
            {
                m_Nodes[size_t(child)].state = 0;
                Clear(child);
            }
        }
    }
    void Balance(int index)
    {
        const int state = m_Nodes[size_t(index)].state;
        if (state == 1)
        {
            for (int i = 0; i < 4; ++i)
                Balance(Child(index, i));
            return;
        }
        if (state != 2)
            return;
        for (int direction = 0; direction < 4; ++direction)
        {
            const int neighbor = Neighbor(index, direction);
            if (neighbor < 0 || m_Nodes[size_t(neighbor)].state != 0 || neighbor == Root())
                continue;
            const int parent = Parent(neighbor);
            if (parent >= 0 && m_Nodes[size_t(parent)].state == 0)
                Split(parent);
        }
    }
    void Split(int index)
    {
        const int grand = Parent(index);
        if (grand < 0)
            return;
        if (m_Nodes[size_t(grand)].state == 0)
            Split(grand);
        if (m_Nodes[size_t(grand)].state != 2)
            return;
        for (int i = 0; i < 4; ++i)
        {
            Draw(Child(grand, i));
            Clear(Child(grand, i));
        }
        for (int i = 0; i < 4; ++i)
            Balance(Child(grand, i));
        m_Nodes[size_t(grand)].state = 1;
    }
    void Render(int index)
    {
        PlainNode& node = m_Nodes[size_t(index)];
        if (node.state == 2)
        {
            int mask = 0;
            for (int direction = 0; direction < 4; ++direction)
            {
                const int neighbor = Neighbor(index, direction);
                if (neighbor < 0 || m_Nodes[size_t(neighbor)].state != 0)
                    mask |= 1 << direction;
            }
            node.mask = mask;
            PlainRecord record;
            record.node = index;
            record.material = 0;
            record.matrix.MakeTranslation(Vector3f(0.0f, 0.0f, 0.0f));
            record.localBounds = node.bounds;
            record.mask = mask;
            m_Records.push_back(record);
        }
        else if (node.state == 1)
        {
            for (int i = 0; i < 4; ++i)
                Render(Child(index, i));
        }
        node.drawn = node.state;
    }

    int m_Levels;
    int m_Start[16] = {};
    std::vector<PlainNode> m_Nodes;
    std::vector<PlainRecord> m_Records;
    float m_Scale = 0.0f;
    float m_BasemapSqr = 0.0f;
    Vector3f m_Camera = Vector3f(0.0f, 0.0f, 0.0f);
};

void BM_TerrainRenderer_SelectBalanceRender(benchmark::State& state)
{
    RendererBenchmarkData& data = RendererData();
    TerrainRenderer& renderer = *data.renderer;
    IntermediateRendererList list;
    Material* const splats[1] = {nullptr};
    const TerrainPatchSubmission submission = {&list, 0, true, 0, nullptr, splats, 1, nullptr, Matrix4x4f::kIdentity, 0u};
    size_t patches = 0;
    for (auto _ : state)
    {
        renderer.ComputeLOD(kView, 0, kPixelError, kBasemapDistance);
        renderer.BalanceLevels();
        renderer.Render(submission);
        patches = list.GetCount();
        list.Clear();
    }
    state.counters["patches"] = double(patches);
}
BENCHMARK(BM_TerrainRenderer_SelectBalanceRender)->Unit(benchmark::kMicrosecond);

void BM_PlainQuadtree_SelectBalanceRender(benchmark::State& state)
{
    RendererBenchmarkData& data = RendererData();
    PlainQuadtree tree(*data.renderer);
    size_t patches = 0;
    for (auto _ : state)
    {
        tree.Frame(kView);
        patches = tree.RecordCount();
        benchmark::ClobberMemory();
    }
    state.counters["patches"] = double(patches);
}
BENCHMARK(BM_PlainQuadtree_SelectBalanceRender)->Unit(benchmark::kMicrosecond);

// ---- Patch vertices ----

void BM_TerrainRenderer_BuildVertexBuffer(benchmark::State& state)
{
    RendererBenchmarkData& data = RendererData();
    TerrainRenderer& renderer = *data.renderer;
    const int perRow = 1 << renderer.m_LevelCount;
    for (auto _ : state)
    {
        for (int i = 0; i < kVertexPatches; ++i)
        {
            SharedGfxBuffer* buffer = nullptr;
            renderer.BuildVertexBuffer(i % perRow, i / perRow, 0, buffer);
            renderer.ReturnVertexBuffer(buffer);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertexPatches);
}
BENCHMARK(BM_TerrainRenderer_BuildVertexBuffer)->Unit(benchmark::kMillisecond);

struct PlainVertex
{
    Vector3f position;
    Vector3f normal;
    Vector2f uv;
};

inline float PlainHeight(const int16_t* heights, int side, float scaleY, int x, int z)
{
    x = x < 0 ? 0 : (x > side - 1 ? side - 1 : x);
    z = z < 0 ? 0 : (z > side - 1 ? side - 1 : z);
    return float(heights[size_t(x) * size_t(side) + size_t(z)]) * scaleY / 32766.0f;
}

void BM_PlainLoop_PatchVertices(benchmark::State& state)
{
    RendererBenchmarkData& data = RendererData();
    const Heightmap& heightmap = data.data->m_Heightmap;
    const int16_t* heights = heightmap.m_Heights.data();
    const int side = heightmap.m_Width;
    const Vector3f scale = heightmap.m_Scale;
    const int perRow = 1 << heightmap.m_Levels;
    std::vector<PlainVertex> vertices(289);
    for (auto _ : state)
    {
        for (int i = 0; i < kVertexPatches; ++i)
        {
            const int px = i % perRow;
            const int pz = i / perRow;
            for (int r = 0; r <= 16; ++r)
            {
                for (int c = 0; c <= 16; ++c)
                {
                    const int x = 16 * px + r;
                    const int z = 16 * pz + c;
                    auto h = [&](int a, int b) { return PlainHeight(heights, side, scale.y, a, b); };
                    const float dx = (h(x + 1, z - 1) + 2.0f * h(x + 1, z) + h(x + 1, z + 1) - h(x - 1, z - 1) -
                                      2.0f * h(x - 1, z) - h(x - 1, z + 1)) /
                                     scale.x;
                    const float dz = (h(x - 1, z + 1) + 2.0f * h(x, z + 1) + h(x + 1, z + 1) - h(x - 1, z - 1) -
                                      2.0f * h(x, z - 1) - h(x + 1, z - 1)) /
                                     scale.z;
                    PlainVertex& vertex = vertices[size_t(r * 17 + c)];
                    vertex.position = Vector3f(float(x) * scale.x, h(x, z), float(z) * scale.z);
                    vertex.normal = Normalize(Vector3f(-dx, 8.0f, -dz));
                    vertex.uv = Vector2f(float(x) / float(side - 1), float(z) / float(side - 1));
                }
            }
            benchmark::DoNotOptimize(vertices.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertexPatches);
}
BENCHMARK(BM_PlainLoop_PatchVertices)->Unit(benchmark::kMillisecond);
} // namespace
