#pragma once
// ClampVelocityModule: limits particle speeds over their lifetime, per axis or by magnitude, pulling
// a share of the excess back each step. This file holds its settings, defaults, stored form and
// consistency rules; the update lands with the module's simulation.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ClampVelocityModule : public ParticleSystemModule
{
public:
    ClampVelocityModule();
    ~ClampVelocityModule() override;
    static const char* GetTypeName() { return "ClampVelocityModule"; }

    // Disabled, both flags off, dampen 1; the curves keep their values.
    void Reset();
    // dampen into 0..1 (NaN stays); each limit's scalar kept when positive, else 0; curves rebuilt.
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(magnitude, "magnitude");
        transfer.Transfer(separateAxis, "separateAxis");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
        transfer.Transfer(dampen, "dampen");
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;
    bool inWorldSpace;
    bool separateAxis;
    float dampen;
};
