// The natives of area 68 for the effectors: the shared collider mask and the kind's design queries,
// then each kind's settings. Getters read the stored field, setters hand the value to the effector,
// which clamps it, refreshes its contacts or wakes its bodies where it must; script booleans are
// made 0 or 1. A null or destroyed effector never reaches them (the registered entries raise first).
#include "Runtime/Physics2D/Effectors/BuoyancyEffector2D.h"
#include "Runtime/Physics2D/Effectors/ContactEffectors2D.h"
#include "Runtime/Physics2D/Effectors/Effector2D.h"
#include "Runtime/Physics2D/Effectors/ForceEffectors2D.h"

#include <cstdint>

// ---- Effector2D ---------------------------------------------------------------------------------

bool Effector2D_Get_Custom_PropUseColliderMask(Effector2D& self)
{
    return self.GetUseColliderMask();
}

void Effector2D_Set_Custom_PropUseColliderMask(Effector2D& self, uint8_t value)
{
    self.SetUseColliderMask(value != 0);
}

int32_t Effector2D_Get_Custom_PropColliderMask(Effector2D& self)
{
    return self.GetColliderMask();
}

void Effector2D_Set_Custom_PropColliderMask(Effector2D& self, int32_t value)
{
    self.SetColliderMask(value);
}

bool Effector2D_Get_Custom_PropRequiresCollider(Effector2D& self)
{
    return self.GetRequiresCollider();
}

bool Effector2D_Get_Custom_PropDesignedForTrigger(Effector2D& self)
{
    return self.GetDesignedForTrigger();
}

bool Effector2D_Get_Custom_PropDesignedForNonTrigger(Effector2D& self)
{
    return self.GetDesignedForNonTrigger();
}

// ---- AreaEffector2D -----------------------------------------------------------------------------

float AreaEffector2D_Get_Custom_PropForceAngle(AreaEffector2D& self)
{
    return self.GetForceAngle();
}

void AreaEffector2D_Set_Custom_PropForceAngle(AreaEffector2D& self, float value)
{
    self.SetForceAngle(value);
}

bool AreaEffector2D_Get_Custom_PropUseGlobalAngle(AreaEffector2D& self)
{
    return self.GetUseGlobalAngle();
}

void AreaEffector2D_Set_Custom_PropUseGlobalAngle(AreaEffector2D& self, uint8_t value)
{
    self.SetUseGlobalAngle(value != 0);
}

float AreaEffector2D_Get_Custom_PropForceMagnitude(AreaEffector2D& self)
{
    return self.GetForceMagnitude();
}

void AreaEffector2D_Set_Custom_PropForceMagnitude(AreaEffector2D& self, float value)
{
    self.SetForceMagnitude(value);
}

float AreaEffector2D_Get_Custom_PropForceVariation(AreaEffector2D& self)
{
    return self.GetForceVariation();
}

void AreaEffector2D_Set_Custom_PropForceVariation(AreaEffector2D& self, float value)
{
    self.SetForceVariation(value);
}

float AreaEffector2D_Get_Custom_PropDrag(AreaEffector2D& self)
{
    return self.GetDrag();
}

void AreaEffector2D_Set_Custom_PropDrag(AreaEffector2D& self, float value)
{
    self.SetDrag(value);
}

float AreaEffector2D_Get_Custom_PropAngularDrag(AreaEffector2D& self)
{
    return self.GetAngularDrag();
}

void AreaEffector2D_Set_Custom_PropAngularDrag(AreaEffector2D& self, float value)
{
    self.SetAngularDrag(value);
}

int32_t AreaEffector2D_Get_Custom_PropForceTarget(AreaEffector2D& self)
{
    return self.GetForceTarget();
}

void AreaEffector2D_Set_Custom_PropForceTarget(AreaEffector2D& self, int32_t value)
{
    self.SetForceTarget(value);
}

// ---- BuoyancyEffector2D -------------------------------------------------------------------------

float BuoyancyEffector2D_Get_Custom_PropSurfaceLevel(BuoyancyEffector2D& self)
{
    return self.GetSurfaceLevel();
}

void BuoyancyEffector2D_Set_Custom_PropSurfaceLevel(BuoyancyEffector2D& self, float value)
{
    self.SetSurfaceLevel(value);
}

float BuoyancyEffector2D_Get_Custom_PropDensity(BuoyancyEffector2D& self)
{
    return self.GetDensity();
}

void BuoyancyEffector2D_Set_Custom_PropDensity(BuoyancyEffector2D& self, float value)
{
    self.SetDensity(value);
}

float BuoyancyEffector2D_Get_Custom_PropLinearDrag(BuoyancyEffector2D& self)
{
    return self.GetLinearDrag();
}

void BuoyancyEffector2D_Set_Custom_PropLinearDrag(BuoyancyEffector2D& self, float value)
{
    self.SetLinearDrag(value);
}

float BuoyancyEffector2D_Get_Custom_PropAngularDrag(BuoyancyEffector2D& self)
{
    return self.GetAngularDrag();
}

void BuoyancyEffector2D_Set_Custom_PropAngularDrag(BuoyancyEffector2D& self, float value)
{
    self.SetAngularDrag(value);
}

float BuoyancyEffector2D_Get_Custom_PropFlowAngle(BuoyancyEffector2D& self)
{
    return self.GetFlowAngle();
}

void BuoyancyEffector2D_Set_Custom_PropFlowAngle(BuoyancyEffector2D& self, float value)
{
    self.SetFlowAngle(value);
}

float BuoyancyEffector2D_Get_Custom_PropFlowMagnitude(BuoyancyEffector2D& self)
{
    return self.GetFlowMagnitude();
}

void BuoyancyEffector2D_Set_Custom_PropFlowMagnitude(BuoyancyEffector2D& self, float value)
{
    self.SetFlowMagnitude(value);
}

float BuoyancyEffector2D_Get_Custom_PropFlowVariation(BuoyancyEffector2D& self)
{
    return self.GetFlowVariation();
}

void BuoyancyEffector2D_Set_Custom_PropFlowVariation(BuoyancyEffector2D& self, float value)
{
    self.SetFlowVariation(value);
}

// ---- PointEffector2D ----------------------------------------------------------------------------

float PointEffector2D_Get_Custom_PropForceMagnitude(PointEffector2D& self)
{
    return self.GetForceMagnitude();
}

void PointEffector2D_Set_Custom_PropForceMagnitude(PointEffector2D& self, float value)
{
    self.SetForceMagnitude(value);
}

float PointEffector2D_Get_Custom_PropForceVariation(PointEffector2D& self)
{
    return self.GetForceVariation();
}

void PointEffector2D_Set_Custom_PropForceVariation(PointEffector2D& self, float value)
{
    self.SetForceVariation(value);
}

float PointEffector2D_Get_Custom_PropDistanceScale(PointEffector2D& self)
{
    return self.GetDistanceScale();
}

void PointEffector2D_Set_Custom_PropDistanceScale(PointEffector2D& self, float value)
{
    self.SetDistanceScale(value);
}

float PointEffector2D_Get_Custom_PropDrag(PointEffector2D& self)
{
    return self.GetDrag();
}

void PointEffector2D_Set_Custom_PropDrag(PointEffector2D& self, float value)
{
    self.SetDrag(value);
}

float PointEffector2D_Get_Custom_PropAngularDrag(PointEffector2D& self)
{
    return self.GetAngularDrag();
}

void PointEffector2D_Set_Custom_PropAngularDrag(PointEffector2D& self, float value)
{
    self.SetAngularDrag(value);
}

int32_t PointEffector2D_Get_Custom_PropForceSource(PointEffector2D& self)
{
    return self.GetForceSource();
}

void PointEffector2D_Set_Custom_PropForceSource(PointEffector2D& self, int32_t value)
{
    self.SetForceSource(value);
}

int32_t PointEffector2D_Get_Custom_PropForceTarget(PointEffector2D& self)
{
    return self.GetForceTarget();
}

void PointEffector2D_Set_Custom_PropForceTarget(PointEffector2D& self, int32_t value)
{
    self.SetForceTarget(value);
}

int32_t PointEffector2D_Get_Custom_PropForceMode(PointEffector2D& self)
{
    return self.GetForceMode();
}

void PointEffector2D_Set_Custom_PropForceMode(PointEffector2D& self, int32_t value)
{
    self.SetForceMode(value);
}

// ---- PlatformEffector2D -------------------------------------------------------------------------

bool PlatformEffector2D_Get_Custom_PropUseOneWay(PlatformEffector2D& self)
{
    return self.GetUseOneWay();
}

void PlatformEffector2D_Set_Custom_PropUseOneWay(PlatformEffector2D& self, uint8_t value)
{
    self.SetUseOneWay(value != 0);
}

bool PlatformEffector2D_Get_Custom_PropUseOneWayGrouping(PlatformEffector2D& self)
{
    return self.GetUseOneWayGrouping();
}

void PlatformEffector2D_Set_Custom_PropUseOneWayGrouping(PlatformEffector2D& self, uint8_t value)
{
    self.SetUseOneWayGrouping(value != 0);
}

bool PlatformEffector2D_Get_Custom_PropUseSideFriction(PlatformEffector2D& self)
{
    return self.GetUseSideFriction();
}

void PlatformEffector2D_Set_Custom_PropUseSideFriction(PlatformEffector2D& self, uint8_t value)
{
    self.SetUseSideFriction(value != 0);
}

bool PlatformEffector2D_Get_Custom_PropUseSideBounce(PlatformEffector2D& self)
{
    return self.GetUseSideBounce();
}

void PlatformEffector2D_Set_Custom_PropUseSideBounce(PlatformEffector2D& self, uint8_t value)
{
    self.SetUseSideBounce(value != 0);
}

float PlatformEffector2D_Get_Custom_PropSurfaceArc(PlatformEffector2D& self)
{
    return self.GetSurfaceArc();
}

void PlatformEffector2D_Set_Custom_PropSurfaceArc(PlatformEffector2D& self, float value)
{
    self.SetSurfaceArc(value);
}

float PlatformEffector2D_Get_Custom_PropSideArc(PlatformEffector2D& self)
{
    return self.GetSideArc();
}

void PlatformEffector2D_Set_Custom_PropSideArc(PlatformEffector2D& self, float value)
{
    self.SetSideArc(value);
}

float PlatformEffector2D_Get_Custom_PropRotationalOffset(PlatformEffector2D& self)
{
    return self.GetRotationalOffset();
}

void PlatformEffector2D_Set_Custom_PropRotationalOffset(PlatformEffector2D& self, float value)
{
    self.SetRotationalOffset(value);
}

// ---- SurfaceEffector2D --------------------------------------------------------------------------

float SurfaceEffector2D_Get_Custom_PropSpeed(SurfaceEffector2D& self)
{
    return self.GetSpeed();
}

void SurfaceEffector2D_Set_Custom_PropSpeed(SurfaceEffector2D& self, float value)
{
    self.SetSpeed(value);
}

float SurfaceEffector2D_Get_Custom_PropSpeedVariation(SurfaceEffector2D& self)
{
    return self.GetSpeedVariation();
}

void SurfaceEffector2D_Set_Custom_PropSpeedVariation(SurfaceEffector2D& self, float value)
{
    self.SetSpeedVariation(value);
}

float SurfaceEffector2D_Get_Custom_PropForceScale(SurfaceEffector2D& self)
{
    return self.GetForceScale();
}

void SurfaceEffector2D_Set_Custom_PropForceScale(SurfaceEffector2D& self, float value)
{
    self.SetForceScale(value);
}

bool SurfaceEffector2D_Get_Custom_PropUseContactForce(SurfaceEffector2D& self)
{
    return self.GetUseContactForce();
}

void SurfaceEffector2D_Set_Custom_PropUseContactForce(SurfaceEffector2D& self, uint8_t value)
{
    self.SetUseContactForce(value != 0);
}

bool SurfaceEffector2D_Get_Custom_PropUseFriction(SurfaceEffector2D& self)
{
    return self.GetUseFriction();
}

void SurfaceEffector2D_Set_Custom_PropUseFriction(SurfaceEffector2D& self, uint8_t value)
{
    self.SetUseFriction(value != 0);
}

bool SurfaceEffector2D_Get_Custom_PropUseBounce(SurfaceEffector2D& self)
{
    return self.GetUseBounce();
}

void SurfaceEffector2D_Set_Custom_PropUseBounce(SurfaceEffector2D& self, uint8_t value)
{
    self.SetUseBounce(value != 0);
}
