// The natives of area 67 for a rigid body's velocities, drags, mass, density, gravity use and
// maximum depenetration velocity. Each is one call of the body's operation: the getters read the
// kit body (a body without one answers its stored value, or 0 for what only the kit holds) and the
// setters store and hand the value on. A null or destroyed body never reaches them (the
// registered entries raise first).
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
