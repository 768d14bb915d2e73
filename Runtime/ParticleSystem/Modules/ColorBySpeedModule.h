#pragma once
// ColorBySpeedModule: particle colour by speed. A speed range maps each particle's total speed
// (velocity plus animated velocity) onto 0..1, where a MinMaxGradient gives the colour that
// multiplies the particle's drawing colour. Owned, reset, stored and validated by its system; the
// settings change on the main thread after the jobs have been waited for.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;
struct ParticleSystemParticle;

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    // The offset of the module's per-particle random value.
    static constexpr uint32_t kRandomOffset = 0x40EB95E4u;

    ColorBySpeedModule();
    ~ColorBySpeedModule() override;
    static const char* GetTypeName() { return "ColorBySpeedModule"; }

    // Disabled, range (0, 1) and one gradient in use (mode 1); keys and colours stay.
    void Reset();
    // range.x = min(range.x, range.y - 0.001); run after every transfer of the component.
    void CheckConsistency();

    // The drawing colours (room for the count rounded up to four) multiplied by the gradient at
    // each particle's speed fraction, rounded; the fast forms are built per call on the stack.
    void Update(const ParticleStreams& streams, uint32_t* colors) const;
    // One particle's colour, in place: the gradients sampled directly, each channel
    // c * (g + 1) >> 8. Neither entry point tests enabled.
    void ScaleParticleColor(const ParticleSystemParticle& particle, ColorRGBA32& color) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxGradient gradient;
    Vector2f range;
};

// The speed map of a range: scale = 1 / (y - x), offset = -x * scale. A range that scripts left
// empty or reversed gives an infinite or negative scale; the fraction's clamp takes the NaNs that
// follow as 0.
inline void ColorBySpeedScaleOffset(const Vector2f& range, float& scale, float& offset)
{
    scale = 1.0f / (range.y - range.x);
    offset = -range.x * scale;
}

template<class TransferFunction>
void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range");
}
