// The path search beside a textbook A* (std::priority_queue with lazy deletion, std::unordered_map
// of nodes) that walks the same links with the same node positions and costs, and the tree-backed
// nearest-polygon search beside the same projection run over every polygon of the tile.

// goal BM_NavMeshQuery_PathSearch <= 1.5 x BM_TextbookAStar_PathSearch
// goal BM_NavMeshQuery_FindNearestPolygon <= 1 x BM_ProjectEveryPolygon_FindNearestPolygon

#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"
#include "Runtime/Navigation/NavMesh/Testing/NavMeshTestSupport.h"
#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <queue>
#include <random>
#include <unordered_map>
#include <vector>

using namespace NavMeshTesting;

namespace
{
struct BenchPair
{
    NavMeshPolyRef start;
    NavMeshPolyRef end;
    Vector3f startPos;
    Vector3f endPos;
};

// 2 x 2 tiles of 32 x 32 unit quads with mixed area costs and 1,000 seeded polygon pairs.
struct PathBenchWorld
{
    PathBenchWorld()
    {
        SetNavAllocationHooks(TestAlloc, TestFree, TestTempAlloc, TestTempFree, TestRealloc);
        fixture = std::make_unique<MeshFixture>(MakeParams(32.0f));
        std::mt19937 random(152);
        std::uniform_int_distribution<int> areaOf(0, 3);
        for (int32_t y = 0; y < 2; ++y)
        {
            for (int32_t x = 0; x < 2; ++x)
            {
                NavMeshQuadGridOptions options = QuadGrid(32, 32, 1.0f, x, y, 32.0f);
                options.areas.resize(32 * 32);
                for (uint8_t& area : options.areas)
                    area = uint8_t(areaOf(random));
                fixture->AddGrid(options);
            }
        }
        query = NavMeshQuery::Create(&fixture->Mesh(), 4096);
        for (int area = 0; area < 4; ++area)
            filter.SetAreaCost(area, 1.0f + 0.5f * float(area));
        std::uniform_int_distribution<int> cell(0, 63);
        for (int i = 0; i < 1000; ++i)
        {
            BenchPair pair;
            const int sx = cell(random), sz = cell(random), ex = cell(random), ez = cell(random);
            pair.startPos = Vector3f(float(sx) + 0.5f, 0.0f, float(sz) + 0.5f);
            pair.endPos = Vector3f(float(ex) + 0.5f, 0.0f, float(ez) + 0.5f);
            pair.start = fixture->Mesh().FindTileRef(1, sx / 32, sz / 32) | NavMeshPolyRef((sx % 32) + (sz % 32) * 32);
            pair.end = fixture->Mesh().FindTileRef(1, ex / 32, ez / 32) | NavMeshPolyRef((ex % 32) + (ez % 32) * 32);
            pairs.push_back(pair);
        }
    }

    std::unique_ptr<MeshFixture> fixture;
    NavMeshQuery* query = nullptr;
    NavMeshQueryFilter filter;
    std::vector<BenchPair> pairs;
};

PathBenchWorld& GetPathBenchWorld()
{
    static PathBenchWorld* world = new PathBenchWorld();
    return *world;
}

// The textbook search: open entries are (total, node) pairs pushed on every improvement and
// skipped when stale; nodes live in a hash map keyed by reference.
class TextbookAStar
{
public:
    TextbookAStar(const NavMesh& mesh, const NavMeshQuery& query) : m_Mesh(mesh), m_Query(query) {}

    // The polygons from start to end, or an empty path when the end is not reached.
    void Search(const BenchPair& pair, const NavMeshQueryFilter& filter, std::vector<NavMeshPolyRef>& path)
    {
        m_Nodes.clear();
        path.clear();
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        Vector3f projected;
        m_Query.ProjectToPolygon(pair.start, pair.endPos, &projected);
        Node& start = m_Nodes[pair.start];
        start.pos = pair.startPos;
        start.total = 0.999f * Magnitude(pair.endPos - projected);
        open.push(Entry{start.total, pair.start});
        while (!open.empty())
        {
            const Entry entry = open.top();
            open.pop();
            Node& current = m_Nodes[entry.ref];
            if (current.closed || entry.total > current.total)
                continue;
            current.closed = true;
            if (entry.ref == pair.end)
                break;
            const Vector3f currentPos = current.pos;
            const float currentCost = current.cost;
            const NavMeshPolyRef parent = current.parent;
            const float factor = filter.GetAreaCost(m_Mesh.GetPolygonArea(entry.ref));
            for (const NavMeshLink* link = m_Mesh.GetFirstLink(entry.ref); link != nullptr; link = m_Mesh.GetNextLink(link))
            {
                const NavMeshPolyRef next = link->ref;
                if (next == 0 || next == parent || !filter.PassFilter(m_Mesh.GetPolygonUserData(next)))
                    continue;
                auto found = m_Nodes.find(next);
                const bool seen = found != m_Nodes.end();
                Node& node = seen ? found->second : m_Nodes[next];
                if (!seen)
                {
                    Vector3f left, right;
                    m_Query.GetPortalPoints(entry.ref, next, &left, &right);
                    if (NavMeshGeometry::DistanceSq(left, right) > 1e-4f)
                    {
                        float t;
                        NavMeshGeometry::SegmentDistanceSq(currentPos, left, right, &t);
                        t = t < 0.05f ? 0.05f : (t > 0.95f ? 0.95f : t);
                        node.pos = Lerp(left, right, t);
                    }
                    else
                    {
                        node.pos = left;
                    }
                }
                float cost = currentCost + Magnitude(node.pos - currentPos) * factor;
                float heuristic = 0.0f;
                if (next == pair.end)
                {
                    cost += Magnitude(pair.endPos - node.pos) * filter.GetAreaCost(m_Mesh.GetPolygonArea(next));
                }
                else
                {
                    Vector3f nearest;
                    m_Query.ClosestPointOnPolygonBoundary(next, pair.endPos, &nearest);
                    heuristic = 0.999f * Magnitude(pair.endPos - nearest);
                }
                const float total = cost + heuristic;
                if (seen && total >= node.total)
                    continue;
                node.cost = cost;
                node.total = total;
                node.parent = entry.ref;
                node.closed = false;
                open.push(Entry{total, next});
            }
        }
        auto end = m_Nodes.find(pair.end);
        if (end == m_Nodes.end() || !end->second.closed)
            return;
        for (NavMeshPolyRef ref = pair.end; ref != 0; ref = m_Nodes[ref].parent)
            path.push_back(ref);
        std::reverse(path.begin(), path.end());
    }

private:
    struct Entry
    {
        float total;
        NavMeshPolyRef ref;
        bool operator>(const Entry& other) const { return total > other.total; }
    };
    struct Node
    {
        Vector3f pos = Vector3f(0, 0, 0);
        float cost = 0.0f;
        float total = FLT_MAX;
        NavMeshPolyRef parent = 0;
        bool closed = false;
    };

    const NavMesh& m_Mesh;
    const NavMeshQuery& m_Query;
    std::unordered_map<NavMeshPolyRef, Node> m_Nodes;
};

int RunEnginePathSearch(PathBenchWorld& world, const BenchPair& pair, NavMeshPolyRef* path, int maxPath)
{
    NavMeshStatus status = world.query->InitPathSearch(pair.start, pair.end, pair.startPos, pair.endPos, &world.filter);
    if (NavMeshStatusInProgress(status))
        world.query->UpdatePathSearch(0xFFFF, nullptr);
    int count = 0;
    world.query->FinalizePathSearch(&count);
    world.query->CopyPath(path, &count, maxPath);
    return count;
}
} // namespace

static void BM_NavMeshQuery_PathSearch(benchmark::State& state)
{
    PathBenchWorld& world = GetPathBenchWorld();
    NavMeshPolyRef path[4096];
    // Both searches must reach the same end polygons.
    TextbookAStar textbook(world.fixture->Mesh(), *world.query);
    std::vector<NavMeshPolyRef> reference;
    for (const BenchPair& pair : world.pairs)
    {
        const int count = RunEnginePathSearch(world, pair, path, 4096);
        textbook.Search(pair, world.filter, reference);
        if (count == 0 || reference.empty() || path[count - 1] != pair.end || reference.back() != pair.end)
        {
            state.SkipWithError("the searches disagree on where a path ends");
            return;
        }
    }
    int64_t polygons = 0;
    for (auto _ : state)
    {
        for (const BenchPair& pair : world.pairs)
            polygons += RunEnginePathSearch(world, pair, path, 4096);
        benchmark::DoNotOptimize(path[0]);
    }
    state.counters["polygons"] = benchmark::Counter(double(polygons), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_NavMeshQuery_PathSearch)->Unit(benchmark::kMillisecond);

static void BM_TextbookAStar_PathSearch(benchmark::State& state)
{
    PathBenchWorld& world = GetPathBenchWorld();
    TextbookAStar textbook(world.fixture->Mesh(), *world.query);
    std::vector<NavMeshPolyRef> path;
    path.reserve(4096);
    int64_t polygons = 0;
    for (auto _ : state)
    {
        for (const BenchPair& pair : world.pairs)
        {
            textbook.Search(pair, world.filter, path);
            polygons += int64_t(path.size());
        }
        benchmark::DoNotOptimize(path.data());
    }
    state.counters["polygons"] = benchmark::Counter(double(polygons), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TextbookAStar_PathSearch)->Unit(benchmark::kMillisecond);

namespace
{
// One tile of 64 x 64 quads with its tree, on rolling ground, and 1,000 seeded points above it.
struct NearestBenchWorld
{
    NearestBenchWorld()
    {
        SetNavAllocationHooks(TestAlloc, TestFree, TestTempAlloc, TestTempFree, TestRealloc);
        fixture = std::make_unique<MeshFixture>(MakeParams(64.0f));
        NavMeshQuadGridOptions options = QuadGrid(64, 64, 1.0f, 0, 0, 64.0f);
        options.height = [](float x, float z) { return 0.5f * sinf(x * 0.2f) + 0.3f * cosf(z * 0.15f); };
        options.centreHeight = [](float x, float z) { return 0.5f * sinf(x * 0.2f) + 0.3f * cosf(z * 0.15f) + 0.05f; };
        options.buildTree = true;
        fixture->AddGrid(options, 1, &tile);
        query = NavMeshQuery::Create(&fixture->Mesh(), 0);
        std::mt19937 random(20);
        std::uniform_real_distribution<float> across(0.0f, 64.0f);
        std::uniform_real_distribution<float> above(-0.5f, 1.5f);
        for (int i = 0; i < 1000; ++i)
            points.push_back(Vector3f(across(random), above(random), across(random)));
    }

    std::unique_ptr<MeshFixture> fixture;
    NavMeshPolyRef tile = 0;
    NavMeshQuery* query = nullptr;
    NavMeshQueryFilter filter;
    std::vector<Vector3f> points;
};

NearestBenchWorld& GetNearestBenchWorld()
{
    static NearestBenchWorld* world = new NearestBenchWorld();
    return *world;
}

const Vector3f kNearestBenchExtents(2.0f, 4.0f, 2.0f);

// Every polygon's projected point, the nearest kept: the work the tree saves.
NavMeshPolyRef NearestByProjectingEveryPolygon(NearestBenchWorld& world, const Vector3f& centre, Vector3f* nearest)
{
    const NavMeshTile* tile = world.fixture->Mesh().GetTileFromRef(world.tile);
    float best = FLT_MAX;
    NavMeshPolyRef bestRef = 0;
    for (int32_t p = 0; p < tile->header->polyCount; ++p)
    {
        const NavMeshPoly& poly = tile->polys[p];
        if (!world.filter.PassFilter(poly.flags))
            continue;
        Vector3f point;
        world.query->ClosestPointOnPolygon(tile, &poly, world.tile | NavMeshPolyRef(p), centre, &point);
        const float d = NavMeshGeometry::DistanceSq(centre, point);
        if (d < best)
        {
            best = d;
            bestRef = world.tile | NavMeshPolyRef(p);
            *nearest = point;
        }
    }
    return bestRef;
}
} // namespace

static void BM_NavMeshQuery_FindNearestPolygon(benchmark::State& state)
{
    NearestBenchWorld& world = GetNearestBenchWorld();
    // Wherever the full projection's answer lies inside the box, both answers are as near.
    for (const Vector3f& point : world.points)
    {
        NavMeshPolyRef ref;
        Vector3f found, expected;
        world.query->FindNearestPolygon(point, kNearestBenchExtents, world.filter, &ref, &found);
        NearestByProjectingEveryPolygon(world, point, &expected);
        const bool inBox = fabsf(expected.x - point.x) <= kNearestBenchExtents.x && fabsf(expected.z - point.z) <= kNearestBenchExtents.z;
        const float foundDistance = NavMeshGeometry::DistanceSq(point, found);
        const float expectedDistance = NavMeshGeometry::DistanceSq(point, expected);
        if (ref == 0 || (inBox && fabsf(foundDistance - expectedDistance) > 1e-6f))
        {
            state.SkipWithError("the tree search and the full projection disagree");
            return;
        }
    }
    for (auto _ : state)
    {
        for (const Vector3f& point : world.points)
        {
            NavMeshPolyRef ref;
            Vector3f found;
            world.query->FindNearestPolygon(point, kNearestBenchExtents, world.filter, &ref, &found);
            benchmark::DoNotOptimize(ref);
        }
    }
}
BENCHMARK(BM_NavMeshQuery_FindNearestPolygon)->Unit(benchmark::kMicrosecond);

static void BM_ProjectEveryPolygon_FindNearestPolygon(benchmark::State& state)
{
    NearestBenchWorld& world = GetNearestBenchWorld();
    for (auto _ : state)
    {
        for (const Vector3f& point : world.points)
        {
            Vector3f found;
            benchmark::DoNotOptimize(NearestByProjectingEveryPolygon(world, point, &found));
        }
    }
}
BENCHMARK(BM_ProjectEveryPolygon_FindNearestPolygon)->Unit(benchmark::kMicrosecond);
