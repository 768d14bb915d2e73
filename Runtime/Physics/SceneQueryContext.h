#pragma once
// SceneQueryContext: every spatial question scripts and engine code ask of the physics world —
// rays, swept boxes and capsules, sweeps of a body's shapes, sphere, box and capsule overlaps and
// yes/no checks — in four forms: the closest blocking hit, a plain test, every hit into one of the
// context's reusable lists, and hits into the caller's array up to its length.
//
// The physics manager owns the one context. Queries read the current state of the kit scene and
// never wake or move anything. Main thread only, one query at a time: all share the touch buffers
// and the two result lists, which stay valid until the next "all" query of their kind.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Collider;

// Receives every collider that overlaps the box of OverlapBoxVisit, one call each.
class ColliderVisitor
{
public:
    virtual ~ColliderVisitor() {}
    virtual void Visit(Collider* collider) = 0;
};

// Touch batches of the kit: each buffer holds this many hits, lists start with this capacity.
constexpr uint32_t kSceneQueryBatchSize = 128;
// The largest sphere radius a query passes on: the largest float below 2^63.
constexpr float kSceneQueryMaxSphereRadius = 9.2233715e18f;

class SceneQueryContext
{
public:
    SceneQueryContext();

    // ---- Rays: origin and unit direction; an endless distance is the largest finite float. ------
    // The closest blocking hit; a ray starting inside a collider does not hit it. A miss leaves
    // the record as it was.
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t layerMask, TriggerQueryMode mode);
    bool RaycastTest(const Ray& ray, float maxDistance, uint32_t layerMask, TriggerQueryMode mode);
    // In the kit's order, batch by batch.
    const dynamic_array<RaycastHit>& RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask,
                                               TriggerQueryMode mode);
    // Up to length hits into the array (elements past the count untouched); 0 at once for length 0.
    int32_t RaycastNonAlloc(const Ray& ray, RaycastHit* hits, int32_t length, float maxDistance, uint32_t layerMask,
                            TriggerQueryMode mode);

    // ---- Casts: the single forms skip colliders the shape starts in, the others list them at
    // distance 0 with point (0, 0, 0). -----------------------------------------------------------
    bool CapsuleCast(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction,
                     float maxDistance, RaycastHit& hit, uint32_t layerMask, TriggerQueryMode mode);
    const dynamic_array<RaycastHit>& CapsuleCastAll(const Vector3f& point0, const Vector3f& point1, float radius,
                                                   const Vector3f& direction, float maxDistance, uint32_t layerMask,
                                                   TriggerQueryMode mode);
    int32_t CapsuleCastNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction,
                                RaycastHit* hits, int32_t length, float maxDistance, uint32_t layerMask,
                                TriggerQueryMode mode);
    bool BoxCast(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction,
                 const Quaternionf& orientation, float maxDistance, RaycastHit& hit, uint32_t layerMask,
                 TriggerQueryMode mode);
    const dynamic_array<RaycastHit>& BoxCastAll(const Vector3f& center, const Vector3f& halfExtents,
                                               const Vector3f& direction, const Quaternionf& orientation,
                                               float maxDistance, uint32_t layerMask, TriggerQueryMode mode);
    int32_t BoxCastNonAlloc(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction,
                            RaycastHit* hits, int32_t length, const Quaternionf& orientation, float maxDistance,
                            uint32_t layerMask, TriggerQueryMode mode);

    // ---- Overlaps: the non-alloc forms query even for length 0. ---------------------------------
    const dynamic_array<Collider*>& OverlapSphere(const Vector3f& position, float radius, uint32_t layerMask,
                                                 TriggerQueryMode mode);
    int32_t OverlapSphereNonAlloc(const Vector3f& position, float radius, Collider** results, int32_t length,
                                  uint32_t layerMask, TriggerQueryMode mode);
    bool CheckSphere(const Vector3f& position, float radius, uint32_t layerMask, TriggerQueryMode mode);
    const dynamic_array<Collider*>& OverlapBox(const Vector3f& center, const Vector3f& halfExtents,
                                              const Quaternionf& orientation, uint32_t layerMask,
                                              TriggerQueryMode mode);
    int32_t OverlapBoxNonAlloc(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                               Collider** results, int32_t length, uint32_t layerMask, TriggerQueryMode mode);
    bool CheckBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                  uint32_t layerMask, TriggerQueryMode mode);
    const dynamic_array<Collider*>& OverlapCapsule(const Vector3f& point0, const Vector3f& point1, float radius,
                                                  uint32_t layerMask, TriggerQueryMode mode);
    int32_t OverlapCapsuleNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius, Collider** results,
                                   int32_t length, uint32_t layerMask, TriggerQueryMode mode);
    bool CheckCapsule(const Vector3f& point0, const Vector3f& point1, float radius, uint32_t layerMask,
                      TriggerQueryMode mode);
    // Every collider overlapping the box, whatever its layer, trigger flag or body: the engine's
    // own walks use it. Answers the kit's result (no hit is ever stored).
    bool OverlapBoxVisit(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                         uint32_t layerMask, TriggerQueryMode mode, ColliderVisitor& visitor);

    // ---- Body sweeps: every shape of the body, its own colliders never reported; a null body
    // gives false or the empty list. --------------------------------------------------------------
    bool SweepBody(const PhysicsKit::KitRigidActor* body, const Vector3f& direction, float maxDistance,
                   RaycastHit& hit, uint32_t layerMask, TriggerQueryMode mode);
    // At most one batch of hits; the rest are dropped.
    const dynamic_array<RaycastHit>& SweepBodyAll(const PhysicsKit::KitRigidActor* body, const Vector3f& direction,
                                                 float maxDistance, uint32_t layerMask, TriggerQueryMode mode);

    // The kit's capsule (axis along its local x) between two points.
    static PhysicsKit::KitPose MakeCapsulePose(const Vector3f& point0, const Vector3f& point1, float& halfHeight);

private:
    bool CastSingle(const PhysicsKit::KitGeometry& geometry, const PhysicsKit::KitPose& pose, const Vector3f& direction,
                    float maxDistance, RaycastHit& hit, uint32_t layerMask, TriggerQueryMode mode);
    const dynamic_array<RaycastHit>& CastAll(const PhysicsKit::KitGeometry& geometry, const PhysicsKit::KitPose& pose,
                                            const Vector3f& direction, float maxDistance, uint32_t layerMask,
                                            TriggerQueryMode mode);
    int32_t CastNonAlloc(const PhysicsKit::KitGeometry& geometry, const PhysicsKit::KitPose& pose,
                         const Vector3f& direction, RaycastHit* hits, int32_t length, float maxDistance,
                         uint32_t layerMask, TriggerQueryMode mode);
    const dynamic_array<Collider*>& OverlapAll(const PhysicsKit::KitGeometry& geometry, const PhysicsKit::KitPose& pose,
                                              uint32_t layerMask, TriggerQueryMode mode);
    int32_t OverlapNonAlloc(const PhysicsKit::KitGeometry& geometry, const PhysicsKit::KitPose& pose,
                            Collider** results, int32_t length, uint32_t layerMask, TriggerQueryMode mode);
    bool Check(const PhysicsKit::KitGeometry& geometry, const PhysicsKit::KitPose& pose, uint32_t layerMask,
               TriggerQueryMode mode);

    dynamic_array<PhysicsKit::KitSweepHit> m_SweepHits;
    dynamic_array<PhysicsKit::KitRaycastHit> m_RayHits;
    dynamic_array<PhysicsKit::KitOverlapHit> m_OverlapHits;
    dynamic_array<Collider*> m_ColliderList;
    dynamic_array<RaycastHit> m_HitList;
};
