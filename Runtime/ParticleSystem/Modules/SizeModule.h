#pragma once
// SizeModule: particle size over lifetime.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled"; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;

class SizeModule : public ParticleSystemModule
{
public:
    SizeModule();
    ~SizeModule() override;
    static const char* GetTypeName() { return "SizeModule"; }

    // The defaults.
    void Reset();

    // The drawing sizes (copies of the size streams; y and z only with 3D sizes) multiplied by the
    // curves at each particle's age, one random value per particle for every axis.
    void Update(const ParticleStreams& streams, float* sizeX, float* sizeY, float* sizeZ) const;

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
