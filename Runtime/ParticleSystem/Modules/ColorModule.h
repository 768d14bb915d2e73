#pragma once
// ColorModule: particle colour over lifetime from a MinMaxGradient. This file holds its setting,
// default and stored form; the colour pass lands with the renderer preparation.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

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

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(gradient, "gradient");
    }

    MinMaxGradient gradient;
};
