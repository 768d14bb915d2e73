#include "Runtime/Physics2D/Joints/DistanceJoints2D.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Joints/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2FrictionJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2MotorJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2RopeJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2WeldJoint.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <cmath>
#include <type_traits>

constinit ClassRecord g_DistanceJoint2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                      kClassRecordUnnumbered, 0, false, false, false, false, false};
constinit ClassRecord g_FrictionJoint2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                      kClassRecordUnnumbered, 0, false, false, false, false, false};
constinit ClassRecord g_RelativeJoint2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                      kClassRecordUnnumbered, 0, false, false, false, false, false};
constinit ClassRecord g_FixedJoint2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                   kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace DistanceJoints2DDetail
{
constexpr float kMinimumDistance = 0.005f;
constexpr float kLargestValue = 1000000.0f;
constexpr uint32_t kOffsetMetaFlag = 0x200000;
} // namespace DistanceJoints2DDetail

using namespace DistanceJoints2DDetail;

// ---- DistanceJoint2D --------------------------------------------------------------------------------

DistanceJoint2D::DistanceJoint2D(MemoryLabel label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_Distance(1.0f), m_MaxDistanceOnly(false), m_AutoConfigureDistance(true)
{
    m_AutoConfigureConnectedAnchor = false;
}

const ClassRecord* DistanceJoint2D::GetClassRecord() const
{
    return &g_DistanceJoint2DClassRecord;
}

void DistanceJoint2D::ResetToDefaults()
{
    AnchoredJoint2D::ResetToDefaults();
    m_AutoConfigureConnectedAnchor = false;
    m_Distance = 1.0f;
    m_MaxDistanceOnly = false;
    m_AutoConfigureDistance = true;
}

void DistanceJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Distance = ClampJoint2DValue(m_Distance, kMinimumDistance, kLargestValue);
}

template<class TransferFunction>
void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance");
    transfer.Align();
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        if (transfer.IsStoredVersionAtMost(3))
            m_AutoConfigureDistance = false;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(DistanceJoint2D);

void DistanceJoint2D::AfterLoad(int32_t mode)
{
    AnchoredJoint2D::AfterLoad(mode);
    if ((mode & kAfterLoadAnimatedProperty) != 0)
        SetDistance(m_Distance);
}

void DistanceJoint2D::CreateJoint()
{
    if (!CanCreate())
        return;
    b2DistanceJointDef distance;
    b2RopeJointDef rope;
    b2Vec2& localAnchorA = m_MaxDistanceOnly ? rope.localAnchorA : distance.localAnchorA;
    b2Vec2& localAnchorB = m_MaxDistanceOnly ? rope.localAnchorB : distance.localAnchorB;
    ConfigureAnchors(localAnchorA, localAnchorB);
    if (m_AutoConfigureDistance && !m_Configured)
        m_Distance = ClampJoint2DValue(GetAnchorSeparation(localAnchorA, localAnchorB), kMinimumDistance, kLargestValue);
    if (m_MaxDistanceOnly)
    {
        rope.maxLength = m_Distance;
        PrepareJointBodies(rope);
        return;
    }
    distance.length = m_Distance;
    distance.frequencyHz = 0.0f;
    distance.dampingRatio = 1.0f;
    PrepareJointBodies(distance);
}

void DistanceJoint2D::SetDistance(float distance)
{
    m_Distance = ClampJoint2DValue(distance, kMinimumDistance, kLargestValue);
    PushDistance();
}

void DistanceJoint2D::PushDistance()
{
    if (m_Joint == nullptr)
        return;
    if (m_MaxDistanceOnly)
        static_cast<b2RopeJoint*>(m_Joint)->SetMaxLength(m_Distance);
    else
        static_cast<b2DistanceJoint*>(m_Joint)->SetLength(m_Distance);
}

void DistanceJoint2D::SetMaxDistanceOnly(bool maxOnly)
{
    if (maxOnly == m_MaxDistanceOnly)
        return;
    m_MaxDistanceOnly = maxOnly;
    if (m_Joint != nullptr)
        RecreateIfActive(false);
}

// ---- FrictionJoint2D --------------------------------------------------------------------------------

FrictionJoint2D::FrictionJoint2D(MemoryLabel label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_MaxForce(1.0f), m_MaxTorque(1.0f)
{
}

const ClassRecord* FrictionJoint2D::GetClassRecord() const
{
    return &g_FrictionJoint2DClassRecord;
}

void FrictionJoint2D::ResetToDefaults()
{
    AnchoredJoint2D::ResetToDefaults();
    m_MaxForce = 1.0f;
    m_MaxTorque = 1.0f;
}

void FrictionJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_MaxForce = ClampJoint2DValue(m_MaxForce, 0.0f, kLargestValue);
    m_MaxTorque = ClampJoint2DValue(m_MaxTorque, 0.0f, kLargestValue);
}

template<class TransferFunction>
void FrictionJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_MaxTorque, "m_MaxTorque");
}

IMPLEMENT_OBJECT_SERIALIZE(FrictionJoint2D);

void FrictionJoint2D::AfterLoad(int32_t mode)
{
    AnchoredJoint2D::AfterLoad(mode);
    if ((mode & kAfterLoadAnimatedProperty) == 0)
        return;
    SetMaxForce(m_MaxForce);
    SetMaxTorque(m_MaxTorque);
}

void FrictionJoint2D::CreateJoint()
{
    if (!CanCreate())
        return;
    b2FrictionJointDef def;
    ConfigureAnchors(def.localAnchorA, def.localAnchorB);
    def.maxForce = m_MaxForce;
    def.maxTorque = m_MaxTorque;
    PrepareJointBodies(def);
}

void FrictionJoint2D::SetMaxForce(float force)
{
    m_MaxForce = ClampJoint2DValue(force, 0.0f, kLargestValue);
    if (m_Joint != nullptr)
        static_cast<b2FrictionJoint*>(m_Joint)->SetMaxForce(m_MaxForce);
}

void FrictionJoint2D::SetMaxTorque(float torque)
{
    m_MaxTorque = ClampJoint2DValue(torque, 0.0f, kLargestValue);
    if (m_Joint != nullptr)
        static_cast<b2FrictionJoint*>(m_Joint)->SetMaxTorque(m_MaxTorque);
}

// ---- RelativeJoint2D --------------------------------------------------------------------------------

RelativeJoint2D::RelativeJoint2D(MemoryLabel label, ObjectCreationMode mode)
    : Joint2D(label, mode), m_MaxForce(10000.0f), m_MaxTorque(10000.0f), m_CorrectionScale(0.3f),
      m_LinearOffset(0.0f, 0.0f), m_AngularOffset(0.0f), m_AutoConfigureOffset(true)
{
}

const ClassRecord* RelativeJoint2D::GetClassRecord() const
{
    return &g_RelativeJoint2DClassRecord;
}

void RelativeJoint2D::ResetToDefaults()
{
    Joint2D::ResetToDefaults();
    m_MaxForce = 10000.0f;
    m_MaxTorque = 10000.0f;
    m_CorrectionScale = 0.3f;
    m_LinearOffset = Vector2f(0.0f, 0.0f);
    m_AngularOffset = 0.0f;
    m_AutoConfigureOffset = true;
}

void RelativeJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    m_MaxForce = ClampJoint2DValue(m_MaxForce, 0.0f, kLargestValue);
    m_MaxTorque = ClampJoint2DValue(m_MaxTorque, 0.0f, kLargestValue);
    m_CorrectionScale = ClampJoint2DValue(m_CorrectionScale, 0.0f, 1.0f);
    if (HasNonFiniteJoint2DComponent(m_LinearOffset))
        m_LinearOffset = Vector2f(0.0f, 0.0f);
    if (IsNonFiniteJoint2DValue(m_AngularOffset))
        m_AngularOffset = 0.0f;
}

template<class TransferFunction>
void RelativeJoint2D::Transfer(TransferFunction& transfer)
{
    Joint2D::Transfer(transfer);
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_MaxTorque, "m_MaxTorque");
    transfer.Transfer(m_CorrectionScale, "m_CorrectionScale");
    transfer.Transfer(m_AutoConfigureOffset, "m_AutoConfigureOffset");
    transfer.Align();
    transfer.Transfer(m_LinearOffset, "m_LinearOffset", kOffsetMetaFlag);
    transfer.Transfer(m_AngularOffset, "m_AngularOffset");
}

IMPLEMENT_OBJECT_SERIALIZE(RelativeJoint2D);

void RelativeJoint2D::AfterLoad(int32_t mode)
{
    Joint2D::AfterLoad(mode);
    if ((mode & kAfterLoadAnimatedProperty) == 0)
        return;
    SetMaxForce(m_MaxForce);
    SetMaxTorque(m_MaxTorque);
    SetCorrectionScale(m_CorrectionScale);
    SetLinearOffset(m_LinearOffset);
    SetAngularOffset(m_AngularOffset);
}

void RelativeJoint2D::CreateJoint()
{
    if (!CanCreate())
        return;
    b2MotorJointDef def;
    def.maxForce = m_MaxForce;
    def.maxTorque = m_MaxTorque;
    def.correctionFactor = m_CorrectionScale;
    if (m_AutoConfigureOffset && !m_Configured)
    {
        b2Body* own = GetOwnSolverBody();
        b2Body* connected = GetConnectedSolverBody();
        if (own == nullptr || connected == nullptr)
            return;
        const b2Vec2 d = connected->GetPosition() - own->GetPosition();
        const b2Rot& q = own->GetTransform().q;
        m_LinearOffset = Vector2f(q.c * d.x + q.s * d.y, q.c * d.y - q.s * d.x);
        m_AngularOffset = (connected->GetAngle() - own->GetAngle()) * kJoint2DRadiansToDegrees;
    }
    def.linearOffset = b2Vec2(m_LinearOffset.x, m_LinearOffset.y);
    def.angularOffset = m_AngularOffset * kJoint2DDegreesToRadians;
    PrepareJointBodies(def);
}

void RelativeJoint2D::SetMaxForce(float force)
{
    m_MaxForce = ClampJoint2DValue(force, 0.0f, kLargestValue);
    if (m_Joint != nullptr)
        static_cast<b2MotorJoint*>(m_Joint)->SetMaxForce(m_MaxForce);
}

void RelativeJoint2D::SetMaxTorque(float torque)
{
    m_MaxTorque = ClampJoint2DValue(torque, 0.0f, kLargestValue);
    if (m_Joint != nullptr)
        static_cast<b2MotorJoint*>(m_Joint)->SetMaxTorque(m_MaxTorque);
}

void RelativeJoint2D::SetCorrectionScale(float scale)
{
    m_CorrectionScale = ClampJoint2DValue(scale, 0.0f, 1.0f);
    if (m_Joint != nullptr)
        static_cast<b2MotorJoint*>(m_Joint)->SetCorrectionFactor(m_CorrectionScale);
}

void RelativeJoint2D::SetLinearOffset(const Vector2f& offset)
{
    m_LinearOffset = offset;
    if (m_Joint != nullptr)
        static_cast<b2MotorJoint*>(m_Joint)->SetLinearOffset(b2Vec2(offset.x, offset.y));
}

Vector2f RelativeJoint2D::GetLinearOffset() const
{
    if (m_Joint == nullptr)
        return m_LinearOffset;
    const b2Vec2& offset = static_cast<const b2MotorJoint*>(m_Joint)->GetLinearOffset();
    return Vector2f(offset.x, offset.y);
}

void RelativeJoint2D::SetAngularOffset(float degrees)
{
    m_AngularOffset = degrees;
    if (m_Joint != nullptr)
        static_cast<b2MotorJoint*>(m_Joint)->SetAngularOffset(degrees * kJoint2DDegreesToRadians);
}

float RelativeJoint2D::GetAngularOffset() const
{
    if (m_Joint == nullptr)
        return m_AngularOffset;
    return static_cast<const b2MotorJoint*>(m_Joint)->GetAngularOffset() * kJoint2DRadiansToDegrees;
}

Vector2f RelativeJoint2D::GetTarget() const
{
    if (m_Joint == nullptr)
        return Vector2f(0.0f, 0.0f);
    const b2MotorJoint* joint = static_cast<const b2MotorJoint*>(m_Joint);
    b2Body* connected = GetConnectedSolverBody();
    if (connected == nullptr)
        return Vector2f(0.0f, 0.0f);
    const b2Vec2& o = joint->GetLinearOffset();
    const float theta = connected->GetAngle() - joint->GetAngularOffset();
    const float c = cosf(theta);
    const float s = sinf(theta);
    const b2Vec2& p = connected->GetPosition();
    return Vector2f(p.x + (c * -o.x - s * -o.y), p.y + (s * -o.x + c * -o.y));
}

// ---- FixedJoint2D -----------------------------------------------------------------------------------

FixedJoint2D::FixedJoint2D(MemoryLabel label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_DampingRatio(0.0f), m_Frequency(0.0f), m_StoredReferenceAngleValid(false),
      m_StoredReferenceAngle(0.0f)
{
}

const ClassRecord* FixedJoint2D::GetClassRecord() const
{
    return &g_FixedJoint2DClassRecord;
}

void FixedJoint2D::ResetToDefaults()
{
    AnchoredJoint2D::ResetToDefaults();
    m_DampingRatio = 0.0f;
    m_Frequency = 0.0f;
}

void FixedJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Frequency = ClampJoint2DValue(m_Frequency, 0.0f, kLargestValue);
    m_DampingRatio = ClampJoint2DValue(m_DampingRatio, 0.0f, 1.0f);
}

template<class TransferFunction>
void FixedJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
}

IMPLEMENT_OBJECT_SERIALIZE(FixedJoint2D);

void FixedJoint2D::AfterLoad(int32_t mode)
{
    AnchoredJoint2D::AfterLoad(mode);
    if ((mode & kAfterLoadAnimatedProperty) == 0)
        return;
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}

void FixedJoint2D::CreateJoint()
{
    if (!CanCreate())
        return;
    b2WeldJointDef def;
    ConfigureAnchors(def.localAnchorA, def.localAnchorB);
    if (!ChooseReferenceAngle(m_StoredReferenceAngleValid, m_StoredReferenceAngle, def.referenceAngle))
        return;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    PrepareJointBodies(def);
}

void FixedJoint2D::DestroyJoint(bool forgetStoredState)
{
    KeepReferenceAngle(forgetStoredState,
                       m_Joint != nullptr ? static_cast<b2WeldJoint*>(m_Joint)->GetReferenceAngle() : 0.0f, m_StoredReferenceAngleValid, m_StoredReferenceAngle);
    AnchoredJoint2D::DestroyJoint(forgetStoredState);
}

void FixedJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampJoint2DValue(ratio, 0.0f, 1.0f);
    if (m_Joint != nullptr)
        static_cast<b2WeldJoint*>(m_Joint)->SetDampingRatio(m_DampingRatio);
}

void FixedJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampJoint2DValue(frequency, 0.0f, kLargestValue);
    if (m_Joint != nullptr)
        static_cast<b2WeldJoint*>(m_Joint)->SetFrequency(m_Frequency);
}

float FixedJoint2D::GetReferenceAngle() const
{
    return m_Joint != nullptr ? static_cast<b2WeldJoint*>(m_Joint)->GetReferenceAngle() * kJoint2DRadiansToDegrees
                              : 0.0f;
}
