#pragma once
// TriggerModule: trigger tests of particles against colliders.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled" and the consistency check; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class TriggerModule : public ParticleSystemModule
{
public:
    TriggerModule();
    ~TriggerModule() override;
    static const char* GetTypeName() { return "TriggerModule"; }

    // The defaults.
    void Reset();
    // Repairs stored values; run after every transfer of the component.
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    ParticleObjectReference<kParticleRefComponent> collisionShape0;
    ParticleObjectReference<kParticleRefComponent> collisionShape1;
    ParticleObjectReference<kParticleRefComponent> collisionShape2;
    ParticleObjectReference<kParticleRefComponent> collisionShape3;
    ParticleObjectReference<kParticleRefComponent> collisionShape4;
    ParticleObjectReference<kParticleRefComponent> collisionShape5;
    int32_t inside;
    int32_t outside;
    int32_t enter;
    int32_t exit;
    float radiusScale;
};

template<class TransferFunction>
void TriggerModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(collisionShape0, "collisionShape0");
    transfer.Transfer(collisionShape1, "collisionShape1");
    transfer.Transfer(collisionShape2, "collisionShape2");
    transfer.Transfer(collisionShape3, "collisionShape3");
    transfer.Transfer(collisionShape4, "collisionShape4");
    transfer.Transfer(collisionShape5, "collisionShape5");
    transfer.Transfer(inside, "inside");
    transfer.Transfer(outside, "outside");
    transfer.Transfer(enter, "enter");
    transfer.Transfer(exit, "exit");
    transfer.Transfer(radiusScale, "radiusScale");
}
