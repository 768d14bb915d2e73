#include "Runtime/Physics/SpringJoint.h"
#include "Runtime/Physics/JointLimits.h"
#include "Runtime/Physics/JointTransfer.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"

constinit ClassRecord g_SpringJointClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                  kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace SpringJointDetail
{
float ClampTolerance(float value)
{
    return ClampDegrees(value, kSpringJointMinTolerance, kJointStoredMax);
}
} // namespace SpringJointDetail

SpringJoint::SpringJoint(MemoryLabel label, ObjectCreationMode mode)
    : Joint(label, mode), m_MinDistance(0.0f), m_MaxDistance(0.0f), m_Spring(10.0f), m_Damper(0.2f),
      m_Tolerance(0.025f)
{
}

const ClassRecord* SpringJoint::GetClassRecord() const
{
    return &g_SpringJointClassRecord;
}

template<class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    TransferConnectedBody(transfer);
    transfer.Transfer(m_Anchor, "m_Anchor", kMetaFlagVectorValue);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", kMetaFlagVectorValue);
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_Damper, "m_Damper");
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_Tolerance, "m_Tolerance");
    TransferLimits(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(SpringJoint);

void SpringJoint::SerializeRemap(PPtrRemapper& transfer)
{
    RemapConnectedBody(transfer);
}

void SpringJoint::ResetToDefaults()
{
    Joint::ResetToDefaults();
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.0f;
    m_Spring = 10.0f;
    m_Damper = 0.2f;
    m_Tolerance = 0.025f;
}

void SpringJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    m_Spring = ClampNonNegativeFloat(m_Spring);
    m_Damper = ClampNonNegativeFloat(m_Damper);
    m_MinDistance = ClampNonNegativeFloat(m_MinDistance);
    m_MaxDistance = ClampNonNegativeFloat(m_MaxDistance);
    m_Tolerance = SpringJointDetail::ClampTolerance(m_Tolerance);
}

void SpringJoint::ApplyDistances()
{
    PhysicsKit::KitDistanceJoint* joint = GetDistanceJoint();
    if (m_MaxDistance > m_MinDistance)
    {
        joint->setMinDistance(m_MinDistance);
        joint->setMaxDistance(m_MaxDistance);
    }
    else
    {
        joint->setMinDistance(m_MaxDistance);
        joint->setMaxDistance(m_MinDistance);
    }
}

void SpringJoint::SetSpring(float spring)
{
    m_Spring = ClampNonNegativeFloat(spring);
    if (HasUnbrokenKitJoint())
        GetDistanceJoint()->setStiffness(m_Spring);
}

void SpringJoint::SetDamper(float damper)
{
    m_Damper = ClampNonNegativeFloat(damper);
    if (HasUnbrokenKitJoint())
        GetDistanceJoint()->setDamping(m_Damper);
}

void SpringJoint::SetMinDistance(float distance)
{
    m_MinDistance = ClampNonNegativeFloat(distance);
    if (HasUnbrokenKitJoint())
        ApplyDistances();
}

void SpringJoint::SetMaxDistance(float distance)
{
    m_MaxDistance = ClampNonNegativeFloat(distance);
    if (HasUnbrokenKitJoint())
        ApplyDistances();
}

void SpringJoint::SetTolerance(float tolerance)
{
    m_Tolerance = SpringJointDetail::ClampTolerance(tolerance);
    if (HasUnbrokenKitJoint())
        GetDistanceJoint()->setTolerance(m_Tolerance);
}

void SpringJoint::Create()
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
        m_Joint = PhysicsKit::KitDistanceJointCreate(*sdk, ownActor, PhysicsKit::KitPose(), otherActor,
                                                     PhysicsKit::KitPose());
        if (m_Joint == nullptr)
            return;
    }
    PhysicsKit::KitDistanceJoint* joint = GetDistanceJoint();
    joint->setStiffness(m_Spring);
    joint->setDamping(m_Damper);
    joint->setTolerance(m_Tolerance);
    ApplyDistances();
    joint->setDistanceJointFlags(static_cast<uint16_t>(joint->getDistanceJointFlags() |
                                                       PhysicsKit::kDistanceJointMaxEnabled |
                                                       PhysicsKit::kDistanceJointMinEnabled |
                                                       PhysicsKit::kDistanceJointSpringEnabled));
    SetupJoint(false);
}

void SpringJoint::UpdateJointFrames(uint32_t flags)
{
    if (IsGameObjectActive() && HasUnbrokenKitJoint())
        CalculateJointFrames(flags);
}
