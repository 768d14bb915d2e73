// Welding 100,000 seeded points (30 % of them within the tolerance of an earlier one) through the
// carving mesh's weld grid beside a std::unordered_map from cell to vertex list making the same
// search over the same cells with the same answers (goal: at most half its time).

// goal BM_CarveWeld_FindOrAddVertex <= 1.5 x BM_CarveWeld_StdUnorderedMap

#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveMesh.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kWeldPoints = 100000;
// The weld tolerance of a 16-unit tile.
constexpr float kWeldTolerance = 16.0f / 16384.0f;

const std::vector<Vector3f>& WeldPoints()
{
    static std::vector<Vector3f> points;
    if (!points.empty())
        return points;
    std::mt19937 random(161);
    std::uniform_real_distribution<float> across(-8.0f, 8.0f);
    std::uniform_real_distribution<float> height(-0.5f, 0.5f);
    std::uniform_real_distribution<float> nudge(-0.5f * kWeldTolerance, 0.5f * kWeldTolerance);
    std::uniform_int_distribution<int> percent(0, 99);
    points.reserve(kWeldPoints);
    for (int i = 0; i < kWeldPoints; ++i)
    {
        if (i > 0 && percent(random) < 30)
        {
            const Vector3f& earlier = points[std::uniform_int_distribution<int>(0, i - 1)(random)];
            points.push_back(Vector3f(earlier.x + nudge(random), earlier.y + nudge(random), earlier.z + nudge(random)));
        }
        else
            points.push_back(Vector3f(across(random), height(random), across(random)));
    }
    return points;
}

// The anchor: each cell's vertices in a list, found by the cell's packed coordinates.
class HashedWeld
{
public:
    explicit HashedWeld(float tolerance) : m_Tolerance(tolerance), m_CellSize(10.0f * tolerance) {}

    int FindOrAdd(const Vector3f& p)
    {
        const int32_t x0 = NavMeshCarveCellCoordinate(p.x - m_Tolerance, m_CellSize), x1 = NavMeshCarveCellCoordinate(p.x + m_Tolerance, m_CellSize);
        const int32_t y0 = NavMeshCarveCellCoordinate(p.y - m_Tolerance, m_CellSize), y1 = NavMeshCarveCellCoordinate(p.y + m_Tolerance, m_CellSize);
        const int32_t z0 = NavMeshCarveCellCoordinate(p.z - m_Tolerance, m_CellSize), z1 = NavMeshCarveCellCoordinate(p.z + m_Tolerance, m_CellSize);
        float best = m_Tolerance * m_Tolerance;
        int found = -1;
        for (int32_t z = z0; z <= z1; ++z)
        {
            for (int32_t y = y0; y <= y1; ++y)
            {
                for (int32_t x = x0; x <= x1; ++x)
                {
                    const auto cell = m_Cells.find(Key(x, y, z));
                    if (cell == m_Cells.end())
                        continue;
                    // Newest first, as the grid's chains run.
                    for (auto v = cell->second.rbegin(); v != cell->second.rend(); ++v)
                    {
                        const Vector3f& q = m_Verts[*v];
                        const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
                        const float d = dx * dx + dy * dy + dz * dz;
                        if (d < best)
                        {
                            best = d;
                            found = *v;
                        }
                    }
                }
            }
        }
        if (found != -1)
            return found;
        m_Verts.push_back(p);
        const int index = int(m_Verts.size()) - 1;
        m_Cells[Key(NavMeshCarveCellCoordinate(p.x, m_CellSize), NavMeshCarveCellCoordinate(p.y, m_CellSize),
                    NavMeshCarveCellCoordinate(p.z, m_CellSize))]
            .push_back(index);
        return index;
    }
    void Reserve(size_t count)
    {
        m_Verts.reserve(count);
        m_Cells.reserve(count);
    }

private:
    static uint64_t Key(int32_t x, int32_t y, int32_t z)
    {
        return (uint64_t(uint32_t(x) & 0x1FFFFF) << 42) | (uint64_t(uint32_t(y) & 0x1FFFFF) << 21) | uint64_t(uint32_t(z) & 0x1FFFFF);
    }

    float m_Tolerance;
    float m_CellSize;
    std::vector<Vector3f> m_Verts;
    std::unordered_map<uint64_t, std::vector<int>> m_Cells;
};

// Both searches give the same index for every point; checked once before timing.
void CheckSameAnswers()
{
    static bool checked = false;
    if (checked)
        return;
    checked = true;
    const std::vector<Vector3f>& points = WeldPoints();
    NavMeshCarveMesh mesh(kWeldTolerance);
    HashedWeld hashed(kWeldTolerance);
    for (const Vector3f& p : points)
    {
        if (mesh.FindOrAddVertex(p) != hashed.FindOrAdd(p))
        {
            std::fprintf(stderr, "the weld grid and the hashed cells disagree\n");
            std::abort();
        }
    }
}

void BM_CarveWeld_FindOrAddVertex(benchmark::State& state)
{
    CheckSameAnswers();
    const std::vector<Vector3f>& points = WeldPoints();
    for (auto _ : state)
    {
        NavMeshCarveMesh mesh(kWeldTolerance);
        mesh.Reserve(kWeldPoints, 0);
        for (const Vector3f& p : points)
            benchmark::DoNotOptimize(mesh.FindOrAddVertex(p));
    }
    state.SetItemsProcessed(state.iterations() * kWeldPoints);
}

void BM_CarveWeld_StdUnorderedMap(benchmark::State& state)
{
    CheckSameAnswers();
    const std::vector<Vector3f>& points = WeldPoints();
    for (auto _ : state)
    {
        HashedWeld hashed(kWeldTolerance);
        hashed.Reserve(kWeldPoints);
        for (const Vector3f& p : points)
            benchmark::DoNotOptimize(hashed.FindOrAdd(p));
    }
    state.SetItemsProcessed(state.iterations() * kWeldPoints);
}
} // namespace

BENCHMARK(BM_CarveWeld_FindOrAddVertex);
BENCHMARK(BM_CarveWeld_StdUnorderedMap);
