// The natives of area 67 for the hinge joint: its three records cross by address in their native
// layout (the motor's free spin as a 32-bit integer), its switches as bytes (any non-zero byte is
// on), and its angle and speed as read from the bodies. Each setter is the component's, with its
// clamp. A null or destroyed joint never reaches them (the registered entries raise first).
#include "Runtime/Physics/HingeJoint.h"

#include <cstdint>

void HingeJoint_CUSTOM_INTERNAL_get_motor(HingeJoint& self, JointMotor* value)
{
    *value = self.GetMotor();
}

void HingeJoint_CUSTOM_INTERNAL_set_motor(HingeJoint& self, const JointMotor* value)
{
    self.SetMotor(*value);
}

void HingeJoint_CUSTOM_INTERNAL_get_limits(HingeJoint& self, JointLimits* value)
{
    *value = self.GetLimits();
}

void HingeJoint_CUSTOM_INTERNAL_set_limits(HingeJoint& self, const JointLimits* value)
{
    self.SetLimits(*value);
}

void HingeJoint_CUSTOM_INTERNAL_get_spring(HingeJoint& self, JointSpring* value)
{
    *value = self.GetSpring();
}

void HingeJoint_CUSTOM_INTERNAL_set_spring(HingeJoint& self, const JointSpring* value)
{
    self.SetSpring(*value);
}

bool HingeJoint_Get_Custom_PropUseMotor(HingeJoint& self)
{
    return self.GetUseMotor();
}

void HingeJoint_Set_Custom_PropUseMotor(HingeJoint& self, uint8_t value)
{
    self.SetUseMotor(value != 0);
}

bool HingeJoint_Get_Custom_PropUseLimits(HingeJoint& self)
{
    return self.GetUseLimits();
}

void HingeJoint_Set_Custom_PropUseLimits(HingeJoint& self, uint8_t value)
{
    self.SetUseLimits(value != 0);
}

bool HingeJoint_Get_Custom_PropUseSpring(HingeJoint& self)
{
    return self.GetUseSpring();
}

void HingeJoint_Set_Custom_PropUseSpring(HingeJoint& self, uint8_t value)
{
    self.SetUseSpring(value != 0);
}

float HingeJoint_Get_Custom_PropVelocity(HingeJoint& self)
{
    return self.GetVelocity();
}

float HingeJoint_Get_Custom_PropAngle(HingeJoint& self)
{
    return self.GetAngle();
}
