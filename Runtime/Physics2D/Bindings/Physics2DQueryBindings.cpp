// The natives of area 68 for the scene queries of ZanthEngine.Physics2D and the collider's cast.
// They validate nothing: out-of-range values reach the queries, which answer them. Hits reach
// managed memory only as whole records with the collider already turned into its wrapper, so that a
// collection started by a new wrapper never finds a native pointer in a managed slot.
#include "Runtime/Math/Ray.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Physics2D/Bindings/Physics2DBindingSupport.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DScriptClasses.h"
#include "Runtime/Physics2D/Physics2DScriptRecords.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cmath>
#include <cstdint>

namespace Physics2DQueryBindingsDetail
{
int32_t CapacityOf(ScriptingObject* array)
{
    const uintptr_t length = GetScriptingArraySize(array);
    return length > static_cast<uintptr_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(length);
}

// The single forms write the hit only when there is one.
void WriteSingleHit(int32_t count, const RaycastHit2D& hit, RaycastHit2D* managedHit)
{
    if (count == 1 && managedHit != nullptr)
        WriteRaycastHit2DToManaged(managedHit, hit);
}

int32_t WriteHitsToArray(const dynamic_array<RaycastHit2D>& hits, ScriptingObject* array)
{
    const Physics2DScriptClasses* classes = GetPhysics2DScriptClasses();
    if (classes == nullptr || classes->raycastHit2D == nullptr)
        return 0;
    const int32_t capacity = CapacityOf(array);
    const int32_t count = static_cast<int32_t>(hits.size()) < capacity ? static_cast<int32_t>(hits.size()) : capacity;
    const size_t elementSize = static_cast<size_t>(classes->layout.raycastHitSize);
    for (int32_t i = 0; i < count; ++i)
        WriteRaycastHit2DToManaged(GetScriptingArrayElementPtr(array, static_cast<uintptr_t>(i), elementSize),
                                   hits[static_cast<size_t>(i)]);
    return count;
}

ScriptingObject* NewHitArray(const dynamic_array<RaycastHit2D>& hits)
{
    if (!hits.empty())
        return ConvertRaycastHits2D(hits.data(), static_cast<int32_t>(hits.size()));
    const Physics2DScriptClasses* classes = GetPhysics2DScriptClasses();
    if (classes == nullptr || classes->raycastHit2D == nullptr)
        return nullptr;
    return CreateScriptingArray(classes->raycastHit2D, classes->layout.raycastHitSize, 0);
}

ScriptingObject* NewColliderArray(const dynamic_array<Collider2D*>& colliders)
{
    ScriptingClassPtr elementClass = ManagedClassForNativeType(&g_Collider2DClassRecord);
    if (elementClass == nullptr)
        return nullptr;
    ScriptingObject* array =
        CreateScriptingArray(elementClass, static_cast<int32_t>(sizeof(ScriptingObjectPtr)), colliders.size());
    for (size_t i = 0; array != nullptr && i < colliders.size(); ++i)
        SetScriptingArrayElementRef(array, i, GetManagedWrapper(colliders[i]));
    return array;
}

int32_t WriteCollidersToArray(const dynamic_array<Collider2D*>& colliders, ScriptingObject* array)
{
    const int32_t capacity = CapacityOf(array);
    const int32_t count =
        static_cast<int32_t>(colliders.size()) < capacity ? static_cast<int32_t>(colliders.size()) : capacity;
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayElementRef(array, static_cast<uintptr_t>(i), GetManagedWrapper(colliders[static_cast<size_t>(i)]));
    return count;
}

// The box between two corners given in any order.
struct AreaBox
{
    Vector2f center;
    Vector2f size;
};

AreaBox BoxOfArea(const Vector2f& a, const Vector2f& b)
{
    return AreaBox{Vector2f((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f), Vector2f(fabsf(a.x - b.x), fabsf(a.y - b.y))};
}

PhysicsManager2D& Manager()
{
    return *GetPhysicsManager2D();
}
} // namespace Physics2DQueryBindingsDetail

using namespace Physics2DQueryBindingsDetail;

// ---- Lines --------------------------------------------------------------------------------------

void Physics2D_CUSTOM_INTERNAL_CALL_Internal_Linecast(const Vector2f* start, const Vector2f* end, int32_t layerMask,
                                                      float minDepth, float maxDepth, RaycastHit2D* raycastHit)
{
    RaycastHit2D hit{};
    const int32_t count = Manager().Linecast(*start, *end, layerMask, minDepth, maxDepth, nullptr, false, &hit, 1);
    WriteSingleHit(count, hit, raycastHit);
}

ScriptingObject* Physics2D_CUSTOM_INTERNAL_CALL_LinecastAll(const Vector2f* start, const Vector2f* end,
                                                            int32_t layerMask, float minDepth, float maxDepth)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().LinecastAll(*start, *end, layerMask, minDepth, maxDepth, nullptr, false, hits);
    return NewHitArray(hits);
}

int32_t Physics2D_CUSTOM_INTERNAL_CALL_LinecastNonAlloc(const Vector2f* start, const Vector2f* end,
                                                        ScriptingObject* results, int32_t layerMask, float minDepth,
                                                        float maxDepth)
{
    if (CapacityOf(results) == 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().LinecastAll(*start, *end, layerMask, minDepth, maxDepth, nullptr, false, hits);
    return WriteHitsToArray(hits, results);
}

// ---- Rays ---------------------------------------------------------------------------------------

void Physics2D_CUSTOM_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance,
                                                     int32_t layerMask, float minDepth, float maxDepth,
                                                     RaycastHit2D* raycastHit)
{
    RaycastHit2D hit{};
    const int32_t count =
        Manager().Raycast(*origin, *direction, distance, layerMask, minDepth, maxDepth, nullptr, false, &hit, 1);
    WriteSingleHit(count, hit, raycastHit);
}

ScriptingObject* Physics2D_CUSTOM_INTERNAL_CALL_RaycastAll(const Vector2f* origin, const Vector2f* direction,
                                                           float distance, int32_t layerMask, float minDepth,
                                                           float maxDepth)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().RaycastAll(*origin, *direction, distance, layerMask, minDepth, maxDepth, nullptr, false, hits);
    return NewHitArray(hits);
}

int32_t Physics2D_CUSTOM_INTERNAL_CALL_RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction,
                                                       ScriptingObject* results, float distance, int32_t layerMask,
                                                       float minDepth, float maxDepth)
{
    if (CapacityOf(results) == 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().RaycastAll(*origin, *direction, distance, layerMask, minDepth, maxDepth, nullptr, false, hits);
    return WriteHitsToArray(hits, results);
}

// ---- Circles ------------------------------------------------------------------------------------

void Physics2D_CUSTOM_INTERNAL_CALL_Internal_CircleCast(const Vector2f* origin, float radius,
                                                        const Vector2f* direction, float distance, int32_t layerMask,
                                                        float minDepth, float maxDepth, RaycastHit2D* raycastHit)
{
    RaycastHit2D hit{};
    const int32_t count = Manager().CircleCast(*origin, radius, *direction, distance, layerMask, minDepth, maxDepth,
                                               nullptr, false, &hit, 1);
    WriteSingleHit(count, hit, raycastHit);
}

ScriptingObject* Physics2D_CUSTOM_INTERNAL_CALL_CircleCastAll(const Vector2f* origin, float radius,
                                                              const Vector2f* direction, float distance,
                                                              int32_t layerMask, float minDepth, float maxDepth)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().CircleCastAll(*origin, radius, *direction, distance, layerMask, minDepth, maxDepth, nullptr, false, hits);
    return NewHitArray(hits);
}

int32_t Physics2D_CUSTOM_INTERNAL_CALL_CircleCastNonAlloc(const Vector2f* origin, float radius,
                                                          const Vector2f* direction, ScriptingObject* results,
                                                          float distance, int32_t layerMask, float minDepth,
                                                          float maxDepth)
{
    if (CapacityOf(results) == 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().CircleCastAll(*origin, radius, *direction, distance, layerMask, minDepth, maxDepth, nullptr, false, hits);
    return WriteHitsToArray(hits, results);
}

// ---- Boxes --------------------------------------------------------------------------------------

void Physics2D_CUSTOM_INTERNAL_CALL_Internal_BoxCast(const Vector2f* origin, const Vector2f* size, float angle,
                                                     const Vector2f* direction, float distance, int32_t layerMask,
                                                     float minDepth, float maxDepth, RaycastHit2D* raycastHit)
{
    RaycastHit2D hit{};
    const int32_t count = Manager().BoxCast(*origin, *size, angle, *direction, distance, layerMask, minDepth, maxDepth,
                                            nullptr, false, &hit, 1);
    WriteSingleHit(count, hit, raycastHit);
}

ScriptingObject* Physics2D_CUSTOM_INTERNAL_CALL_BoxCastAll(const Vector2f* origin, const Vector2f* size, float angle,
                                                           const Vector2f* direction, float distance,
                                                           int32_t layerMask, float minDepth, float maxDepth)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().BoxCastAll(*origin, *size, angle, *direction, distance, layerMask, minDepth, maxDepth, nullptr, false,
                         hits);
    return NewHitArray(hits);
}

int32_t Physics2D_CUSTOM_INTERNAL_CALL_BoxCastNonAlloc(const Vector2f* origin, const Vector2f* size, float angle,
                                                       const Vector2f* direction, ScriptingObject* results,
                                                       float distance, int32_t layerMask, float minDepth,
                                                       float maxDepth)
{
    if (CapacityOf(results) == 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().BoxCastAll(*origin, *size, angle, *direction, distance, layerMask, minDepth, maxDepth, nullptr, false,
                         hits);
    return WriteHitsToArray(hits, results);
}

// ---- Capsules -----------------------------------------------------------------------------------

void Physics2D_CUSTOM_INTERNAL_CALL_Internal_CapsuleCast(const Vector2f* origin, const Vector2f* size,
                                                         int32_t capsuleDirection, float angle,
                                                         const Vector2f* direction, float distance, int32_t layerMask,
                                                         float minDepth, float maxDepth, RaycastHit2D* raycastHit)
{
    RaycastHit2D hit{};
    const int32_t count = Manager().CapsuleCast(*origin, *size, capsuleDirection, angle, *direction, distance,
                                                layerMask, minDepth, maxDepth, nullptr, false, &hit, 1);
    WriteSingleHit(count, hit, raycastHit);
}

ScriptingObject* Physics2D_CUSTOM_INTERNAL_CALL_CapsuleCastAll(const Vector2f* origin, const Vector2f* size,
                                                               int32_t capsuleDirection, float angle,
                                                               const Vector2f* direction, float distance,
                                                               int32_t layerMask, float minDepth, float maxDepth)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().CapsuleCastAll(*origin, *size, capsuleDirection, angle, *direction, distance, layerMask, minDepth,
                             maxDepth, nullptr, false, hits);
    return NewHitArray(hits);
}

int32_t Physics2D_CUSTOM_INTERNAL_CALL_CapsuleCastNonAlloc(const Vector2f* origin, const Vector2f* size,
                                                           int32_t capsuleDirection, float angle,
                                                           const Vector2f* direction, ScriptingObject* results,
                                                           float distance, int32_t layerMask, float minDepth,
                                                           float maxDepth)
{
    if (CapacityOf(results) == 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().CapsuleCastAll(*origin, *size, capsuleDirection, angle, *direction, distance, layerMask, minDepth,
                             maxDepth, nullptr, false, hits);
    return WriteHitsToArray(hits, results);
}

// ---- Ray intersections --------------------------------------------------------------------------

void Physics2D_CUSTOM_INTERNAL_CALL_Internal_GetRayIntersection(const Ray* ray, float distance, int32_t layerMask,
                                                                RaycastHit2D* raycastHit)
{
    RaycastHit2D hit{};
    const int32_t count =
        Manager().GetRayIntersection(ray->m_Origin, ray->m_Direction, distance, layerMask, nullptr, &hit, 1);
    WriteSingleHit(count, hit, raycastHit);
}

ScriptingObject* Physics2D_CUSTOM_INTERNAL_CALL_GetRayIntersectionAll(const Ray* ray, float distance,
                                                                      int32_t layerMask)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().GetRayIntersectionAll(ray->m_Origin, ray->m_Direction, distance, layerMask, nullptr, hits);
    return NewHitArray(hits);
}

int32_t Physics2D_CUSTOM_INTERNAL_CALL_GetRayIntersectionNonAlloc(const Ray* ray, ScriptingObject* results,
                                                                  float distance, int32_t layerMask)
{
    if (CapacityOf(results) == 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().GetRayIntersectionAll(ray->m_Origin, ray->m_Direction, distance, layerMask, nullptr, hits);
    return WriteHitsToArray(hits, results);
}

// ---- Overlaps -----------------------------------------------------------------------------------

ScriptingObject* Physics2D_CUSTOM_INTERNAL_CALL_OverlapPoint(const Vector2f* point, int32_t layerMask, float minDepth,
                                                             float maxDepth)
{
    return GetManagedWrapper(Manager().OverlapPoint(*point, layerMask, minDepth, maxDepth, nullptr));
}

ScriptingObject* Physics2D_CUSTOM_INTERNAL_CALL_OverlapPointAll(const Vector2f* point, int32_t layerMask,
                                                                float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapPointAll(*point, layerMask, minDepth, maxDepth, nullptr, found);
    return NewColliderArray(found);
}

int32_t Physics2D_CUSTOM_INTERNAL_CALL_OverlapPointNonAlloc(const Vector2f* point, ScriptingObject* results,
                                                            int32_t layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapPointAll(*point, layerMask, minDepth, maxDepth, nullptr, found);
    return WriteCollidersToArray(found, results);
}

ScriptingObject* Physics2D_CUSTOM_INTERNAL_CALL_OverlapCircle(const Vector2f* point, float radius, int32_t layerMask,
                                                              float minDepth, float maxDepth)
{
    return GetManagedWrapper(Manager().OverlapCircle(*point, radius, layerMask, minDepth, maxDepth, nullptr));
}

ScriptingObject* Physics2D_CUSTOM_INTERNAL_CALL_OverlapCircleAll(const Vector2f* point, float radius,
                                                                 int32_t layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapCircleAll(*point, radius, layerMask, minDepth, maxDepth, nullptr, found);
    return NewColliderArray(found);
}

int32_t Physics2D_CUSTOM_INTERNAL_CALL_OverlapCircleNonAlloc(const Vector2f* point, float radius,
                                                             ScriptingObject* results, int32_t layerMask,
                                                             float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapCircleAll(*point, radius, layerMask, minDepth, maxDepth, nullptr, found);
    return WriteCollidersToArray(found, results);
}

ScriptingObject* Physics2D_CUSTOM_INTERNAL_CALL_OverlapBox(const Vector2f* point, const Vector2f* size, float angle,
                                                           int32_t layerMask, float minDepth, float maxDepth)
{
    return GetManagedWrapper(Manager().OverlapBox(*point, *size, angle, layerMask, minDepth, maxDepth, nullptr));
}

ScriptingObject* Physics2D_CUSTOM_INTERNAL_CALL_OverlapBoxAll(const Vector2f* point, const Vector2f* size, float angle,
                                                              int32_t layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapBoxAll(*point, *size, angle, layerMask, minDepth, maxDepth, nullptr, found);
    return NewColliderArray(found);
}

int32_t Physics2D_CUSTOM_INTERNAL_CALL_OverlapBoxNonAlloc(const Vector2f* point, const Vector2f* size, float angle,
                                                          ScriptingObject* results, int32_t layerMask, float minDepth,
                                                          float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapBoxAll(*point, *size, angle, layerMask, minDepth, maxDepth, nullptr, found);
    return WriteCollidersToArray(found, results);
}

ScriptingObject* Physics2D_CUSTOM_INTERNAL_CALL_OverlapArea(const Vector2f* pointA, const Vector2f* pointB,
                                                            int32_t layerMask, float minDepth, float maxDepth)
{
    const AreaBox box = BoxOfArea(*pointA, *pointB);
    return GetManagedWrapper(Manager().OverlapBox(box.center, box.size, 0.0f, layerMask, minDepth, maxDepth, nullptr));
}

ScriptingObject* Physics2D_CUSTOM_INTERNAL_CALL_OverlapAreaAll(const Vector2f* pointA, const Vector2f* pointB,
                                                               int32_t layerMask, float minDepth, float maxDepth)
{
    const AreaBox box = BoxOfArea(*pointA, *pointB);
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapBoxAll(box.center, box.size, 0.0f, layerMask, minDepth, maxDepth, nullptr, found);
    return NewColliderArray(found);
}

int32_t Physics2D_CUSTOM_INTERNAL_CALL_OverlapAreaNonAlloc(const Vector2f* pointA, const Vector2f* pointB,
                                                           ScriptingObject* results, int32_t layerMask, float minDepth,
                                                           float maxDepth)
{
    const AreaBox box = BoxOfArea(*pointA, *pointB);
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapBoxAll(box.center, box.size, 0.0f, layerMask, minDepth, maxDepth, nullptr, found);
    return WriteCollidersToArray(found, results);
}

ScriptingObject* Physics2D_CUSTOM_INTERNAL_CALL_OverlapCapsule(const Vector2f* point, const Vector2f* size,
                                                               int32_t direction, float angle, int32_t layerMask,
                                                               float minDepth, float maxDepth)
{
    return GetManagedWrapper(
        Manager().OverlapCapsule(*point, *size, direction, angle, layerMask, minDepth, maxDepth, nullptr));
}

ScriptingObject* Physics2D_CUSTOM_INTERNAL_CALL_OverlapCapsuleAll(const Vector2f* point, const Vector2f* size,
                                                                  int32_t direction, float angle, int32_t layerMask,
                                                                  float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapCapsuleAll(*point, *size, direction, angle, layerMask, minDepth, maxDepth, nullptr, found);
    return NewColliderArray(found);
}

int32_t Physics2D_CUSTOM_INTERNAL_CALL_OverlapCapsuleNonAlloc(const Vector2f* point, const Vector2f* size,
                                                              int32_t direction, float angle, ScriptingObject* results,
                                                              int32_t layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapCapsuleAll(*point, *size, direction, angle, layerMask, minDepth, maxDepth, nullptr, found);
    return WriteCollidersToArray(found, results);
}

// ---- The collider's cast ------------------------------------------------------------------------

int32_t Collider2D_CUSTOM_INTERNAL_CALL_Cast(Collider2D& self, const Vector2f* direction, ScriptingObject* results,
                                             float distance, uint8_t ignoreSiblingColliders)
{
    if (CapacityOf(results) == 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    self.CastAll(*direction, distance, ignoreSiblingColliders != 0, hits);
    return WriteHitsToArray(hits, results);
}
