#pragma once
// ColorModule: particle colour over lifetime from a MinMaxGradient. This file holds its setting,
// default and stored form; the colour pass lands with the renderer preparation.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;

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

    // The drawing colours of the storage's particles (colors holds a copy of their start colours):
    // each multiplied by the gradient at the particle's age with its own random value, rounded.
    // Evaluated plainly, four particles at a time; the fast specialised loops land with the module.
    void Update(const ParticleStreams& streams, uint32_t* colors) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(gradient, "gradient");
    }

    MinMaxGradient gradient;
};
