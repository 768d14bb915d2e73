// The natives of area 67 for the members every 3D joint shares: the connected body, the anchors and
// the axis, auto-configuration, the break limits, the two switches and the forces of the last step.
// A null or destroyed joint never reaches them (the registered entries raise first).
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cstdint>

ScriptingObject* Joint_Get_Custom_PropConnectedBody(Joint& self)
{
    Object* body = ResolveObjectReference(self.GetConnectedBody());
    return body != nullptr && body->IsDerivedFrom(g_RigidbodyClassRecord) ? GetManagedWrapper(body) : nullptr;
}

void Joint_Set_Custom_PropConnectedBody(Joint& self, ScriptingObject* value)
{
    // A null or destroyed body asks for none: the joint then holds to the world.
    self.SetConnectedBody(GetInstanceIDOfManagedObject(value));
}

void Joint_CUSTOM_INTERNAL_get_axis(Joint& self, Vector3f* value)
{
    *value = self.GetAxis();
}

void Joint_CUSTOM_INTERNAL_set_axis(Joint& self, const Vector3f* value)
{
    self.SetAxis(*value);
}

void Joint_CUSTOM_INTERNAL_get_anchor(Joint& self, Vector3f* value)
{
    *value = self.GetAnchor();
}

void Joint_CUSTOM_INTERNAL_set_anchor(Joint& self, const Vector3f* value)
{
    self.SetAnchor(*value);
}

void Joint_CUSTOM_INTERNAL_get_connectedAnchor(Joint& self, Vector3f* value)
{
    *value = self.GetConnectedAnchor();
}

void Joint_CUSTOM_INTERNAL_set_connectedAnchor(Joint& self, const Vector3f* value)
{
    self.SetConnectedAnchor(*value);
}

bool Joint_Get_Custom_PropAutoConfigureConnectedAnchor(Joint& self)
{
    return self.GetAutoConfigureConnectedAnchor();
}

void Joint_Set_Custom_PropAutoConfigureConnectedAnchor(Joint& self, uint8_t value)
{
    self.SetAutoConfigureConnectedAnchor(value != 0);
}

float Joint_Get_Custom_PropBreakForce(Joint& self)
{
    return self.GetBreakForce();
}

void Joint_Set_Custom_PropBreakForce(Joint& self, float value)
{
    self.SetBreakForce(value);
}

float Joint_Get_Custom_PropBreakTorque(Joint& self)
{
    return self.GetBreakTorque();
}

void Joint_Set_Custom_PropBreakTorque(Joint& self, float value)
{
    self.SetBreakTorque(value);
}

bool Joint_Get_Custom_PropEnableCollision(Joint& self)
{
    return self.GetEnableCollision();
}

void Joint_Set_Custom_PropEnableCollision(Joint& self, uint8_t value)
{
    self.SetEnableCollision(value != 0);
}

bool Joint_Get_Custom_PropEnablePreprocessing(Joint& self)
{
    return self.GetEnablePreprocessing();
}

void Joint_Set_Custom_PropEnablePreprocessing(Joint& self, uint8_t value)
{
    self.SetEnablePreprocessing(value != 0);
}

void Joint_CUSTOM_INTERNAL_get_currentForce(Joint& self, Vector3f* value)
{
    Vector3f torque;
    self.GetCurrentForces(*value, torque);
}

void Joint_CUSTOM_INTERNAL_get_currentTorque(Joint& self, Vector3f* value)
{
    Vector3f force;
    self.GetCurrentForces(force, *value);
}
