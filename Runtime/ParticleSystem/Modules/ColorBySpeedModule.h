#pragma once
// ColorBySpeedModule: particle colour by speed.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled" and the consistency check; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    ColorBySpeedModule();
    ~ColorBySpeedModule() override;
    static const char* GetTypeName() { return "ColorBySpeedModule"; }

    // The defaults.
    void Reset();
    // Repairs stored values; run after every transfer of the component.
    void CheckConsistency();

    // The drawing colours multiplied by the gradient at each particle's speed within the range.
    void Update(const ParticleStreams& streams, uint32_t* colors) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxGradient gradient;
    Vector2f range;
};

template<class TransferFunction>
void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range");
}
