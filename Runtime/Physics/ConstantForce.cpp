#include "Runtime/Physics/ConstantForce.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <new>

constinit ClassRecord g_ConstantForceClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                    kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace ConstantForceDetail
{
const char* const kConstantForceSource = "Runtime/Physics/ConstantForce";
const char* const kRequiresRigidbody = "ConstantForce requires a Rigidbody component, but non is present.";
} // namespace ConstantForceDetail

ConstantForce::ConstantForce(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Force(0.0f, 0.0f, 0.0f), m_RelativeForce(0.0f, 0.0f, 0.0f), m_Torque(0.0f, 0.0f, 0.0f),
      m_RelativeTorque(0.0f, 0.0f, 0.0f), m_FixedUpdateNode(this)
{
}

Object* ConstantForce::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(ConstantForce), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) ConstantForce(label, mode);
}

const ClassRecord* ConstantForce::GetClassRecord() const
{
    return &g_ConstantForceClassRecord;
}

template<class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
    transfer.Transfer(m_RelativeTorque, "m_RelativeTorque");
}

IMPLEMENT_OBJECT_SERIALIZE(ConstantForce);

void ConstantForce::ResetToDefaults()
{
    m_Force = Vector3f(0.0f, 0.0f, 0.0f);
    m_RelativeForce = Vector3f(0.0f, 0.0f, 0.0f);
    m_Torque = Vector3f(0.0f, 0.0f, 0.0f);
    m_RelativeTorque = Vector3f(0.0f, 0.0f, 0.0f);
}

void ConstantForce::FixedUpdate()
{
    GameObject* gameObject = GetGameObject();
    Component* found = gameObject != nullptr ? gameObject->FindComponentOfType(g_RigidbodyClassRecord) : nullptr;
    if (found == nullptr)
    {
        EmitLogMessage(ConstantForceDetail::kRequiresRigidbody, 0, ConstantForceDetail::kConstantForceSource, 0,
                       kLogModeError, GetInstanceID(), 0, 0);
        return;
    }
    Rigidbody& body = *static_cast<Rigidbody*>(found);
    body.AddForce(m_Force, 0);
    body.AddRelativeForce(m_RelativeForce, 0);
    body.AddTorque(m_Torque, 0);
    body.AddRelativeTorque(m_RelativeTorque, 0);
}

void ConstantForce::AddToManager()
{
    if (BehaviourUpdateManager* manager = GetFixedUpdateBehaviourManager())
        manager->AddBehaviour(m_FixedUpdateNode, -1);
}

void ConstantForce::RemoveFromManager()
{
    BehaviourUpdateManager::RemoveBehaviour(m_FixedUpdateNode);
}
