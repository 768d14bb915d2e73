#pragma once
// SizeModule: particle size over lifetime.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled"; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class SizeModule : public ParticleSystemModule
{
public:
    SizeModule();
    ~SizeModule() override;
    static const char* GetTypeName() { return "SizeModule"; }

    // The defaults.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes;
};

template<class TransferFunction>
void SizeModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}
