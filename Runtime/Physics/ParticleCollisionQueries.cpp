#include "Runtime/Physics/ParticleCollisionQueries.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SceneQueryFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace PhysicsKit;

namespace
{
constexpr float kLargestFloat = 3.4028235e38f;
// The world query's hit flags: position, normal and distance with the way out of a start inside;
// interior collisions drop the distance flag.
constexpr uint16_t kWorldHitFlags = kHitPosition | kHitNormal | kHitDistance | kHitMinimumTranslation;
constexpr uint16_t kInteriorHitFlags = kHitPosition | kHitNormal | kHitMinimumTranslation;

static_assert(sizeof(AABB) == 6 * sizeof(float), "candidate bounds are read as six floats each");

struct ParticleLane
{
    Vector3f start;
    Vector3f end;
    float radius;
};

ParticleLane LaneOf(const ParticleQueryBatch& batch, int k)
{
    return ParticleLane{Vector3f(batch.previousX[k], batch.previousY[k], batch.previousZ[k]),
                        Vector3f(batch.currentX[k], batch.currentY[k], batch.currentZ[k]), batch.radius[k]};
}

// The box a lane's sphere sweeps through: no margin beyond the radius.
AABB SweptBox(const ParticleLane& lane)
{
    const Vector3f half = (lane.end - lane.start) * 0.5f;
    const Vector3f extent(std::fabs(half.x) + lane.radius, std::fabs(half.y) + lane.radius,
                          std::fabs(half.z) + lane.radius);
    return AABB(lane.start + half, extent);
}

BoxLanes4 SweptBoxes(const ParticleQueryBatch& batch, AABB boxes[4])
{
    BoxLanes4 lanes;
    for (int k = 0; k < 4; ++k)
    {
        boxes[k] = SweptBox(LaneOf(batch, k));
        lanes.centerX[k] = boxes[k].m_Center.x;
        lanes.centerY[k] = boxes[k].m_Center.y;
        lanes.centerZ[k] = boxes[k].m_Center.z;
        lanes.extentX[k] = boxes[k].m_Extent.x;
        lanes.extentY[k] = boxes[k].m_Extent.y;
        lanes.extentZ[k] = boxes[k].m_Extent.z;
    }
    return lanes;
}

// Every lane of every batch, spare lanes included, grown by the largest radius and the margin.
template<class Batch>
AABB QueryBox(const dynamic_array<Batch>& batches)
{
    Vector3f low(kLargestFloat, kLargestFloat, kLargestFloat);
    Vector3f high(-kLargestFloat, -kLargestFloat, -kLargestFloat);
    float largestRadius = 0.0f;
    for (const Batch& batch : batches)
    {
        for (int k = 0; k < 4; ++k)
        {
            const ParticleLane lane = LaneOf(batch, k);
            low = Vector3f(std::min({low.x, lane.start.x, lane.end.x}), std::min({low.y, lane.start.y, lane.end.y}),
                           std::min({low.z, lane.start.z, lane.end.z}));
            high = Vector3f(std::max({high.x, lane.start.x, lane.end.x}), std::max({high.y, lane.start.y, lane.end.y}),
                            std::max({high.z, lane.start.z, lane.end.z}));
            largestRadius = std::max(largestRadius, lane.radius);
        }
    }
    const float grow = largestRadius + kShapeBoundsMargin;
    const Vector3f half = (high - low) * 0.5f;
    return AABB(low + half, half + Vector3f(grow, grow, grow));
}

// The candidates may be no more than the scene holds, however many the caller allows.
uint32_t SceneShapeCount()
{
    const KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return 0;
    const uint32_t types = kActorRigidStatic | kActorRigidDynamic;
    const uint32_t actorCount = scene->getNbActors(types);
    KitRigidActor* actors[64];
    uint32_t shapes = 0;
    for (uint32_t start = 0; start < actorCount; start += 64)
    {
        const uint32_t got = scene->getActors(types, actors, 64, start);
        for (uint32_t i = 0; i < got; ++i)
            shapes += actors[i]->getNbShapes();
        if (got == 0)
            break;
    }
    return shapes;
}

KitPose ShapePose(const KitOverlapHit& record)
{
    return record.actor->getGlobalPose().transform(record.shape->getLocalPose());
}

bool SweepCandidate(const KitSphereGeometry& sphere, const KitPose& spherePose, const Vector3f& direction,
                    float distance, const KitOverlapHit& record, uint16_t hitFlags, KitSweepHit& hit)
{
    hit = KitSweepHit();
    const KitGeometryHolder geometry = record.shape->getGeometry();
    return KitGeometryQuery::sweep(direction, distance, sphere, spherePose, geometry.any(), ShapePose(record), hit,
                                   hitFlags, 0.0f);
}

Vector3f SweepDirection(const ParticleLane& lane, float& length, float shortest, const Vector3f& fallback)
{
    const Vector3f motion = lane.end - lane.start;
    length = std::sqrt(motion.x * motion.x + motion.y * motion.y + motion.z * motion.z);
    return length > shortest ? motion * (1.0f / length) : fallback;
}

// The nearest acceptable hit of one lane among the candidates; false when none.
bool NearestWorldHit(const ParticleLane& lane, const AABB& laneBox, const Vector3f& direction, float distance,
                     const dynamic_array<KitOverlapHit>& records, const dynamic_array<AABB>& bounds, bool interior,
                     ParticleWorldHit& out)
{
    const KitSphereGeometry sphere(lane.radius);
    const KitPose spherePose(lane.start, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    const uint16_t hitFlags = interior ? kInteriorHitFlags : kWorldHitFlags;
    // A start inside within a depth of 1 still counts when interior collisions are asked for.
    const float minimumDistance = interior ? -1.0f : 0.0f;
    float best = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < records.size(); ++i)
    {
        if (records[i].shape == nullptr || !IntersectAABBAABBInclusive(bounds[i], laneBox))
            continue;
        KitSweepHit hit;
        if (!SweepCandidate(sphere, spherePose, direction, distance, records[i], hitFlags, hit) ||
            hit.distance <= minimumDistance)
            continue;
        const Vector3f toStart = lane.start - hit.position;
        const float squared = toStart.x * toStart.x + toStart.y * toStart.y + toStart.z * toStart.z;
        if (squared >= best)
            continue;
        const Collider* collider = static_cast<const Collider*>(records[i].shape->userData);
        if (collider == nullptr || (collider->SupportsIsTrigger() && collider->GetIsTrigger()))
            continue;
        Vector3f normal = hit.normal;
        if (!(hit.distance > 0.0f))
        {
            const float length = std::sqrt(squared);
            normal = length > 1e-5f ? toStart * (1.0f / length) : Vector3f(0.0f, 1.0f, 0.0f);
        }
        const Rigidbody* body = collider->GetAttachedRigidbody();
        out.normal = normal;
        out.contactPosition = hit.position + normal * (lane.radius + 1e-6f);
        out.colliderInstanceID = collider->GetInstanceID();
        out.bodyInstanceID = body != nullptr ? body->GetInstanceID() : collider->GetInstanceID();
        best = squared;
    }
    return best <= kLargestFloat;
}
} // namespace

void CollideParticlesWithWorld(const dynamic_array<ParticleQueryBatch>& batches, uint32_t particleCount,
                               dynamic_array<ParticleWorldHit>& hits, uint32_t layerMask, bool includeDynamic,
                               int32_t maxShapes, TriggerQueryMode triggerMode, bool interior)
{
    if (maxShapes <= 0 || batches.empty())
        return;
    // The stored shape limit may be anything: the scene bounds the candidate arrays.
    const uint32_t capacity = std::min(static_cast<uint32_t>(maxShapes), SceneShapeCount());
    if (capacity == 0)
        return;
    dynamic_array<KitOverlapHit> records(kMemTempAlloc);
    records.resize_uninitialized(capacity);
    const uint32_t count =
        CollectShapesInBox(QueryBox(batches), capacity, records.data(), layerMask, includeDynamic, triggerMode);
    if (count == 0)
        return;
    records.resize_uninitialized(count);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    bounds.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        bounds[i] = ComputeShapeQueryBounds(records[i]);

    for (const ParticleQueryBatch& batch : batches)
    {
        AABB boxes[4];
        const BoxLanes4 lanes = SweptBoxes(batch, boxes);
        if (!BoxesOverlapAny(lanes, reinterpret_cast<const float*>(bounds.data()), static_cast<int>(count)))
            continue;
        for (int k = 0; k < 4; ++k)
        {
            if (batch.particleIndex[k] >= particleCount)
                continue;
            const ParticleLane lane = LaneOf(batch, k);
            float length = 0.0f;
            const Vector3f direction = SweepDirection(lane, length, 1e-6f, Vector3f(0.0f, 0.0f, 0.0f));
            ParticleWorldHit hit;
            if (!NearestWorldHit(lane, boxes[k], direction, length, records, bounds, interior, hit))
                continue;
            hit.particleIndex = batch.particleIndex[k];
            hit.position = lane.start;
            hit.direction = direction;
            hits.push_back(hit);
        }
    }
}

void TestParticlesAgainstColliders(dynamic_array<ParticleTriggerQueryBatch>& batches, Collider* const* colliders,
                                   int32_t colliderCount)
{
    if (colliderCount <= 0 || colliders == nullptr || batches.empty())
        return;
    const AABB queryBox = QueryBox(batches);
    dynamic_array<KitOverlapHit> records(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    records.reserve(static_cast<size_t>(colliderCount));
    bounds.reserve(static_cast<size_t>(colliderCount));
    for (int32_t i = 0; i < colliderCount; ++i)
    {
        const Collider* collider = colliders[i];
        if (collider == nullptr || collider->GetGameObject() == nullptr || !collider->GetGameObject()->IsActive() ||
            collider->GetShape() == nullptr)
            continue;
        KitOverlapHit record;
        record.shape = collider->GetShape();
        record.actor = record.shape->getActor();
        record.faceIndex = 0xFFFFFFFFu;
        if (record.actor == nullptr)
            continue;
        const AABB shapeBounds = ComputeShapeQueryBounds(record);
        if (!IntersectAABBAABB(shapeBounds, queryBox))
            continue;
        records.push_back(record);
        bounds.push_back(shapeBounds);
    }
    if (records.empty())
        return;
    const uint32_t count = static_cast<uint32_t>(records.size());
    for (ParticleTriggerQueryBatch& batch : batches)
    {
        AABB boxes[4];
        const BoxLanes4 lanes = SweptBoxes(batch, boxes);
        if (!BoxesOverlapAny(lanes, reinterpret_cast<const float*>(bounds.data()), static_cast<int>(count)))
            continue;
        for (int k = 0; k < 4; ++k)
        {
            const ParticleLane lane = LaneOf(batch, k);
            float length = 0.0f;
            const Vector3f direction = SweepDirection(lane, length, 1e-5f, Vector3f(0.0f, 1.0f, 0.0f));
            batch.result[k] = SweepParticleAnyHit(lane.start, direction, boxes[k], length, lane.radius, records.data(),
                                                  bounds.data(), count)
                                  ? 1u
                                  : 0u;
        }
    }
}

bool SweepParticleAnyHit(const Vector3f& start, const Vector3f& direction, const AABB& particleBox, float distance,
                         float radius, const KitOverlapHit* candidates, const AABB* bounds, uint32_t candidateCount)
{
    const KitSphereGeometry sphere(radius);
    const KitPose pose(start, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    for (uint32_t i = 0; i < candidateCount; ++i)
    {
        if (candidates[i].shape == nullptr || !IntersectAABBAABBInclusive(bounds[i], particleBox))
            continue;
        KitSweepHit hit;
        if (SweepCandidate(sphere, pose, direction, distance, candidates[i], 0, hit))
            return true;
    }
    return false;
}
