#pragma once
// TrailModule: trails behind particles.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled" and the consistency check; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;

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

    // Main thread after the jobs: the vertices the trails of the storage need this frame, two per
    // point and four more for each particle with points.
    void ComputeVertexCount(const ParticleStreams& streams);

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
    // Not stored: what ComputeVertexCount found.
    uint32_t vertexTotal = 0;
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
