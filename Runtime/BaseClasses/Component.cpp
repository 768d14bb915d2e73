#include "Runtime/BaseClasses/Component.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectSerialization.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Log.h"

#include <cstdio>
#include <type_traits>

namespace
{
// Every text a component can log.
const char* const kNotReferencedFormat = "CheckConsistency: GameObject does not reference component %s. Fixing.";
const char* const kSetEnabledUnsupportedFormat =
    "Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.";

// The stored form of the game-object link.
struct GameObjectReference
{
    int32_t instanceID = 0;

    static const char* GetTypeName() { return "PPtr<GameObject>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferReference(instanceID);
    }
};

// A stored id names anything at all; only a game object may become the link.
GameObject* ResolveGameObject(int32_t instanceID, bool threaded)
{
    Object* object = Object::FindByInstanceID(instanceID, threaded);
    if (object == nullptr || !object->IsDerivedFrom(g_GameObjectClassRecord))
        return nullptr;
    return static_cast<GameObject*>(object);
}

void LogComponentMessage(const char* format, const char* className, uint32_t mode, int32_t instanceID)
{
    char text[512];
    snprintf(text, sizeof(text), format, className);
    EmitLogMessage(text, 0, __FILE__, __LINE__, mode, instanceID, 0, 0);
}
}

Component::Component(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode), m_GameObject(nullptr)
{
}

Component::~Component()
{
}

Object* Component::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    return ObjectFactory<Component>(label, mode);
}

const ClassRecord* Component::GetClassRecord() const
{
    return &g_ComponentClassRecord;
}

void Component::AfterLoad(int32_t mode)
{
    (void)mode;
}

const char* Component::GetName() const
{
    return m_GameObject != nullptr ? m_GameObject->GetName() : GetClassName();
}

void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

void Component::SetEnabled(bool enabled)
{
    (void)enabled;
    LogComponentMessage(kSetEnabledUnsupportedFormat, GetClassName(), kLogModeWarning, 0);
}

void Component::DeliverMessageToGameObject(const MessageDescriptor& message, MessageData& data)
{
    if (m_GameObject != nullptr)
        m_GameObject->DeliverMessage(message, data);
}

void Component::RemoveFromGameObject()
{
    GameObject* gameObject = m_GameObject;
    if (gameObject == nullptr || gameObject->m_Component.empty())
        return;
    const int index = gameObject->GetComponentIndex(this);
    if (index < 0)
        return;
    gameObject->m_Component.erase(gameObject->m_Component.begin() + index);
    m_GameObject = nullptr;
}

void Component::CheckConsistency()
{
    GameObject* gameObject = m_GameObject;
    if (gameObject == nullptr || gameObject->GetComponentIndex(this) >= 0)
        return;
    LogComponentMessage(kNotReferencedFormat, GetClassName(), kLogModeError, gameObject->GetInstanceID());
    gameObject->AddComponentInternal(*this);
}

template<class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    // A copy in memory leaves the link out: the copy keeps its own game object.
    if (transfer.IsCopyInMemory())
        return;
    GameObjectReference reference;
    reference.instanceID = m_GameObject != nullptr ? m_GameObject->GetInstanceID() : 0;
    transfer.Transfer(reference, "m_GameObject", kMetaFlagHidden | kMetaFlagStructuralReference);
    if constexpr (TransferFunction::kIsReading)
    {
        if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
        {
            if (!transfer.DidReadLastField())
                return;
        }
        // Only file references are resolved on the loading thread's terms.
        const bool threaded = transfer.UsesFileReferences() && transfer.HasFlag(kTransferFlagThreadedLoad);
        m_GameObject = ResolveGameObject(reference.instanceID, threaded);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Component);

void Component::SerializeRemap(PPtrRemapper& transfer)
{
    RemapComponentGameObjectLink(transfer, m_GameObject);
}
