#include "Runtime/Effects/Halo.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

namespace
{
const ColorRGBA32 kResetHaloColor(128, 128, 128, 255);
const float kResetHaloSize = 5.0f;

void HandleHaloTransformChanged(Object* receiver, int, MessageData*)
{
    static_cast<Halo*>(receiver)->UpdateEntry();
}

void InitializeHaloClass()
{
    GetMessageTable().RegisterCallback(g_HaloClassRecord, kOnTransformChanged, &HandleHaloTransformChanged, nullptr);
}

void NoHaloClassCallback() {}
} // namespace

Halo::Halo(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Color(kResetHaloColor), m_Size(kResetHaloSize), m_HaloHandle(0)
{
}

Halo::~Halo() = default;

const ClassRecord* Halo::GetClassRecord() const
{
    return &g_HaloClassRecord;
}

void Halo::InstallClassHooks()
{
    InstallCoreClassHooks(g_HaloClassRecord,
                          CoreClassHooks{&ObjectFactory<Halo>, &InitializeHaloClass, nullptr, &NoHaloClassCallback});
}

void Halo::ResetToDefaults()
{
    m_Color = kResetHaloColor;
    m_Size = kResetHaloSize;
}

void Halo::AfterLoad(int32_t mode)
{
    Behaviour::AfterLoad(mode);
    if ((mode & 1) == 0)
        UpdateEntry();
}

template<class TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_Size, "m_Size");
}

IMPLEMENT_OBJECT_SERIALIZE(Halo);

void Halo::AddToManager()
{
    HaloManager* halos = GetHaloManager();
    if (halos == nullptr)
        return;
    m_HaloHandle = halos->AddHalo();
    WriteEntry();
}

void Halo::RemoveFromManager()
{
    if (m_HaloHandle != 0)
        if (HaloManager* halos = GetHaloManager())
            halos->DeleteHalo(m_HaloHandle);
    m_HaloHandle = 0;
}

void Halo::UpdateEntry()
{
    if (m_HaloHandle != 0)
        WriteEntry();
}

void Halo::WriteEntry()
{
    HaloManager* halos = GetHaloManager();
    const GameObject* gameObject = GetGameObject();
    if (halos == nullptr || gameObject == nullptr)
        return;
    const Transform* transform = static_cast<const Transform*>(gameObject->GetTransformComponent());
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    halos->UpdateHalo(m_HaloHandle, position, m_Color.GetUInt32(), m_Size, 1u << (gameObject->GetLayer() & 31u));
}

HaloLayer::HaloLayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

HaloLayer::~HaloLayer() = default;

const ClassRecord* HaloLayer::GetClassRecord() const
{
    return &g_HaloLayerClassRecord;
}

void HaloLayer::InstallClassHooks()
{
    InstallCoreClassHooks(g_HaloLayerClassRecord,
                          CoreClassHooks{&ObjectFactory<HaloLayer>, &NoHaloClassCallback, nullptr, &NoHaloClassCallback});
}

template<class TransferFunction>
void HaloLayer::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(HaloLayer);
