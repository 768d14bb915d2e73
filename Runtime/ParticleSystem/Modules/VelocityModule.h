#pragma once
// VelocityModule: velocity over lifetime.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled"; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class VelocityModule : public ParticleSystemModule
{
public:
    VelocityModule();
    ~VelocityModule() override;
    static const char* GetTypeName() { return "VelocityModule"; }

    // The defaults.
    void Reset();

    // The displacement range over lifetime the procedural bounds add; zero until the module lands.
    void ComputeBounds(Vector3f& deltaMin, Vector3f& deltaMax, const Matrix4x4f& worldToLocal, float lifetime) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace;
};

template<class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Align();
}
