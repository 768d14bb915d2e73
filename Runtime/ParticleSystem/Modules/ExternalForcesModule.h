#pragma once
// ExternalForcesModule: the share of wind zones and force fields that moves particles.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled"; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ExternalForcesModule : public ParticleSystemModule
{
public:
    ExternalForcesModule();
    ~ExternalForcesModule() override;
    static const char* GetTypeName() { return "ExternalForcesModule"; }

    // The defaults.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float multiplier;
};

template<class TransferFunction>
void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(multiplier, "multiplier");
}
