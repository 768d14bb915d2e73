// The natives of area 67 for the configurable joint's own members: the secondary axis, the six
// motions, the limit springs and limits, the drives and their targets, the rotation drive mode,
// projection and the two frame flags. Value records cross by address in their native layout and
// bools as bytes; each setter is the component's, with its clamp. A null or destroyed joint never
// reaches them (the registered entries raise first).
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/JointLimits.h"

#include <cstdint>

void ConfigurableJoint_CUSTOM_INTERNAL_get_secondaryAxis(ConfigurableJoint& self, Vector3f* value)
{
    *value = self.GetSecondaryAxis();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_secondaryAxis(ConfigurableJoint& self, const Vector3f* value)
{
    self.SetSecondaryAxis(*value);
}

int32_t ConfigurableJoint_Get_Custom_PropXMotion(ConfigurableJoint& self)
{
    return self.GetXMotion();
}

void ConfigurableJoint_Set_Custom_PropXMotion(ConfigurableJoint& self, int32_t value)
{
    self.SetXMotion(value);
}

int32_t ConfigurableJoint_Get_Custom_PropYMotion(ConfigurableJoint& self)
{
    return self.GetYMotion();
}

void ConfigurableJoint_Set_Custom_PropYMotion(ConfigurableJoint& self, int32_t value)
{
    self.SetYMotion(value);
}

int32_t ConfigurableJoint_Get_Custom_PropZMotion(ConfigurableJoint& self)
{
    return self.GetZMotion();
}

void ConfigurableJoint_Set_Custom_PropZMotion(ConfigurableJoint& self, int32_t value)
{
    self.SetZMotion(value);
}

int32_t ConfigurableJoint_Get_Custom_PropAngularXMotion(ConfigurableJoint& self)
{
    return self.GetAngularXMotion();
}

void ConfigurableJoint_Set_Custom_PropAngularXMotion(ConfigurableJoint& self, int32_t value)
{
    self.SetAngularXMotion(value);
}

int32_t ConfigurableJoint_Get_Custom_PropAngularYMotion(ConfigurableJoint& self)
{
    return self.GetAngularYMotion();
}

void ConfigurableJoint_Set_Custom_PropAngularYMotion(ConfigurableJoint& self, int32_t value)
{
    self.SetAngularYMotion(value);
}

int32_t ConfigurableJoint_Get_Custom_PropAngularZMotion(ConfigurableJoint& self)
{
    return self.GetAngularZMotion();
}

void ConfigurableJoint_Set_Custom_PropAngularZMotion(ConfigurableJoint& self, int32_t value)
{
    self.SetAngularZMotion(value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_get_linearLimitSpring(ConfigurableJoint& self, SoftJointLimitSpring* value)
{
    *value = self.GetLinearLimitSpring();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_linearLimitSpring(ConfigurableJoint& self, const SoftJointLimitSpring* value)
{
    self.SetLinearLimitSpring(*value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_get_angularXLimitSpring(ConfigurableJoint& self, SoftJointLimitSpring* value)
{
    *value = self.GetAngularXLimitSpring();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_angularXLimitSpring(ConfigurableJoint& self, const SoftJointLimitSpring* value)
{
    self.SetAngularXLimitSpring(*value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_get_angularYZLimitSpring(ConfigurableJoint& self, SoftJointLimitSpring* value)
{
    *value = self.GetAngularYZLimitSpring();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_angularYZLimitSpring(ConfigurableJoint& self, const SoftJointLimitSpring* value)
{
    self.SetAngularYZLimitSpring(*value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_get_linearLimit(ConfigurableJoint& self, SoftJointLimit* value)
{
    *value = self.GetLinearLimit();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_linearLimit(ConfigurableJoint& self, const SoftJointLimit* value)
{
    self.SetLinearLimit(*value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_get_lowAngularXLimit(ConfigurableJoint& self, SoftJointLimit* value)
{
    *value = self.GetLowAngularXLimit();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_lowAngularXLimit(ConfigurableJoint& self, const SoftJointLimit* value)
{
    self.SetLowAngularXLimit(*value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_get_highAngularXLimit(ConfigurableJoint& self, SoftJointLimit* value)
{
    *value = self.GetHighAngularXLimit();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_highAngularXLimit(ConfigurableJoint& self, const SoftJointLimit* value)
{
    self.SetHighAngularXLimit(*value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_get_angularYLimit(ConfigurableJoint& self, SoftJointLimit* value)
{
    *value = self.GetAngularYLimit();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_angularYLimit(ConfigurableJoint& self, const SoftJointLimit* value)
{
    self.SetAngularYLimit(*value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_get_angularZLimit(ConfigurableJoint& self, SoftJointLimit* value)
{
    *value = self.GetAngularZLimit();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_angularZLimit(ConfigurableJoint& self, const SoftJointLimit* value)
{
    self.SetAngularZLimit(*value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_get_targetPosition(ConfigurableJoint& self, Vector3f* value)
{
    *value = self.GetTargetPosition();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_targetPosition(ConfigurableJoint& self, const Vector3f* value)
{
    self.SetTargetPosition(*value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_get_targetVelocity(ConfigurableJoint& self, Vector3f* value)
{
    *value = self.GetTargetVelocity();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_targetVelocity(ConfigurableJoint& self, const Vector3f* value)
{
    self.SetTargetVelocity(*value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_get_xDrive(ConfigurableJoint& self, JointDrive* value)
{
    *value = self.GetXDrive();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_xDrive(ConfigurableJoint& self, const JointDrive* value)
{
    self.SetXDrive(*value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_get_yDrive(ConfigurableJoint& self, JointDrive* value)
{
    *value = self.GetYDrive();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_yDrive(ConfigurableJoint& self, const JointDrive* value)
{
    self.SetYDrive(*value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_get_zDrive(ConfigurableJoint& self, JointDrive* value)
{
    *value = self.GetZDrive();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_zDrive(ConfigurableJoint& self, const JointDrive* value)
{
    self.SetZDrive(*value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_get_targetRotation(ConfigurableJoint& self, Quaternionf* value)
{
    *value = self.GetTargetRotation();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_targetRotation(ConfigurableJoint& self, const Quaternionf* value)
{
    self.SetTargetRotation(*value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_get_targetAngularVelocity(ConfigurableJoint& self, Vector3f* value)
{
    *value = self.GetTargetAngularVelocity();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_targetAngularVelocity(ConfigurableJoint& self, const Vector3f* value)
{
    self.SetTargetAngularVelocity(*value);
}

int32_t ConfigurableJoint_Get_Custom_PropRotationDriveMode(ConfigurableJoint& self)
{
    return self.GetRotationDriveMode();
}

void ConfigurableJoint_Set_Custom_PropRotationDriveMode(ConfigurableJoint& self, int32_t value)
{
    self.SetRotationDriveMode(value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_get_angularXDrive(ConfigurableJoint& self, JointDrive* value)
{
    *value = self.GetAngularXDrive();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_angularXDrive(ConfigurableJoint& self, const JointDrive* value)
{
    self.SetAngularXDrive(*value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_get_angularYZDrive(ConfigurableJoint& self, JointDrive* value)
{
    *value = self.GetAngularYZDrive();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_angularYZDrive(ConfigurableJoint& self, const JointDrive* value)
{
    self.SetAngularYZDrive(*value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_get_slerpDrive(ConfigurableJoint& self, JointDrive* value)
{
    *value = self.GetSlerpDrive();
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_slerpDrive(ConfigurableJoint& self, const JointDrive* value)
{
    self.SetSlerpDrive(*value);
}

int32_t ConfigurableJoint_Get_Custom_PropProjectionMode(ConfigurableJoint& self)
{
    return self.GetProjectionMode();
}

void ConfigurableJoint_Set_Custom_PropProjectionMode(ConfigurableJoint& self, int32_t value)
{
    self.SetProjectionMode(value);
}

float ConfigurableJoint_Get_Custom_PropProjectionDistance(ConfigurableJoint& self)
{
    return self.GetProjectionDistance();
}

void ConfigurableJoint_Set_Custom_PropProjectionDistance(ConfigurableJoint& self, float value)
{
    self.SetProjectionDistance(value);
}

float ConfigurableJoint_Get_Custom_PropProjectionAngle(ConfigurableJoint& self)
{
    return self.GetProjectionAngle();
}

void ConfigurableJoint_Set_Custom_PropProjectionAngle(ConfigurableJoint& self, float value)
{
    self.SetProjectionAngle(value);
}

bool ConfigurableJoint_Get_Custom_PropConfiguredInWorldSpace(ConfigurableJoint& self)
{
    return self.GetConfiguredInWorldSpace();
}

void ConfigurableJoint_Set_Custom_PropConfiguredInWorldSpace(ConfigurableJoint& self, uint8_t value)
{
    self.SetConfiguredInWorldSpace(value != 0);
}

bool ConfigurableJoint_Get_Custom_PropSwapBodies(ConfigurableJoint& self)
{
    return self.GetSwapBodies();
}

void ConfigurableJoint_Set_Custom_PropSwapBodies(ConfigurableJoint& self, uint8_t value)
{
    self.SetSwapBodies(value != 0);
}
