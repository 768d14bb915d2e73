#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/JointTransfer.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"

#include <algorithm>
#include <cmath>

constinit ClassRecord g_HingeJointClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                 kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace HingeJointDetail
{
constexpr float kLargestFloat = 3.40282347e38f;
constexpr float kPi = 3.1415927f;

float RadiansToDegrees(float radians)
{
    return radians * 0.5f / kPi * 360.0f;
}

Vector3f Rotate(const Quaternionf& rotation, const Vector3f& vector)
{
    return PhysicsKit::KitPose(Vector3f(0.0f, 0.0f, 0.0f), rotation).transform(vector);
}

float ClampAngle(float degrees)
{
    return ClampDegrees(degrees, -177.0f, 177.0f);
}
} // namespace HingeJointDetail

HingeJoint::HingeJoint(MemoryLabel label, ObjectCreationMode mode)
    : Joint(label, mode), m_ReferenceRotation(0.0f, 0.0f, 0.0f, 1.0f), m_UseLimits(false), m_UseMotor(false),
      m_UseSpring(false), m_UseD6Joint(false), m_KitJointIsD6(false)
{
}

const ClassRecord* HingeJoint::GetClassRecord() const
{
    return &g_HingeJointClassRecord;
}

template<class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    TransferConnectedBody(transfer);
    TransferAnchors(transfer);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    TransferLimits(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(HingeJoint);

void HingeJoint::SerializeRemap(PPtrRemapper& transfer)
{
    RemapConnectedBody(transfer);
}

void HingeJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    m_Motor = ClampJointMotor(m_Motor);
    m_Limits = SanitizeJointLimits(m_Limits);
    m_Spring = ClampJointSpring(m_Spring);
}

PhysicsKit::KitRevoluteJoint* HingeJoint::Revolute() const
{
    return m_Joint != nullptr && !m_KitJointIsD6 ? static_cast<PhysicsKit::KitRevoluteJoint*>(m_Joint) : nullptr;
}

PhysicsKit::KitD6Joint* HingeJoint::D6() const
{
    return m_Joint != nullptr && m_KitJointIsD6 ? static_cast<PhysicsKit::KitD6Joint*>(m_Joint) : nullptr;
}

void HingeJoint::LimitAngles(float& lower, float& upper) const
{
    // The kit turns the other way: the hinge's largest angle is the kit's smallest.
    lower = JointDegreesToRadians(HingeJointDetail::ClampAngle(-m_Limits.max));
    upper = JointDegreesToRadians(HingeJointDetail::ClampAngle(-m_Limits.min));
}

void HingeJoint::ApplyTwistMotion()
{
    float lower, upper;
    LimitAngles(lower, upper);
    D6()->setMotion(PhysicsKit::kD6AxisTwist, lower == upper ? PhysicsKit::kD6MotionLocked : PhysicsKit::kD6MotionLimited);
}

void HingeJoint::ApplyLimitEnabling()
{
    if (PhysicsKit::KitRevoluteJoint* revolute = Revolute())
        revolute->setRevoluteJointFlag(PhysicsKit::kRevoluteJointLimitEnabled, m_UseLimits);
    else if (m_UseLimits)
        ApplyTwistMotion();
    else
        D6()->setMotion(PhysicsKit::kD6AxisTwist, PhysicsKit::kD6MotionFree);
    WakeUpConnectedActors(*m_Joint);
}

void HingeJoint::ApplyLimits()
{
    float lower, upper;
    LimitAngles(lower, upper);
    const float range = upper - lower;
    PhysicsKit::KitJointAngularLimitPair pair;
    pair.restitution = m_Limits.bounciness;
    pair.bounceThreshold = m_Limits.bounceMinVelocity;
    pair.stiffness = 0.0f;
    pair.damping = 0.0f;
    if (m_Limits.bounciness > 0.0f)
        pair.contactDistance = 0.00001f;
    else if (m_Limits.contactDistance > 0.0f)
        pair.contactDistance = std::max(0.2f, std::min(range, JointDegreesToRadians(m_Limits.contactDistance)));
    else
        pair.contactDistance = 0.2f;
    pair.upper = upper;
    pair.lower = lower;
    if (PhysicsKit::KitRevoluteJoint* revolute = Revolute())
        revolute->setLimit(pair);
    else
    {
        ApplyTwistMotion();
        D6()->setTwistLimit(pair);
    }
    WakeUpConnectedActors(*m_Joint);
}

void HingeJoint::ApplySpringDrive()
{
    PhysicsKit::KitD6Joint& joint = *D6();
    PhysicsKit::KitD6JointDrive drive;
    drive.forceLimit = HingeJointDetail::kLargestFloat;
    drive.flags = 0;
    if (!m_UseD6Joint)
    {
        joint.setDrive(PhysicsKit::kD6DriveTwist, drive);
        WakeUpConnectedActors(*m_Joint);
        return;
    }
    drive.stiffness = m_Spring.spring;
    drive.damping = m_Spring.damper;
    joint.setDrive(PhysicsKit::kD6DriveTwist, drive);
    const float half = -m_Spring.targetPosition / 360.0f * 2.0f * HingeJointDetail::kPi * 0.5f;
    joint.setDrivePosition(PhysicsKit::KitPose(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half))));
    WakeUpConnectedActors(*m_Joint);
}

void HingeJoint::ApplyMotor()
{
    PhysicsKit::KitRevoluteJoint& joint = *Revolute();
    joint.setDriveVelocity(JointDegreesToRadians(-m_Motor.targetVelocity));
    joint.setDriveForceLimit(m_Motor.force);
    joint.setRevoluteJointFlag(PhysicsKit::kRevoluteJointDriveFreeSpin, m_Motor.freeSpin != 0);
    WakeUpConnectedActors(*m_Joint);
}

void HingeJoint::ApplySettings(const PhysicsKit::KitPose& pose0, const PhysicsKit::KitPose& pose1)
{
    ApplyLimitEnabling();
    if (m_UseLimits)
        ApplyLimits();
    if (m_UseD6Joint)
        ApplySpringDrive();
    if (m_UseMotor && Revolute() != nullptr)
    {
        Revolute()->setRevoluteJointFlag(PhysicsKit::kRevoluteJointDriveEnabled, true);
        WakeUpConnectedActors(*m_Joint);
    }
    if (Revolute() != nullptr)
        ApplyMotor();
    m_Joint->setLocalPose(PhysicsKit::kJointActor0, pose0);
    m_Joint->setLocalPose(PhysicsKit::kJointActor1, pose1);
    WakeUpConnectedActors(*m_Joint);
}

void HingeJoint::RebuildKitJoint()
{
    PhysicsKit::KitRigidActor* old[2] = {nullptr, nullptr};
    if (m_Joint != nullptr)
    {
        m_Joint->getActors(old[0], old[1]);
        m_Joint->release();
        m_Joint = nullptr;
    }
    PhysicsKit::KitSdk* sdk = nullptr;
    PhysicsKit::KitRigidActor* actor0 = nullptr;
    PhysicsKit::KitRigidActor* actor1 = nullptr;
    // A stored hinge may sit on a game object without a body: it then holds nothing.
    if (!ActorsForNewKitJoint(sdk, actor0, actor1) || actor0 == nullptr)
        return;
    if (m_UseD6Joint)
    {
        PhysicsKit::KitD6Joint* joint = PhysicsKit::KitD6JointCreate(*sdk, actor0, PhysicsKit::KitPose(), actor1, PhysicsKit::KitPose());
        if (joint != nullptr)
        {
            joint->setMotion(PhysicsKit::kD6AxisX, PhysicsKit::kD6MotionLocked);
            joint->setMotion(PhysicsKit::kD6AxisY, PhysicsKit::kD6MotionLocked);
            joint->setMotion(PhysicsKit::kD6AxisZ, PhysicsKit::kD6MotionLocked);
            joint->setMotion(PhysicsKit::kD6AxisTwist, m_UseLimits ? PhysicsKit::kD6MotionLimited : PhysicsKit::kD6MotionFree);
            joint->setMotion(PhysicsKit::kD6AxisSwing1, PhysicsKit::kD6MotionLocked);
            joint->setMotion(PhysicsKit::kD6AxisSwing2, PhysicsKit::kD6MotionLocked);
        }
        m_Joint = joint;
        m_KitJointIsD6 = true;
    }
    else
    {
        m_Joint = PhysicsKit::KitRevoluteJointCreate(*sdk, actor0, PhysicsKit::KitPose(), actor1, PhysicsKit::KitPose());
        m_KitJointIsD6 = false;
    }
    if (m_Joint == nullptr)
        return;
    PhysicsKit::KitRigidActor* now[2] = {nullptr, nullptr};
    m_Joint->getActors(now[0], now[1]);
    if (now[0] != old[0] || now[1] != old[1])
        m_FramesDirty = true;
    WakeUpConnectedActors(*m_Joint);
}

Quaternionf HingeJoint::ConnectedRotation() const
{
    Rigidbody* connected = ConnectedBody();
    PhysicsKit::KitRigidDynamic* actor = connected != nullptr ? connected->GetActor() : nullptr;
    return actor != nullptr ? actor->getGlobalPose().q : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void HingeJoint::Create()
{
    m_UseD6Joint = m_UseSpring && !m_UseMotor;
    PhysicsKit::KitPose pose0, pose1;
    if (m_Joint != nullptr)
    {
        pose0 = m_Joint->getLocalPose(PhysicsKit::kJointActor0);
        pose1 = m_Joint->getLocalPose(PhysicsKit::kJointActor1);
    }
    RebuildKitJoint();
    if (m_Joint == nullptr)
        return;
    ApplySettings(pose0, pose1);
    SetupJoint(false);
    Rigidbody* own = OwnBody();
    const Quaternionf q0 = own != nullptr && own->GetActor() != nullptr ? own->GetActor()->getGlobalPose().q
                                                                          : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_ReferenceRotation = ConnectedRotation() * Conjugate(q0);
}

bool HingeJoint::KindIsCurrent() const
{
    return m_UseD6Joint == m_UseMotor || m_UseD6Joint == m_KitJointIsD6;
}

void HingeJoint::RebuildForSetter()
{
    const PhysicsKit::KitPose pose0 = m_Joint->getLocalPose(PhysicsKit::kJointActor0);
    const PhysicsKit::KitPose pose1 = m_Joint->getLocalPose(PhysicsKit::kJointActor1);
    RebuildKitJoint();
    if (m_Joint == nullptr)
        return;
    ApplySettings(pose0, pose1);
    // The new kit joint needs the break limits, the link back to this component and the flags the
    // old one had, or a break would name no component and the break force would be lost.
    SetupJoint(false);
}

void HingeJoint::SetUseMotor(bool value)
{
    m_UseMotor = value;
    m_UseD6Joint = m_UseSpring && !value;
    if (!HasUnbrokenKitJoint())
        return;
    if (!KindIsCurrent())
        RebuildForSetter();
    else if (PhysicsKit::KitRevoluteJoint* revolute = Revolute())
    {
        revolute->setRevoluteJointFlag(PhysicsKit::kRevoluteJointDriveEnabled, m_UseMotor);
        WakeUpConnectedActors(*m_Joint);
    }
}

void HingeJoint::SetUseSpring(bool value)
{
    m_UseSpring = value;
    m_UseD6Joint = value && !m_UseMotor;
    if (!HasUnbrokenKitJoint())
        return;
    if (!KindIsCurrent())
        RebuildForSetter();
    else if (D6() != nullptr)
        ApplySpringDrive();
}

void HingeJoint::SetUseLimits(bool value)
{
    m_UseLimits = value;
    if (HasUnbrokenKitJoint())
        ApplyLimitEnabling();
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    m_Limits = SanitizeJointLimits(limits);
    if (!HasUnbrokenKitJoint())
        return;
    ApplyLimits();
    ApplyLimitEnabling();
}

void HingeJoint::SetMotor(const JointMotor& motor)
{
    m_Motor = ClampJointMotor(motor);
    if (HasUnbrokenKitJoint() && Revolute() != nullptr)
        ApplyMotor();
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    m_Spring = ClampJointSpring(spring);
    if (HasUnbrokenKitJoint() && D6() != nullptr)
        ApplySpringDrive();
}

float HingeJoint::GetAngle() const
{
    Rigidbody* own = OwnBody();
    if (m_Joint == nullptr || own == nullptr || own->GetActor() == nullptr)
        return 0.0f;
    const Quaternionf q0 = own->GetActor()->getGlobalPose().q;
    const Quaternionf qd = q0 * Conjugate(ConnectedRotation()) * m_ReferenceRotation;
    const Vector3f v(qd.x, qd.y, qd.z);
    const float lengthSquared = SqrMagnitude(v);
    float angle = 0.0f;
    Vector3f axis(1.0f, 0.0f, 0.0f);
    if (!(lengthSquared < 1e-16f))
    {
        const float length = std::sqrt(lengthSquared);
        axis = v / length;
        angle = std::fabs(qd.w) < 1e-8f ? HingeJointDetail::kPi : 2.0f * std::atan2(length, qd.w);
    }
    float degrees = HingeJointDetail::RadiansToDegrees(angle);
    if (Dot(axis, HingeJointDetail::Rotate(q0, m_Axis)) < 0.0f)
        degrees = 360.0f - degrees;
    if (degrees > 180.0f)
        degrees -= 360.0f;
    return degrees;
}

float HingeJoint::GetVelocity() const
{
    Rigidbody* own = OwnBody();
    if (m_Joint == nullptr || own == nullptr || own->GetActor() == nullptr)
        return 0.0f;
    PhysicsKit::KitRigidDynamic& actor0 = *own->GetActor();
    Rigidbody* connected = ConnectedBody();
    PhysicsKit::KitRigidDynamic* actor1 = connected != nullptr ? connected->GetActor() : nullptr;
    const Vector3f w1 = actor1 != nullptr ? actor1->getAngularVelocity() : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f axis = HingeJointDetail::Rotate(actor0.getGlobalPose().q, m_Axis);
    return Dot(actor0.getAngularVelocity() - w1, axis) * 180.0f / HingeJointDetail::kPi;
}

void HingeJoint::UpdateJointFrames(uint32_t flags)
{
    if (IsGameObjectActive() && HasUnbrokenKitJoint())
        CalculateJointFrames(flags);
}
