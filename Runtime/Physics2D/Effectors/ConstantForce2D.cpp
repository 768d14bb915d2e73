#include "Runtime/Physics2D/Effectors/ConstantForce2D.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics2D/Effectors/Effector2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <cmath>

constinit ClassRecord g_PhysicsUpdateBehaviour2DClassRecord = {
    nullptr, nullptr, "[UNREGISTERED]", "", -1, -1, kClassRecordUnnumbered, 0, false, false, false, false, false};
constinit ClassRecord g_ConstantForce2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                      kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace ConstantForce2DDetail
{
constexpr int32_t kConstantForce2DMode = 0;
} // namespace ConstantForce2DDetail

using namespace ConstantForce2DDetail;

PhysicsUpdateBehaviour2D::PhysicsUpdateBehaviour2D(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_FixedUpdateNode(this)
{
}

PhysicsUpdateBehaviour2D::~PhysicsUpdateBehaviour2D()
{
    BehaviourUpdateManager::RemoveBehaviour(m_FixedUpdateNode);
}

const ClassRecord* PhysicsUpdateBehaviour2D::GetClassRecord() const
{
    return &g_PhysicsUpdateBehaviour2DClassRecord;
}

void PhysicsUpdateBehaviour2D::AddToManager()
{
    if (BehaviourUpdateManager* manager = GetFixedUpdateBehaviourManager())
        manager->AddBehaviour(m_FixedUpdateNode, kPhysicsUpdateBehaviour2DExecutionOrder);
}

void PhysicsUpdateBehaviour2D::RemoveFromManager()
{
    BehaviourUpdateManager::RemoveBehaviour(m_FixedUpdateNode);
}

ConstantForce2D::ConstantForce2D(MemoryLabel label, ObjectCreationMode mode)
    : PhysicsUpdateBehaviour2D(label, mode), m_Force(0.0f, 0.0f), m_RelativeForce(0.0f, 0.0f), m_Torque(0.0f)
{
}

const ClassRecord* ConstantForce2D::GetClassRecord() const
{
    return &g_ConstantForce2DClassRecord;
}

void ConstantForce2D::ResetToDefaults()
{
    PhysicsUpdateBehaviour2D::ResetToDefaults();
    m_Force = Vector2f(0.0f, 0.0f);
    m_RelativeForce = Vector2f(0.0f, 0.0f);
    m_Torque = 0.0f;
}

void ConstantForce2D::CheckConsistency()
{
    PhysicsUpdateBehaviour2D::CheckConsistency();
    if (!std::isfinite(m_Force.x) || !std::isfinite(m_Force.y))
        m_Force = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_RelativeForce.x) || !std::isfinite(m_RelativeForce.y))
        m_RelativeForce = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_Torque))
        m_Torque = 0.0f;
}

template<class TransferFunction>
void ConstantForce2D::Transfer(TransferFunction& transfer)
{
    PhysicsUpdateBehaviour2D::Transfer(transfer);
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
}

IMPLEMENT_OBJECT_SERIALIZE(ConstantForce2D);

void ConstantForce2D::FixedUpdate()
{
    GameObject* gameObject = GetGameObject();
    Rigidbody2D* rigidbody =
        gameObject != nullptr ? static_cast<Rigidbody2D*>(gameObject->FindComponentOfType(g_Rigidbody2DClassRecord))
                              : nullptr;
    if (rigidbody == nullptr)
        return;
    rigidbody->AddForce(m_Force, kConstantForce2DMode);
    rigidbody->AddRelativeForce(m_RelativeForce, kConstantForce2DMode);
    rigidbody->AddTorque(m_Torque * kEffector2DDegreesToRadians, kConstantForce2DMode);
}
