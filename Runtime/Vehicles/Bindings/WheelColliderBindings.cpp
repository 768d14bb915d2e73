// The natives of area 69: the wheel collider's settings, drive inputs, ground contact, sub-steps,
// sprung mass, pose and speed. A null or destroyed wheel never reaches them (the registered entries
// raise first); float settings are read from their fields, whether or not the wheel is attached.
#include "Runtime/Vehicles/Bindings/WheelColliderBindings.h"

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Vehicles/WheelCollider.h"

#include <cstdint>

void WheelCollider_CUSTOM_INTERNAL_get_center(WheelCollider& self, Vector3f* value)
{
    *value = self.GetCenter();
}

void WheelCollider_CUSTOM_INTERNAL_set_center(WheelCollider& self, const Vector3f* value)
{
    self.SetCenter(*value);
}

float WheelCollider_Get_Custom_PropRadius(WheelCollider& self)
{
    return self.GetRadius();
}

void WheelCollider_Set_Custom_PropRadius(WheelCollider& self, float value)
{
    self.SetRadius(value);
}

float WheelCollider_Get_Custom_PropSuspensionDistance(WheelCollider& self)
{
    return self.GetSuspensionDistance();
}

void WheelCollider_Set_Custom_PropSuspensionDistance(WheelCollider& self, float value)
{
    self.SetSuspensionDistance(value);
}

void WheelCollider_CUSTOM_INTERNAL_get_suspensionSpring(WheelCollider& self, JointSpring* value)
{
    *value = self.GetSuspensionSpring();
}

void WheelCollider_CUSTOM_INTERNAL_set_suspensionSpring(WheelCollider& self, const JointSpring* value)
{
    self.SetSuspensionSpring(*value);
}

float WheelCollider_Get_Custom_PropForceAppPointDistance(WheelCollider& self)
{
    return self.GetForceAppPointDistance();
}

void WheelCollider_Set_Custom_PropForceAppPointDistance(WheelCollider& self, float value)
{
    self.SetForceAppPointDistance(value);
}

float WheelCollider_Get_Custom_PropMass(WheelCollider& self)
{
    return self.GetMass();
}

void WheelCollider_Set_Custom_PropMass(WheelCollider& self, float value)
{
    self.SetMass(value);
}

float WheelCollider_Get_Custom_PropWheelDampingRate(WheelCollider& self)
{
    return self.GetWheelDampingRate();
}

void WheelCollider_Set_Custom_PropWheelDampingRate(WheelCollider& self, float value)
{
    self.SetWheelDampingRate(value);
}

void WheelCollider_CUSTOM_INTERNAL_get_forwardFriction(WheelCollider& self, WheelFrictionCurve* value)
{
    *value = self.GetForwardFriction();
}

void WheelCollider_CUSTOM_INTERNAL_set_forwardFriction(WheelCollider& self, const WheelFrictionCurve* value)
{
    self.SetForwardFriction(*value);
}

void WheelCollider_CUSTOM_INTERNAL_get_sidewaysFriction(WheelCollider& self, WheelFrictionCurve* value)
{
    *value = self.GetSidewaysFriction();
}

void WheelCollider_CUSTOM_INTERNAL_set_sidewaysFriction(WheelCollider& self, const WheelFrictionCurve* value)
{
    self.SetSidewaysFriction(*value);
}

float WheelCollider_Get_Custom_PropMotorTorque(WheelCollider& self)
{
    return self.GetMotorTorque();
}

void WheelCollider_Set_Custom_PropMotorTorque(WheelCollider& self, float value)
{
    self.SetMotorTorque(value);
}

float WheelCollider_Get_Custom_PropBrakeTorque(WheelCollider& self)
{
    return self.GetBrakeTorque();
}

void WheelCollider_Set_Custom_PropBrakeTorque(WheelCollider& self, float value)
{
    self.SetBrakeTorque(value);
}

float WheelCollider_Get_Custom_PropSteerAngle(WheelCollider& self)
{
    return self.GetSteerAngle();
}

void WheelCollider_Set_Custom_PropSteerAngle(WheelCollider& self, float value)
{
    self.SetSteerAngle(value);
}

bool WheelCollider_Get_Custom_PropIsGrounded(WheelCollider& self)
{
    return self.IsGrounded();
}

void WheelCollider_CUSTOM_ConfigureVehicleSubsteps(WheelCollider& self, float speedThreshold, int32_t stepsBelowThreshold,
                                                   int32_t stepsAboveThreshold)
{
    self.ConfigureVehicleSubsteps(speedThreshold, stepsBelowThreshold, stepsAboveThreshold);
}

float WheelCollider_Get_Custom_PropSprungMass(WheelCollider& self)
{
    return self.GetSprungMass();
}

bool WheelCollider_CUSTOM_GetGroundHit(WheelCollider& self, ScriptingWheelHit* hit)
{
    WheelHit native;
    if (!self.GetGroundHit(native))
        return false;
    const Vector3f* vectors[4] = {&native.point, &native.normal, &native.forwardDir, &native.sidewaysDir};
    float* targets[4] = {hit->point, hit->normal, hit->forwardDir, hit->sidewaysDir};
    for (int i = 0; i < 4; ++i)
    {
        targets[i][0] = vectors[i]->x;
        targets[i][1] = vectors[i]->y;
        targets[i][2] = vectors[i]->z;
    }
    hit->force = native.force;
    hit->forwardSlip = native.forwardSlip;
    hit->sidewaysSlip = native.sidewaysSlip;
    ScriptingStoreReference(&hit->collider, native.collider != nullptr ? GetManagedWrapper(native.collider) : nullptr);
    return true;
}

void WheelCollider_CUSTOM_GetWorldPose(WheelCollider& self, Vector3f* pos, Quaternionf* quat)
{
    // Computed into temporaries: the caller's references may alias.
    Vector3f position = *pos;
    Quaternionf rotation = *quat;
    self.GetWorldPose(position, rotation);
    *pos = position;
    *quat = rotation;
}

float WheelCollider_Get_Custom_PropRpm(WheelCollider& self)
{
    return self.GetRpm();
}
