#pragma once
// SubModule: the sub-emitters started at birth, collision and death of particles.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled"; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

// One sub-emitter: the system started, when (0 birth, 1 collision, 2 death) and the inherit flags
// (bit 0 colour, bit 1 size, bit 2 rotation).
struct SubEmitterData
{
    ParticleObjectReference<kParticleRefParticleSystem> emitter;
    int32_t type;
    int32_t properties;

    static const char* GetTypeName() { return "SubEmitterData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(emitter, "emitter");
        transfer.Transfer(type, "type");
        transfer.Transfer(properties, "properties");
    }
};

class SubModule : public ParticleSystemModule
{
public:
    SubModule();
    ~SubModule() override;
    static const char* GetTypeName() { return "SubModule"; }

    // The defaults.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    dynamic_array<SubEmitterData> subEmitters;
};

template<class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(subEmitters, "subEmitters");
}
