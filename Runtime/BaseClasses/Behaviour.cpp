#include "Runtime/BaseClasses/Behaviour.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectSerialization.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"

Behaviour::Behaviour(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode), m_Enabled(1), m_AddedToManager(0)
{
}

Behaviour::~Behaviour()
{
}

const ClassRecord* Behaviour::GetClassRecord() const
{
    return &g_BehaviourClassRecord;
}

void Behaviour::AfterLoad(int32_t mode)
{
    SetEnabledFlags(mode);
}

void Behaviour::SetEnabledFlags(int32_t mode)
{
    Component::AfterLoad(mode);
    ApplyEffectiveEnabled();
}

void Behaviour::Deactivate(int mode)
{
    RemoveFromManagerIfAdded(mode);
}

void Behaviour::RemoveFromManagerIfAdded(int mode)
{
    (void)mode;
    if (m_AddedToManager == 0)
        return;
    m_AddedToManager = 0;
    RemoveFromManager();
}

void Behaviour::SetEnabled(bool enabled)
{
    const uint8_t value = enabled ? 1 : 0;
    if (value == m_Enabled)
        return;
    m_Enabled = value;
    ApplyEffectiveEnabled();
}

bool Behaviour::ComputeEffectiveEnabled() const
{
    return m_GameObject != nullptr && m_GameObject->IsActive() && m_Enabled != 0;
}

void Behaviour::ApplyEffectiveEnabled()
{
    const uint8_t effective = ComputeEffectiveEnabled() ? 1 : 0;
    if (effective == m_AddedToManager)
        return;
    m_AddedToManager = effective;
    if (effective != 0)
        AddToManager();
    else
        RemoveFromManager();
}

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kMetaFlagHidden | kMetaFlagBoolean);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Behaviour);

void Behaviour::SerializeRemap(PPtrRemapper& transfer)
{
    RemapComponentGameObjectLink(transfer, m_GameObject);
}
