// The natives of area 68 for the effectors: the shared collider mask and the kind's design queries,
// the surface effector's drive and switches, and one setter of each force and contact kind. Getters
// read the stored field, setters hand the value to the effector, which clamps and refreshes its
// contacts where it must; script booleans are made 0 or 1. A null or destroyed effector never reaches
// them (the registered entries raise first).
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

// ---- One setter of each force and contact kind ---------------------------------------------------

void AreaEffector2D_Set_Custom_PropForceTarget(AreaEffector2D& self, int32_t value)
{
    self.SetForceTarget(value);
}

void BuoyancyEffector2D_Set_Custom_PropFlowVariation(BuoyancyEffector2D& self, float value)
{
    self.SetFlowVariation(value);
}

void PointEffector2D_Set_Custom_PropForceMode(PointEffector2D& self, int32_t value)
{
    self.SetForceMode(value);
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
