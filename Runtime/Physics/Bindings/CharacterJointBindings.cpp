// The natives of area 67 for the character joint: its swing axis and its limit and spring records
// cross by address in their native layout, the projection switch as a byte (any non-zero byte is
// on). Getters copy the stored values bit for bit; each setter is the component's, with its clamp.
// A null or destroyed joint never reaches them (the registered entries raise first).
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/JointLimits.h"

#include <cstdint>

void CharacterJoint_CUSTOM_INTERNAL_get_swingAxis(CharacterJoint& self, Vector3f* value)
{
    *value = self.GetSwingAxis();
}

void CharacterJoint_CUSTOM_INTERNAL_set_swingAxis(CharacterJoint& self, const Vector3f* value)
{
    self.SetSwingAxis(*value);
}

void CharacterJoint_CUSTOM_INTERNAL_get_twistLimitSpring(CharacterJoint& self, SoftJointLimitSpring* value)
{
    *value = self.GetTwistLimitSpring();
}

void CharacterJoint_CUSTOM_INTERNAL_set_twistLimitSpring(CharacterJoint& self, const SoftJointLimitSpring* value)
{
    self.SetTwistLimitSpring(*value);
}

void CharacterJoint_CUSTOM_INTERNAL_get_swingLimitSpring(CharacterJoint& self, SoftJointLimitSpring* value)
{
    *value = self.GetSwingLimitSpring();
}

void CharacterJoint_CUSTOM_INTERNAL_set_swingLimitSpring(CharacterJoint& self, const SoftJointLimitSpring* value)
{
    self.SetSwingLimitSpring(*value);
}

void CharacterJoint_CUSTOM_INTERNAL_get_lowTwistLimit(CharacterJoint& self, SoftJointLimit* value)
{
    *value = self.GetLowTwistLimit();
}

void CharacterJoint_CUSTOM_INTERNAL_set_lowTwistLimit(CharacterJoint& self, const SoftJointLimit* value)
{
    self.SetLowTwistLimit(*value);
}

void CharacterJoint_CUSTOM_INTERNAL_get_highTwistLimit(CharacterJoint& self, SoftJointLimit* value)
{
    *value = self.GetHighTwistLimit();
}

void CharacterJoint_CUSTOM_INTERNAL_set_highTwistLimit(CharacterJoint& self, const SoftJointLimit* value)
{
    self.SetHighTwistLimit(*value);
}

void CharacterJoint_CUSTOM_INTERNAL_get_swing1Limit(CharacterJoint& self, SoftJointLimit* value)
{
    *value = self.GetSwing1Limit();
}

void CharacterJoint_CUSTOM_INTERNAL_set_swing1Limit(CharacterJoint& self, const SoftJointLimit* value)
{
    self.SetSwing1Limit(*value);
}

void CharacterJoint_CUSTOM_INTERNAL_get_swing2Limit(CharacterJoint& self, SoftJointLimit* value)
{
    *value = self.GetSwing2Limit();
}

void CharacterJoint_CUSTOM_INTERNAL_set_swing2Limit(CharacterJoint& self, const SoftJointLimit* value)
{
    self.SetSwing2Limit(*value);
}

bool CharacterJoint_Get_Custom_PropEnableProjection(CharacterJoint& self)
{
    return self.GetEnableProjection();
}

void CharacterJoint_Set_Custom_PropEnableProjection(CharacterJoint& self, uint8_t value)
{
    self.SetEnableProjection(value != 0);
}

float CharacterJoint_Get_Custom_PropProjectionDistance(CharacterJoint& self)
{
    return self.GetProjectionDistance();
}

void CharacterJoint_Set_Custom_PropProjectionDistance(CharacterJoint& self, float value)
{
    self.SetProjectionDistance(value);
}

float CharacterJoint_Get_Custom_PropProjectionAngle(CharacterJoint& self)
{
    return self.GetProjectionAngle();
}

void CharacterJoint_Set_Custom_PropProjectionAngle(CharacterJoint& self, float value)
{
    self.SetProjectionAngle(value);
}
