#pragma once
// TrailModule: trails behind particles.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled" and the consistency check; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class TrailModule : public ParticleSystemModule
{
public:
    TrailModule();
    ~TrailModule() override;
    static const char* GetTypeName() { return "TrailModule"; }

    // The defaults.
    void Reset();
    // Repairs stored values; run after every transfer of the component.
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float ratio;
    MinMaxCurve lifetime;
    float minVertexDistance;
    int32_t textureMode;
    bool worldSpace;
    bool dieWithParticles;
    bool sizeAffectsWidth;
    bool sizeAffectsLifetime;
    bool inheritParticleColor;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;
};

template<class TransferFunction>
void TrailModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(ratio, "ratio");
    transfer.Transfer(lifetime, "lifetime");
    transfer.Transfer(minVertexDistance, "minVertexDistance");
    transfer.Transfer(textureMode, "textureMode");
    transfer.Transfer(worldSpace, "worldSpace");
    transfer.Transfer(dieWithParticles, "dieWithParticles");
    transfer.Transfer(sizeAffectsWidth, "sizeAffectsWidth");
    transfer.Transfer(sizeAffectsLifetime, "sizeAffectsLifetime");
    transfer.Transfer(inheritParticleColor, "inheritParticleColor");
    transfer.Align();
    transfer.Transfer(colorOverLifetime, "colorOverLifetime");
    transfer.Transfer(widthOverTrail, "widthOverTrail");
    transfer.Transfer(colorOverTrail, "colorOverTrail");
}
