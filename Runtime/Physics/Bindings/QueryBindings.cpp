// The natives of area 67 for the scene queries: rays, box and capsule casts, sphere, box and capsule
// overlaps and checks of class Physics, the rigid body's sweep of all its shapes and the ray against
// one collider. Directions of length 1e-5 or less (or not a number) hit nothing without a query;
// the others are made unit length. Hits reach scripts with the collider's wrapper in their collider
// field, stored through the collector's write barrier: the records are converted in native memory
// first, so that a collection never meets a native pointer in a managed slot.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SceneQueryContext.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cmath>
#include <cstdint>

namespace QueryBindingsDetail
{
constexpr float kShortestDirection = 1e-5f;
// All layers but layer 2, for a body whose layer has no row.
constexpr uint32_t kDefaultSweepMask = 0xFFFFFFFBu;

// False for a direction too short to point anywhere.
bool UnitDirection(const Vector3f& direction, Vector3f& unit)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (!(length > kShortestDirection))
        return false;
    unit = direction / length;
    return true;
}

SceneQueryContext* Queries()
{
    PhysicsManager* manager = GetPhysicsManager();
    return manager != nullptr ? &manager->GetSceneQueryContext() : nullptr;
}

TriggerQueryMode Mode(int32_t mode)
{
    return static_cast<TriggerQueryMode>(mode);
}

ScriptingObjectPtr WrapperOf(Collider* collider)
{
    return collider != nullptr ? GetManagedWrapper(collider) : nullptr;
}

// A native record into managed storage: the values, then the collider's wrapper.
void StoreHit(const RaycastHit& native, RaycastHit& managed)
{
    managed.point = native.point;
    managed.normal = native.normal;
    managed.faceIndex = native.faceIndex;
    managed.distance = native.distance;
    managed.textureCoordinate = native.textureCoordinate;
    ScriptingStoreReference(&managed.collider, WrapperOf(native.collider));
}

void ClearCollider(RaycastHit& managed)
{
    ScriptingStoreReference(&managed.collider, nullptr);
}

bool HitArrayMatches()
{
    return GetPhysicsScriptingClasses().raycastHit != nullptr &&
           GetPhysicsScriptingClasses().raycastHitElementSize == int32_t(sizeof(RaycastHit));
}

ScriptingArrayPtr EmptyHits()
{
    return HitArrayMatches() ? CreateScriptingArray(GetPhysicsScriptingClasses().raycastHit, sizeof(RaycastHit), 0)
                             : nullptr;
}

// One new array of the list's length, in list order. The list is copied first: making wrappers
// may run engine code, which must not see the context's list half read.
ScriptingArrayPtr HitsToScriptingArray(const dynamic_array<RaycastHit>& list)
{
    if (!HitArrayMatches())
        return nullptr;
    dynamic_array<RaycastHit> hits(list, kMemTempAlloc);
    ScriptingArrayPtr array = CreateScriptingArray(GetPhysicsScriptingClasses().raycastHit, sizeof(RaycastHit), hits.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < hits.size(); ++i)
        StoreHit(hits[i], *static_cast<RaycastHit*>(GetScriptingArrayElementPtr(array, i, sizeof(RaycastHit))));
    return array;
}

// Into the caller's array up to its length; the elements past the count stay as they were.
template<class Query>
int32_t HitsIntoScriptingArray(ScriptingArrayPtr results, Query&& query)
{
    const uintptr_t size = GetScriptingArraySize(results);
    if (size == 0 || !HitArrayMatches())
        return 0;
    const int32_t length = size > uintptr_t(INT32_MAX) ? INT32_MAX : int32_t(size);
    dynamic_array<RaycastHit> hits(kMemTempAlloc);
    hits.resize_uninitialized(size_t(length));
    const int32_t count = query(hits.data(), length);
    for (int32_t i = 0; i < count; ++i)
        StoreHit(hits[i], *static_cast<RaycastHit*>(GetScriptingArrayElementPtr(results, uintptr_t(i), sizeof(RaycastHit))));
    return count;
}

// Overlaps query even into no room; each written element becomes the collider's wrapper.
template<class Query>
int32_t CollidersIntoScriptingArray(ScriptingArrayPtr results, Query&& query)
{
    const uintptr_t size = GetScriptingArraySize(results);
    const int32_t length = size > uintptr_t(INT32_MAX) ? INT32_MAX : int32_t(size);
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    colliders.resize_uninitialized(size_t(length));
    const int32_t count = query(length > 0 ? colliders.data() : nullptr, length);
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayElementRef(results, uintptr_t(i), WrapperOf(colliders[i]));
    return count;
}

// A new collider array holding the wrappers of the list, copied before any other overlap can
// refill the context's shared list; empty without a physics manager.
template<class Query>
ScriptingArrayPtr NewColliderArray(Query&& query)
{
    ScriptingClassPtr elementClass = GetPhysicsScriptingClasses().collider;
    if (elementClass == nullptr)
        return nullptr;
    SceneQueryContext* queries = Queries();
    const dynamic_array<Collider*>* colliders = queries != nullptr ? &query(*queries) : nullptr;
    const size_t count = colliders != nullptr ? colliders->size() : 0;
    ScriptingArrayPtr array = CreateScriptingArray(elementClass, int32_t(sizeof(ScriptingObjectPtr)), count);
    for (size_t i = 0; array != nullptr && i < count; ++i)
        SetScriptingArrayElementRef(array, i, WrapperOf((*colliders)[i]));
    return array;
}

// A body sweeps into the layers its own layer collides with; a layer outside the matrix takes all
// but layer 2.
uint32_t SweepMaskOf(const Rigidbody& body, const PhysicsManager& manager)
{
    const GameObject* gameObject = body.GetGameObject();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    const std::vector<uint32_t>& matrix = manager.GetLayerCollisionMatrix();
    return layer < matrix.size() ? matrix[layer] : kDefaultSweepMask;
}

template<class Query>
bool SingleHit(RaycastHit* managed, Query&& query)
{
    ClearCollider(*managed);
    RaycastHit hit = *managed;
    hit.collider = nullptr;
    if (!query(hit))
        return false;
    StoreHit(hit, *managed);
    return true;
}
} // namespace QueryBindingsDetail

using namespace QueryBindingsDetail;

// ---- Rays ---------------------------------------------------------------------------------------

bool Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, RaycastHit* hitInfo,
                                                   float maxDistance, int32_t layermask, int32_t queryTriggerMode)
{
    ClearCollider(*hitInfo);
    Vector3f unit;
    SceneQueryContext* queries = Queries();
    if (!UnitDirection(*direction, unit) || queries == nullptr)
        return false;
    return SingleHit(hitInfo, [&](RaycastHit& hit) {
        return queries->Raycast(Ray(*origin, unit), maxDistance, hit, uint32_t(layermask), Mode(queryTriggerMode));
    });
}

bool Physics_CUSTOM_INTERNAL_CALL_Internal_RaycastTest(const Vector3f* origin, const Vector3f* direction,
                                                       float maxDistance, int32_t layermask, int32_t queryTriggerMode)
{
    Vector3f unit;
    SceneQueryContext* queries = Queries();
    return UnitDirection(*direction, unit) && queries != nullptr &&
           queries->RaycastTest(Ray(*origin, unit), maxDistance, uint32_t(layermask), Mode(queryTriggerMode));
}

ScriptingArrayPtr Physics_CUSTOM_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction,
                                                         float maxDistance, int32_t layermask, int32_t queryTriggerMode)
{
    Vector3f unit;
    SceneQueryContext* queries = Queries();
    if (!UnitDirection(*direction, unit) || queries == nullptr)
        return EmptyHits();
    return HitsToScriptingArray(
        queries->RaycastAll(Ray(*origin, unit), maxDistance, uint32_t(layermask), Mode(queryTriggerMode)));
}

int32_t Physics_CUSTOM_INTERNAL_CALL_RaycastNonAlloc(const Vector3f* origin, const Vector3f* direction,
                                                     ScriptingArrayPtr results, float maxDistance, int32_t layermask,
                                                     int32_t queryTriggerMode)
{
    Vector3f unit;
    SceneQueryContext* queries = Queries();
    if (!UnitDirection(*direction, unit) || queries == nullptr)
        return 0;
    return HitsIntoScriptingArray(results, [&](RaycastHit* hits, int32_t length) {
        return queries->RaycastNonAlloc(Ray(*origin, unit), hits, length, maxDistance, uint32_t(layermask),
                                        Mode(queryTriggerMode));
    });
}

// ---- Casts --------------------------------------------------------------------------------------

bool Physics_CUSTOM_INTERNAL_CALL_Internal_CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius,
                                                       const Vector3f* direction, RaycastHit* hitInfo, float maxDistance,
                                                       int32_t layermask, int32_t queryTriggerMode)
{
    ClearCollider(*hitInfo);
    Vector3f unit;
    SceneQueryContext* queries = Queries();
    if (!UnitDirection(*direction, unit) || queries == nullptr)
        return false;
    return SingleHit(hitInfo, [&](RaycastHit& hit) {
        return queries->CapsuleCast(*point1, *point2, radius, unit, maxDistance, hit, uint32_t(layermask),
                                    Mode(queryTriggerMode));
    });
}

ScriptingArrayPtr Physics_CUSTOM_INTERNAL_CALL_CapsuleCastAll(const Vector3f* point1, const Vector3f* point2, float radius,
                                                             const Vector3f* direction, float maxDistance,
                                                             int32_t layermask, int32_t queryTriggerMode)
{
    Vector3f unit;
    SceneQueryContext* queries = Queries();
    if (!UnitDirection(*direction, unit) || queries == nullptr)
        return EmptyHits();
    return HitsToScriptingArray(queries->CapsuleCastAll(*point1, *point2, radius, unit, maxDistance,
                                                        uint32_t(layermask), Mode(queryTriggerMode)));
}

int32_t Physics_CUSTOM_INTERNAL_CALL_CapsuleCastNonAlloc(const Vector3f* point1, const Vector3f* point2, float radius,
                                                         const Vector3f* direction, ScriptingArrayPtr results,
                                                         float maxDistance, int32_t layermask, int32_t queryTriggerMode)
{
    Vector3f unit;
    SceneQueryContext* queries = Queries();
    if (!UnitDirection(*direction, unit) || queries == nullptr)
        return 0;
    return HitsIntoScriptingArray(results, [&](RaycastHit* hits, int32_t length) {
        return queries->CapsuleCastNonAlloc(*point1, *point2, radius, unit, hits, length, maxDistance,
                                            uint32_t(layermask), Mode(queryTriggerMode));
    });
}

bool Physics_CUSTOM_INTERNAL_CALL_Internal_BoxCast(const Vector3f* center, const Vector3f* halfExtents,
                                                   const Quaternionf* orientation, const Vector3f* direction,
                                                   RaycastHit* hitInfo, float maxDistance, int32_t layermask,
                                                   int32_t queryTriggerMode)
{
    ClearCollider(*hitInfo);
    Vector3f unit;
    SceneQueryContext* queries = Queries();
    if (!UnitDirection(*direction, unit) || queries == nullptr)
        return false;
    return SingleHit(hitInfo, [&](RaycastHit& hit) {
        return queries->BoxCast(*center, *halfExtents, unit, *orientation, maxDistance, hit, uint32_t(layermask),
                                Mode(queryTriggerMode));
    });
}

ScriptingArrayPtr Physics_CUSTOM_INTERNAL_CALL_BoxCastAll(const Vector3f* center, const Vector3f* halfExtents,
                                                         const Vector3f* direction, const Quaternionf* orientation,
                                                         float maxDistance, int32_t layermask, int32_t queryTriggerMode)
{
    Vector3f unit;
    SceneQueryContext* queries = Queries();
    if (!UnitDirection(*direction, unit) || queries == nullptr)
        return EmptyHits();
    return HitsToScriptingArray(queries->BoxCastAll(*center, *halfExtents, unit, *orientation, maxDistance,
                                                    uint32_t(layermask), Mode(queryTriggerMode)));
}

int32_t Physics_CUSTOM_INTERNAL_CALL_BoxCastNonAlloc(const Vector3f* center, const Vector3f* halfExtents,
                                                     const Vector3f* direction, ScriptingArrayPtr results,
                                                     const Quaternionf* orientation, float maxDistance,
                                                     int32_t layermask, int32_t queryTriggerMode)
{
    Vector3f unit;
    SceneQueryContext* queries = Queries();
    if (!UnitDirection(*direction, unit) || queries == nullptr)
        return 0;
    return HitsIntoScriptingArray(results, [&](RaycastHit* hits, int32_t length) {
        return queries->BoxCastNonAlloc(*center, *halfExtents, unit, hits, length, *orientation, maxDistance,
                                        uint32_t(layermask), Mode(queryTriggerMode));
    });
}

// ---- Overlaps and checks ------------------------------------------------------------------------

int32_t Physics_CUSTOM_INTERNAL_CALL_OverlapSphereNonAlloc(const Vector3f* position, float radius,
                                                           ScriptingArrayPtr results, int32_t layerMask,
                                                           int32_t queryTriggerMode)
{
    SceneQueryContext* queries = Queries();
    if (queries == nullptr)
        return 0;
    return CollidersIntoScriptingArray(results, [&](Collider** colliders, int32_t length) {
        return queries->OverlapSphereNonAlloc(*position, radius, colliders, length, uint32_t(layerMask),
                                              Mode(queryTriggerMode));
    });
}

int32_t Physics_CUSTOM_INTERNAL_CALL_OverlapBoxNonAlloc(const Vector3f* center, const Vector3f* halfExtents,
                                                        ScriptingArrayPtr results, const Quaternionf* orientation,
                                                        int32_t layerMask, int32_t queryTriggerMode)
{
    SceneQueryContext* queries = Queries();
    if (queries == nullptr)
        return 0;
    return CollidersIntoScriptingArray(results, [&](Collider** colliders, int32_t length) {
        return queries->OverlapBoxNonAlloc(*center, *halfExtents, *orientation, colliders, length, uint32_t(layerMask),
                                           Mode(queryTriggerMode));
    });
}

int32_t Physics_CUSTOM_INTERNAL_CALL_OverlapCapsuleNonAlloc(const Vector3f* point0, const Vector3f* point1, float radius,
                                                            ScriptingArrayPtr results, int32_t layerMask,
                                                            int32_t queryTriggerMode)
{
    SceneQueryContext* queries = Queries();
    if (queries == nullptr)
        return 0;
    return CollidersIntoScriptingArray(results, [&](Collider** colliders, int32_t length) {
        return queries->OverlapCapsuleNonAlloc(*point0, *point1, radius, colliders, length, uint32_t(layerMask),
                                               Mode(queryTriggerMode));
    });
}

ScriptingArrayPtr Physics_CUSTOM_INTERNAL_CALL_OverlapSphere(const Vector3f* position, float radius, int32_t layerMask,
                                                            int32_t queryTriggerMode)
{
    return NewColliderArray([&](SceneQueryContext& queries) -> const dynamic_array<Collider*>& {
        return queries.OverlapSphere(*position, radius, uint32_t(layerMask), Mode(queryTriggerMode));
    });
}

ScriptingArrayPtr Physics_CUSTOM_INTERNAL_CALL_OverlapBox(const Vector3f* center, const Vector3f* halfExtents,
                                                         const Quaternionf* orientation, int32_t layerMask,
                                                         int32_t queryTriggerMode)
{
    return NewColliderArray([&](SceneQueryContext& queries) -> const dynamic_array<Collider*>& {
        return queries.OverlapBox(*center, *halfExtents, *orientation, uint32_t(layerMask), Mode(queryTriggerMode));
    });
}

ScriptingArrayPtr Physics_CUSTOM_INTERNAL_CALL_OverlapCapsule(const Vector3f* point0, const Vector3f* point1, float radius,
                                                             int32_t layerMask, int32_t queryTriggerMode)
{
    return NewColliderArray([&](SceneQueryContext& queries) -> const dynamic_array<Collider*>& {
        return queries.OverlapCapsule(*point0, *point1, radius, uint32_t(layerMask), Mode(queryTriggerMode));
    });
}

bool Physics_CUSTOM_INTERNAL_CALL_CheckSphere(const Vector3f* position, float radius, int32_t layerMask,
                                              int32_t queryTriggerMode)
{
    SceneQueryContext* queries = Queries();
    return queries != nullptr && queries->CheckSphere(*position, radius, uint32_t(layerMask), Mode(queryTriggerMode));
}

bool Physics_CUSTOM_INTERNAL_CALL_CheckBox(const Vector3f* center, const Vector3f* halfExtents,
                                           const Quaternionf* orientation, int32_t layermask, int32_t queryTriggerMode)
{
    SceneQueryContext* queries = Queries();
    return queries != nullptr &&
           queries->CheckBox(*center, *halfExtents, *orientation, uint32_t(layermask), Mode(queryTriggerMode));
}

bool Physics_CUSTOM_INTERNAL_CALL_CheckCapsule(const Vector3f* start, const Vector3f* end, float radius,
                                               int32_t layermask, int32_t queryTriggerMode)
{
    SceneQueryContext* queries = Queries();
    return queries != nullptr &&
           queries->CheckCapsule(*start, *end, radius, uint32_t(layermask), Mode(queryTriggerMode));
}

// ---- The rigid body's sweep and the collider's ray ----------------------------------------------

bool Rigidbody_CUSTOM_INTERNAL_CALL_SweepTest(ScriptingObject* self, const Vector3f* direction, RaycastHit* hitInfo,
                                              float maxDistance, int32_t queryTriggerMode)
{
    ClearCollider(*hitInfo);
    // A direction that points nowhere answers before the body is looked at.
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return false;
    Rigidbody& body = NativeObjectOrRaise<Rigidbody>(self);
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr)
        return false;
    return SingleHit(hitInfo, [&](RaycastHit& hit) {
        return manager->GetSceneQueryContext().SweepBody(body.GetActor(), unit, maxDistance, hit,
                                                         SweepMaskOf(body, *manager), Mode(queryTriggerMode));
    });
}

ScriptingArrayPtr Rigidbody_CUSTOM_INTERNAL_CALL_SweepTestAll(ScriptingObject* self, const Vector3f* direction,
                                                             float maxDistance, int32_t queryTriggerMode)
{
    // A direction that points nowhere answers before the body is looked at.
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return EmptyHits();
    Rigidbody& body = NativeObjectOrRaise<Rigidbody>(self);
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr)
        return EmptyHits();
    return HitsToScriptingArray(manager->GetSceneQueryContext().SweepBodyAll(
        body.GetActor(), unit, maxDistance, SweepMaskOf(body, *manager), Mode(queryTriggerMode)));
}

bool Collider_CUSTOM_INTERNAL_CALL_Internal_Raycast(ScriptingObject* col, const Ray* ray, RaycastHit* hitInfo,
                                                    float maxDistance)
{
    ClearCollider(*hitInfo);
    Collider& collider = NativeObjectOrRaise<Collider>(col);
    return SingleHit(hitInfo, [&](RaycastHit& hit) {
        return collider.Raycast(ray->m_Origin, ray->m_Direction, maxDistance, hit);
    });
}

ScriptingObject* ContactPoint_CUSTOM_ColliderFromInstanceId(int32_t instanceID)
{
    return GetManagedWrapperFromInstanceID(instanceID);
}
