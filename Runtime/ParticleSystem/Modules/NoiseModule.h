#pragma once
// NoiseModule: turbulence over lifetime.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled" and the consistency check; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class NoiseModule : public ParticleSystemModule
{
public:
    NoiseModule();
    ~NoiseModule() override;
    static const char* GetTypeName() { return "NoiseModule"; }

    // The defaults.
    void Reset();
    // Repairs stored values; run after every transfer of the component.
    void CheckConsistency();

    // The after-load step: zeroes the scroll offset carried between steps.
    void ResetScrollOffset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve strength;
    MinMaxCurve strengthY;
    MinMaxCurve strengthZ;
    bool separateAxes;
    float frequency;
    bool damping;
    int32_t octaves;
    float octaveMultiplier;
    float octaveScale;
    int32_t quality;
    MinMaxCurve scrollSpeed;
    MinMaxCurve remap;
    MinMaxCurve remapY;
    MinMaxCurve remapZ;
    bool remapEnabled;
    float scrollOffset;
};

template<class TransferFunction>
void NoiseModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(strength, "strength");
    transfer.Transfer(strengthY, "strengthY");
    transfer.Transfer(strengthZ, "strengthZ");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
    transfer.Transfer(frequency, "frequency");
    transfer.Transfer(damping, "damping");
    transfer.Align();
    transfer.Transfer(octaves, "octaves");
    transfer.Transfer(octaveMultiplier, "octaveMultiplier");
    transfer.Transfer(octaveScale, "octaveScale");
    transfer.Transfer(quality, "quality");
    transfer.Transfer(scrollSpeed, "scrollSpeed");
    transfer.Transfer(remap, "remap");
    transfer.Transfer(remapY, "remapY");
    transfer.Transfer(remapZ, "remapZ");
    transfer.Transfer(remapEnabled, "remapEnabled");
    transfer.Align();
}
