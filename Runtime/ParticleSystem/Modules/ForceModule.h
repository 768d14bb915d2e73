#pragma once
// ForceModule: force over lifetime.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled"; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ForceModule : public ParticleSystemModule
{
public:
    ForceModule();
    ~ForceModule() override;
    static const char* GetTypeName() { return "ForceModule"; }

    // The defaults.
    void Reset();

    void AfterLoad(ParticleSystem& system, ParticleSystemMainState& mainState);
    // The displacement range over lifetime the procedural bounds add; zero until the module lands.
    void ComputeBounds(Vector3f& deltaMin, Vector3f& deltaMax, const Matrix4x4f& worldToLocal, float lifetime) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace;
    bool randomizePerFrame;
    SimdRandom random;
};

template<class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
    transfer.Align();
}
