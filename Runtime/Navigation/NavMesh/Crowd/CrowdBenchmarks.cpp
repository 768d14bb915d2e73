// The velocity sampler's choice beside a hand-written loop that scores the same 66 candidates with
// the same formulas over plain arrays, and the neighbour grid's fill and 64-id gathers for 10,000
// agents beside a std::unordered_multimap keyed by the same cells and gathered in the same spiral.
// goal BM_AvoidanceSampler_ChooseVelocity <= 1.5 x BM_PlainLoop_ScoreSameCandidates
// goal BM_NeighbourGrid_FillAndGather <= 1.5 x BM_StdUnorderedMultimap_FillAndGather

#include "Runtime/Navigation/NavMesh/Crowd/AvoidanceSampler.h"
#include "Runtime/Navigation/NavMesh/Crowd/NeighbourGrid.h"
#include "Runtime/Navigation/NavMesh/Testing/NavMeshTestSupport.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

using namespace NavMeshTesting;

namespace
{
const AvoidancePreset kBenchPreset = {0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3, 0};
const Vector3f kBenchCurrent(1.0f, 0.0f, 0.2f);
const Vector3f kBenchDesired(1.5f, 0.0f, 0.5f);
const float kBenchSpeed = 2.0f;
const float kBenchHorizon = 2.0f;

// 8 agents around, 2 boxes and 8 walls, as a crowded agent sees them.
void FillBenchSampler(AvoidanceSampler& sampler)
{
    sampler.Begin(Vector3f(0, 0, 0), 0.5f, 2.0f);
    for (int i = 0; i < 8; ++i)
    {
        const float angle = 0.7f * float(i);
        sampler.AddDisc(Vector3f(2.0f * std::cos(angle), 0, 2.0f * std::sin(angle)), 0.5f, 0.5f,
                        Vector3f(-0.5f * std::cos(angle), 0, 0.3f));
    }
    for (int b = 0; b < 2; ++b)
    {
        CrowdObstacleRecord box = {};
        box.position = Vector3f(b == 0 ? 3.0f : -2.0f, 1.0f, b == 0 ? 1.0f : 3.0f);
        sampler.AddBoxObstacle(box, Vector3f(0.8f, 1.5f, 0.6f), Vector3f(0.8f, 0, 0.6f), Vector3f(0, 1, 0),
                               Vector3f(-0.6f, 0, 0.8f), Vector3f(0.2f, 0, 0));
    }
    for (int w = 0; w < 8; ++w)
    {
        const float z = -1.0f - 0.25f * float(w);
        sampler.AddWall(Vector3f(-3.0f + float(w), 0, z), Vector3f(-4.0f + float(w), 0, z));
    }
}

void BM_AvoidanceSampler_ChooseVelocity(benchmark::State& state)
{
    std::unique_ptr<AvoidanceSampler> sampler = std::make_unique<AvoidanceSampler>();
    FillBenchSampler(*sampler);
    Vector3f chosen;
    int32_t scored = 0;
    for (auto _ : state)
    {
        scored = sampler->ChooseVelocity(kBenchCurrent, kBenchDesired, 0.5f, 2.0f, kBenchSpeed, &chosen, kBenchHorizon, kBenchPreset);
        benchmark::DoNotOptimize(chosen);
    }
    state.counters["scored"] = float(scored);
    state.counters["entries"] = float(sampler->GetDiscCount() + sampler->GetRectCount() + sampler->GetWallCount());
}
BENCHMARK(BM_AvoidanceSampler_ChooseVelocity);

// The anchor: the same lists copied into plain arrays and the same candidates scored inline.
struct PlainLists
{
    std::vector<AvoidanceDisc> discs;
    std::vector<AvoidanceRect> rects;
    std::vector<AvoidanceWall> walls;
    // Read at run time, as the sampler reads its own, so that nothing folds into constants.
    float positionX, positionZ, currentX, currentZ, desiredX, desiredZ;
    float desiredWeight, currentWeight, impactWeight, horizon, inverseHorizon, inverseSpeed;
};

float PlainScore(const PlainLists& l, float vcx, float vcz)
{
    float tmin = l.horizon;
    for (const AvoidanceDisc& d : l.discs)
    {
        const float vx = vcx - ((1.0f - d.weight) * l.currentX + d.weight * d.velocityX);
        const float vz = vcz - ((1.0f - d.weight) * l.currentZ + d.weight * d.velocityZ);
        const float a = vx * vx + vz * vz;
        if (a < 0.0001f)
            continue;
        const float sx = d.x - l.positionX, sz = d.z - l.positionZ;
        const float b = vx * sx + vz * sz;
        const float disc = b * b - a * (sx * sx + sz * sz - d.radius * d.radius);
        if (disc < 0.0f)
            continue;
        const float root = std::sqrt(disc);
        float t0 = (b - root) / a;
        const float t1 = (b + root) / a;
        if (t0 < 0.0f && t1 > 0.0f)
            t0 = -2.0f * t0 / t1;
        if (t0 >= 0.0f && t0 < tmin)
            tmin = t0;
    }
    for (const AvoidanceRect& r : l.rects)
    {
        const float vx = vcx - ((1.0f - r.weight) * l.currentX + r.weight * r.velocityX);
        const float vz = vcz - ((1.0f - r.weight) * l.currentZ + r.weight * r.velocityZ);
        const float relX = l.positionX - r.centreX, relZ = l.positionZ - r.centreZ;
        float t0 = -FLT_MAX, t1 = FLT_MAX;
        bool hit = false;
        const float den = vx * r.directionX + vz * r.directionZ;
        if (std::fabs(den) > 0.000001f)
        {
            const float k = relX * r.directionX + relZ * r.directionZ;
            const float ta = -(r.halfLength + k) / den, tb = (r.halfLength - k) / den;
            t0 = den > 0.0f ? ta : tb;
            t1 = den > 0.0f ? tb : ta;
            hit = true;
        }
        const float nx = -r.directionZ, nz = r.directionX;
        const float den2 = vx * nx + vz * nz;
        if (std::fabs(den2) > 0.000001f)
        {
            const float k2 = relX * nx + relZ * nz;
            const float tc = -(r.halfWidth + k2) / den2, td = (r.halfWidth - k2) / den2;
            t0 = std::max(t0, den2 > 0.0f ? tc : td);
            t1 = std::min(t1, den2 > 0.0f ? td : tc);
            hit = true;
        }
        if (t0 > t1 || !hit)
            continue;
        if (t0 < 0.0f && t1 > 0.0f)
            t0 = -2.0f * t0 / t1;
        const float ex = r.qx - r.px, ez = r.qz - r.pz, lengthSq = ex * ex + ez * ez;
        float u = lengthSq != 0.0f
                      ? ((l.positionX + vx * t0 - r.px) * ex + (l.positionZ + vz * t0 - r.pz) * ez) / lengthSq
                      : 0.0f;
        u = std::min(std::max(u, 0.0f), 1.0f);
        const float t = ((1.0f - 2.0f * u) * (1.0f - 2.0f * u) * 0.5f + 0.5f) * t0;
        if (t >= 0.0f && t < tmin)
            tmin = t;
    }
    for (const AvoidanceWall& w : l.walls)
    {
        const float ex = w.qx - w.px, ez = w.qz - w.pz;
        if (w.touching)
        {
            if (ez * vcx - ex * vcz <= 0.0f)
            {
                tmin = 0.0f;
                break;
            }
            continue;
        }
        float time = FLT_MAX;
        const float den = ex * vcz - vcx * ez;
        if (std::fabs(den) >= 0.000001f)
        {
            const float wx = l.positionX - w.px, wz = l.positionZ - w.pz;
            const float s = (ez * wx - ex * wz) / den, u = (vcz * wx - wz * vcx) / den;
            if (s >= 0.0f && u >= 0.0f && u <= 1.0f)
                time = s;
        }
        if (time / w.timeScale <= tmin)
            tmin = time / w.timeScale;
    }
    const float dx = vcx - l.desiredX, dz = vcz - l.desiredZ, cx = vcx - l.currentX, cz = vcz - l.currentZ;
    return l.inverseSpeed * (l.desiredWeight * std::sqrt(dx * dx + dz * dz) + l.currentWeight * std::sqrt(cx * cx + cz * cz)) +
           l.impactWeight / (0.1f + tmin * l.inverseHorizon);
}

void BM_PlainLoop_ScoreSameCandidates(benchmark::State& state)
{
    std::unique_ptr<AvoidanceSampler> sampler = std::make_unique<AvoidanceSampler>();
    FillBenchSampler(*sampler);
    sampler->PrepareScoring(kBenchDesired, 0.5f, 2.0f, kBenchSpeed, kBenchHorizon, kBenchPreset);
    PlainLists lists;
    for (int32_t i = 0; i < sampler->GetDiscCount(); ++i)
        lists.discs.push_back(sampler->GetDisc(i));
    for (int32_t i = 0; i < sampler->GetRectCount(); ++i)
        lists.rects.push_back(sampler->GetRect(i));
    for (int32_t i = 0; i < sampler->GetWallCount(); ++i)
        lists.walls.push_back(sampler->GetWall(i));
    lists.positionX = lists.positionZ = 0.0f;
    lists.currentX = kBenchCurrent.x;
    lists.currentZ = kBenchCurrent.z;
    lists.desiredX = kBenchDesired.x;
    lists.desiredZ = kBenchDesired.z;
    lists.desiredWeight = kBenchPreset.desiredVelocityWeight;
    lists.currentWeight = kBenchPreset.currentVelocityWeight;
    lists.impactWeight = kBenchPreset.impactTimeWeight;
    lists.horizon = kBenchHorizon;
    lists.inverseHorizon = 1.0f / kBenchHorizon;
    lists.inverseSpeed = 1.0f / kBenchSpeed;
    benchmark::DoNotOptimize(&lists);
    benchmark::ClobberMemory();
    int scored = 0;
    float resultX = 0.0f, resultZ = 0.0f;
    for (auto _ : state)
    {
        // The pattern as the sampler lays it out for every choice.
        float patternX[22], patternZ[22];
        int points = 1;
        patternX[0] = patternZ[0] = 0.0f;
        const float step = 6.2831855f / 7.0f, base = std::atan2(lists.desiredZ, lists.desiredX);
        for (int j = 0; j < 3; ++j)
        {
            float angle = base + ((j & 1) ? step * 0.5f : 0.0f);
            for (int k = 0; k < 7; ++k, angle += step, ++points)
            {
                patternX[points] = float(3 - j) / 3.0f * std::cos(angle);
                patternZ[points] = float(3 - j) / 3.0f * std::sin(angle);
            }
        }
        float centreX = 0.7f * kBenchDesired.x + 0.04f * kBenchDesired.z, centreZ = 0.7f * kBenchDesired.z - 0.04f * kBenchDesired.x;
        float spread = 0.3f * kBenchSpeed;
        const float limitSq = (kBenchSpeed + 0.001f) * (kBenchSpeed + 0.001f);
        scored = 0;
        for (int level = 0; level < 3; ++level)
        {
            float best = FLT_MAX, bestX = 0.0f, bestZ = 0.0f;
            for (int k = 0; k < points; ++k)
            {
                const bool desired = level == 0 && k == 0;
                const float cx = desired ? kBenchDesired.x : centreX + spread * patternX[k];
                const float cz = desired ? kBenchDesired.z : centreZ + spread * patternZ[k];
                if (!desired && cx * cx + cz * cz > limitSq)
                    continue;
                const float score = PlainScore(lists, cx, cz);
                ++scored;
                if (score < best)
                {
                    best = score;
                    bestX = cx;
                    bestZ = cz;
                }
            }
            centreX = bestX;
            centreZ = bestZ;
            spread *= 0.5f;
        }
        resultX = centreX;
        resultZ = centreZ;
        benchmark::DoNotOptimize(resultX);
        benchmark::DoNotOptimize(resultZ);
    }
    state.counters["scored"] = float(scored);
}
BENCHMARK(BM_PlainLoop_ScoreSameCandidates);

// 10,000 agents over 300 x 300 units with the crowd's swept boxes (2 s ahead) and its cell size.
struct GridBenchWorld
{
    GridBenchWorld()
    {
        std::mt19937 random(154);
        std::uniform_real_distribution<float> place(0.0f, 300.0f), speed(-3.5f, 3.5f);
        float sx = 0.0f, sz = 0.0f;
        for (int i = 0; i < kAgents; ++i)
        {
            const float x = place(random), z = place(random), vx = speed(random), vz = speed(random);
            const float qx = x + 2.0f * vx, qz = z + 2.0f * vz;
            boxes.push_back({std::min(x, qx) - 0.5f, std::min(z, qz) - 0.5f, std::max(x, qx) + 0.5f, std::max(z, qz) + 0.5f});
            centres.push_back({x, z});
            sx += std::fabs(vx) * 2.0f + 1.0f;
            sz += std::fabs(vz) * 2.0f + 1.0f;
        }
        cellWidth = std::max(1.0f, sx / float(kAgents));
        cellDepth = std::max(1.0f, sz / float(kAgents));
    }
    enum
    {
        kAgents = 10000,
        kGathered = 64,
    };
    struct Box
    {
        float minX, minY, maxX, maxY;
    };
    std::vector<Box> boxes;
    std::vector<std::pair<float, float>> centres;
    float cellWidth, cellDepth;
    const float reach = 0.5f + 3.5f * 2.0f;
};

GridBenchWorld& BenchWorld()
{
    static GridBenchWorld* world = new GridBenchWorld();
    return *world;
}

void BM_NeighbourGrid_FillAndGather(benchmark::State& state)
{
    ScopedNavAllocationHooks hooks;
    GridBenchWorld& world = BenchWorld();
    NeighbourGrid grid;
    grid.Setup(8 * GridBenchWorld::kAgents);
    uint16_t ids[GridBenchWorld::kGathered];
    int64_t found = 0;
    for (auto _ : state)
    {
        grid.Reset(world.cellWidth, world.cellDepth);
        for (int i = 0; i < GridBenchWorld::kAgents; ++i)
        {
            const GridBenchWorld::Box& b = world.boxes[size_t(i)];
            grid.Insert(uint16_t(i), b.minX, b.minY, b.maxX, b.maxY);
        }
        found = 0;
        for (const auto& c : world.centres)
            found += grid.Gather(c.first - world.reach, c.second - world.reach, c.first + world.reach, c.second + world.reach,
                                 ids, GridBenchWorld::kGathered);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = float(found);
    state.counters["items"] = float(grid.GetItemCount());
}
BENCHMARK(BM_NeighbourGrid_FillAndGather)->Unit(benchmark::kMillisecond);

// The anchor: the same cells as keys of a multimap, gathered in the same spiral with the same
// duplicate test and limit.
void BM_StdUnorderedMultimap_FillAndGather(benchmark::State& state)
{
    GridBenchWorld& world = BenchWorld();
    const float iw = 1.0f / world.cellWidth, iz = 1.0f / world.cellDepth;
    auto key = [](int32_t x, int32_t y) { return (uint64_t(uint32_t(x)) << 32) | uint32_t(y); };
    std::unordered_multimap<uint64_t, uint16_t> cells;
    int64_t found = 0;
    for (auto _ : state)
    {
        cells.clear();
        int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
        for (int i = 0; i < GridBenchWorld::kAgents; ++i)
        {
            const GridBenchWorld::Box& b = world.boxes[size_t(i)];
            const int32_t x0 = int32_t(std::floor(b.minX * iw)), y0 = int32_t(std::floor(b.minY * iz));
            const int32_t x1 = int32_t(std::floor(b.maxX * iw)), y1 = int32_t(std::floor(b.maxY * iz));
            minX = std::min(minX, x0), minY = std::min(minY, y0), maxX = std::max(maxX, x1), maxY = std::max(maxY, y1);
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x)
                    cells.emplace(key(x, y), uint16_t(i));
        }
        found = 0;
        for (const auto& c : world.centres)
        {
            const int32_t x0 = std::max(int32_t(std::floor((c.first - world.reach) * iw)), minX);
            const int32_t y0 = std::max(int32_t(std::floor((c.second - world.reach) * iz)), minY);
            const int32_t x1 = std::min(int32_t(std::floor((c.first + world.reach) * iw)), maxX);
            const int32_t y1 = std::min(int32_t(std::floor((c.second + world.reach) * iz)), maxY);
            const int32_t cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
            const int32_t side = std::max((x1 - x0 + 1) | 1, (y1 - y0 + 1) | 1);
            uint16_t ids[GridBenchWorld::kGathered];
            int32_t count = 0;
            int dx = 0, dy = 0, sx = 0, sy = -1;
            for (int32_t n = 0; n < side * side && count < GridBenchWorld::kGathered; ++n)
            {
                const int32_t x = cx + dx, y = cy + dy;
                if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
                {
                    auto range = cells.equal_range(key(x, y));
                    for (auto it = range.first; it != range.second && count < GridBenchWorld::kGathered; ++it)
                    {
                        bool known = false;
                        for (int32_t k = 0; k < count && !known; ++k)
                            known = ids[k] == it->second;
                        if (!known)
                            ids[count++] = it->second;
                    }
                }
                if (dx == dy || (dx < 0 && dx == -dy) || (dx > 0 && dx == 1 - dy))
                {
                    const int turned = -sy;
                    sy = sx;
                    sx = turned;
                }
                dx += sx;
                dy += sy;
            }
            found += count;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = float(found);
    state.counters["items"] = float(cells.size());
}
BENCHMARK(BM_StdUnorderedMultimap_FillAndGather)->Unit(benchmark::kMillisecond);
} // namespace
