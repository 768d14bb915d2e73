#pragma once
// InheritVelocityModule: the share of the emitter velocity particles take on.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled" and the consistency check; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class InheritVelocityModule : public ParticleSystemModule
{
public:
    InheritVelocityModule();
    ~InheritVelocityModule() override;
    static const char* GetTypeName() { return "InheritVelocityModule"; }

    // The defaults.
    void Reset();
    // Repairs stored values; run after every transfer of the component.
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t m_Mode;
    MinMaxCurve m_Curve;
};

template<class TransferFunction>
void InheritVelocityModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Curve, "m_Curve");
}
