#pragma once
// InitialModule: start values of new particles: lifetime, speed, size, rotation, colour, gravity and the particle limit.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled" and the consistency check; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class InitialModule : public ParticleSystemModule
{
public:
    InitialModule();
    ~InitialModule() override;
    static const char* GetTypeName() { return "InitialModule"; }

    // The defaults.
    void Reset();
    // Repairs stored values; run after every transfer of the component.
    void CheckConsistency();

    // The after-load step (module, system, main state); nothing yet.
    void AfterLoad(ParticleSystem& system, ParticleSystemMainState& mainState);
    // The gravity vector in world space that the gravity modifier scales; zero until the module's
    // simulation lands.
    Vector3f GetGravity(const ParticleSystemMainState& mainState, const ParticleSystemState& state) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startSizeY;
    MinMaxCurve startSizeZ;
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotation;
    float randomizeRotationDirection;
    MinMaxCurve gravityModifier;
    int32_t maxNumParticles;
    bool size3D;
    bool rotation3D;
    // The "inheritVelocity" of data stored before version 2, read by the component's upgrade.
    float legacyInheritVelocity;
    SimdRandom random;
};

template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TransferEnabled(transfer);
    transfer.Transfer(startLifetime, "startLifetime");
    transfer.Transfer(startSpeed, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    transfer.Transfer(startSize, "startSize");
    transfer.Transfer(startSizeY, "startSizeY");
    transfer.Transfer(startSizeZ, "startSizeZ");
    transfer.Transfer(startRotationX, "startRotationX");
    transfer.Transfer(startRotationY, "startRotationY");
    transfer.Transfer(startRotation, "startRotation");
    transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
    transfer.Transfer(gravityModifier, "gravityModifier");
    transfer.Transfer(maxNumParticles, "maxNumParticles");
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        if (transfer.IsStoredVersionAtMost(1))
            transfer.Transfer(legacyInheritVelocity, "inheritVelocity");
    }
}
