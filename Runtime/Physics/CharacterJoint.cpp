#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/JointTransfer.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Math/VectorHelpers.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"

constinit ClassRecord g_CharacterJointClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                     kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace CharacterJointDetail
{
constexpr float kLargestFloat = 3.40282347e38f;
constexpr float kQuarterTurn = 1.5707964f;

float KitContactDistance(const SoftJointLimit& limit)
{
    return JointLimitContactDistance(limit.bounciness, limit.contactDistance, JointDegreesToRadians(limit.contactDistance));
}

SoftJointLimitSpring ClampSpring(const SoftJointLimitSpring& value)
{
    return SoftJointLimitSpring{ClampNonNegativeFloat(value.spring), ClampNonNegativeFloat(value.damper)};
}

// Each limit of a pair read from older data starts from the joint's current values, so that a
// record missing from the data converts from what the joint had.
LegacySoftJointLimit LegacyFrom(const SoftJointLimit& limit, const SoftJointLimitSpring& spring)
{
    return LegacySoftJointLimit{limit.limit, limit.bounciness, spring.spring, spring.damper};
}
} // namespace CharacterJointDetail

CharacterJoint::CharacterJoint(MemoryLabel label, ObjectCreationMode mode)
    : Joint(label, mode), m_SwingAxis(0.0f, 1.0f, 0.0f), m_EnableProjection(false), m_ProjectionDistance(0.0f),
      m_ProjectionAngle(0.0f)
{
}

const ClassRecord* CharacterJoint::GetClassRecord() const
{
    return &g_CharacterJointClassRecord;
}

template<class TransferFunction>
void CharacterJoint::Transfer(TransferFunction& transfer)
{
    using namespace CharacterJointDetail;
    Component::Transfer(transfer);
    TransferConnectedBody(transfer);
    TransferAnchors(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_SwingAxis, "m_SwingAxis", kMetaFlagVectorValue);
    if (transfer.IsStoredVersion(1))
    {
        LegacySoftJointLimit low = LegacyFrom(m_LowTwistLimit, m_TwistLimitSpring);
        LegacySoftJointLimit high = LegacyFrom(m_HighTwistLimit, m_TwistLimitSpring);
        LegacySoftJointLimit swing1 = LegacyFrom(m_Swing1Limit, m_SwingLimitSpring);
        LegacySoftJointLimit swing2 = LegacyFrom(m_Swing2Limit, m_SwingLimitSpring);
        transfer.Transfer(low, "m_LowTwistLimit");
        transfer.Transfer(high, "m_HighTwistLimit");
        transfer.Transfer(swing1, "m_Swing1Limit");
        transfer.Transfer(swing2, "m_Swing2Limit");
        LegacySoftJointLimitPairConversion(low, high, m_LowTwistLimit, m_HighTwistLimit, m_TwistLimitSpring);
        LegacySoftJointLimitPairConversion(swing1, swing2, m_Swing1Limit, m_Swing2Limit, m_SwingLimitSpring);
    }
    else
    {
        transfer.Transfer(m_TwistLimitSpring, "m_TwistLimitSpring");
        transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
        transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
        transfer.Transfer(m_SwingLimitSpring, "m_SwingLimitSpring");
        transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
        transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    }
    transfer.Transfer(m_EnableProjection, "m_EnableProjection");
    transfer.Align();
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    TransferLimits(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(CharacterJoint);

void CharacterJoint::SerializeRemap(PPtrRemapper& transfer)
{
    RemapConnectedBody(transfer);
}

void CharacterJoint::ResetToDefaults()
{
    Joint::ResetToDefaults();
    m_TwistLimitSpring = SoftJointLimitSpring();
    m_LowTwistLimit = SoftJointLimit{-20.0f, 0.0f, 0.0f};
    m_HighTwistLimit = SoftJointLimit{70.0f, 0.0f, 0.0f};
    m_SwingLimitSpring = SoftJointLimitSpring();
    m_Swing1Limit = SoftJointLimit{40.0f, 0.0f, 0.0f};
    m_Swing2Limit = SoftJointLimit{40.0f, 0.0f, 0.0f};
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
}

void CharacterJoint::CheckConsistency()
{
    using namespace CharacterJointDetail;
    Joint::CheckConsistency();
    m_LowTwistLimit = ClampTwistLimit(m_LowTwistLimit, m_HighTwistLimit, false);
    m_HighTwistLimit = ClampTwistLimit(m_LowTwistLimit, m_HighTwistLimit, true);
    m_Swing1Limit = ClampSwingLimit(m_Swing1Limit);
    m_Swing2Limit = ClampSwingLimit(m_Swing2Limit);
    m_TwistLimitSpring = ClampSpring(m_TwistLimitSpring);
    m_SwingLimitSpring = ClampSpring(m_SwingLimitSpring);
    m_ProjectionDistance = ClampNonNegativeFloat(m_ProjectionDistance);
    m_ProjectionAngle = ClampDegrees(m_ProjectionAngle, 0.0f, 180.0f);
}

void CharacterJoint::GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    Vector3f x = m_Axis;
    if (SqrMagnitude(x) < 1e-5f)
        x = Vector3f(1.0f, 0.0f, 0.0f);
    Vector3f swing = m_SwingAxis;
    OrthoNormalizeVectors(x, swing);
    anchor = m_Anchor;
    axis = x;
    normal = swing;
    ToWorld(anchor, axis, normal);
}

void CharacterJoint::UpdateTwist(const SoftJointLimit& limit, bool high)
{
    if (!HasUnbrokenKitJoint())
        return;
    PhysicsKit::KitD6Joint& joint = *GetD6();
    PhysicsKit::KitJointAngularLimitPair pair = joint.getTwistLimit();
    pair.restitution = limit.bounciness;
    (high ? pair.upper : pair.lower) = JointDegreesToRadians(limit.limit);
    pair.contactDistance = CharacterJointDetail::KitContactDistance(limit);
    joint.setMotion(PhysicsKit::kD6AxisTwist, PhysicsKit::kD6MotionLimited);
    joint.setTwistLimit(pair);
    if (pair.upper == pair.lower)
        joint.setMotion(PhysicsKit::kD6AxisTwist, PhysicsKit::kD6MotionLocked);
}

void CharacterJoint::UpdateSwing(const SoftJointLimit& limit, bool second)
{
    if (!HasUnbrokenKitJoint())
        return;
    PhysicsKit::KitD6Joint& joint = *GetD6();
    PhysicsKit::KitJointLimitCone cone = joint.getSwingLimit();
    cone.restitution = limit.bounciness;
    (second ? cone.zAngle : cone.yAngle) =
        limit.limit == 0.0f ? CharacterJointDetail::kQuarterTurn : JointDegreesToRadians(limit.limit);
    cone.contactDistance = CharacterJointDetail::KitContactDistance(limit);
    const PhysicsKit::KitD6Axis axis = second ? PhysicsKit::kD6AxisSwing2 : PhysicsKit::kD6AxisSwing1;
    joint.setMotion(axis, PhysicsKit::kD6MotionLimited);
    joint.setSwingLimit(cone);
    if (limit.limit == 0.0f)
        joint.setMotion(axis, PhysicsKit::kD6MotionLocked);
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    m_SwingAxis = axis;
    UpdateJointFrames(kJointFrameRotation);
}

void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& limit)
{
    m_LowTwistLimit = ClampTwistLimit(limit, m_HighTwistLimit, false);
    UpdateTwist(m_LowTwistLimit, false);
}

void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& limit)
{
    m_HighTwistLimit = ClampTwistLimit(m_LowTwistLimit, limit, true);
    UpdateTwist(m_HighTwistLimit, true);
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& limit)
{
    m_Swing1Limit = ClampSwingLimit(limit);
    UpdateSwing(m_Swing1Limit, false);
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& limit)
{
    m_Swing2Limit = ClampSwingLimit(limit);
    UpdateSwing(m_Swing2Limit, true);
}

void CharacterJoint::SetTwistLimitSpring(const SoftJointLimitSpring& spring)
{
    m_TwistLimitSpring = CharacterJointDetail::ClampSpring(spring);
    if (!HasUnbrokenKitJoint())
        return;
    PhysicsKit::KitJointAngularLimitPair pair = GetD6()->getTwistLimit();
    pair.stiffness = m_TwistLimitSpring.spring;
    pair.damping = m_TwistLimitSpring.damper;
    pair.contactDistance = JointLimitContactDistance(pair.restitution, m_LowTwistLimit.contactDistance,
                                                     JointDegreesToRadians(m_LowTwistLimit.contactDistance));
    GetD6()->setTwistLimit(pair);
}

void CharacterJoint::SetSwingLimitSpring(const SoftJointLimitSpring& spring)
{
    m_SwingLimitSpring = CharacterJointDetail::ClampSpring(spring);
    if (!HasUnbrokenKitJoint())
        return;
    PhysicsKit::KitJointLimitCone cone = GetD6()->getSwingLimit();
    cone.stiffness = m_SwingLimitSpring.spring;
    cone.damping = m_SwingLimitSpring.damper;
    GetD6()->setSwingLimit(cone);
}

void CharacterJoint::SetEnableProjection(bool value)
{
    m_EnableProjection = value;
    if (HasUnbrokenKitJoint())
        m_Joint->setConstraintFlag(PhysicsKit::kConstraintProjection, value);
}

void CharacterJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = ClampDegrees(distance, 0.0f, CharacterJointDetail::kLargestFloat);
    if (HasUnbrokenKitJoint())
        GetD6()->setProjectionLinearTolerance(m_ProjectionDistance);
}

void CharacterJoint::SetProjectionAngle(float degrees)
{
    m_ProjectionAngle = ClampDegrees(degrees, 0.0f, 180.0f);
    if (HasUnbrokenKitJoint())
        GetD6()->setProjectionAngularTolerance(JointDegreesToRadians(m_ProjectionAngle));
}

void CharacterJoint::Create()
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
    PhysicsKit::KitD6Joint& joint = *GetD6();
    joint.setMotion(PhysicsKit::kD6AxisX, PhysicsKit::kD6MotionLocked);
    joint.setMotion(PhysicsKit::kD6AxisY, PhysicsKit::kD6MotionLocked);
    joint.setMotion(PhysicsKit::kD6AxisZ, PhysicsKit::kD6MotionLocked);
    joint.setMotion(PhysicsKit::kD6AxisTwist, PhysicsKit::kD6MotionLimited);
    joint.setMotion(PhysicsKit::kD6AxisSwing1, PhysicsKit::kD6MotionLimited);
    joint.setMotion(PhysicsKit::kD6AxisSwing2, PhysicsKit::kD6MotionLimited);
    joint.setProjectionLinearTolerance(m_ProjectionDistance);
    joint.setProjectionAngularTolerance(JointDegreesToRadians(m_ProjectionAngle));
    joint.setConstraintFlag(PhysicsKit::kConstraintProjection, m_EnableProjection);
    SetLowTwistLimit(m_LowTwistLimit);
    SetHighTwistLimit(m_HighTwistLimit);
    SetSwing1Limit(m_Swing1Limit);
    SetSwing2Limit(m_Swing2Limit);
    SetTwistLimitSpring(m_TwistLimitSpring);
    SetSwingLimitSpring(m_SwingLimitSpring);
    SetupJoint(false);
}

void CharacterJoint::UpdateJointFrames(uint32_t flags)
{
    if (IsGameObjectActive() && HasUnbrokenKitJoint())
        CalculateJointFrames(flags);
}
