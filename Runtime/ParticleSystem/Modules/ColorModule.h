#pragma once
// ColorModule: particle colour over lifetime from a MinMaxGradient. Particles keep their start
// colours; the tint is applied to the drawing copy when the renderer's colours are prepared, and to
// one particle's colour for the mesh geometry, the lights and the scripts' current colour.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;
struct ParticleSystemParticle;

class ColorModule : public ParticleSystemModule
{
public:
    // The offset of the module's per-particle random value.
    static constexpr uint32_t kRandomOffset = 0x591BC05Cu;

    ColorModule();
    ~ColorModule() override;
    static const char* GetTypeName() { return "ColorModule"; }

    // Disabled, and the gradient default with one gradient in use (mode 1).
    void Reset();

    // The drawing colours of the storage's particles (colors holds a copy of their start colours,
    // room for the count rounded up to four): each multiplied by the gradient at the particle's
    // age with its own random value, rounded. The fast forms are built on every call, so a change
    // of the gradient shows in the next frame without a rebuild step.
    void Update(const ParticleStreams& streams, uint32_t* colors) const;
    // One particle's colour, in place: the gradients sampled directly at the record's age, each
    // channel c * (g + 1) >> 8 (truncating, so it may be one below Update's). Does not test enabled.
    void UpdateParticle(const ParticleSystemParticle& particle, ColorRGBA32& color) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(gradient, "gradient");
    }

    MinMaxGradient gradient;
};
