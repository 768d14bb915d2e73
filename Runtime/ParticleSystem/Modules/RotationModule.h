#pragma once
// RotationModule: angular velocity over lifetime; "curve" is the z axis.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled"; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class RotationModule : public ParticleSystemModule
{
public:
    RotationModule();
    ~RotationModule() override;
    static const char* GetTypeName() { return "RotationModule"; }

    // The defaults.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes;
};

template<class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(curve, "curve");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}
