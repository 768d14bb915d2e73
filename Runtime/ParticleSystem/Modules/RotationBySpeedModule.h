#pragma once
// RotationBySpeedModule: angular velocity by speed; "curve" is the z axis.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled" and the consistency check; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    RotationBySpeedModule();
    ~RotationBySpeedModule() override;
    static const char* GetTypeName() { return "RotationBySpeedModule"; }

    // The defaults.
    void Reset();
    // Repairs stored values; run after every transfer of the component.
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes;
    Vector2f range;
};

template<class TransferFunction>
void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(curve, "curve");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
    transfer.Transfer(range, "range");
}
