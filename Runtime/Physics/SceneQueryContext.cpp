#include "Runtime/Physics/SceneQueryContext.h"

#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/SceneQueryFilter.h"

#include <cmath>

namespace SceneQueryContextDetail
{
using namespace PhysicsKit;

constexpr float kLargestFloat = 3.4028235e38f;
constexpr uint16_t kFlagsPreFilter = kQueryStatic | kQueryDynamic | kQueryPreFilter;              // 7
constexpr uint16_t kFlagsBothFilters = kFlagsPreFilter | kQueryPostFilter;                        // 15
constexpr uint16_t kFlagsFirstHitAfterBoth = kFlagsBothFilters | kQueryAnyHit;                    // 31
constexpr uint16_t kFlagsCheck = kFlagsPreFilter | kQueryAnyHit | kQueryNoBlock;                  // 55
constexpr uint16_t kFlagsVisit = kQueryStatic | kQueryDynamic | kQueryPostFilter;                 // 11
constexpr uint16_t kHitFlagsDefault = kHitPosition | kHitNormal | kHitDistance | kHitUV;          // 15

uint16_t QueryHitFlags()
{
    const PhysicsManager* manager = GetPhysicsManager();
    const bool backfaces = manager != nullptr && manager->GetQueriesHitBackfaces();
    return backfaces ? static_cast<uint16_t>(kHitFlagsDefault | kHitMeshBothSides) : kHitFlagsDefault;
}

KitQueryFilterData FilterData(uint16_t flags)
{
    KitQueryFilterData data;
    data.flags = flags;
    return data;
}

Collider* ColliderOfShape(const KitShape* shape)
{
    return shape != nullptr ? static_cast<Collider*>(shape->userData) : nullptr;
}

// Only a triangle mesh names a triangle of its own; every other shape answers -1.
uint32_t FaceIndexOf(const KitQueryHit& hit)
{
    if (hit.shape == nullptr || hit.shape->getGeometryType() != kGeometryTriangleMesh)
        return 0xFFFFFFFFu;
    return hit.faceIndex;
}

void FillHit(const KitLocationHit& kitHit, RaycastHit& hit)
{
    hit.collider = ColliderOfShape(kitHit.shape);
    hit.point = kitHit.position;
    hit.normal = kitHit.normal;
    hit.faceIndex = FaceIndexOf(kitHit);
    hit.distance = kitHit.distance;
}

void FillHitFromRay(const KitRaycastHit& kitHit, RaycastHit& hit)
{
    FillHit(kitHit, hit);
    hit.textureCoordinate = Vector2f(kitHit.u, kitHit.v);
}

void FillHitFromSweep(const KitSweepHit& kitHit, RaycastHit& hit)
{
    FillHit(kitHit, hit);
    hit.textureCoordinate = Vector2f(0.0f, 0.0f);
    // A shape met where the sweep starts has no point of first touch.
    if (kitHit.distance <= 0.0f)
        hit.point = Vector3f(0.0f, 0.0f, 0.0f);
}

void Convert(const KitRaycastHit& kitHit, RaycastHit& out)
{
    FillHitFromRay(kitHit, out);
}
void Convert(const KitSweepHit& kitHit, RaycastHit& out)
{
    FillHitFromSweep(kitHit, out);
}
void Convert(const KitOverlapHit& kitHit, Collider*& out)
{
    out = ColliderOfShape(kitHit.shape);
}

// Appends every batch to a list of the context, growing it to exactly what the batch needs.
template<class KitHit, class Out>
struct ListCollector : KitHitCallback<KitHit>
{
    ListCollector(KitHit* buffer, dynamic_array<Out>& output) : KitHitCallback<KitHit>(buffer, kSceneQueryBatchSize), list(output) {}
    bool processTouches(const KitHit* batch, uint32_t count) override
    {
        if (list.size() + count > list.capacity())
            list.reserve(list.size() + count);
        for (uint32_t i = 0; i < count; ++i)
        {
            Out converted;
            Convert(batch[i], converted);
            list.push_back(converted);
        }
        return true;
    }
    dynamic_array<Out>& list;
};

// Writes into the caller's array and stops the query once it is full.
template<class KitHit, class Out>
struct ArrayCollector : KitHitCallback<KitHit>
{
    ArrayCollector(KitHit* buffer, Out* output, int32_t length)
        : KitHitCallback<KitHit>(buffer, kSceneQueryBatchSize), array(output), capacity(length)
    {
    }
    bool processTouches(const KitHit* batch, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (written >= capacity)
                return false;
            Convert(batch[i], array[written++]);
        }
        return true;
    }
    Out* array;
    int32_t capacity;
    int32_t written = 0;
};

// The kit hands over full batches as they fill and leaves the last one in the buffer: Finish
// delivers it unless the collector has already asked the kit to stop.
template<class Base, class KitHit>
struct Tracked : Base
{
    using Base::Base;
    bool processTouches(const KitHit* batch, uint32_t count) override
    {
        const bool goOn = Base::processTouches(batch, count);
        stopped = stopped || !goOn;
        return goOn;
    }
    void Finish()
    {
        if (!stopped && this->nbTouches > 0)
            processTouches(this->touches, this->nbTouches);
        this->nbTouches = 0;
    }
    bool stopped = false;
};

template<class KitHit, class Out>
using TrackedList = Tracked<ListCollector<KitHit, Out>, KitHit>;
template<class KitHit, class Out>
using TrackedArray = Tracked<ArrayCollector<KitHit, Out>, KitHit>;

// Hands each overlapping collider to the visitor and keeps no hit.
class ColliderVisitFilter : public SceneQueryFilter
{
public:
    ColliderVisitFilter(uint32_t mask, bool triggers, ColliderVisitor& colliderVisitor)
        : SceneQueryFilter(kHitTouch, nullptr, mask, triggers), visitor(&colliderVisitor)
    {
    }
    KitQueryHitType postFilter(const KitFilterData&, const KitQueryHit& hit) override
    {
        visitor->Visit(ColliderOfShape(hit.shape));
        return kHitNone;
    }
    ColliderVisitor* visitor;
};

// A value that a query cannot use: it hits nothing rather than reaching the kit.
bool Unusable(float value)
{
    return std::isnan(value);
}

bool Unusable(const Vector3f& value)
{
    return std::isnan(value.x) || std::isnan(value.y) || std::isnan(value.z);
}

float ClampRayDistance(float distance)
{
    return distance < kLargestFloat ? distance : (std::isnan(distance) ? distance : kLargestFloat);
}

float ClampSphereRadius(float radius)
{
    return radius < kSceneQueryMaxSphereRadius ? radius : (std::isnan(radius) ? radius : kSceneQueryMaxSphereRadius);
}

bool RayUsable(const Ray& ray, float distance)
{
    return !Unusable(ray.m_Origin) && !Unusable(ray.m_Direction) && distance >= 0.0f;
}

bool CastUsable(const Vector3f& direction, float distance)
{
    return !Unusable(direction) && distance >= 0.0f;
}

KitPose IdentityAt(const Vector3f& position)
{
    return KitPose(position, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
}
} // namespace SceneQueryContextDetail

using namespace SceneQueryContextDetail;

SceneQueryContext::SceneQueryContext()
    : m_SweepHits(kMemPhysics), m_RayHits(kMemPhysics), m_OverlapHits(kMemPhysics), m_ColliderList(kMemPhysics),
      m_HitList(kMemPhysics)
{
    // The buffer elements start as the kit's empty hits: no shape, face -1, the largest distance.
    m_SweepHits.resize(kSceneQueryBatchSize);
    m_RayHits.resize(kSceneQueryBatchSize);
    m_OverlapHits.resize(kSceneQueryBatchSize);
    m_ColliderList.reserve(kSceneQueryBatchSize);
    m_HitList.reserve(kSceneQueryBatchSize);
}

PhysicsKit::KitPose SceneQueryContext::MakeCapsulePose(const Vector3f& point0, const Vector3f& point1,
                                                       float& halfHeight)
{
    const Vector3f d = point1 - point0;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    halfHeight = 0.5f * length;
    const Vector3f position = (point0 + point1) * 0.5f;
    const float w = d.x + length;
    // Along -x (or no length) the shortest arc has no axis: a half turn about z.
    if (!(w >= 1e-4f))
        return KitPose(position, Quaternionf(-0.0f, 0.0f, 1.0f, 0.0f));
    Quaternionf q(0.0f, -d.z, d.y, w);
    const float norm = std::sqrt(q.y * q.y + q.z * q.z + q.w * q.w);
    q = Quaternionf(0.0f, q.y / norm, q.z / norm, q.w / norm);
    return KitPose(position, q);
}

// ---- Rays -------------------------------------------------------------------------------------

bool SceneQueryContext::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t layerMask,
                                TriggerQueryMode mode)
{
    const KitScene* scene = GetPhysicsScene();
    const float distance = ClampRayDistance(maxDistance);
    if (scene == nullptr || !RayUsable(ray, distance))
        return false;
    SceneQueryFilter filter(kHitBlock, nullptr, layerMask, QueriesHitTriggers(mode));
    KitRaycastBuffer result;
    scene->raycast(ray.m_Origin, ray.m_Direction, distance, result, QueryHitFlags(), FilterData(kFlagsBothFilters),
                   &filter);
    if (!result.hasBlock || result.block.shape == nullptr)
        return false;
    FillHitFromRay(result.block, hit);
    return true;
}

bool SceneQueryContext::RaycastTest(const Ray& ray, float maxDistance, uint32_t layerMask, TriggerQueryMode mode)
{
    const KitScene* scene = GetPhysicsScene();
    const float distance = ClampRayDistance(maxDistance);
    if (scene == nullptr || !RayUsable(ray, distance))
        return false;
    SceneQueryFilter filter(kHitBlock, nullptr, layerMask, QueriesHitTriggers(mode));
    KitRaycastBuffer result;
    scene->raycast(ray.m_Origin, ray.m_Direction, distance, result, 0, FilterData(kFlagsFirstHitAfterBoth), &filter);
    return result.hasBlock;
}

const dynamic_array<RaycastHit>& SceneQueryContext::RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask,
                                                              TriggerQueryMode mode)
{
    m_HitList.clear();
    const KitScene* scene = GetPhysicsScene();
    const float distance = ClampRayDistance(maxDistance);
    if (scene == nullptr || !RayUsable(ray, distance))
        return m_HitList;
    SceneQueryFilter filter(kHitTouch, nullptr, layerMask, QueriesHitTriggers(mode));
    TrackedList<KitRaycastHit, RaycastHit> collector(m_RayHits.data(), m_HitList);
    scene->raycast(ray.m_Origin, ray.m_Direction, distance, collector, QueryHitFlags(), FilterData(kFlagsBothFilters),
                   &filter);
    collector.Finish();
    return m_HitList;
}

int32_t SceneQueryContext::RaycastNonAlloc(const Ray& ray, RaycastHit* hits, int32_t length, float maxDistance,
                                           uint32_t layerMask, TriggerQueryMode mode)
{
    const KitScene* scene = GetPhysicsScene();
    const float distance = ClampRayDistance(maxDistance);
    if (scene == nullptr || length <= 0 || hits == nullptr || !RayUsable(ray, distance))
        return 0;
    SceneQueryFilter filter(kHitTouch, nullptr, layerMask, QueriesHitTriggers(mode));
    TrackedArray<KitRaycastHit, RaycastHit> collector(m_RayHits.data(), hits, length);
    scene->raycast(ray.m_Origin, ray.m_Direction, distance, collector, QueryHitFlags(), FilterData(kFlagsBothFilters),
                   &filter);
    collector.Finish();
    return collector.written;
}

// ---- Casts ------------------------------------------------------------------------------------

bool SceneQueryContext::CastSingle(const KitGeometry& geometry, const KitPose& pose, const Vector3f& direction,
                                   float maxDistance, RaycastHit& hit, uint32_t layerMask, TriggerQueryMode mode)
{
    const KitScene* scene = GetPhysicsScene();
    if (scene == nullptr || !CastUsable(direction, maxDistance))
        return false;
    SceneQueryFilter filter(kHitBlock, nullptr, layerMask, QueriesHitTriggers(mode));
    KitSweepBuffer result;
    scene->sweep(geometry, pose, direction, maxDistance, result, QueryHitFlags(), FilterData(kFlagsBothFilters), &filter);
    if (!result.hasBlock)
        return false;
    FillHitFromSweep(result.block, hit);
    return true;
}

const dynamic_array<RaycastHit>& SceneQueryContext::CastAll(const KitGeometry& geometry, const KitPose& pose,
                                                           const Vector3f& direction, float maxDistance,
                                                           uint32_t layerMask, TriggerQueryMode mode)
{
    m_HitList.clear();
    const KitScene* scene = GetPhysicsScene();
    if (scene == nullptr || !CastUsable(direction, maxDistance))
        return m_HitList;
    SceneQueryFilter filter(kHitTouch, nullptr, layerMask, QueriesHitTriggers(mode));
    TrackedList<KitSweepHit, RaycastHit> collector(m_SweepHits.data(), m_HitList);
    scene->sweep(geometry, pose, direction, maxDistance, collector, QueryHitFlags(), FilterData(kFlagsPreFilter),
                 &filter);
    collector.Finish();
    return m_HitList;
}

int32_t SceneQueryContext::CastNonAlloc(const KitGeometry& geometry, const KitPose& pose, const Vector3f& direction,
                                        RaycastHit* hits, int32_t length, float maxDistance, uint32_t layerMask,
                                        TriggerQueryMode mode)
{
    const KitScene* scene = GetPhysicsScene();
    if (scene == nullptr || length <= 0 || hits == nullptr || !CastUsable(direction, maxDistance))
        return 0;
    SceneQueryFilter filter(kHitTouch, nullptr, layerMask, QueriesHitTriggers(mode));
    TrackedArray<KitSweepHit, RaycastHit> collector(m_SweepHits.data(), hits, length);
    scene->sweep(geometry, pose, direction, maxDistance, collector, QueryHitFlags(), FilterData(kFlagsPreFilter),
                 &filter);
    collector.Finish();
    return collector.written;
}

bool SceneQueryContext::CapsuleCast(const Vector3f& point0, const Vector3f& point1, float radius,
                                    const Vector3f& direction, float maxDistance, RaycastHit& hit, uint32_t layerMask,
                                    TriggerQueryMode mode)
{
    if (Unusable(point0) || Unusable(point1) || Unusable(radius))
        return false;
    float halfHeight = 0.0f;
    const KitPose pose = MakeCapsulePose(point0, point1, halfHeight);
    return CastSingle(KitCapsuleGeometry(radius, halfHeight), pose, direction, maxDistance, hit, layerMask, mode);
}

const dynamic_array<RaycastHit>& SceneQueryContext::CapsuleCastAll(const Vector3f& point0, const Vector3f& point1,
                                                                  float radius, const Vector3f& direction,
                                                                  float maxDistance, uint32_t layerMask,
                                                                  TriggerQueryMode mode)
{
    if (Unusable(point0) || Unusable(point1) || Unusable(radius))
    {
        m_HitList.clear();
        return m_HitList;
    }
    float halfHeight = 0.0f;
    const KitPose pose = MakeCapsulePose(point0, point1, halfHeight);
    return CastAll(KitCapsuleGeometry(radius, halfHeight), pose, direction, maxDistance, layerMask, mode);
}

int32_t SceneQueryContext::CapsuleCastNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius,
                                               const Vector3f& direction, RaycastHit* hits, int32_t length,
                                               float maxDistance, uint32_t layerMask, TriggerQueryMode mode)
{
    if (Unusable(point0) || Unusable(point1) || Unusable(radius))
        return 0;
    float halfHeight = 0.0f;
    const KitPose pose = MakeCapsulePose(point0, point1, halfHeight);
    return CastNonAlloc(KitCapsuleGeometry(radius, halfHeight), pose, direction, hits, length, maxDistance, layerMask,
                        mode);
}

bool SceneQueryContext::BoxCast(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction,
                                const Quaternionf& orientation, float maxDistance, RaycastHit& hit, uint32_t layerMask,
                                TriggerQueryMode mode)
{
    if (Unusable(center) || Unusable(halfExtents))
        return false;
    return CastSingle(KitBoxGeometry(halfExtents), KitPose(center, orientation), direction, maxDistance, hit, layerMask,
                      mode);
}

const dynamic_array<RaycastHit>& SceneQueryContext::BoxCastAll(const Vector3f& center, const Vector3f& halfExtents,
                                                              const Vector3f& direction, const Quaternionf& orientation,
                                                              float maxDistance, uint32_t layerMask,
                                                              TriggerQueryMode mode)
{
    if (Unusable(center) || Unusable(halfExtents))
    {
        m_HitList.clear();
        return m_HitList;
    }
    return CastAll(KitBoxGeometry(halfExtents), KitPose(center, orientation), direction, maxDistance, layerMask, mode);
}

int32_t SceneQueryContext::BoxCastNonAlloc(const Vector3f& center, const Vector3f& halfExtents,
                                           const Vector3f& direction, RaycastHit* hits, int32_t length,
                                           const Quaternionf& orientation, float maxDistance, uint32_t layerMask,
                                           TriggerQueryMode mode)
{
    if (Unusable(center) || Unusable(halfExtents))
        return 0;
    return CastNonAlloc(KitBoxGeometry(halfExtents), KitPose(center, orientation), direction, hits, length,
                        maxDistance, layerMask, mode);
}

// ---- Overlaps ---------------------------------------------------------------------------------

const dynamic_array<Collider*>& SceneQueryContext::OverlapAll(const KitGeometry& geometry, const KitPose& pose,
                                                             uint32_t layerMask, TriggerQueryMode mode)
{
    m_ColliderList.clear();
    const KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return m_ColliderList;
    SceneQueryFilter filter(kHitTouch, nullptr, layerMask, QueriesHitTriggers(mode));
    TrackedList<KitOverlapHit, Collider*> collector(m_OverlapHits.data(), m_ColliderList);
    scene->overlap(geometry, pose, collector, FilterData(kFlagsPreFilter), &filter);
    collector.Finish();
    return m_ColliderList;
}

int32_t SceneQueryContext::OverlapNonAlloc(const KitGeometry& geometry, const KitPose& pose, Collider** results,
                                           int32_t length, uint32_t layerMask, TriggerQueryMode mode)
{
    const KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return 0;
    SceneQueryFilter filter(kHitTouch, nullptr, layerMask, QueriesHitTriggers(mode));
    TrackedArray<KitOverlapHit, Collider*> collector(m_OverlapHits.data(), results, results != nullptr ? length : 0);
    scene->overlap(geometry, pose, collector, FilterData(kFlagsPreFilter), &filter);
    collector.Finish();
    return collector.written;
}

bool SceneQueryContext::Check(const KitGeometry& geometry, const KitPose& pose, uint32_t layerMask,
                              TriggerQueryMode mode)
{
    const KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    SceneQueryFilter filter(kHitBlock, nullptr, layerMask, QueriesHitTriggers(mode));
    KitOverlapBuffer result;
    scene->overlap(geometry, pose, result, FilterData(kFlagsCheck), &filter);
    return result.hasBlock;
}

const dynamic_array<Collider*>& SceneQueryContext::OverlapSphere(const Vector3f& position, float radius,
                                                                uint32_t layerMask, TriggerQueryMode mode)
{
    const float r = ClampSphereRadius(radius);
    if (Unusable(position) || Unusable(r))
    {
        m_ColliderList.clear();
        return m_ColliderList;
    }
    return OverlapAll(KitSphereGeometry(r), IdentityAt(position), layerMask, mode);
}

int32_t SceneQueryContext::OverlapSphereNonAlloc(const Vector3f& position, float radius, Collider** results,
                                                 int32_t length, uint32_t layerMask, TriggerQueryMode mode)
{
    const float r = ClampSphereRadius(radius);
    if (Unusable(position) || Unusable(r))
        return 0;
    return OverlapNonAlloc(KitSphereGeometry(r), IdentityAt(position), results, length, layerMask, mode);
}

bool SceneQueryContext::CheckSphere(const Vector3f& position, float radius, uint32_t layerMask, TriggerQueryMode mode)
{
    const float r = ClampSphereRadius(radius);
    if (Unusable(position) || Unusable(r))
        return false;
    return Check(KitSphereGeometry(r), IdentityAt(position), layerMask, mode);
}

const dynamic_array<Collider*>& SceneQueryContext::OverlapBox(const Vector3f& center, const Vector3f& halfExtents,
                                                             const Quaternionf& orientation, uint32_t layerMask,
                                                             TriggerQueryMode mode)
{
    if (Unusable(center) || Unusable(halfExtents))
    {
        m_ColliderList.clear();
        return m_ColliderList;
    }
    return OverlapAll(KitBoxGeometry(halfExtents), KitPose(center, orientation), layerMask, mode);
}

int32_t SceneQueryContext::OverlapBoxNonAlloc(const Vector3f& center, const Vector3f& halfExtents,
                                              const Quaternionf& orientation, Collider** results, int32_t length,
                                              uint32_t layerMask, TriggerQueryMode mode)
{
    if (Unusable(center) || Unusable(halfExtents))
        return 0;
    return OverlapNonAlloc(KitBoxGeometry(halfExtents), KitPose(center, orientation), results, length, layerMask, mode);
}

bool SceneQueryContext::CheckBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                                 uint32_t layerMask, TriggerQueryMode mode)
{
    if (Unusable(center) || Unusable(halfExtents))
        return false;
    return Check(KitBoxGeometry(halfExtents), KitPose(center, orientation), layerMask, mode);
}

const dynamic_array<Collider*>& SceneQueryContext::OverlapCapsule(const Vector3f& point0, const Vector3f& point1,
                                                                 float radius, uint32_t layerMask,
                                                                 TriggerQueryMode mode)
{
    if (Unusable(point0) || Unusable(point1) || Unusable(radius))
    {
        m_ColliderList.clear();
        return m_ColliderList;
    }
    float halfHeight = 0.0f;
    const KitPose pose = MakeCapsulePose(point0, point1, halfHeight);
    return OverlapAll(KitCapsuleGeometry(radius, halfHeight), pose, layerMask, mode);
}

int32_t SceneQueryContext::OverlapCapsuleNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius,
                                                  Collider** results, int32_t length, uint32_t layerMask,
                                                  TriggerQueryMode mode)
{
    if (Unusable(point0) || Unusable(point1) || Unusable(radius))
        return 0;
    float halfHeight = 0.0f;
    const KitPose pose = MakeCapsulePose(point0, point1, halfHeight);
    return OverlapNonAlloc(KitCapsuleGeometry(radius, halfHeight), pose, results, length, layerMask, mode);
}

bool SceneQueryContext::CheckCapsule(const Vector3f& point0, const Vector3f& point1, float radius, uint32_t layerMask,
                                     TriggerQueryMode mode)
{
    if (Unusable(point0) || Unusable(point1) || Unusable(radius))
        return false;
    float halfHeight = 0.0f;
    const KitPose pose = MakeCapsulePose(point0, point1, halfHeight);
    return Check(KitCapsuleGeometry(radius, halfHeight), pose, layerMask, mode);
}

bool SceneQueryContext::OverlapBoxVisit(const Vector3f& center, const Vector3f& halfExtents,
                                        const Quaternionf& orientation, uint32_t layerMask, TriggerQueryMode mode,
                                        ColliderVisitor& visitor)
{
    const KitScene* scene = GetPhysicsScene();
    if (scene == nullptr || Unusable(center) || Unusable(halfExtents))
        return false;
    ColliderVisitFilter filter(layerMask, QueriesHitTriggers(mode), visitor);
    KitOverlapHit slot;
    KitOverlapBuffer result(&slot, 1);
    return scene->overlap(KitBoxGeometry(halfExtents), KitPose(center, orientation), result, FilterData(kFlagsVisit),
                          &filter);
}

// ---- Body sweeps ------------------------------------------------------------------------------

bool SceneQueryContext::SweepBody(const KitRigidActor* body, const Vector3f& direction, float maxDistance,
                                  RaycastHit& hit, uint32_t layerMask, TriggerQueryMode mode)
{
    const KitScene* scene = GetPhysicsScene();
    const float distance = ClampRayDistance(maxDistance);
    if (body == nullptr || scene == nullptr || !CastUsable(direction, distance))
        return false;
    SceneQueryFilter filter(kHitBlock, body, layerMask, QueriesHitTriggers(mode));
    KitSweepHit closest;
    uint32_t shapeIndex = 0;
    if (!LinearSweepSingle(*body, *scene, direction, distance, QueryHitFlags(), closest, shapeIndex,
                           FilterData(kFlagsBothFilters), &filter))
        return false;
    FillHitFromSweep(closest, hit);
    return true;
}

const dynamic_array<RaycastHit>& SceneQueryContext::SweepBodyAll(const KitRigidActor* body, const Vector3f& direction,
                                                                float maxDistance, uint32_t layerMask,
                                                                TriggerQueryMode mode)
{
    m_HitList.clear();
    const KitScene* scene = GetPhysicsScene();
    const float distance = ClampRayDistance(maxDistance);
    if (body == nullptr || scene == nullptr || !CastUsable(direction, distance))
        return m_HitList;
    SceneQueryFilter filter(kHitTouch, body, layerMask, QueriesHitTriggers(mode));
    uint32_t shapeIndices[kSceneQueryBatchSize];
    KitSweepHit block;
    int32_t blockShape = -1;
    bool overflow = false;
    const uint32_t count = LinearSweepMultiple(*body, *scene, direction, distance, QueryHitFlags(), m_SweepHits.data(),
                                               shapeIndices, kSceneQueryBatchSize, block, blockShape, overflow,
                                               FilterData(kFlagsBothFilters), &filter);
    m_HitList.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        FillHitFromSweep(m_SweepHits[i], m_HitList[i]);
    return m_HitList;
}
