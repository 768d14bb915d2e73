// The collision module's hot loops beside their anchors in the same binary: the plane test of
// 100,000 particles against six planes that none of them reaches, beside a plain loop of the same
// dot products and radius comparisons; and 100,000 cache look-ups beside std::unordered_map finds
// whose keys are made in the loop the same way (voxel, MurmurHash64A, direction class).

// goal BM_CollisionModule_CollidePlanes <= 1.5 x BM_PlainPlaneDotProductLoop
// goal BM_ParticleCollisionCache_Lookup <= 1.5 x BM_StdUnorderedMap_MurmurKeyedFind

#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleCollisionCache.h"
#include "Runtime/ParticleSystem/Modules/PlaneCollision.h"
#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRig.h"
#include "Runtime/Utilities/MurmurHash.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
constexpr uint32_t kCollisionBenchParticles = 100000;
constexpr float kCollisionBenchVoxel = 0.5f;

// Particles inside a box of side 10 around the origin, moving; six walls at 100 facing inwards.
struct PlaneRig
{
    PlaneRig() : rig(kCollisionBenchParticles)
    {
        std::mt19937 random(131);
        std::uniform_real_distribution<float> spread(-5.0f, 5.0f);
        for (uint32_t i = 0; i < kCollisionBenchParticles; ++i)
        {
            rig.streams->position.x[i] = spread(random);
            rig.streams->position.y[i] = spread(random);
            rig.streams->position.z[i] = spread(random);
            rig.SetVelocity(i, spread(random), spread(random), spread(random));
            rig.streams->size.x[i] = 0.5f;
        }
        rig.state.collisionPlanes = static_cast<CollisionPlane*>(
            ZANTH_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CollisionPlane) * 6, 16));
        const Vector3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (int k = 0; k < 6; ++k)
            rig.state.collisionPlanes[k] = CollisionPlane{normals[k], 100.0f, 200 + k};
        rig.state.collisionPlaneCount = 6;
    }
    ParticleModuleRig rig;
};

void BM_CollisionModule_CollidePlanes(benchmark::State& state)
{
    PlaneRig p;
    dynamic_array<ParticleWorldHit> hits(kMemTempAlloc);
    hits.reserve(32);
    for (auto _ : state)
    {
        hits.clear();
        CollisionModule::CollidePlanes(hits, p.rig.state, *p.rig.streams, 0, 0.5f);
        benchmark::DoNotOptimize(hits.data());
    }
    if (!hits.empty())
        state.SkipWithError("a particle reached a plane");
}
BENCHMARK(BM_CollisionModule_CollidePlanes);

void BM_PlainPlaneDotProductLoop(benchmark::State& state)
{
    PlaneRig p;
    const ParticleStreams& s = *p.rig.streams;
    const CollisionPlane* planes = p.rig.state.collisionPlanes;
    for (auto _ : state)
    {
        uint32_t reached = 0;
        for (uint32_t i = 0; i < kCollisionBenchParticles; ++i)
        {
            const float r = s.size.x[i] * 0.5f;
            for (int k = 0; k < 6; ++k)
            {
                const float dist = planes[k].normal.x * s.position.x[i] + planes[k].normal.y * s.position.y[i] +
                                   planes[k].normal.z * s.position.z[i] + planes[k].distance;
                reached += dist <= r ? 1u : 0u;
            }
        }
        benchmark::DoNotOptimize(reached);
    }
}
BENCHMARK(BM_PlainPlaneDotProductLoop);

// Ray starts spread over 40 x 40 x 10 voxels, travelling down, each voxel's hit stored once.
struct CacheRig
{
    CacheRig() : starts(kCollisionBenchParticles)
    {
        std::mt19937 random(131);
        std::uniform_real_distribution<float> spread(-10.0f, 10.0f);
        for (Vector3f& start : starts)
            start = Vector3f(spread(random), spread(random), spread(random));
    }
    std::vector<Vector3f> starts;
    const Vector3f direction{0.1f, -1.0f, 0.2f};
};

void BM_ParticleCollisionCache_Lookup(benchmark::State& state)
{
    CacheRig c;
    ParticleCollisionCache cache;
    for (const Vector3f& start : c.starts)
        cache.Insert(start, c.direction, Vector3f(0, 1, 0), start, 1, 2, kCollisionBenchVoxel);
    for (auto _ : state)
    {
        int32_t found = 0;
        for (const Vector3f& start : c.starts)
        {
            Vector3f normal, position;
            int32_t collider = 0, receiver = 0;
            found += cache.Lookup(start, c.direction, normal, position, collider, receiver, kCollisionBenchVoxel) ? receiver : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ParticleCollisionCache_Lookup);

uint64_t AnchorKey(const Vector3f& s, const Vector3f& d, float v)
{
    const int32_t cells[3] = {int32_t(std::floor(s.x / v)), int32_t(std::floor(s.y / (v * 4.0f))),
                              int32_t(std::floor(s.z / v))};
    const uint64_t h = MurmurHash64A(cells, 12, (uint64_t(0xDEADBEEFu) << 32) | 0x186726FEu);
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    const uint32_t direction = ax >= ay && ax >= az ? (d.x > 0 ? 0u : 1u)
                               : ay >= az           ? (d.y > 0 ? 2u : 3u)
                                                    : (d.z > 0 ? 4u : 5u);
    return h ^ direction;
}

void BM_StdUnorderedMap_MurmurKeyedFind(benchmark::State& state)
{
    CacheRig c;
    std::unordered_map<uint64_t, ParticleCachedHit> map;
    for (const Vector3f& start : c.starts)
        map[AnchorKey(start, c.direction, kCollisionBenchVoxel)] = ParticleCachedHit{Vector3f(0, 1, 0), start, 1, 2};
    for (auto _ : state)
    {
        int32_t found = 0;
        for (const Vector3f& start : c.starts)
        {
            const auto it = map.find(AnchorKey(start, c.direction, kCollisionBenchVoxel));
            found += it != map.end() ? it->second.receiverInstanceID : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_StdUnorderedMap_MurmurKeyedFind);
} // namespace
