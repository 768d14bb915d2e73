// The natives of area 68 for the 2D joints: the base's connection, collision flag, break limits and
// reactions, the anchors, and each kind's settings and live read-outs. Plain getters read the stored
// field; setters hand the value to the joint, which clamps it and updates or rebuilds its solver
// joint; read-outs ask the joint, which answers zero without a solver joint. Script booleans are made
// 0 or 1. A null or destroyed joint never reaches them (the registered entries raise first).
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Physics2D/Bindings/Physics2DBindingSupport.h"
#include "Runtime/Physics2D/Joints/DistanceJoints2D.h"
#include "Runtime/Physics2D/Joints/HingeJoint2D.h"
#include "Runtime/Physics2D/Joints/Joint2D.h"
#include "Runtime/Physics2D/Joints/SliderJoints2D.h"

#include <cstdint>

using namespace Physics2DBindingSupport;

// ---- Joint2D ------------------------------------------------------------------------------------

ScriptingObject* Joint2D_Get_Custom_PropConnectedBody(Joint2D& self)
{
    return GetManagedWrapper(ResolveStoredReference(self.GetConnectedBody()));
}

void Joint2D_Set_Custom_PropConnectedBody(Joint2D& self, ScriptingObject* value)
{
    self.SetConnectedBody(GetInstanceIDOfManagedObject(value));
}

bool Joint2D_Get_Custom_PropEnableCollision(Joint2D& self)
{
    return self.GetEnableCollision();
}

void Joint2D_Set_Custom_PropEnableCollision(Joint2D& self, uint8_t value)
{
    self.SetEnableCollision(value != 0);
}

float Joint2D_Get_Custom_PropBreakForce(Joint2D& self)
{
    return self.GetBreakForce();
}

void Joint2D_Set_Custom_PropBreakForce(Joint2D& self, float value)
{
    self.SetBreakForce(value);
}

float Joint2D_Get_Custom_PropBreakTorque(Joint2D& self)
{
    return self.GetBreakTorque();
}

void Joint2D_Set_Custom_PropBreakTorque(Joint2D& self, float value)
{
    self.SetBreakTorque(value);
}

void Joint2D_CUSTOM_Joint2D_CUSTOM_INTERNAL_GetReactionForce(Joint2D& joint, float timeStep, Vector2f* value)
{
    *value = joint.GetReactionForce(timeStep);
}

float Joint2D_CUSTOM_INTERNAL_CALL_GetReactionTorque(Joint2D& self, float timeStep)
{
    return self.GetReactionTorque(timeStep);
}

// ---- AnchoredJoint2D ----------------------------------------------------------------------------

void AnchoredJoint2D_CUSTOM_INTERNAL_get_anchor(AnchoredJoint2D& self, Vector2f* value)
{
    *value = self.GetAnchor();
}

void AnchoredJoint2D_CUSTOM_INTERNAL_set_anchor(AnchoredJoint2D& self, const Vector2f* value)
{
    const Vector2f copy = *value;
    self.SetAnchor(copy);
}

void AnchoredJoint2D_CUSTOM_INTERNAL_get_connectedAnchor(AnchoredJoint2D& self, Vector2f* value)
{
    *value = self.GetConnectedAnchor();
}

void AnchoredJoint2D_CUSTOM_INTERNAL_set_connectedAnchor(AnchoredJoint2D& self, const Vector2f* value)
{
    const Vector2f copy = *value;
    self.SetConnectedAnchor(copy);
}

bool AnchoredJoint2D_Get_Custom_PropAutoConfigureConnectedAnchor(AnchoredJoint2D& self)
{
    return self.GetAutoConfigureConnectedAnchor();
}

void AnchoredJoint2D_Set_Custom_PropAutoConfigureConnectedAnchor(AnchoredJoint2D& self, uint8_t value)
{
    self.SetAutoConfigureConnectedAnchor(value != 0);
}

// ---- SpringJoint2D ------------------------------------------------------------------------------

bool SpringJoint2D_Get_Custom_PropAutoConfigureDistance(SpringJoint2D& self)
{
    return self.GetAutoConfigureDistance();
}

void SpringJoint2D_Set_Custom_PropAutoConfigureDistance(SpringJoint2D& self, uint8_t value)
{
    self.SetAutoConfigureDistance(value != 0);
}

float SpringJoint2D_Get_Custom_PropDistance(SpringJoint2D& self)
{
    return self.GetDistance();
}

void SpringJoint2D_Set_Custom_PropDistance(SpringJoint2D& self, float value)
{
    self.SetDistance(value);
}

float SpringJoint2D_Get_Custom_PropDampingRatio(SpringJoint2D& self)
{
    return self.GetDampingRatio();
}

void SpringJoint2D_Set_Custom_PropDampingRatio(SpringJoint2D& self, float value)
{
    self.SetDampingRatio(value);
}

float SpringJoint2D_Get_Custom_PropFrequency(SpringJoint2D& self)
{
    return self.GetFrequency();
}

void SpringJoint2D_Set_Custom_PropFrequency(SpringJoint2D& self, float value)
{
    self.SetFrequency(value);
}

// ---- DistanceJoint2D ----------------------------------------------------------------------------

bool DistanceJoint2D_Get_Custom_PropAutoConfigureDistance(DistanceJoint2D& self)
{
    return self.GetAutoConfigureDistance();
}

void DistanceJoint2D_Set_Custom_PropAutoConfigureDistance(DistanceJoint2D& self, uint8_t value)
{
    self.SetAutoConfigureDistance(value != 0);
}

float DistanceJoint2D_Get_Custom_PropDistance(DistanceJoint2D& self)
{
    return self.GetDistance();
}

void DistanceJoint2D_Set_Custom_PropDistance(DistanceJoint2D& self, float value)
{
    self.SetDistance(value);
}

bool DistanceJoint2D_Get_Custom_PropMaxDistanceOnly(DistanceJoint2D& self)
{
    return self.GetMaxDistanceOnly();
}

void DistanceJoint2D_Set_Custom_PropMaxDistanceOnly(DistanceJoint2D& self, uint8_t value)
{
    self.SetMaxDistanceOnly(value != 0);
}

// ---- FrictionJoint2D ----------------------------------------------------------------------------

float FrictionJoint2D_Get_Custom_PropMaxForce(FrictionJoint2D& self)
{
    return self.GetMaxForce();
}

void FrictionJoint2D_Set_Custom_PropMaxForce(FrictionJoint2D& self, float value)
{
    self.SetMaxForce(value);
}

float FrictionJoint2D_Get_Custom_PropMaxTorque(FrictionJoint2D& self)
{
    return self.GetMaxTorque();
}

void FrictionJoint2D_Set_Custom_PropMaxTorque(FrictionJoint2D& self, float value)
{
    self.SetMaxTorque(value);
}

// ---- HingeJoint2D -------------------------------------------------------------------------------

bool HingeJoint2D_Get_Custom_PropUseMotor(HingeJoint2D& self)
{
    return self.GetUseMotor();
}

void HingeJoint2D_Set_Custom_PropUseMotor(HingeJoint2D& self, uint8_t value)
{
    self.SetUseMotor(value != 0);
}

bool HingeJoint2D_Get_Custom_PropUseLimits(HingeJoint2D& self)
{
    return self.GetUseLimits();
}

void HingeJoint2D_Set_Custom_PropUseLimits(HingeJoint2D& self, uint8_t value)
{
    self.SetUseLimits(value != 0);
}

void HingeJoint2D_CUSTOM_INTERNAL_get_motor(HingeJoint2D& self, JointMotor2D* value)
{
    *value = self.GetMotor();
}

void HingeJoint2D_CUSTOM_INTERNAL_set_motor(HingeJoint2D& self, const JointMotor2D* value)
{
    const JointMotor2D copy = *value;
    self.SetMotor(copy);
}

void HingeJoint2D_CUSTOM_INTERNAL_get_limits(HingeJoint2D& self, JointAngleLimits2D* value)
{
    *value = self.GetLimits();
}

void HingeJoint2D_CUSTOM_INTERNAL_set_limits(HingeJoint2D& self, const JointAngleLimits2D* value)
{
    const JointAngleLimits2D copy = *value;
    self.SetLimits(copy);
}

int32_t HingeJoint2D_Get_Custom_PropLimitState(HingeJoint2D& self)
{
    return self.GetLimitState();
}

float HingeJoint2D_Get_Custom_PropReferenceAngle(HingeJoint2D& self)
{
    return self.GetReferenceAngle();
}

float HingeJoint2D_Get_Custom_PropJointAngle(HingeJoint2D& self)
{
    return self.GetJointAngle();
}

float HingeJoint2D_Get_Custom_PropJointSpeed(HingeJoint2D& self)
{
    return self.GetJointSpeed();
}

float HingeJoint2D_CUSTOM_INTERNAL_CALL_GetMotorTorque(HingeJoint2D& self, float timeStep)
{
    return self.GetMotorTorque(timeStep);
}

// ---- RelativeJoint2D ----------------------------------------------------------------------------

float RelativeJoint2D_Get_Custom_PropMaxForce(RelativeJoint2D& self)
{
    return self.GetMaxForce();
}

void RelativeJoint2D_Set_Custom_PropMaxForce(RelativeJoint2D& self, float value)
{
    self.SetMaxForce(value);
}

float RelativeJoint2D_Get_Custom_PropMaxTorque(RelativeJoint2D& self)
{
    return self.GetMaxTorque();
}

void RelativeJoint2D_Set_Custom_PropMaxTorque(RelativeJoint2D& self, float value)
{
    self.SetMaxTorque(value);
}

float RelativeJoint2D_Get_Custom_PropCorrectionScale(RelativeJoint2D& self)
{
    return self.GetCorrectionScale();
}

void RelativeJoint2D_Set_Custom_PropCorrectionScale(RelativeJoint2D& self, float value)
{
    self.SetCorrectionScale(value);
}

bool RelativeJoint2D_Get_Custom_PropAutoConfigureOffset(RelativeJoint2D& self)
{
    return self.GetAutoConfigureOffset();
}

void RelativeJoint2D_Set_Custom_PropAutoConfigureOffset(RelativeJoint2D& self, uint8_t value)
{
    self.SetAutoConfigureOffset(value != 0);
}

void RelativeJoint2D_CUSTOM_INTERNAL_get_linearOffset(RelativeJoint2D& self, Vector2f* value)
{
    *value = self.GetLinearOffset();
}

void RelativeJoint2D_CUSTOM_INTERNAL_set_linearOffset(RelativeJoint2D& self, const Vector2f* value)
{
    const Vector2f copy = *value;
    self.SetLinearOffset(copy);
}

float RelativeJoint2D_Get_Custom_PropAngularOffset(RelativeJoint2D& self)
{
    return self.GetAngularOffset();
}

void RelativeJoint2D_Set_Custom_PropAngularOffset(RelativeJoint2D& self, float value)
{
    self.SetAngularOffset(value);
}

void RelativeJoint2D_CUSTOM_INTERNAL_get_target(RelativeJoint2D& self, Vector2f* value)
{
    *value = self.GetTarget();
}

// ---- SliderJoint2D ------------------------------------------------------------------------------

bool SliderJoint2D_Get_Custom_PropAutoConfigureAngle(SliderJoint2D& self)
{
    return self.GetAutoConfigureAngle();
}

void SliderJoint2D_Set_Custom_PropAutoConfigureAngle(SliderJoint2D& self, uint8_t value)
{
    self.SetAutoConfigureAngle(value != 0);
}

float SliderJoint2D_Get_Custom_PropAngle(SliderJoint2D& self)
{
    return self.GetAngle();
}

void SliderJoint2D_Set_Custom_PropAngle(SliderJoint2D& self, float value)
{
    self.SetAngle(value);
}

bool SliderJoint2D_Get_Custom_PropUseMotor(SliderJoint2D& self)
{
    return self.GetUseMotor();
}

void SliderJoint2D_Set_Custom_PropUseMotor(SliderJoint2D& self, uint8_t value)
{
    self.SetUseMotor(value != 0);
}

bool SliderJoint2D_Get_Custom_PropUseLimits(SliderJoint2D& self)
{
    return self.GetUseLimits();
}

void SliderJoint2D_Set_Custom_PropUseLimits(SliderJoint2D& self, uint8_t value)
{
    self.SetUseLimits(value != 0);
}

void SliderJoint2D_CUSTOM_INTERNAL_get_motor(SliderJoint2D& self, JointMotor2D* value)
{
    *value = self.GetMotor();
}

void SliderJoint2D_CUSTOM_INTERNAL_set_motor(SliderJoint2D& self, const JointMotor2D* value)
{
    const JointMotor2D copy = *value;
    self.SetMotor(copy);
}

void SliderJoint2D_CUSTOM_INTERNAL_get_limits(SliderJoint2D& self, JointTranslationLimits2D* value)
{
    *value = self.GetLimits();
}

void SliderJoint2D_CUSTOM_INTERNAL_set_limits(SliderJoint2D& self, const JointTranslationLimits2D* value)
{
    const JointTranslationLimits2D copy = *value;
    self.SetLimits(copy);
}

int32_t SliderJoint2D_Get_Custom_PropLimitState(SliderJoint2D& self)
{
    return self.GetLimitState();
}

float SliderJoint2D_Get_Custom_PropReferenceAngle(SliderJoint2D& self)
{
    return self.GetReferenceAngle();
}

float SliderJoint2D_Get_Custom_PropJointTranslation(SliderJoint2D& self)
{
    return self.GetJointTranslation();
}

float SliderJoint2D_Get_Custom_PropJointSpeed(SliderJoint2D& self)
{
    return self.GetJointSpeed();
}

float SliderJoint2D_CUSTOM_INTERNAL_CALL_GetMotorForce(SliderJoint2D& self, float timeStep)
{
    return self.GetMotorForce(timeStep);
}

// ---- TargetJoint2D ------------------------------------------------------------------------------

void TargetJoint2D_CUSTOM_INTERNAL_get_anchor(TargetJoint2D& self, Vector2f* value)
{
    *value = self.GetAnchor();
}

void TargetJoint2D_CUSTOM_INTERNAL_set_anchor(TargetJoint2D& self, const Vector2f* value)
{
    const Vector2f copy = *value;
    self.SetAnchor(copy);
}

void TargetJoint2D_CUSTOM_INTERNAL_get_target(TargetJoint2D& self, Vector2f* value)
{
    *value = self.GetTarget();
}

void TargetJoint2D_CUSTOM_INTERNAL_set_target(TargetJoint2D& self, const Vector2f* value)
{
    const Vector2f copy = *value;
    self.SetTarget(copy);
}

bool TargetJoint2D_Get_Custom_PropAutoConfigureTarget(TargetJoint2D& self)
{
    return self.GetAutoConfigureTarget();
}

void TargetJoint2D_Set_Custom_PropAutoConfigureTarget(TargetJoint2D& self, uint8_t value)
{
    self.SetAutoConfigureTarget(value != 0);
}

float TargetJoint2D_Get_Custom_PropMaxForce(TargetJoint2D& self)
{
    return self.GetMaxForce();
}

void TargetJoint2D_Set_Custom_PropMaxForce(TargetJoint2D& self, float value)
{
    self.SetMaxForce(value);
}

float TargetJoint2D_Get_Custom_PropDampingRatio(TargetJoint2D& self)
{
    return self.GetDampingRatio();
}

void TargetJoint2D_Set_Custom_PropDampingRatio(TargetJoint2D& self, float value)
{
    self.SetDampingRatio(value);
}

float TargetJoint2D_Get_Custom_PropFrequency(TargetJoint2D& self)
{
    return self.GetFrequency();
}

void TargetJoint2D_Set_Custom_PropFrequency(TargetJoint2D& self, float value)
{
    self.SetFrequency(value);
}

// ---- FixedJoint2D -------------------------------------------------------------------------------

float FixedJoint2D_Get_Custom_PropDampingRatio(FixedJoint2D& self)
{
    return self.GetDampingRatio();
}

void FixedJoint2D_Set_Custom_PropDampingRatio(FixedJoint2D& self, float value)
{
    self.SetDampingRatio(value);
}

float FixedJoint2D_Get_Custom_PropFrequency(FixedJoint2D& self)
{
    return self.GetFrequency();
}

void FixedJoint2D_Set_Custom_PropFrequency(FixedJoint2D& self, float value)
{
    self.SetFrequency(value);
}

float FixedJoint2D_Get_Custom_PropReferenceAngle(FixedJoint2D& self)
{
    return self.GetReferenceAngle();
}

// ---- WheelJoint2D -------------------------------------------------------------------------------

void WheelJoint2D_CUSTOM_INTERNAL_get_suspension(WheelJoint2D& self, JointSuspension2D* value)
{
    *value = self.GetSuspension();
}

void WheelJoint2D_CUSTOM_INTERNAL_set_suspension(WheelJoint2D& self, const JointSuspension2D* value)
{
    const JointSuspension2D copy = *value;
    self.SetSuspension(copy);
}

bool WheelJoint2D_Get_Custom_PropUseMotor(WheelJoint2D& self)
{
    return self.GetUseMotor();
}

void WheelJoint2D_Set_Custom_PropUseMotor(WheelJoint2D& self, uint8_t value)
{
    self.SetUseMotor(value != 0);
}

void WheelJoint2D_CUSTOM_INTERNAL_get_motor(WheelJoint2D& self, JointMotor2D* value)
{
    *value = self.GetMotor();
}

void WheelJoint2D_CUSTOM_INTERNAL_set_motor(WheelJoint2D& self, const JointMotor2D* value)
{
    const JointMotor2D copy = *value;
    self.SetMotor(copy);
}

float WheelJoint2D_Get_Custom_PropJointTranslation(WheelJoint2D& self)
{
    return self.GetJointTranslation();
}

float WheelJoint2D_Get_Custom_PropJointSpeed(WheelJoint2D& self)
{
    return self.GetJointSpeed();
}

float WheelJoint2D_CUSTOM_INTERNAL_CALL_GetMotorTorque(WheelJoint2D& self, float timeStep)
{
    return self.GetMotorTorque(timeStep);
}
