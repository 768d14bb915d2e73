#include "Runtime/Physics2D/Joints/HingeJoint2D.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Joints/b2RevoluteJoint.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

constinit ClassRecord g_HingeJoint2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                   kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace HingeJoint2DDetail
{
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
    if (m_StoredReferenceAngleValid)
    {
        def.referenceAngle = m_StoredReferenceAngle;
    }
    else
    {
        b2Body* own = GetOwnSolverBody();
        b2Body* connected = GetConnectedSolverBody();
        if (own == nullptr || connected == nullptr)
            return;
        def.referenceAngle = connected->GetAngle() - own->GetAngle();
    }
    ConfigureAnchors(def.localAnchorA, def.localAnchorB);
    PrepareJointBodies(def);
}

void HingeJoint2D::DestroyJoint(bool forgetStoredState)
{
    if (forgetStoredState)
    {
        m_StoredReferenceAngleValid = false;
    }
    else if (m_Joint != nullptr)
    {
        m_StoredReferenceAngle = static_cast<b2RevoluteJoint*>(m_Joint)->GetReferenceAngle();
        m_StoredReferenceAngleValid = true;
    }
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
