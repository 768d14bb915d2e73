#pragma once
// SizeBySpeedModule: particle size by speed.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled" and the consistency check; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    SizeBySpeedModule();
    ~SizeBySpeedModule() override;
    static const char* GetTypeName() { return "SizeBySpeedModule"; }

    // The defaults.
    void Reset();
    // Repairs stored values; run after every transfer of the component.
    void CheckConsistency();

    // The drawing sizes multiplied by the curves at each particle's speed within the range.
    void Update(const ParticleStreams& streams, float* sizeX, float* sizeY, float* sizeZ) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    Vector2f range;
    bool separateAxes;
};

template<class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(range, "range");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}
