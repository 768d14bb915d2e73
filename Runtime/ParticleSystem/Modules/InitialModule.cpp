#include "Runtime/ParticleSystem/Modules/InitialModule.h"

InitialModule::InitialModule() : ParticleSystemModule(true)
{
    legacyInheritVelocity = 0.0f;
    SeedIdenticalLanes(random, 0);
    Reset();
}

InitialModule::~InitialModule() = default;

void InitialModule::Reset()
{
    enabled = true;
    startLifetime.SetScalar(5.0f);
    startSpeed.SetScalar(5.0f);
    startColor = MinMaxGradient();
    startSize.SetScalar(1.0f);
    startSizeY.SetScalar(1.0f);
    startSizeZ.SetScalar(1.0f);
    startRotationX.SetScalar(0.0f);
    startRotationY.SetScalar(0.0f);
    startRotation.SetScalar(0.0f);
    randomizeRotationDirection = 0.0f;
    gravityModifier.SetScalar(0.0f);
    maxNumParticles = 1000;
    size3D = false;
    rotation3D = false;
}

void InitialModule::CheckConsistency()
{
    // Every change of a curve value ends with the rebuild of its fast form.
    startLifetime.Rebuild();
    startSpeed.Rebuild();
    startSize.Rebuild();
    startSizeY.Rebuild();
    startSizeZ.Rebuild();
    startRotationX.Rebuild();
    startRotationY.Rebuild();
    startRotation.Rebuild();
    gravityModifier.Rebuild();
}

void InitialModule::AfterLoad(ParticleSystem&, ParticleSystemMainState&) {}

Vector3f InitialModule::GetGravity(const ParticleSystemMainState&, const ParticleSystemState&) const
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}
