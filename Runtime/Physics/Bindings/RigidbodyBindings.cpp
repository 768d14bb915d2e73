// The natives of area 67 for a rigid body's own members: velocities, drags, mass, density, gravity,
// depenetration velocity, kinematic state, constraints, collision settings, forces and torques,
// point velocities, mass frame, pose and moves, interpolation, sleep and solver settings. Each is
// one call of the body's operation (the getters read the kit body where it holds the value; a body
// without one answers its stored value, or 0 for what only the kit holds); the script booleans are
// made 0 or 1. The sweeps are with the other queries. A null or destroyed body never reaches them (the
// registered entries raise first).
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cstdint>

void Rigidbody_CUSTOM_INTERNAL_get_velocity(Rigidbody& self, Vector3f* value)
{
    *value = self.GetVelocity();
}

void Rigidbody_CUSTOM_INTERNAL_set_velocity(Rigidbody& self, const Vector3f* value)
{
    self.SetVelocity(*value);
}

void Rigidbody_CUSTOM_INTERNAL_get_angularVelocity(Rigidbody& self, Vector3f* value)
{
    *value = self.GetAngularVelocity();
}

void Rigidbody_CUSTOM_INTERNAL_set_angularVelocity(Rigidbody& self, const Vector3f* value)
{
    self.SetAngularVelocity(*value);
}

float Rigidbody_Get_Custom_PropDrag(Rigidbody& self)
{
    return self.GetDrag();
}

void Rigidbody_Set_Custom_PropDrag(Rigidbody& self, float value)
{
    self.SetDrag(value);
}

float Rigidbody_Get_Custom_PropAngularDrag(Rigidbody& self)
{
    return self.GetAngularDrag();
}

void Rigidbody_Set_Custom_PropAngularDrag(Rigidbody& self, float value)
{
    self.SetAngularDrag(value);
}

float Rigidbody_Get_Custom_PropMass(Rigidbody& self)
{
    return self.GetKitMass();
}

void Rigidbody_Set_Custom_PropMass(Rigidbody& self, float value)
{
    self.SetMass(value);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_SetDensity(Rigidbody& self, float density)
{
    self.SetDensity(density);
}

bool Rigidbody_Get_Custom_PropUseGravity(Rigidbody& self)
{
    return self.GetUseGravity();
}

void Rigidbody_Set_Custom_PropUseGravity(Rigidbody& self, uint8_t value)
{
    self.SetUseGravity(value != 0);
}

float Rigidbody_Get_Custom_PropMaxDepenetrationVelocity(Rigidbody& self)
{
    return self.GetMaxDepenetrationVelocity();
}

void Rigidbody_Set_Custom_PropMaxDepenetrationVelocity(Rigidbody& self, float value)
{
    self.SetMaxDepenetrationVelocity(value);
}

bool Rigidbody_Get_Custom_PropIsKinematic(Rigidbody& self)
{
    return self.IsKinematic();
}

void Rigidbody_Set_Custom_PropIsKinematic(Rigidbody& self, uint8_t value)
{
    self.SetIsKinematic(value != 0);
}

bool Rigidbody_Get_Custom_PropFreezeRotation(Rigidbody& self)
{
    return self.GetFreezeRotation();
}

void Rigidbody_Set_Custom_PropFreezeRotation(Rigidbody& self, uint8_t value)
{
    self.SetFreezeRotation(value != 0);
}

int32_t Rigidbody_Get_Custom_PropConstraints(Rigidbody& self)
{
    return self.GetConstraints();
}

void Rigidbody_Set_Custom_PropConstraints(Rigidbody& self, int32_t value)
{
    self.SetConstraints(value);
}

int32_t Rigidbody_Get_Custom_PropCollisionDetectionMode(Rigidbody& self)
{
    return self.GetCollisionDetectionMode();
}

void Rigidbody_Set_Custom_PropCollisionDetectionMode(Rigidbody& self, int32_t value)
{
    self.SetCollisionDetectionMode(value);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_AddForce(Rigidbody& self, const Vector3f* force, int32_t mode)
{
    self.AddForce(*force, mode);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_AddRelativeForce(Rigidbody& self, const Vector3f* force, int32_t mode)
{
    self.AddRelativeForce(*force, mode);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_AddTorque(Rigidbody& self, const Vector3f* torque, int32_t mode)
{
    self.AddTorque(*torque, mode);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_AddRelativeTorque(Rigidbody& self, const Vector3f* torque, int32_t mode)
{
    self.AddRelativeTorque(*torque, mode);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_AddForceAtPosition(Rigidbody& self, const Vector3f* force, const Vector3f* position, int32_t mode)
{
    self.AddForceAtPosition(*force, *position, mode);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_AddExplosionForce(Rigidbody& self, float explosionForce, const Vector3f* explosionPosition, float explosionRadius, float upwardsModifier, int32_t mode)
{
    self.AddExplosionForce(explosionForce, *explosionPosition, explosionRadius, upwardsModifier, mode);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_ClosestPointOnBounds(Rigidbody& self, const Vector3f* position, Vector3f* value)
{
    float squaredDistance = 0.0f;
    const Vector3f point = self.ClosestPointOnBounds(*position, &squaredDistance);
    *value = point;
}

void Rigidbody_CUSTOM_INTERNAL_CALL_GetRelativePointVelocity(Rigidbody& self, const Vector3f* relativePoint, Vector3f* value)
{
    const Vector3f velocity = self.GetRelativePointVelocity(*relativePoint);
    *value = velocity;
}

void Rigidbody_CUSTOM_INTERNAL_CALL_GetPointVelocity(Rigidbody& self, const Vector3f* worldPoint, Vector3f* value)
{
    const Vector3f velocity = self.GetPointVelocity(*worldPoint);
    *value = velocity;
}

void Rigidbody_CUSTOM_INTERNAL_get_centerOfMass(Rigidbody& self, Vector3f* value)
{
    *value = self.GetCenterOfMass();
}

void Rigidbody_CUSTOM_INTERNAL_set_centerOfMass(Rigidbody& self, const Vector3f* value)
{
    self.SetCenterOfMass(*value);
}

void Rigidbody_CUSTOM_INTERNAL_get_worldCenterOfMass(Rigidbody& self, Vector3f* value)
{
    *value = self.GetWorldCenterOfMass();
}

void Rigidbody_CUSTOM_INTERNAL_get_inertiaTensorRotation(Rigidbody& self, Quaternionf* value)
{
    *value = self.GetInertiaTensorRotation();
}

void Rigidbody_CUSTOM_INTERNAL_set_inertiaTensorRotation(Rigidbody& self, const Quaternionf* value)
{
    self.SetInertiaTensorRotation(*value);
}

void Rigidbody_CUSTOM_INTERNAL_get_inertiaTensor(Rigidbody& self, Vector3f* value)
{
    *value = self.GetInertiaTensor();
}

void Rigidbody_CUSTOM_INTERNAL_set_inertiaTensor(Rigidbody& self, const Vector3f* value)
{
    self.SetInertiaTensor(*value);
}

bool Rigidbody_Get_Custom_PropDetectCollisions(Rigidbody& self)
{
    return self.GetDetectCollisions();
}

void Rigidbody_Set_Custom_PropDetectCollisions(Rigidbody& self, uint8_t value)
{
    self.SetDetectCollisions(value != 0);
}

bool Rigidbody_Get_Custom_PropUseConeFriction(Rigidbody& self)
{
    // Cone friction is not part of the solver: the setting reads false and takes nothing.
    (void)self;
    return false;
}

void Rigidbody_Set_Custom_PropUseConeFriction(Rigidbody& self, uint8_t value)
{
    (void)self, (void)value;
}

void Rigidbody_CUSTOM_INTERNAL_get_position(Rigidbody& self, Vector3f* value)
{
    *value = self.GetPosition();
}

void Rigidbody_CUSTOM_INTERNAL_set_position(Rigidbody& self, const Vector3f* value)
{
    self.SetPosition(*value);
}

void Rigidbody_CUSTOM_INTERNAL_get_rotation(Rigidbody& self, Quaternionf* value)
{
    *value = self.GetRotation();
}

void Rigidbody_CUSTOM_INTERNAL_set_rotation(Rigidbody& self, const Quaternionf* value)
{
    self.SetRotation(*value);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_MovePosition(Rigidbody& self, const Vector3f* position)
{
    self.MovePosition(*position);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_MoveRotation(Rigidbody& self, const Quaternionf* rot)
{
    self.MoveRotation(*rot);
}

int32_t Rigidbody_Get_Custom_PropInterpolation(Rigidbody& self)
{
    return self.GetInterpolation();
}

void Rigidbody_Set_Custom_PropInterpolation(Rigidbody& self, int32_t value)
{
    self.SetInterpolation(static_cast<uint8_t>(value));
}

void Rigidbody_CUSTOM_INTERNAL_CALL_Sleep(Rigidbody& self)
{
    self.Sleep();
}

bool Rigidbody_CUSTOM_INTERNAL_CALL_IsSleeping(Rigidbody& self)
{
    return self.IsSleeping();
}

void Rigidbody_CUSTOM_INTERNAL_CALL_WakeUp(Rigidbody& self)
{
    self.WakeUp();
}

void Rigidbody_CUSTOM_INTERNAL_CALL_ResetCenterOfMass(Rigidbody& self)
{
    self.ResetCenterOfMass();
}

void Rigidbody_CUSTOM_INTERNAL_CALL_ResetInertiaTensor(Rigidbody& self)
{
    self.ResetInertiaTensor();
}

int32_t Rigidbody_Get_Custom_PropSolverIterations(Rigidbody& self)
{
    return self.GetSolverIterations();
}

void Rigidbody_Set_Custom_PropSolverIterations(Rigidbody& self, int32_t value)
{
    self.SetSolverIterations(value);
}

int32_t Rigidbody_Get_Custom_PropSolverVelocityIterations(Rigidbody& self)
{
    return self.GetSolverVelocityIterations();
}

void Rigidbody_Set_Custom_PropSolverVelocityIterations(Rigidbody& self, int32_t value)
{
    self.SetSolverVelocityIterations(value);
}

float Rigidbody_Get_Custom_PropSleepVelocity(Rigidbody& self)
{
    // The body sleeps by its threshold alone: the two older sleep velocities are inert.
    (void)self;
    return 0.0f;
}

void Rigidbody_Set_Custom_PropSleepVelocity(Rigidbody& self, float value)
{
    (void)self, (void)value;
}

float Rigidbody_Get_Custom_PropSleepAngularVelocity(Rigidbody& self)
{
    (void)self;
    return 0.0f;
}

void Rigidbody_Set_Custom_PropSleepAngularVelocity(Rigidbody& self, float value)
{
    (void)self, (void)value;
}

float Rigidbody_Get_Custom_PropSleepThreshold(Rigidbody& self)
{
    return self.GetSleepThreshold();
}

void Rigidbody_Set_Custom_PropSleepThreshold(Rigidbody& self, float value)
{
    self.SetSleepThreshold(value);
}

float Rigidbody_Get_Custom_PropMaxAngularVelocity(Rigidbody& self)
{
    return self.GetMaxAngularVelocity();
}

void Rigidbody_Set_Custom_PropMaxAngularVelocity(Rigidbody& self, float value)
{
    self.SetMaxAngularVelocity(value);
}
