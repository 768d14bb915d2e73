// CollideParticlesWithWorld: 10,000 particles falling through a field of 64 static boxes, beside a
// loop that sweeps the same spheres against the same boxes with Bullet's continuous convex
// collision, keeping the hit nearest each start as the query does (goal: within 1.2 times).
// Bullet appears here only as the anchor.

// goal BM_CollideParticlesWithWorld_10000Particles64Boxes <= 1.2 x BM_BulletContinuousConvexCollision_10000Particles64Boxes

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Physics/ParticleCollisionQueries.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Testing/PhysicsBenchmarkWorld.h"

#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace ParticleQueryBench
{
constexpr int kParticles = 10000;
constexpr int kBoxes = 64;
constexpr float kRadius = 0.1f;

// An 8 x 8 field of unit boxes 2 apart, tops at y = 0.
Vector3f BoxCentre(int i)
{
    return Vector3f(float(i % 8) * 2.0f - 7.0f, -0.5f, float(i / 8) * 2.0f - 7.0f);
}

// Spread over the field, each falling 1.5 from above the boxes' tops: about a quarter hit a box.
void ParticlePath(int i, Vector3f& from, Vector3f& to)
{
    const float x = float(i % 100) * 0.16f - 8.0f;
    const float z = float(i / 100) * 0.16f - 8.0f;
    from = Vector3f(x, 1.0f, z);
    to = Vector3f(x + 0.05f, -0.5f, z);
}

dynamic_array<ParticleQueryBatch> MakeBatches()
{
    dynamic_array<ParticleQueryBatch> batches(kMemTempAlloc);
    batches.resize_uninitialized(kParticles / 4);
    for (int i = 0; i < kParticles; ++i)
    {
        ParticleQueryBatch& batch = batches[size_t(i / 4)];
        const int k = i % 4;
        Vector3f from, to;
        ParticlePath(i, from, to);
        batch.particleIndex[k] = uint32_t(i);
        batch.previousX[k] = from.x;
        batch.previousY[k] = from.y;
        batch.previousZ[k] = from.z;
        batch.currentX[k] = to.x;
        batch.currentY[k] = to.y;
        batch.currentZ[k] = to.z;
        batch.radius[k] = kRadius;
    }
    return batches;
}

void BM_CollideParticlesWithWorld_10000Particles64Boxes(benchmark::State& state)
{
    if (!StartPhysicsBenchmarkWorldOnce())
    {
        state.SkipWithError(kPhysicsWorldStartedTwice);
        return;
    }
    std::vector<GameObject*> boxes;
    for (int i = 0; i < kBoxes; ++i)
    {
        GameObject* box = CreateGameObjectWithComponents("Box", "Transform", "BoxCollider", nullptr);
        static_cast<Transform*>(box->GetTransformComponent())->SetPosition(BoxCentre(i));
        boxes.push_back(box);
    }
    const dynamic_array<ParticleQueryBatch> batches = MakeBatches();
    dynamic_array<ParticleWorldHit> hits(kMemTempAlloc);
    for (auto _ : state)
    {
        hits.clear();
        CollideParticlesWithWorld(batches, kParticles, hits, 0xFFFFFFFFu, false, kBoxes, kTriggerQueryUseGlobal,
                                  false);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = double(hits.size());
    for (GameObject* box : boxes)
        DestroyObjectWithRules(box, true);
}
BENCHMARK(BM_CollideParticlesWithWorld_10000Particles64Boxes)->Unit(benchmark::kMillisecond);

// The same spheres and boxes: each particle's swept box against each box's bounds, then Bullet's
// continuous convex collision, the hit nearest the start kept.
void BM_BulletContinuousConvexCollision_10000Particles64Boxes(benchmark::State& state)
{
    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    box.setMargin(0.0f);
    btSphereShape sphere(kRadius);
    std::vector<btTransform> poses;
    std::vector<AABB> bounds;
    for (int i = 0; i < kBoxes; ++i)
    {
        const Vector3f c = BoxCentre(i);
        poses.emplace_back(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z));
        bounds.emplace_back(c, Vector3f(0.5f + 1e-5f, 0.5f + 1e-5f, 0.5f + 1e-5f));
    }
    std::vector<Vector3f> starts(kParticles), ends(kParticles);
    for (int i = 0; i < kParticles; ++i)
        ParticlePath(i, starts[size_t(i)], ends[size_t(i)]);
    size_t hitCount = 0;
    for (auto _ : state)
    {
        hitCount = 0;
        for (int i = 0; i < kParticles; ++i)
        {
            const Vector3f& from = starts[size_t(i)];
            const Vector3f& to = ends[size_t(i)];
            const Vector3f half = (to - from) * 0.5f;
            const AABB swept(from + half, Vector3f(std::fabs(half.x) + kRadius, std::fabs(half.y) + kRadius,
                                                   std::fabs(half.z) + kRadius));
            const btTransform start(btQuaternion::getIdentity(), btVector3(from.x, from.y, from.z));
            const btTransform end(btQuaternion::getIdentity(), btVector3(to.x, to.y, to.z));
            float best = INFINITY;
            for (int b = 0; b < kBoxes; ++b)
            {
                if (!IntersectAABBAABBInclusive(bounds[size_t(b)], swept))
                    continue;
                btVoronoiSimplexSolver simplex;
                btGjkEpaPenetrationDepthSolver penetration;
                btContinuousConvexCollision cast(&sphere, &box, &simplex, &penetration);
                btConvexCast::CastResult result;
                if (!cast.calcTimeOfImpact(start, end, poses[size_t(b)], poses[size_t(b)], result))
                    continue;
                const btVector3 toStart = start.getOrigin() - result.m_hitPoint;
                const float squared = toStart.length2();
                if (squared < best)
                    best = squared;
            }
            hitCount += best < INFINITY ? 1 : 0;
        }
        benchmark::DoNotOptimize(hitCount);
    }
    state.counters["hits"] = double(hitCount);
}
BENCHMARK(BM_BulletContinuousConvexCollision_10000Particles64Boxes)->Unit(benchmark::kMillisecond);
} // namespace ParticleQueryBench
