// The natives of area 68 for the 2D colliders: the base collider's settings, material values, body,
// shapes, bounds and own queries, the sizes of the box, circle and capsule, and the point lists of
// the edge and polygon colliders. A getter reads the stored field; a setter hands its value to the
// collider, which owns the clamps and the rebuilding. Point lists leave as new managed arrays and
// arrive copied into the collider's own lists. A null or destroyed collider never reaches the natives
// taking `T&` (the registered entries raise first); those taking the wrapper validate their other
// arguments first and then raise themselves.
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Physics2D/Bindings/Physics2DBindingSupport.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ContactTracker2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Sprites/Polygon2D.h"

#include <cstdint>
#include <cstdio>

using namespace Physics2DBindingSupport;
using namespace Physics2DQueryBindingsDetail;

namespace Collider2DBindingsDetail
{
// The texts these natives raise or log; scripts and tools match them.
constexpr const char kInvalidEdgePoints[] = "Invalid points assigned to 2D edge collider.";
constexpr const char kPrimitiveTooFewSides[] = "Cannot create a 2D polygon primitive collider with less than two sides.";
constexpr const char kPrimitiveScaleNotPositive[] =
    "Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.";
constexpr const char kPathDoesNotExist[] = "Path %d does not exist.";
constexpr const char kNegativePathIndex[] = "Path %d does not exist; negative path index is invalid.";
constexpr const char kInvalidPathCount[] = "Invalid path count %d.";
constexpr const char kCountTooLarge[] = "Path or side count %d is too large.";

// Paths and primitive sides beyond this are refused before anything is allocated: a script's typo
// must not take the process's memory.
constexpr int32_t kMaximumPathOrSideCount = 1048576;

void LogBindingError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

void LogBindingError(const char* format, int32_t value)
{
    char message[128];
    snprintf(message, sizeof(message), format, value);
    LogBindingError(message);
}

ScriptingObject* PathToArray(const Polygon2DPath& path)
{
    return NewVector2Array(path.data(), path.size());
}
} // namespace Collider2DBindingsDetail

using namespace Collider2DBindingsDetail;

// ---- The base collider --------------------------------------------------------------------------

float Collider2D_Get_Custom_PropDensity(Collider2D& self)
{
    return self.GetDensity();
}

void Collider2D_Set_Custom_PropDensity(Collider2D& self, float value)
{
    self.SetDensity(value);
}

bool Collider2D_Get_Custom_PropIsTrigger(Collider2D& self)
{
    return self.GetIsTrigger();
}

void Collider2D_Set_Custom_PropIsTrigger(Collider2D& self, uint8_t value)
{
    self.SetIsTrigger(value != 0);
}

bool Collider2D_Get_Custom_PropUsedByEffector(Collider2D& self)
{
    return self.GetUsedByEffector();
}

void Collider2D_Set_Custom_PropUsedByEffector(Collider2D& self, uint8_t value)
{
    self.SetUsedByEffector(value != 0);
}

void Collider2D_CUSTOM_INTERNAL_get_offset(Collider2D& self, Vector2f* value)
{
    *value = self.GetOffset();
}

void Collider2D_CUSTOM_INTERNAL_set_offset(Collider2D& self, const Vector2f* value)
{
    const Vector2f offset = *value;
    self.SetOffset(offset);
}

// Found through the hierarchy too, so a disabled collider still names its body.
ScriptingObject* Collider2D_Get_Custom_PropAttachedRigidbody(Collider2D& self)
{
    return GetManagedWrapper(self.FindAttachedRigidbody(true));
}

int32_t Collider2D_Get_Custom_PropShapeCount(Collider2D& self)
{
    return self.GetShapeCount();
}

void Collider2D_CUSTOM_INTERNAL_get_bounds(Collider2D& self, AABB* value)
{
    self.GetBounds(value->m_Center, value->m_Extent);
}

int32_t Collider2D_Get_Custom_PropErrorState(Collider2D& self)
{
    return self.GetErrorState();
}

ScriptingObject* Collider2D_Get_Custom_PropSharedMaterial(Collider2D& self)
{
    return GetManagedWrapper(ResolveStoredReference(self.GetSharedMaterial()));
}

void Collider2D_Set_Custom_PropSharedMaterial(Collider2D& self, ScriptingObject* value)
{
    self.SetSharedMaterial(GetInstanceIDOfManagedObject(value));
}

float Collider2D_Get_Custom_PropFriction(Collider2D& self)
{
    return self.GetFriction();
}

float Collider2D_Get_Custom_PropBounciness(Collider2D& self)
{
    return self.GetBounciness();
}

// A null or destroyed collider arrives as null and is touched by nothing.
bool Collider2D_CUSTOM_IsTouching(Collider2D& self, ScriptingObject* collider)
{
    return Physics2DIsTouching(&self, static_cast<const Collider2D*>(GetScriptingObjectNativePointer(collider)));
}

bool Collider2D_CUSTOM_IsTouchingLayers(Collider2D& self, int32_t layerMask)
{
    return Physics2DIsTouchingLayers(&self, static_cast<uint32_t>(layerMask));
}

bool Collider2D_CUSTOM_INTERNAL_CALL_OverlapPoint(Collider2D& self, const Vector2f* point)
{
    const Vector2f worldPoint = *point;
    return self.OverlapPoint(worldPoint);
}

// An empty array asks for nothing; the records gather natively and reach the script's array whole.
int32_t Collider2D_CUSTOM_INTERNAL_CALL_Raycast(Collider2D& self, const Vector2f* direction, ScriptingObject* results,
                                               float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    const int32_t capacity = CapacityOf(results);
    if (capacity == 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    hits.resize_uninitialized(static_cast<size_t>(capacity));
    const int32_t count = self.Raycast(*direction, distance, layerMask, minDepth, maxDepth, hits.data(), capacity);
    hits.resize_uninitialized(static_cast<size_t>(count > 0 ? count : 0));
    return WriteHitsToArray(hits, results);
}

// ---- Box, circle and capsule --------------------------------------------------------------------

float CircleCollider2D_Get_Custom_PropRadius(CircleCollider2D& self)
{
    return self.GetRadius();
}

void CircleCollider2D_Set_Custom_PropRadius(CircleCollider2D& self, float value)
{
    self.SetRadius(value);
}

void BoxCollider2D_CUSTOM_INTERNAL_get_size(BoxCollider2D& self, Vector2f* value)
{
    *value = self.GetSize();
}

void BoxCollider2D_CUSTOM_INTERNAL_set_size(BoxCollider2D& self, const Vector2f* value)
{
    const Vector2f size = *value;
    self.SetSize(size);
}

void CapsuleCollider2D_CUSTOM_INTERNAL_get_size(CapsuleCollider2D& self, Vector2f* value)
{
    *value = self.GetSize();
}

void CapsuleCollider2D_CUSTOM_INTERNAL_set_size(CapsuleCollider2D& self, const Vector2f* value)
{
    const Vector2f size = *value;
    self.SetSize(size);
}

int32_t CapsuleCollider2D_Get_Custom_PropDirection(CapsuleCollider2D& self)
{
    return self.GetDirection();
}

void CapsuleCollider2D_Set_Custom_PropDirection(CapsuleCollider2D& self, int32_t value)
{
    self.SetDirection(value);
}

// ---- Edge collider ------------------------------------------------------------------------------

// The stored defaults back; the live shapes keep the old points until something rebuilds them.
void EdgeCollider2D_CUSTOM_Reset(EdgeCollider2D& self)
{
    self.ResetToDefaults();
}

int32_t EdgeCollider2D_Get_Custom_PropEdgeCount(EdgeCollider2D& self)
{
    return self.GetEdgeCount();
}

int32_t EdgeCollider2D_Get_Custom_PropPointCount(EdgeCollider2D& self)
{
    return self.GetPointCount();
}

ScriptingObject* EdgeCollider2D_Get_Custom_PropPoints(EdgeCollider2D& self)
{
    return PathToArray(self.GetPoints());
}

void EdgeCollider2D_Set_Custom_PropPoints(ScriptingObject* self, ScriptingObject* value)
{
    uint32_t count = 0;
    const Vector2f* points = Vector2ArrayData(value, count);
    EdgeCollider2D& collider = NativeObjectOrRaise<EdgeCollider2D>(self);
    if (!collider.SetPoints(points, static_cast<int32_t>(count)))
        LogBindingError(kInvalidEdgePoints);
}

// ---- Polygon collider ---------------------------------------------------------------------------

ScriptingObject* PolygonCollider2D_Get_Custom_PropPoints(PolygonCollider2D& self)
{
    Polygon2D& polygon = self.GetPolygon2D();
    return polygon.GetPathCount() > 0 ? PathToArray(polygon.GetPath(0)) : NewVector2Array(nullptr, 0);
}

void PolygonCollider2D_Set_Custom_PropPoints(ScriptingObject* self, ScriptingObject* value)
{
    uint32_t count = 0;
    const Vector2f* points = Vector2ArrayData(value, count);
    PolygonCollider2D& collider = NativeObjectOrRaise<PolygonCollider2D>(self);
    collider.GetPolygon2D().SetPoints(points, count);
    collider.OnPathsChanged();
}

ScriptingObject* PolygonCollider2D_CUSTOM_GetPath(PolygonCollider2D& self, int32_t index)
{
    Polygon2D& polygon = self.GetPolygon2D();
    if (index >= polygon.GetPathCount())
        RaiseArgumentException(kPathDoesNotExist, index);
    if (index < 0)
        RaiseArgumentException(kNegativePathIndex, index);
    return PathToArray(polygon.GetPath(index));
}

// The negative index raises before the collider is looked at, and nothing that needs freeing is
// held while an exception can leave.
void PolygonCollider2D_CUSTOM_SetPath(ScriptingObject* self, int32_t index, ScriptingObject* points)
{
    if (index < 0)
        RaiseArgumentException(kNegativePathIndex, index);
    PolygonCollider2D& collider = NativeObjectOrRaise<PolygonCollider2D>(self);
    uint32_t count = 0;
    const Vector2f* data = Vector2ArrayData(points, count);
    Polygon2DPath path(kMemDynamicArray);
    if (count > 0)
        path.assign(data, data + count);
    collider.GetPolygon2D().SetPath(index, path);
    collider.OnPathsChanged();
}

int32_t PolygonCollider2D_Get_Custom_PropPathCount(PolygonCollider2D& self)
{
    return self.GetPolygon2D().GetPathCount();
}

void PolygonCollider2D_Set_Custom_PropPathCount(PolygonCollider2D& self, int32_t value)
{
    if (value < 0)
    {
        LogBindingError(kInvalidPathCount, value);
        return;
    }
    if (value > kMaximumPathOrSideCount)
    {
        LogBindingError(kCountTooLarge, value);
        return;
    }
    self.GetPolygon2D().SetPathCount(value);
    self.OnPathsChanged();
}

int32_t PolygonCollider2D_CUSTOM_GetTotalPointCount(PolygonCollider2D& self)
{
    return self.GetPolygon2D().GetTotalPointCount();
}

// Refused sides and scales are logged even for a missing collider: they are checked first.
void PolygonCollider2D_CUSTOM_INTERNAL_CALL_CreatePrimitive(ScriptingObject* self, int32_t sides, const Vector2f* scale,
                                                           const Vector2f* offset)
{
    if (sides <= 2)
    {
        LogBindingError(kPrimitiveTooFewSides);
        return;
    }
    // Written so that a NaN axis is refused too.
    if (!(scale->x > 0.0f) || !(scale->y > 0.0f))
    {
        LogBindingError(kPrimitiveScaleNotPositive);
        return;
    }
    if (sides > kMaximumPathOrSideCount)
    {
        LogBindingError(kCountTooLarge, sides);
        return;
    }
    PolygonCollider2D& collider = NativeObjectOrRaise<PolygonCollider2D>(self);
    collider.CreatePrimitive(sides, *scale, *offset, true);
}
