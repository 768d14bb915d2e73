// The natives of area 68 for the 2D rigid body: pose and velocity, mass, material and inertia,
// damping, gravity, body type and constraints, sleeping, simulation and contact queries, forces and
// frame conversions. Each reads a stored field or makes one call of the body's operation, which
// owns the clamps, wake-ups and static-body warnings; script booleans are made 0 or 1. A null or
// destroyed body never reaches them (the registered entries raise first).
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Physics2D/Bindings/Physics2DBindingSupport.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cstdint>

using namespace Physics2DBindingSupport;
using namespace Physics2DQueryBindingsDetail;

// ---- Pose and velocity --------------------------------------------------------------------------

void Rigidbody2D_CUSTOM_INTERNAL_get_position(Rigidbody2D& self, Vector2f* value)
{
    *value = self.GetPosition();
}

void Rigidbody2D_CUSTOM_INTERNAL_set_position(Rigidbody2D& self, const Vector2f* value)
{
    const Vector2f position = *value;
    self.SetPosition(position);
}

float Rigidbody2D_Get_Custom_PropRotation(Rigidbody2D& self)
{
    return self.GetRotation();
}

void Rigidbody2D_Set_Custom_PropRotation(Rigidbody2D& self, float value)
{
    self.SetRotation(value);
}

void Rigidbody2D_CUSTOM_INTERNAL_CALL_MovePosition(Rigidbody2D& self, const Vector2f* position)
{
    const Vector2f target = *position;
    self.MovePosition(target);
}

void Rigidbody2D_CUSTOM_INTERNAL_CALL_MoveRotation(Rigidbody2D& self, float angle)
{
    self.MoveRotation(angle);
}

void Rigidbody2D_CUSTOM_INTERNAL_get_velocity(Rigidbody2D& self, Vector2f* value)
{
    *value = self.GetVelocity();
}

void Rigidbody2D_CUSTOM_INTERNAL_set_velocity(Rigidbody2D& self, const Vector2f* value)
{
    const Vector2f velocity = *value;
    self.SetVelocity(velocity);
}

float Rigidbody2D_Get_Custom_PropAngularVelocity(Rigidbody2D& self)
{
    return self.GetAngularVelocity();
}

void Rigidbody2D_Set_Custom_PropAngularVelocity(Rigidbody2D& self, float value)
{
    self.SetAngularVelocity(value);
}

// ---- Mass, material and inertia -----------------------------------------------------------------

bool Rigidbody2D_Get_Custom_PropUseAutoMass(Rigidbody2D& self)
{
    return self.GetUseAutoMass();
}

void Rigidbody2D_Set_Custom_PropUseAutoMass(Rigidbody2D& self, uint8_t value)
{
    self.SetUseAutoMass(value != 0);
}

float Rigidbody2D_Get_Custom_PropMass(Rigidbody2D& self)
{
    return self.GetMass();
}

void Rigidbody2D_Set_Custom_PropMass(Rigidbody2D& self, float value)
{
    self.SetMass(value);
}

ScriptingObject* Rigidbody2D_Get_Custom_PropSharedMaterial(Rigidbody2D& self)
{
    return GetManagedWrapper(ResolveStoredReference(self.GetSharedMaterial()));
}

void Rigidbody2D_Set_Custom_PropSharedMaterial(Rigidbody2D& self, ScriptingObject* value)
{
    self.SetSharedMaterial(GetInstanceIDOfManagedObject(value));
}

void Rigidbody2D_CUSTOM_INTERNAL_get_centerOfMass(Rigidbody2D& self, Vector2f* value)
{
    *value = self.GetCenterOfMass();
}

void Rigidbody2D_CUSTOM_INTERNAL_set_centerOfMass(Rigidbody2D& self, const Vector2f* value)
{
    const Vector2f center = *value;
    self.SetCenterOfMass(center);
}

void Rigidbody2D_CUSTOM_INTERNAL_get_worldCenterOfMass(Rigidbody2D& self, Vector2f* value)
{
    *value = self.GetWorldCenterOfMass();
}

float Rigidbody2D_Get_Custom_PropInertia(Rigidbody2D& self)
{
    return self.GetInertia();
}

void Rigidbody2D_Set_Custom_PropInertia(Rigidbody2D& self, float value)
{
    self.SetInertia(value);
}

// ---- Damping, gravity, body type and constraints ------------------------------------------------

float Rigidbody2D_Get_Custom_PropDrag(Rigidbody2D& self)
{
    return self.GetLinearDrag();
}

void Rigidbody2D_Set_Custom_PropDrag(Rigidbody2D& self, float value)
{
    self.SetDrag(value);
}

float Rigidbody2D_Get_Custom_PropAngularDrag(Rigidbody2D& self)
{
    return self.GetAngularDrag();
}

void Rigidbody2D_Set_Custom_PropAngularDrag(Rigidbody2D& self, float value)
{
    self.SetAngularDrag(value);
}

float Rigidbody2D_Get_Custom_PropGravityScale(Rigidbody2D& self)
{
    return self.GetGravityScale();
}

void Rigidbody2D_Set_Custom_PropGravityScale(Rigidbody2D& self, float value)
{
    self.SetGravityScale(value);
}

int32_t Rigidbody2D_Get_Custom_PropBodyType(Rigidbody2D& self)
{
    return self.GetBodyType();
}

// Not forced: setting the current type does nothing.
void Rigidbody2D_Set_Custom_PropBodyType(Rigidbody2D& self, int32_t value)
{
    self.SetBodyType(value, false);
}

void Rigidbody2D_CUSTOM_SetDragBehaviour(Rigidbody2D& self, uint8_t dragged)
{
    self.SetDragBehaviour(dragged != 0);
}

bool Rigidbody2D_Get_Custom_PropUseFullKinematicContacts(Rigidbody2D& self)
{
    return self.GetUseFullKinematicContacts();
}

void Rigidbody2D_Set_Custom_PropUseFullKinematicContacts(Rigidbody2D& self, uint8_t value)
{
    self.SetUseFullKinematicContacts(value != 0);
}

// The old name of freezeRotation: both read and write the rotation bit of the constraints.
bool Rigidbody2D_Get_Custom_PropFixedAngle(Rigidbody2D& self)
{
    return (self.GetConstraints() & kConstraintFreezeRotation) != 0;
}

void Rigidbody2D_Set_Custom_PropFixedAngle(Rigidbody2D& self, uint8_t value)
{
    self.SetFreezeRotation(value != 0);
}

bool Rigidbody2D_Get_Custom_PropFreezeRotation(Rigidbody2D& self)
{
    return (self.GetConstraints() & kConstraintFreezeRotation) != 0;
}

void Rigidbody2D_Set_Custom_PropFreezeRotation(Rigidbody2D& self, uint8_t value)
{
    self.SetFreezeRotation(value != 0);
}

int32_t Rigidbody2D_Get_Custom_PropConstraints(Rigidbody2D& self)
{
    return self.GetConstraints();
}

void Rigidbody2D_Set_Custom_PropConstraints(Rigidbody2D& self, int32_t value)
{
    self.SetConstraints(value);
}

// ---- Sleeping, simulation, interpolation and contact queries ------------------------------------

bool Rigidbody2D_CUSTOM_IsSleeping(Rigidbody2D& self)
{
    return self.IsSleeping();
}

bool Rigidbody2D_CUSTOM_IsAwake(Rigidbody2D& self)
{
    return !self.IsSleeping();
}

void Rigidbody2D_CUSTOM_Sleep(Rigidbody2D& self)
{
    self.SetSleeping(true);
}

void Rigidbody2D_CUSTOM_WakeUp(Rigidbody2D& self)
{
    self.SetSleeping(false);
}

bool Rigidbody2D_Get_Custom_PropSimulated(Rigidbody2D& self)
{
    return self.GetSimulated();
}

// Switching simulation back on puts the solver body where the Transform now stands.
void Rigidbody2D_Set_Custom_PropSimulated(Rigidbody2D& self, uint8_t value)
{
    self.SetSimulated(value != 0, true);
}

int32_t Rigidbody2D_Get_Custom_PropInterpolation(Rigidbody2D& self)
{
    return self.GetInterpolation();
}

void Rigidbody2D_Set_Custom_PropInterpolation(Rigidbody2D& self, int32_t value)
{
    self.SetInterpolation(value);
}

int32_t Rigidbody2D_Get_Custom_PropSleepMode(Rigidbody2D& self)
{
    return self.GetSleepMode();
}

void Rigidbody2D_Set_Custom_PropSleepMode(Rigidbody2D& self, int32_t value)
{
    self.SetSleepMode(value);
}

int32_t Rigidbody2D_Get_Custom_PropCollisionDetectionMode(Rigidbody2D& self)
{
    return self.GetCollisionDetectionMode();
}

void Rigidbody2D_Set_Custom_PropCollisionDetectionMode(Rigidbody2D& self, int32_t value)
{
    self.SetCollisionDetectionMode(value);
}

// A null or destroyed collider arrives as null and is touched by nothing.
bool Rigidbody2D_CUSTOM_IsTouching(Rigidbody2D& self, ScriptingObject* collider)
{
    return self.IsTouching(static_cast<const Collider2D*>(GetScriptingObjectNativePointer(collider)));
}

bool Rigidbody2D_CUSTOM_IsTouchingLayers(Rigidbody2D& self, int32_t layerMask)
{
    return self.IsTouchingLayers(static_cast<uint32_t>(layerMask));
}

bool Rigidbody2D_CUSTOM_INTERNAL_CALL_OverlapPoint(Rigidbody2D& self, const Vector2f* point)
{
    const Vector2f worldPoint = *point;
    return self.OverlapPoint(worldPoint);
}

// The sweeps run even for an empty array, as the body's cast decides; the records gather natively
// and reach the script's array whole, their colliders turned into wrappers.
int32_t Rigidbody2D_CUSTOM_INTERNAL_CALL_Cast(Rigidbody2D& self, const Vector2f* direction, ScriptingObject* results,
                                             float distance)
{
    const int32_t capacity = CapacityOf(results);
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    hits.resize_uninitialized(static_cast<size_t>(capacity));
    const int32_t count = self.Cast(*direction, distance, hits.data(), capacity);
    hits.resize_uninitialized(static_cast<size_t>(count > 0 ? count : 0));
    return WriteHitsToArray(hits, results);
}

// ---- Forces and frame conversions ---------------------------------------------------------------

void Rigidbody2D_CUSTOM_INTERNAL_CALL_AddForce(Rigidbody2D& self, const Vector2f* force, int32_t mode)
{
    const Vector2f value = *force;
    self.AddForce(value, mode);
}

void Rigidbody2D_CUSTOM_INTERNAL_CALL_AddRelativeForce(Rigidbody2D& self, const Vector2f* relativeForce, int32_t mode)
{
    const Vector2f value = *relativeForce;
    self.AddRelativeForce(value, mode);
}

void Rigidbody2D_CUSTOM_INTERNAL_CALL_AddForceAtPosition(Rigidbody2D& self, const Vector2f* force,
                                                         const Vector2f* position, int32_t mode)
{
    const Vector2f value = *force;
    const Vector2f at = *position;
    self.AddForceAtPosition(value, at, mode);
}

void Rigidbody2D_CUSTOM_AddTorque(Rigidbody2D& self, float torque, int32_t mode)
{
    self.AddTorque(torque, mode);
}

void Rigidbody2D_CUSTOM_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint(Rigidbody2D& self, const Vector2f* point,
                                                                          Vector2f* value)
{
    *value = self.GetPoint(Vector2f(*point));
}

void Rigidbody2D_CUSTOM_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint(Rigidbody2D& self,
                                                                                  const Vector2f* relativePoint,
                                                                                  Vector2f* value)
{
    *value = self.GetRelativePoint(Vector2f(*relativePoint));
}

void Rigidbody2D_CUSTOM_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector(Rigidbody2D& self, const Vector2f* vector,
                                                                           Vector2f* value)
{
    *value = self.GetVector(Vector2f(*vector));
}

void Rigidbody2D_CUSTOM_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector(Rigidbody2D& self,
                                                                                   const Vector2f* relativeVector,
                                                                                   Vector2f* value)
{
    *value = self.GetRelativeVector(Vector2f(*relativeVector));
}

void Rigidbody2D_CUSTOM_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity(Rigidbody2D& self,
                                                                                  const Vector2f* point,
                                                                                  Vector2f* value)
{
    *value = self.GetPointVelocity(Vector2f(*point));
}

void Rigidbody2D_CUSTOM_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity(Rigidbody2D& self,
                                                                                          const Vector2f* relativePoint,
                                                                                          Vector2f* value)
{
    *value = self.GetRelativePointVelocity(Vector2f(*relativePoint));
}
