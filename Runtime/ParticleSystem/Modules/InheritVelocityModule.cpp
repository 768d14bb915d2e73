#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"

InheritVelocityModule::InheritVelocityModule() : ParticleSystemModule(false)
{
    Reset();
}

InheritVelocityModule::~InheritVelocityModule() = default;

void InheritVelocityModule::Reset()
{
    enabled = false;
    m_Mode = 0;
    m_Curve = MinMaxCurve();
    m_Curve.Rebuild();
}

void InheritVelocityModule::CheckConsistency()
{
    // Every change of a curve value ends with the rebuild of its fast form.
    m_Curve.Rebuild();
}
