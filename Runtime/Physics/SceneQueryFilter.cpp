#include "Runtime/Physics/SceneQueryFilter.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ParticleCollisionQueries.h"
#include "Runtime/Physics/PhysicsFilter.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SceneQueryContext.h"

#include <cmath>
#include <new>

void FillRaycastHit(const PhysicsKit::KitRaycastHit& kitHit, Collider* collider, RaycastHit& hit)
{
    hit.point = kitHit.position;
    hit.normal = kitHit.normal;
    hit.faceIndex = kitHit.faceIndex;
    hit.distance = kitHit.distance;
    hit.textureCoordinate = Vector2f(kitHit.u, kitHit.v);
    hit.collider = collider;
}

bool QueriesHitTriggers(TriggerQueryMode mode)
{
    if (mode == kTriggerQueryIgnore)
        return false;
    if (mode == kTriggerQueryCollide)
        return true;
    const PhysicsManager* manager = GetPhysicsManager();
    return manager == nullptr || manager->GetQueriesHitTriggers();
}

bool SceneQueryFilter::Accepts(const PhysicsKit::KitFilterData& queryData, const PhysicsKit::KitShape& shape,
                               const PhysicsKit::KitRigidActor* actor) const
{
    if (ignoredActor != nullptr && actor == ignoredActor)
        return false;
    // Every test must pass; the layer goes first, as it turns most candidates away.
    const PhysicsKit::KitFilterData shapeData = shape.getQueryFilterData();
    if ((layerMask & (1u << (shapeData.word0 & 31u))) == 0)
        return false;
    if (!hitTriggers && (shape.getFlags() & PhysicsKit::kShapeTrigger) != 0)
        return false;
    if (actor != nullptr)
    {
        if (const Rigidbody* body = static_cast<const Rigidbody*>(actor->userData))
        {
            if (!body->GetDetectCollisions())
                return false;
        }
    }
    // A query made for a collider skips the colliders that one ignores.
    return queryData.word1 == 0 || shapeData.word1 == 0 || !IsIgnoringIdentity(queryData.word1, shapeData.word1);
}

PhysicsKit::KitQueryHitType SceneQueryFilter::preFilter(const PhysicsKit::KitFilterData& queryData,
                                                        const PhysicsKit::KitShape* shape,
                                                        const PhysicsKit::KitRigidActor* actor, uint16_t&)
{
    if (shape == nullptr || !Accepts(queryData, *shape, actor))
        return PhysicsKit::kHitNone;
    return hitType;
}

PhysicsKit::KitQueryHitType SceneQueryFilter::postFilter(const PhysicsKit::KitFilterData&,
                                                         const PhysicsKit::KitQueryHit& hit)
{
    // Only rays and sweeps ask for post-filtering, so the hit is a location hit.
    const float distance = static_cast<const PhysicsKit::KitLocationHit&>(hit).distance;
    return distance > 0.0f ? hitType : PhysicsKit::kHitNone;
}

OverlapCollectFilter::OverlapCollectFilter(uint32_t mask, bool triggers, PhysicsKit::KitOverlapHit* output,
                                           uint32_t count)
    : SceneQueryFilter(PhysicsKit::kHitTouch, nullptr, mask, triggers), heightFieldHits(kMemTempAlloc),
      otherHits(output), otherCount(0), capacity(count)
{
    if (count != 0)
        heightFieldHits.reserve(count);
}

PhysicsKit::KitQueryHitType OverlapCollectFilter::preFilter(const PhysicsKit::KitFilterData& queryData,
                                                            const PhysicsKit::KitShape* shape,
                                                            const PhysicsKit::KitRigidActor* actor, uint16_t&)
{
    if (shape == nullptr || hitType == PhysicsKit::kHitNone || !Accepts(queryData, *shape, actor))
        return PhysicsKit::kHitNone;
    PhysicsKit::KitOverlapHit record;
    record.actor = const_cast<PhysicsKit::KitRigidActor*>(actor);
    record.shape = const_cast<PhysicsKit::KitShape*>(shape);
    record.faceIndex = 0xFFFFFFFFu;
    if (shape->getGeometryType() == PhysicsKit::kGeometryHeightField)
    {
        if (heightFieldHits.size() < capacity)
            heightFieldHits.push_back(record);
    }
    else if (otherCount < capacity)
    {
        otherHits[otherCount++] = record;
    }
    // The kit records nothing: every shape is already where it belongs.
    return PhysicsKit::kHitNone;
}

uint32_t CollectShapesInBox(const AABB& box, uint32_t maxCount, PhysicsKit::KitOverlapHit* output, uint32_t layerMask,
                            bool includeDynamic, TriggerQueryMode triggerMode)
{
    const PhysicsKit::KitScene* scene = GetPhysicsScene();
    if (scene == nullptr || maxCount == 0 || output == nullptr)
        return 0;
    OverlapCollectFilter filter(layerMask, QueriesHitTriggers(triggerMode), output, maxCount);
    PhysicsKit::KitQueryFilterData filterData;
    filterData.flags = static_cast<uint16_t>(PhysicsKit::kQueryStatic | PhysicsKit::kQueryPreFilter |
                                             (includeDynamic ? PhysicsKit::kQueryDynamic : 0));
    const PhysicsKit::KitBoxGeometry geometry(box.m_Extent);
    const PhysicsKit::KitPose pose(box.m_Center, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    PhysicsKit::KitOverlapBuffer hits(output, 1);
    scene->overlap(geometry, pose, hits, filterData, &filter);

    const uint32_t heightFields = static_cast<uint32_t>(filter.heightFieldHits.size());
    const uint32_t total = filter.otherCount + heightFields;
    const uint32_t count = total < maxCount ? total : maxCount;
    // Height fields fill from the end backwards, over the tail of the others when both overflow.
    for (uint32_t i = 0; i < heightFields && i < maxCount; ++i)
        output[count - 1 - i] = filter.heightFieldHits[i];
    return count;
}

AABB ComputeShapeQueryBounds(const PhysicsKit::KitOverlapHit& record)
{
    const PhysicsKit::KitPose pose = record.actor->getGlobalPose().transform(record.shape->getLocalPose());
    const PhysicsKit::KitGeometryHolder geometry = record.shape->getGeometry();
    const PhysicsKit::KitBounds bounds = PhysicsKit::GetWorldBounds(geometry.any(), pose, 1.0f);
    const Vector3f centre = (bounds.minimum + bounds.maximum) * 0.5f;
    const Vector3f margin(kShapeBoundsMargin, kShapeBoundsMargin, kShapeBoundsMargin);
    return AABB(centre, (bounds.maximum - bounds.minimum) * 0.5f + margin);
}

namespace
{
// The engine's rays reach the physics manager's query context.
class PhysicsSceneQuery final : public PhysicsQueryInterface
{
public:
    void CollideParticlesWithWorld(const dynamic_array<ParticleQueryBatch>& batches, uint32_t particleCount,
                                   dynamic_array<ParticleWorldHit>& hits, uint32_t layerMask, bool includeDynamic,
                                   int32_t maxShapes, TriggerQueryMode triggerMode, bool interior) override
    {
        ::CollideParticlesWithWorld(batches, particleCount, hits, layerMask, includeDynamic, maxShapes, triggerMode,
                                    interior);
    }

    void TestParticlesAgainstColliders(dynamic_array<ParticleTriggerQueryBatch>& batches, Collider* const* colliders,
                                       int32_t colliderCount) override
    {
        ::TestParticlesAgainstColliders(batches, colliders, colliderCount);
    }

    bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, TriggerQueryMode triggerMode,
                 RaycastHit& hit) override
    {
        PhysicsManager* manager = GetPhysicsManager();
        return manager != nullptr &&
               manager->GetSceneQueryContext().Raycast(ray, maxDistance, hit, layerMask, triggerMode);
    }

    void RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask, TriggerQueryMode triggerMode,
                    dynamic_array<RaycastHit>& hits) override
    {
        PhysicsManager* manager = GetPhysicsManager();
        if (manager == nullptr)
            return;
        // The context's list is overwritten by its next query: copied at once.
        const dynamic_array<RaycastHit>& found =
            manager->GetSceneQueryContext().RaycastAll(ray, maxDistance, layerMask, triggerMode);
        if (hits.capacity() < found.size())
            hits.reserve(found.size());
        for (const RaycastHit& hit : found)
            hits.push_back(hit);
    }

    GameObject* GetHitGameObject(const RaycastHit& hit) override
    {
        if (hit.collider == nullptr)
            return nullptr;
        if (const Rigidbody* body = hit.collider->GetAttachedRigidbody())
            return body->GetGameObject();
        return hit.collider->GetGameObject();
    }
};

// Made in place at start-up, so that no static object is constructed before main.
alignas(PhysicsSceneQuery) unsigned char g_SceneQueryStorage[sizeof(PhysicsSceneQuery)];
constinit PhysicsSceneQuery* g_SceneQuery = nullptr;
} // namespace

void InstallPhysicsQueryInterface()
{
    if (g_SceneQuery == nullptr)
        g_SceneQuery = new (g_SceneQueryStorage) PhysicsSceneQuery();
    SetPhysicsQueryInterface(g_SceneQuery);
}

void RemovePhysicsQueryInterface()
{
    if (g_SceneQuery == nullptr)
        return;
    if (GetPhysicsQueryInterface() == g_SceneQuery)
        SetPhysicsQueryInterface(nullptr);
    g_SceneQuery->~PhysicsSceneQuery();
    g_SceneQuery = nullptr;
}
