#include "Runtime/ParticleSystem/Modules/WorldCollisionQueries.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleQueryLanes.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

static_assert(sizeof(ParticleQueryBatch) == 128, "eight rows of four lanes");
static_assert(sizeof(CastParticleBlock) == sizeof(ParticleQueryBatch), "the 2D cast reads the same rows");
static_assert(sizeof(ParticleWorldHit) == 60, "fifteen words, no pointer");
static_assert(sizeof(ParticleCastHit) == sizeof(ParticleWorldHit), "the 2D hit has the same fields");

namespace WorldCollisionQueriesDetail
{
// The rotation part of the world-to-local matrix with its scale taken out, so that normals stay unit.
void OrthonormalColumns(const Matrix4x4f& w, Vector3f& c0, Vector3f& c1, Vector3f& c2)
{
    c0 = w.GetAxisX();
    c1 = w.GetAxisY();
    c1 = c1 - c0 * Dot(c1, c0);
    const float l0 = Magnitude(c0);
    const float l1 = Magnitude(c1);
    if (l0 > 1e-30f && l1 > 1e-30f)
    {
        c0 = c0 / l0;
        c1 = c1 / l1;
    }
    else
    {
        c0 = Vector3f(1.0f, 0.0f, 0.0f);
        c1 = Vector3f(0.0f, 1.0f, 0.0f);
    }
    c2 = Cross(c0, c1);
}

// Fills batches for [start, end): segment start, radius and the end the query is sent to.
void FillBatches(ParticleQueryBatch* batches, const ParticleStreams& s, uint32_t start, uint32_t end,
                 float radiusFactor, bool cached, float rayLength, const float dt[4], bool toWorld,
                 const Matrix4x4f& localToWorld)
{
    const uint32_t n = end - start;
    const uint32_t batchCount = (n + 3) / 4;
    for (uint32_t b = 0; b < batchCount; ++b)
    {
        ParticleQueryBatch& batch = batches[b];
        for (int lane = 0; lane < 4; ++lane)
        {
            const uint32_t i = start + 4 * b + uint32_t(lane);
            if (i >= end)
            {
                // Padding lanes repeat lane 0 with an index the queries skip.
                RepeatFirstQueryLane(batch, lane, end);
                continue;
            }
            const Vector3f p = ParticlePositionAt(s, i);
            Vector3f from = p - ParticleTotalVelocityAt(s, i) * dt[i & 3u];
            Vector3f to = cached ? CacheRayEnd(from, p, rayLength) : p;
            if (toWorld)
            {
                from = localToWorld.MultiplyPoint3(from);
                to = localToWorld.MultiplyPoint3(to);
            }
            SetQueryLane(batch, lane, i, from, to, ParticleSweepRadius(s, i, radiusFactor));
        }
    }
}

void QueryPhysics(dynamic_array<ParticleWorldHit>& hits, const dynamic_array<ParticleQueryBatch>& batches,
                  const CollisionUpdateParameters& parameters, int32_t mode, uint32_t end, uint32_t layerMask,
                  bool includeDynamic, int32_t maxShapes, bool interior)
{
    if (mode == kCollisionMode3D && parameters.query3D != nullptr)
    {
        parameters.query3D->CollideParticlesWithWorld(batches, end, hits, layerMask, includeDynamic, maxShapes,
                                                      kTriggerQueryUseGlobal, interior);
        return;
    }
    if (parameters.query2D == nullptr)
        return;
    dynamic_array<CastParticleBlock> blocks(kMemTempAlloc);
    blocks.resize_uninitialized(batches.size());
    for (size_t b = 0; b < batches.size(); ++b)
        ToCastParticleBlock(batches[b], blocks[b]);
    dynamic_array<ParticleCastHit> castHits(kMemTempAlloc);
    parameters.query2D->CircleCastParticles(blocks, int32_t(end), castHits, int32_t(layerMask));
    for (const ParticleCastHit& hit : castHits)
        hits.push_back(FromParticleCastHit(hit));
}
} // namespace WorldCollisionQueriesDetail

Vector3f CacheRayEnd(const Vector3f& start, const Vector3f& end, float length)
{
    using namespace WorldCollisionQueriesDetail;
    const Vector3f d = end - start;
    const float h = Dot(d, d);
    if (!(h > 0.0f) || !std::isfinite(h))
        return start;
    const float estimate = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(h)));
    const float j0 = std::min(0.9999998f * estimate, FLT_MAX);
    const float j = 0.5f * j0 * (3.0000002f - h * j0 * j0);
    return start + d * j * length;
}

void ToCastParticleBlock(const ParticleQueryBatch& batch, CastParticleBlock& block)
{
    using namespace WorldCollisionQueriesDetail;
    std::memcpy(block.particleIndex, batch.particleIndex, sizeof(block.particleIndex));
    std::memcpy(block.startX, batch.previousX, sizeof(block.startX));
    std::memcpy(block.startY, batch.previousY, sizeof(block.startY));
    std::memcpy(block.startZ, batch.previousZ, sizeof(block.startZ));
    std::memcpy(block.endX, batch.currentX, sizeof(block.endX));
    std::memcpy(block.endY, batch.currentY, sizeof(block.endY));
    std::memcpy(block.endZ, batch.currentZ, sizeof(block.endZ));
    std::memcpy(block.radius, batch.radius, sizeof(block.radius));
}

ParticleWorldHit FromParticleCastHit(const ParticleCastHit& hit)
{
    using namespace WorldCollisionQueriesDetail;
    return ParticleWorldHit{hit.particleIndex,      hit.start, hit.direction, hit.normal, hit.position,
                            hit.colliderInstanceID, hit.rigidbodyInstanceID};
}

void CollisionModule::QueryWorldCollisions(dynamic_array<ParticleWorldHit>& hits,
                                           const ParticleSystemMainState& mainState, ParticleSystemState& state,
                                           const ParticleStreams& s, const CollisionUpdateParameters& parameters,
                                           uint32_t first, uint32_t layerMask, bool includeDynamic, int32_t maxShapes,
                                           bool interior, const float dt[4])
{
    using namespace WorldCollisionQueriesDetail;
    const uint32_t count = s.GetParticleCount();
    const bool cached = parameters.cache != nullptr;
    const int64_t budget = std::max<int64_t>(0, parameters.budget);
    uint32_t start = first;
    uint32_t end = count;
    if (cached)
    {
        start = parameters.startIndex;
        end = uint32_t(std::min<int64_t>(int64_t(start) + budget, count));
    }
    state.nextCollisionQueryStart = uint32_t(std::min<int64_t>(int64_t(parameters.startIndex) + budget, UINT32_MAX));
    const int64_t n = int64_t(end) - int64_t(start);
    // Later steps of the same frame query only what is left.
    state.collisionBudget4 = int32_t((std::max<int64_t>(budget - n, 0) + 3) & ~int64_t(3));

    const bool toWorld = mainState.moveWithTransform != kSimulationSpaceWorld;
    if (n > 0)
    {
        dynamic_array<ParticleQueryBatch> batches(kMemTempAlloc);
        batches.resize_uninitialized(size_t((n + 3) / 4));
        const float rayLength = std::max(4.0f * parameters.voxelSize, parameters.voxelSize);
        FillBatches(batches.data(), s, start, end, parameters.radiusFactor, cached, rayLength, dt, toWorld,
                    state.localToWorld);
        const size_t before = hits.size();
        QueryPhysics(hits, batches, parameters, collisionMode, end, layerMask, includeDynamic, maxShapes, interior);
        if (toWorld)
        {
            Vector3f c0, c1, c2;
            OrthonormalColumns(state.worldToLocal, c0, c1, c2);
            for (size_t h = before; h < hits.size(); ++h)
            {
                ParticleWorldHit& hit = hits[h];
                hit.contactPosition = state.worldToLocal.MultiplyPoint3(hit.contactPosition);
                hit.normal = c0 * hit.normal.x + c1 * hit.normal.y + c2 * hit.normal.z;
            }
        }
        if (cached)
        {
            for (size_t h = before; h < hits.size(); ++h)
            {
                const ParticleWorldHit& hit = hits[h];
                parameters.cache->Insert(hit.position, hit.direction, hit.normal, hit.contactPosition,
                                         hit.colliderInstanceID, hit.bodyInstanceID, parameters.voxelSize);
            }
        }
    }
    if (!cached)
        return;
    if (start != first)
        LookUpCachedCollisions(hits, mainState, state, s, parameters, first, std::min(start, count), dt);
    if (end != count)
        LookUpCachedCollisions(hits, mainState, state, s, parameters, end, count, dt);
}

void CollisionModule::LookUpCachedCollisions(dynamic_array<ParticleWorldHit>& hits,
                                             const ParticleSystemMainState& mainState, const ParticleSystemState& state,
                                             const ParticleStreams& s, const CollisionUpdateParameters& parameters,
                                             uint32_t begin, uint32_t end, const float dt[4])
{
    using namespace WorldCollisionQueriesDetail;
    const bool toWorld = mainState.moveWithTransform != kSimulationSpaceWorld;
    const ParticleCollisionCache& cache = *parameters.cache;
    for (uint32_t i = begin; i < end; ++i)
    {
        Vector3f current = ParticlePositionAt(s, i);
        Vector3f previous = current - ParticleTotalVelocityAt(s, i) * dt[i & 3u];
        if (toWorld)
        {
            previous = state.localToWorld.MultiplyPoint3(previous);
            current = state.localToWorld.MultiplyPoint3(current);
        }
        const Vector3f motion = current - previous;
        ParticleWorldHit hit;
        if (cache.Lookup(previous, motion, hit.normal, hit.contactPosition, hit.colliderInstanceID, hit.bodyInstanceID,
                         parameters.voxelSize))
        {
            hit.particleIndex = i;
            hit.position = previous;
            hit.direction = motion;
            hits.push_back(hit);
        }
    }
}
