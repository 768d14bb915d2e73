#include "Runtime/Physics2D/Joints/HingeJoint2D.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Joints/b2MouseJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2RevoluteJoint.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

constinit ClassRecord g_HingeJoint2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                   kClassRecordUnnumbered, 0, false, false, false, false, false};

constinit ClassRecord g_TargetJoint2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                    kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace HingeJoint2DDetail
{
constexpr uint32_t kTargetVectorMetaFlag = 0x200000;

Transform* OwnTransform(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

constexpr float kMotorSpeedLimit = 1000000.0f;
constexpr float kMotorForceLimit = 1000000.0f;
constexpr float kAngleLimit = 1000000.0f;
constexpr float kMinimumTorqueTimeStep = 0.0001f;

JointMotor2D ClampedMotor(const JointMotor2D& motor)
{
    return {ClampJoint2DValue(motor.m_MotorSpeed, -kMotorSpeedLimit, kMotorSpeedLimit),
            ClampJoint2DValue(motor.m_MaximumMotorForce, 0.0f, kMotorForceLimit)};
}

JointAngleLimits2D ClampedLimits(const JointAngleLimits2D& limits)
{
    return {ClampJoint2DValue(limits.m_LowerAngle, -kAngleLimit, kAngleLimit),
            ClampJoint2DValue(limits.m_UpperAngle, -kAngleLimit, kAngleLimit)};
}

// The solver wants the smaller angle as the lower limit, in radians.
void SolverLimits(const JointAngleLimits2D& limits, float& lower, float& upper)
{
    lower = limits.m_LowerAngle * kJoint2DDegreesToRadians;
    upper = limits.m_UpperAngle * kJoint2DDegreesToRadians;
    if (lower > upper)
    {
        const float swap = lower;
        lower = upper;
        upper = swap;
    }
}
} // namespace HingeJoint2DDetail

using namespace HingeJoint2DDetail;

HingeJoint2D::HingeJoint2D(MemoryLabel label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_UseMotor(false), m_UseLimits(false), m_StoredReferenceAngleValid(false),
      m_StoredReferenceAngle(0.0f)
{
}

const ClassRecord* HingeJoint2D::GetClassRecord() const
{
    return &g_HingeJoint2DClassRecord;
}

void HingeJoint2D::ResetToDefaults()
{
    AnchoredJoint2D::ResetToDefaults();
    m_Motor = JointMotor2D();
    m_AngleLimits = JointAngleLimits2D();
    m_UseMotor = false;
    m_UseLimits = false;
}

void HingeJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Motor = ClampedMotor(m_Motor);
    m_AngleLimits = ClampedLimits(m_AngleLimits);
}

template<class TransferFunction>
void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_AngleLimits, "m_AngleLimits");
}

IMPLEMENT_OBJECT_SERIALIZE(HingeJoint2D);

void HingeJoint2D::AfterLoad(int32_t mode)
{
    AnchoredJoint2D::AfterLoad(mode);
    if ((mode & kAfterLoadAnimatedProperty) == 0)
        return;
    const bool useMotor = m_UseMotor;
    const bool useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_AngleLimits);
    SetUseMotor(useMotor);
    SetUseLimits(useLimits);
}

void HingeJoint2D::CreateJoint()
{
    if (!CanCreate())
        return;
    b2RevoluteJointDef def;
    def.enableMotor = m_UseMotor;
    def.motorSpeed = m_Motor.m_MotorSpeed * kJoint2DDegreesToRadians;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    def.enableLimit = m_UseLimits;
    SolverLimits(m_AngleLimits, def.lowerAngle, def.upperAngle);
    if (!ChooseReferenceAngle(m_StoredReferenceAngleValid, m_StoredReferenceAngle, def.referenceAngle))
        return;
    ConfigureAnchors(def.localAnchorA, def.localAnchorB);
    PrepareJointBodies(def);
}

void HingeJoint2D::DestroyJoint(bool forgetStoredState)
{
    KeepReferenceAngle(forgetStoredState,
                       m_Joint != nullptr ? static_cast<b2RevoluteJoint*>(m_Joint)->GetReferenceAngle() : 0.0f, m_StoredReferenceAngleValid, m_StoredReferenceAngle);
    AnchoredJoint2D::DestroyJoint(forgetStoredState);
}

void HingeJoint2D::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (m_Joint != nullptr)
        static_cast<b2RevoluteJoint*>(m_Joint)->EnableMotor(use);
}

void HingeJoint2D::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (m_Joint != nullptr)
        static_cast<b2RevoluteJoint*>(m_Joint)->EnableLimit(use);
}

void HingeJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = ClampedMotor(motor);
    m_UseMotor = true;
    if (m_Joint == nullptr)
        return;
    b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(m_Joint);
    joint->EnableMotor(true);
    joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kJoint2DDegreesToRadians);
    joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
}

void HingeJoint2D::SetLimits(const JointAngleLimits2D& limits)
{
    m_AngleLimits = ClampedLimits(limits);
    m_UseLimits = true;
    if (m_Joint == nullptr)
        return;
    b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(m_Joint);
    joint->EnableLimit(true);
    float lower;
    float upper;
    SolverLimits(m_AngleLimits, lower, upper);
    joint->SetLimits(lower, upper);
}

int32_t HingeJoint2D::GetLimitState() const
{
    return m_Joint != nullptr ? static_cast<int32_t>(static_cast<b2RevoluteJoint*>(m_Joint)->GetLimitState()) : 0;
}

float HingeJoint2D::GetReferenceAngle() const
{
    return m_Joint != nullptr ? static_cast<b2RevoluteJoint*>(m_Joint)->GetReferenceAngle() * kJoint2DRadiansToDegrees : 0.0f;
}

float HingeJoint2D::GetJointAngle() const
{
    return m_Joint != nullptr ? static_cast<b2RevoluteJoint*>(m_Joint)->GetJointAngle() * kJoint2DRadiansToDegrees : 0.0f;
}

float HingeJoint2D::GetJointSpeed() const
{
    return m_Joint != nullptr ? static_cast<b2RevoluteJoint*>(m_Joint)->GetJointSpeed() * kJoint2DRadiansToDegrees : 0.0f;
}

float HingeJoint2D::GetMotorTorque(float timeStep) const
{
    if (m_Joint == nullptr || timeStep < kMinimumTorqueTimeStep)
        return 0.0f;
    return static_cast<b2RevoluteJoint*>(m_Joint)->GetMotorTorque(1.0f / timeStep);
}

// ---- TargetJoint2D ----------------------------------------------------------------------------------

TargetJoint2D::TargetJoint2D(MemoryLabel label, ObjectCreationMode mode)
    : Joint2D(label, mode), m_Anchor(0.0f, 0.0f), m_Target(0.0f, 0.0f), m_MaxForce(10000.0f), m_DampingRatio(1.0f),
      m_Frequency(5.0f), m_AutoConfigureTarget(true)
{
}

const ClassRecord* TargetJoint2D::GetClassRecord() const
{
    return &g_TargetJoint2DClassRecord;
}

void TargetJoint2D::ResetToDefaults()
{
    Joint2D::ResetToDefaults();
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_Target = Vector2f(0.0f, 0.0f);
    m_MaxForce = 10000.0f;
    m_DampingRatio = 1.0f;
    m_Frequency = 5.0f;
    m_AutoConfigureTarget = true;
}

void TargetJoint2D::PostReset()
{
    if (Transform* transform = OwnTransform(*this))
    {
        const Vector3f position = transform->GetPosition();
        m_Target = Vector2f(position.x, position.y);
    }
}

void TargetJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    if (HasNonFiniteJoint2DComponent(m_Target))
        m_Target = Vector2f(0.0f, 0.0f);
    if (HasNonFiniteJoint2DComponent(m_Anchor))
        m_Anchor = Vector2f(0.0f, 0.0f);
    m_MaxForce = ClampJoint2DValue(m_MaxForce, 0.0f, kMotorForceLimit);
    m_Frequency = ClampJoint2DValue(m_Frequency, 0.0f, kMotorForceLimit);
    m_DampingRatio = ClampJoint2DValue(m_DampingRatio, 0.0f, 1.0f);
    m_ConnectedRigidBody.instanceID = 0;
    m_EnableCollision = true;
}

template<class TransferFunction>
void TargetJoint2D::Transfer(TransferFunction& transfer)
{
    Joint2D::Transfer(transfer);
    transfer.Transfer(m_Anchor, "m_Anchor", kTargetVectorMetaFlag);
    transfer.Transfer(m_Target, "m_Target", kTargetVectorMetaFlag);
    transfer.Transfer(m_AutoConfigureTarget, "m_AutoConfigureTarget");
    transfer.Align();
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
}

IMPLEMENT_OBJECT_SERIALIZE(TargetJoint2D);

void TargetJoint2D::AfterLoad(int32_t mode)
{
    Joint2D::AfterLoad(mode);
    if ((mode & kAfterLoadAnimatedProperty) == 0)
        return;
    if (m_Joint != nullptr)
        static_cast<b2MouseJoint*>(m_Joint)->SetTarget(b2Vec2(m_Target.x, m_Target.y));
    SetMaxForce(m_MaxForce);
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}

void TargetJoint2D::CreateJoint()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    Transform* transform = OwnTransform(*this);
    if (m_AutoConfigureTarget && !m_Configured && transform != nullptr)
    {
        const Vector3f position = transform->GetPosition();
        m_Target = Vector2f(position.x, position.y);
    }
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    m_ConnectedRigidBody.instanceID = 0;
    m_EnableCollision = true;
    b2MouseJointDef def;
    def.target = b2Vec2(m_Target.x, m_Target.y);
    def.localAnchorB = b2Vec2(m_Anchor.x * scale.x, m_Anchor.y * scale.y);
    def.maxForce = m_MaxForce;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    PrepareJointBodies(def);
}

void TargetJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    if (m_Joint != nullptr)
        RecreateIfActive(false);
}

void TargetJoint2D::SetTarget(const Vector2f& target)
{
    m_Target = target;
    if (m_Joint != nullptr)
        static_cast<b2MouseJoint*>(m_Joint)->SetTarget(b2Vec2(target.x, target.y));
}

void TargetJoint2D::SetMaxForce(float force)
{
    m_MaxForce = ClampJoint2DValue(force, 0.0f, kMotorForceLimit);
    if (m_Joint != nullptr)
        static_cast<b2MouseJoint*>(m_Joint)->SetMaxForce(m_MaxForce);
}

void TargetJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampJoint2DValue(ratio, 0.0f, 1.0f);
    if (m_Joint != nullptr)
        static_cast<b2MouseJoint*>(m_Joint)->SetDampingRatio(m_DampingRatio);
}

void TargetJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampJoint2DValue(frequency, 0.0f, kMotorForceLimit);
    if (m_Joint != nullptr)
        static_cast<b2MouseJoint*>(m_Joint)->SetFrequency(m_Frequency);
}
