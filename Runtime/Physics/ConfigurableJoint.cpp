#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/JointTransfer.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Math/VectorHelpers.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <new>

constinit ClassRecord g_ConfigurableJointClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                        kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace ConfigurableJointDetail
{
// A limit of the first stored version, whose spring and damper sat in each limit, as a present limit.
SoftJointLimit PresentLimit(const LegacySoftJointLimit& stored)
{
    return SoftJointLimit{stored.limit, stored.bounciness, 0.0f};
}

SoftJointLimitSpring LargerSpring(const LegacySoftJointLimit& a, const LegacySoftJointLimit& b)
{
    return SoftJointLimitSpring{a.spring > b.spring ? a.spring : b.spring, a.damper > b.damper ? a.damper : b.damper};
}

SoftJointLimitSpring ClampSpring(const SoftJointLimitSpring& value)
{
    return SoftJointLimitSpring{ClampNonNegativeFloat(value.spring), ClampNonNegativeFloat(value.damper)};
}

JointDrive ClampDrive(const JointDrive& value)
{
    return JointDrive{ClampNonNegativeFloat(value.positionSpring), ClampNonNegativeFloat(value.positionDamper),
                      ClampNonNegativeFloat(value.maximumForce)};
}

PhysicsKit::KitD6JointDrive KitDrive(const JointDrive& drive)
{
    PhysicsKit::KitD6JointDrive out;
    out.stiffness = drive.positionSpring;
    out.damping = drive.positionDamper;
    out.forceLimit = drive.maximumForce;
    out.flags = 0;
    return out;
}

void SetLimitParameters(PhysicsKit::KitJointLimitParameters& out, const SoftJointLimitSpring& spring, float bounciness,
                        float bounceThreshold, float contactDistance)
{
    out.restitution = bounciness;
    out.bounceThreshold = bounceThreshold;
    out.stiffness = spring.spring;
    out.damping = spring.damper;
    out.contactDistance = contactDistance;
}

// A stored swing limit of 0 leaves the cone open to a quarter turn on that axis.
float ConeAngle(float degrees)
{
    return degrees == 0.0f ? 1.5707964f : JointDegreesToRadians(degrees);
}
} // namespace ConfigurableJointDetail

float JointLimitContactDistance(float bounciness, float storedDistance, float distance)
{
    if (bounciness > 0.0f)
        return 1e-5f;
    if (storedDistance > 0.0f)
        return distance > 0.2f ? distance : 0.2f;
    return 0.2f;
}

ConfigurableJoint::ConfigurableJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode)
{
    // Limits and springs start at zero and drives at (0, 0, largest float) by their records'
    // defaults; the rest takes Reset's values until a load overwrites them.
    m_XMotion = m_YMotion = m_ZMotion = kJointMotionFree;
    m_AngularXMotion = m_AngularYMotion = m_AngularZMotion = kJointMotionFree;
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
    m_TargetPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_TargetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_TargetVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_TargetAngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_SecondaryAxis = Vector3f(0.0f, 1.0f, 0.0f);
}

const ClassRecord* ConfigurableJoint::GetClassRecord() const
{
    return &g_ConfigurableJointClassRecord;
}

template<class TransferFunction>
void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    using namespace ConfigurableJointDetail;
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    TransferConnectedBody(transfer);
    TransferAnchors(transfer);
    transfer.Transfer(m_SecondaryAxis, "m_SecondaryAxis", kMetaFlagVectorValue);
    transfer.Transfer(m_XMotion, "m_XMotion");
    transfer.Transfer(m_YMotion, "m_YMotion");
    transfer.Transfer(m_ZMotion, "m_ZMotion");
    transfer.Transfer(m_AngularXMotion, "m_AngularXMotion");
    transfer.Transfer(m_AngularYMotion, "m_AngularYMotion");
    transfer.Transfer(m_AngularZMotion, "m_AngularZMotion");
    if (transfer.IsStoredVersion(1))
    {
        // Five limits with their own springs; a missing one reads as zero.
        LegacySoftJointLimit linear, low, high, swingY, swingZ;
        transfer.Transfer(linear, "m_LinearLimit");
        transfer.Transfer(low, "m_LowAngularXLimit");
        transfer.Transfer(high, "m_HighAngularXLimit");
        transfer.Transfer(swingY, "m_AngularYLimit");
        transfer.Transfer(swingZ, "m_AngularZLimit");
        m_LinearLimitSpring = SoftJointLimitSpring{linear.spring, linear.damper};
        m_LinearLimit = PresentLimit(linear);
        m_LowAngularXLimit = PresentLimit(low);
        m_HighAngularXLimit = PresentLimit(high);
        m_AngularXLimitSpring = LargerSpring(low, high);
        m_AngularYLimit = PresentLimit(swingY);
        m_AngularZLimit = PresentLimit(swingZ);
        m_AngularYZLimitSpring = LargerSpring(swingY, swingZ);
    }
    else
    {
        transfer.Transfer(m_LinearLimitSpring, "m_LinearLimitSpring");
        transfer.Transfer(m_LinearLimit, "m_LinearLimit");
        transfer.Transfer(m_AngularXLimitSpring, "m_AngularXLimitSpring");
        transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
        transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
        transfer.Transfer(m_AngularYZLimitSpring, "m_AngularYZLimitSpring");
        transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
        transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
    }
    transfer.Transfer(m_TargetPosition, "m_TargetPosition", kMetaFlagVectorValue);
    transfer.Transfer(m_TargetVelocity, "m_TargetVelocity", kMetaFlagVectorValue);
    transfer.Transfer(m_XDrive, "m_XDrive");
    transfer.Transfer(m_YDrive, "m_YDrive");
    transfer.Transfer(m_ZDrive, "m_ZDrive");
    transfer.Transfer(m_TargetRotation, "m_TargetRotation", kMetaFlagVectorValue);
    transfer.Transfer(m_TargetAngularVelocity, "m_TargetAngularVelocity", kMetaFlagVectorValue);
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
    transfer.Transfer(m_AngularXDrive, "m_AngularXDrive");
    transfer.Transfer(m_AngularYZDrive, "m_AngularYZDrive");
    transfer.Transfer(m_SlerpDrive, "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    transfer.Transfer(m_SwapBodies, "m_SwapBodies");
    transfer.Align();
    TransferLimits(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(ConfigurableJoint);

void ConfigurableJoint::SerializeRemap(PPtrRemapper& transfer)
{
    RemapConnectedBody(transfer);
}

void ConfigurableJoint::ResetToDefaults()
{
    Joint::ResetToDefaults();
    m_XMotion = m_YMotion = m_ZMotion = kJointMotionFree;
    m_AngularXMotion = m_AngularYMotion = m_AngularZMotion = kJointMotionFree;
    m_LinearLimitSpring = SoftJointLimitSpring();
    m_LinearLimit = SoftJointLimit();
    m_AngularXLimitSpring = SoftJointLimitSpring();
    m_LowAngularXLimit = SoftJointLimit();
    m_HighAngularXLimit = SoftJointLimit();
    m_AngularYZLimitSpring = SoftJointLimitSpring();
    m_AngularYLimit = SoftJointLimit();
    m_AngularZLimit = SoftJointLimit();
    m_XDrive = m_YDrive = m_ZDrive = JointDrive();
    m_AngularYZDrive = m_AngularXDrive = m_SlerpDrive = JointDrive();
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
    m_TargetPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_TargetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_TargetVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_TargetAngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_SecondaryAxis = Vector3f(0.0f, 1.0f, 0.0f);
}

void ConfigurableJoint::CheckConsistency()
{
    using namespace ConfigurableJointDetail;
    Joint::CheckConsistency();
    m_LinearLimit = ClampLinearLimit(m_LinearLimit);
    m_LowAngularXLimit = ClampTwistLimit(m_LowAngularXLimit, m_HighAngularXLimit, false);
    m_HighAngularXLimit = ClampTwistLimit(m_LowAngularXLimit, m_HighAngularXLimit, true);
    m_AngularYLimit = ClampSwingLimit(m_AngularYLimit);
    m_AngularZLimit = ClampSwingLimit(m_AngularZLimit);
    m_LinearLimitSpring = ClampSpring(m_LinearLimitSpring);
    m_AngularXLimitSpring = ClampSpring(m_AngularXLimitSpring);
    m_AngularYZLimitSpring = ClampSpring(m_AngularYZLimitSpring);
    for (JointDrive* drive : {&m_XDrive, &m_YDrive, &m_ZDrive, &m_AngularYZDrive, &m_AngularXDrive, &m_SlerpDrive})
        *drive = ClampDrive(*drive);
    m_ProjectionDistance = ClampNonNegativeFloat(m_ProjectionDistance);
    m_ProjectionAngle = ClampDegrees(m_ProjectionAngle, 0.0f, 180.0f);
    m_TargetPosition = ClampFiniteVector(m_TargetPosition);
    m_TargetRotation = GuardTargetRotation(m_TargetRotation);
    m_TargetVelocity = ClampFiniteVector(m_TargetVelocity);
    m_TargetAngularVelocity = ClampFiniteVector(m_TargetAngularVelocity);
}

void ConfigurableJoint::GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    Vector3f x = m_Axis;
    if (SqrMagnitude(x) < 1e-5f)
        x = Vector3f(1.0f, 0.0f, 0.0f);
    Vector3f y = m_SecondaryAxis;
    OrthoNormalizeVectors(x, y);
    const GameObject* gameObject = GetGameObject();
    const Transform* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->GetTransformComponent()) : nullptr;
    anchor = transform != nullptr ? transform->TransformPoint(m_Anchor) : m_Anchor;
    if (m_ConfiguredInWorldSpace || transform == nullptr)
    {
        axis = x;
        normal = y;
        return;
    }
    axis = transform->TransformDirection(x);
    normal = transform->TransformDirection(y);
}

void ConfigurableJoint::UpdateJointFrames(uint32_t flags)
{
    if (IsGameObjectActive() && HasUnbrokenKitJoint())
        CalculateJointFrames(flags);
}

void ConfigurableJoint::Create()
{
    if (m_Joint != nullptr && !HasUnbrokenKitJoint())
        ReleaseJoint();
    if (m_Joint == nullptr)
    {
        // Without a body of its own (a stored joint may lack one) there is nothing to hold.
        PhysicsKit::KitSdk* sdk = nullptr;
        PhysicsKit::KitRigidActor* ownActor = nullptr;
        PhysicsKit::KitRigidActor* otherActor = nullptr;
        if (!ActorsForNewKitJoint(sdk, ownActor, otherActor))
            return;
        m_Joint = PhysicsKit::KitD6JointCreate(*sdk, ownActor, PhysicsKit::KitPose(), otherActor, PhysicsKit::KitPose());
        if (m_Joint == nullptr)
            return;
    }
    ApplySettings();
    FinishSetup();
}

void ConfigurableJoint::FinishSetup()
{
    SetupJoint(m_SwapBodies);
    // SetupJoint already put the own side's frame into the slot holding the own body; exchanging
    // the poses here would hand the connected side the own side's frame on every second Create.
}

void ConfigurableJoint::ApplySettings()
{
    using namespace ConfigurableJointDetail;
    using namespace PhysicsKit;
    KitD6Joint* joint = GetD6();
    if (joint == nullptr)
        return;
    const auto motion = [](int32_t value) { return static_cast<KitD6Motion>(static_cast<uint32_t>(value)); };
    joint->setMotion(kD6AxisX, motion(m_XMotion));
    joint->setMotion(kD6AxisY, motion(m_YMotion));
    joint->setMotion(kD6AxisZ, motion(m_ZMotion));
    joint->setMotion(kD6AxisSwing1, motion(m_AngularYMotion));
    joint->setMotion(kD6AxisSwing2, motion(m_AngularZMotion));
    joint->setMotion(kD6AxisTwist, motion(m_AngularXMotion));

    if (m_LinearLimit.limit != 0.0f)
    {
        KitJointLinearLimit limit;
        limit.value = m_LinearLimit.limit;
        SetLimitParameters(limit, m_LinearLimitSpring, m_LinearLimit.bounciness, 0.0f,
                           JointLimitContactDistance(m_LinearLimit.bounciness, m_LinearLimit.contactDistance,
                                                     m_LinearLimit.contactDistance));
        joint->setLinearLimit(limit);
    }
    else
    {
        // No room at all: a limited linear axis is a locked one.
        const int32_t motions[3] = {m_XMotion, m_YMotion, m_ZMotion};
        for (uint32_t axis = 0; axis < 3; ++axis)
        {
            if (motions[axis] == kJointMotionLimited)
                joint->setMotion(static_cast<KitD6Axis>(axis), kD6MotionLocked);
        }
    }

    KitJointLimitCone cone;
    cone.yAngle = ConeAngle(m_AngularYLimit.limit);
    cone.zAngle = ConeAngle(m_AngularZLimit.limit);
    SetLimitParameters(cone, m_AngularYZLimitSpring, m_AngularYLimit.bounciness, 0.5f,
                       JointLimitContactDistance(m_AngularYLimit.bounciness, m_AngularYLimit.contactDistance,
                                                 JointDegreesToRadians(m_AngularYLimit.contactDistance)));
    joint->setSwingLimit(cone);
    if (m_AngularYLimit.limit == 0.0f && m_AngularYMotion == kJointMotionLimited)
        joint->setMotion(kD6AxisSwing1, kD6MotionLocked);
    if (m_AngularZLimit.limit == 0.0f && m_AngularZMotion == kJointMotionLimited)
        joint->setMotion(kD6AxisSwing2, kD6MotionLocked);

    KitJointAngularLimitPair twist;
    twist.upper = JointDegreesToRadians(m_HighAngularXLimit.limit);
    twist.lower = JointDegreesToRadians(m_LowAngularXLimit.limit);
    const float range = twist.upper - twist.lower;
    const float storedDistance = JointDegreesToRadians(m_LowAngularXLimit.contactDistance);
    SetLimitParameters(twist, m_AngularXLimitSpring, m_LowAngularXLimit.bounciness, 0.5f,
                       JointLimitContactDistance(m_LowAngularXLimit.bounciness, m_LowAngularXLimit.contactDistance,
                                                 range < storedDistance ? range : storedDistance));
    joint->setTwistLimit(twist);
    if (m_LowAngularXLimit.limit == m_HighAngularXLimit.limit && m_AngularXMotion == kJointMotionLimited)
        joint->setMotion(kD6AxisTwist, kD6MotionLocked);

    joint->setDrive(kD6DriveX, KitDrive(m_XDrive));
    joint->setDrive(kD6DriveY, KitDrive(m_YDrive));
    joint->setDrive(kD6DriveZ, KitDrive(m_ZDrive));
    if (m_RotationDriveMode != 0)
    {
        joint->setDrive(kD6DriveSlerp, KitDrive(m_SlerpDrive));
    }
    else
    {
        joint->setDrive(kD6DriveTwist, KitDrive(m_AngularXDrive));
        joint->setDrive(kD6DriveSwing, KitDrive(m_AngularYZDrive));
    }
    joint->setDrivePosition(KitPose(m_TargetPosition, m_TargetRotation));
    joint->setDriveVelocity(m_TargetVelocity, m_TargetAngularVelocity);
    joint->setProjectionLinearTolerance(m_ProjectionDistance);
    joint->setProjectionAngularTolerance(JointDegreesToRadians(m_ProjectionAngle));
    joint->setConstraintFlag(kConstraintProjection, m_ProjectionMode == 1);
}

void ConfigurableJoint::ApplyIfUsable()
{
    if (HasUnbrokenKitJoint())
        ApplySettings();
}

void ConfigurableJoint::SetXMotion(int32_t motion)
{
    m_XMotion = motion;
    ApplyIfUsable();
}

void ConfigurableJoint::SetYMotion(int32_t motion)
{
    m_YMotion = motion;
    ApplyIfUsable();
}

void ConfigurableJoint::SetZMotion(int32_t motion)
{
    m_ZMotion = motion;
    ApplyIfUsable();
}

void ConfigurableJoint::SetAngularXMotion(int32_t motion)
{
    m_AngularXMotion = motion;
    ApplyIfUsable();
}

void ConfigurableJoint::SetAngularYMotion(int32_t motion)
{
    m_AngularYMotion = motion;
    ApplyIfUsable();
}

void ConfigurableJoint::SetAngularZMotion(int32_t motion)
{
    m_AngularZMotion = motion;
    ApplyIfUsable();
}

void ConfigurableJoint::SetLinearLimitSpring(const SoftJointLimitSpring& value)
{
    m_LinearLimitSpring = ConfigurableJointDetail::ClampSpring(value);
    ApplyIfUsable();
}

void ConfigurableJoint::SetLinearLimit(const SoftJointLimit& value)
{
    m_LinearLimit = ClampLinearLimit(value);
    ApplyIfUsable();
}

void ConfigurableJoint::SetAngularXLimitSpring(const SoftJointLimitSpring& value)
{
    m_AngularXLimitSpring = ConfigurableJointDetail::ClampSpring(value);
    ApplyIfUsable();
}

void ConfigurableJoint::SetLowAngularXLimit(const SoftJointLimit& value)
{
    m_LowAngularXLimit = ClampTwistLimit(value, m_HighAngularXLimit, false);
    ApplyIfUsable();
}

void ConfigurableJoint::SetHighAngularXLimit(const SoftJointLimit& value)
{
    m_HighAngularXLimit = ClampTwistLimit(m_LowAngularXLimit, value, true);
    ApplyIfUsable();
}

void ConfigurableJoint::SetAngularYZLimitSpring(const SoftJointLimitSpring& value)
{
    m_AngularYZLimitSpring = ConfigurableJointDetail::ClampSpring(value);
    ApplyIfUsable();
}

void ConfigurableJoint::SetAngularYLimit(const SoftJointLimit& value)
{
    m_AngularYLimit = ClampSwingLimit(value);
    ApplyIfUsable();
}

void ConfigurableJoint::SetAngularZLimit(const SoftJointLimit& value)
{
    m_AngularZLimit = ClampSwingLimit(value);
    ApplyIfUsable();
}

void ConfigurableJoint::SetXDrive(const JointDrive& value)
{
    m_XDrive = ConfigurableJointDetail::ClampDrive(value);
    ApplyIfUsable();
}

void ConfigurableJoint::SetYDrive(const JointDrive& value)
{
    m_YDrive = ConfigurableJointDetail::ClampDrive(value);
    ApplyIfUsable();
}

void ConfigurableJoint::SetZDrive(const JointDrive& value)
{
    m_ZDrive = ConfigurableJointDetail::ClampDrive(value);
    ApplyIfUsable();
}

void ConfigurableJoint::SetAngularXDrive(const JointDrive& value)
{
    m_AngularXDrive = ConfigurableJointDetail::ClampDrive(value);
    ApplyIfUsable();
}

void ConfigurableJoint::SetAngularYZDrive(const JointDrive& value)
{
    m_AngularYZDrive = ConfigurableJointDetail::ClampDrive(value);
    ApplyIfUsable();
}

void ConfigurableJoint::SetSlerpDrive(const JointDrive& value)
{
    m_SlerpDrive = ConfigurableJointDetail::ClampDrive(value);
    ApplyIfUsable();
}

void ConfigurableJoint::SetProjectionMode(int32_t mode)
{
    m_ProjectionMode = mode;
    ApplyIfUsable();
}

void ConfigurableJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = ClampNonNegativeFloat(distance);
    ApplyIfUsable();
}

void ConfigurableJoint::SetProjectionAngle(float degrees)
{
    m_ProjectionAngle = ClampDegrees(degrees, 0.0f, 180.0f);
    ApplyIfUsable();
}

void ConfigurableJoint::SetRotationDriveMode(int32_t mode)
{
    m_RotationDriveMode = mode;
    ApplyIfUsable();
}

void ConfigurableJoint::SetTargetPosition(const Vector3f& position)
{
    m_TargetPosition = ClampFiniteVector(position);
    if (!HasUnbrokenKitJoint())
        return;
    PhysicsKit::KitPose pose = GetD6()->getDrivePosition();
    pose.p = m_TargetPosition;
    GetD6()->setDrivePosition(pose);
    WakeUpConnectedActors(*m_Joint);
}

void ConfigurableJoint::SetTargetRotation(const Quaternionf& rotation)
{
    m_TargetRotation = GuardTargetRotation(rotation);
    if (!HasUnbrokenKitJoint())
        return;
    PhysicsKit::KitPose pose = GetD6()->getDrivePosition();
    pose.q = m_TargetRotation;
    GetD6()->setDrivePosition(pose);
    WakeUpConnectedActors(*m_Joint);
}

void ConfigurableJoint::SetTargetVelocity(const Vector3f& velocity)
{
    m_TargetVelocity = ClampFiniteVector(velocity);
    if (!HasUnbrokenKitJoint())
        return;
    Vector3f linear, angular;
    GetD6()->getDriveVelocity(linear, angular);
    GetD6()->setDriveVelocity(m_TargetVelocity, angular);
    WakeUpConnectedActors(*m_Joint);
}

void ConfigurableJoint::SetTargetAngularVelocity(const Vector3f& velocity)
{
    m_TargetAngularVelocity = ClampFiniteVector(velocity);
    if (!HasUnbrokenKitJoint())
        return;
    Vector3f linear, angular;
    GetD6()->getDriveVelocity(linear, angular);
    GetD6()->setDriveVelocity(linear, m_TargetAngularVelocity);
    WakeUpConnectedActors(*m_Joint);
}

void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    if (IsGameObjectActive() && HasUnbrokenKitJoint())
        CalculateJointFrames(kJointFrameRotation);
}

void ConfigurableJoint::SetConfiguredInWorldSpace(bool value)
{
    m_ConfiguredInWorldSpace = value;
    Create();
}

void ConfigurableJoint::SetSwapBodies(bool value)
{
    m_SwapBodies = value;
    Create();
}
