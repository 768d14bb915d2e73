#include "Runtime/Physics2D/Joints/SliderJoints2D.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Joints/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2WheelJoint.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <type_traits>

constinit ClassRecord g_SliderJoint2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                    kClassRecordUnnumbered, 0, false, false, false, false, false};
constinit ClassRecord g_SpringJoint2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                    kClassRecordUnnumbered, 0, false, false, false, false, false};
constinit ClassRecord g_WheelJoint2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                   kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace SliderJoints2DDetail
{
constexpr float kLargest = 1000000.0f;
constexpr float kMinimumSpringDistance = 0.005f;
constexpr float kMinimumTimeStep = 0.0001f;

JointMotor2D ClampedJointMotor(const JointMotor2D& motor)
{
    return {ClampJoint2DValue(motor.m_MotorSpeed, -kLargest, kLargest),
            ClampJoint2DValue(motor.m_MaximumMotorForce, 0.0f, kLargest)};
}

JointTranslationLimits2D ClampedTranslationLimits(const JointTranslationLimits2D& limits)
{
    JointTranslationLimits2D clamped = {ClampJoint2DValue(limits.m_LowerTranslation, -kLargest, kLargest),
                                        ClampJoint2DValue(limits.m_UpperTranslation, -kLargest, kLargest)};
    if (clamped.m_UpperTranslation < clamped.m_LowerTranslation)
        clamped.m_UpperTranslation = clamped.m_LowerTranslation;
    return clamped;
}

Vector2f LossyScale2D(const Component* component)
{
    GameObject* gameObject = component != nullptr ? component->GetGameObject() : nullptr;
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
    if (transform == nullptr)
        return Vector2f(1.0f, 1.0f);
    const Vector3f scale = transform->GetLossyScale();
    return Vector2f(scale.x, scale.y);
}
} // namespace SliderJoints2DDetail

using namespace SliderJoints2DDetail;

// ---- SliderJoint2D ----------------------------------------------------------------------------------

SliderJoint2D::SliderJoint2D(MemoryLabel label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_Angle(0.0f), m_UseMotor(false), m_UseLimits(false), m_AutoConfigureAngle(true),
      m_HasSavedReferenceAngle(false), m_SavedReferenceAngle(0.0f)
{
    m_AutoConfigureConnectedAnchor = false;
}

const ClassRecord* SliderJoint2D::GetClassRecord() const
{
    return &g_SliderJoint2DClassRecord;
}

void SliderJoint2D::ResetToDefaults()
{
    AnchoredJoint2D::ResetToDefaults();
    m_Angle = 0.0f;
    m_Motor = JointMotor2D();
    m_TranslationLimits = JointTranslationLimits2D();
    m_UseMotor = false;
    m_UseLimits = false;
    m_AutoConfigureAngle = true;
    m_AutoConfigureConnectedAnchor = false;
}

void SliderJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Motor = ClampedJointMotor(m_Motor);
    m_TranslationLimits = ClampedTranslationLimits(m_TranslationLimits);
    m_Angle = ClampJoint2DValue(m_Angle, -kLargest, kLargest);
}

template<class TransferFunction>
void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureAngle, "m_AutoConfigureAngle");
    transfer.Align();
    transfer.Transfer(m_Angle, "m_Angle");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_TranslationLimits, "m_TranslationLimits");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        // The first version measured the angle from the y axis; the next two stored degrees.
        if (transfer.IsStoredVersionAtMost(1))
        {
            m_Angle -= 90.0f;
        }
        else if (transfer.IsStoredVersionAtMost(3))
        {
            m_AutoConfigureAngle = false;
            m_Motor.m_MotorSpeed *= kJoint2DDegreesToRadians;
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(SliderJoint2D);

void SliderJoint2D::AfterLoad(int32_t mode)
{
    AnchoredJoint2D::AfterLoad(mode);
    if ((mode & kAfterLoadAnimatedProperty) == 0)
        return;
    const bool useMotor = m_UseMotor;
    const bool useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_TranslationLimits);
    SetUseMotor(useMotor);
    SetUseLimits(useLimits);
}

void SliderJoint2D::CreateJoint()
{
    if (!CanCreate())
        return;
    b2Body* own = GetOwnSolverBody();
    b2Body* connected = GetConnectedSolverBody();
    if (own == nullptr || connected == nullptr)
        return;
    b2PrismaticJointDef def;
    def.enableLimit = m_UseLimits;
    def.lowerTranslation = m_TranslationLimits.m_LowerTranslation;
    def.upperTranslation = m_TranslationLimits.m_UpperTranslation;
    if (def.lowerTranslation > def.upperTranslation)
    {
        def.lowerTranslation = m_TranslationLimits.m_UpperTranslation;
        def.upperTranslation = m_TranslationLimits.m_LowerTranslation;
    }
    def.enableMotor = m_UseMotor;
    def.maxMotorForce = m_Motor.m_MaximumMotorForce;
    def.motorSpeed = m_Motor.m_MotorSpeed;
    if (!ChooseReferenceAngle(m_HasSavedReferenceAngle, m_SavedReferenceAngle, def.referenceAngle))
        return;
    ConfigureAnchors(def.localAnchorA, def.localAnchorB);
    if (m_AutoConfigureAngle && !m_Configured)
    {
        // The world direction between the anchors, kept as it is rather than turned into the
        // own body's frame.
        const b2Vec2 a = b2Mul(own->GetTransform(), def.localAnchorA);
        const b2Vec2 b = b2Mul(connected->GetTransform(), def.localAnchorB);
        m_Angle = ClampJoint2DValue(atan2f(b.y - a.y, b.x - a.x) * kJoint2DRadiansToDegrees, -kLargest, kLargest);
    }
    const float radians = kJoint2DDegreesToRadians * m_Angle;
    def.localAxisA = b2Vec2(cosf(radians), sinf(radians));
    PrepareJointBodies(def);
}

void SliderJoint2D::DestroyJoint(bool forgetStoredState)
{
    KeepReferenceAngle(forgetStoredState,
                       m_Joint != nullptr ? static_cast<b2PrismaticJoint*>(m_Joint)->GetReferenceAngle() : 0.0f, m_HasSavedReferenceAngle, m_SavedReferenceAngle);
    AnchoredJoint2D::DestroyJoint(forgetStoredState);
}

void SliderJoint2D::SetAngle(float degrees)
{
    m_Angle = ClampJoint2DValue(degrees, -kLargest, kLargest);
    if (m_Joint != nullptr)
        RecreateIfActive(true);
}

void SliderJoint2D::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (m_Joint != nullptr)
        static_cast<b2PrismaticJoint*>(m_Joint)->EnableMotor(use);
}

void SliderJoint2D::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (m_Joint != nullptr)
        static_cast<b2PrismaticJoint*>(m_Joint)->EnableLimit(use);
}

void SliderJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = ClampedJointMotor(motor);
    m_UseMotor = true;
    if (m_Joint == nullptr)
        return;
    b2PrismaticJoint* joint = static_cast<b2PrismaticJoint*>(m_Joint);
    joint->EnableMotor(true);
    joint->SetMotorSpeed(m_Motor.m_MotorSpeed);
    joint->SetMaxMotorForce(m_Motor.m_MaximumMotorForce);
}

void SliderJoint2D::SetLimits(const JointTranslationLimits2D& limits)
{
    m_TranslationLimits = ClampedTranslationLimits(limits);
    m_UseLimits = true;
    if (m_Joint == nullptr)
        return;
    b2PrismaticJoint* joint = static_cast<b2PrismaticJoint*>(m_Joint);
    joint->EnableLimit(true);
    joint->SetLimits(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
}

int32_t SliderJoint2D::GetLimitState() const
{
    return m_Joint != nullptr ? static_cast<int32_t>(static_cast<b2PrismaticJoint*>(m_Joint)->GetLimitState()) : 0;
}

float SliderJoint2D::GetReferenceAngle() const
{
    return m_Joint != nullptr ? static_cast<b2PrismaticJoint*>(m_Joint)->GetReferenceAngle() * kJoint2DRadiansToDegrees
                              : 0.0f;
}

float SliderJoint2D::GetJointTranslation() const
{
    return m_Joint != nullptr ? static_cast<b2PrismaticJoint*>(m_Joint)->GetJointTranslation() : 0.0f;
}

float SliderJoint2D::GetJointSpeed() const
{
    return m_Joint != nullptr ? static_cast<b2PrismaticJoint*>(m_Joint)->GetJointSpeed() : 0.0f;
}

float SliderJoint2D::GetMotorForce(float timeStep) const
{
    if (m_Joint == nullptr || timeStep < kMinimumTimeStep)
        return 0.0f;
    return static_cast<b2PrismaticJoint*>(m_Joint)->GetMotorForce(1.0f / timeStep);
}

// ---- SpringJoint2D ----------------------------------------------------------------------------------

SpringJoint2D::SpringJoint2D(MemoryLabel label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_Distance(1.0f), m_DampingRatio(0.0f), m_Frequency(1.0f),
      m_AutoConfigureDistance(true)
{
    m_AutoConfigureConnectedAnchor = false;
}

const ClassRecord* SpringJoint2D::GetClassRecord() const
{
    return &g_SpringJoint2DClassRecord;
}

void SpringJoint2D::ResetToDefaults()
{
    AnchoredJoint2D::ResetToDefaults();
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
    m_AutoConfigureDistance = true;
    m_AutoConfigureConnectedAnchor = false;
}

void SpringJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Distance = ClampJoint2DValue(m_Distance, kMinimumSpringDistance, kLargest);
    m_Frequency = ClampJoint2DValue(m_Frequency, 0.0f, kLargest);
    m_DampingRatio = ClampJoint2DValue(m_DampingRatio, 0.0f, 1.0f);
}

template<class TransferFunction>
void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance");
    transfer.Align();
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        if (transfer.IsStoredVersionAtMost(3))
            m_AutoConfigureDistance = false;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(SpringJoint2D);

void SpringJoint2D::AfterLoad(int32_t mode)
{
    AnchoredJoint2D::AfterLoad(mode);
    if ((mode & kAfterLoadAnimatedProperty) == 0)
        return;
    SetDistance(m_Distance);
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}

void SpringJoint2D::CreateJoint()
{
    if (!CanCreate())
        return;
    b2DistanceJointDef def;
    ConfigureAnchors(def.localAnchorA, def.localAnchorB);
    if (m_AutoConfigureDistance && !m_Configured)
        m_Distance = ClampJoint2DValue(GetAnchorSeparation(def.localAnchorA, def.localAnchorB), kMinimumSpringDistance,
                                       kLargest);
    def.length = m_Distance;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    PrepareJointBodies(def);
}

void SpringJoint2D::SetDistance(float distance)
{
    m_Distance = ClampJoint2DValue(distance, kMinimumSpringDistance, kLargest);
    if (m_Joint != nullptr)
        static_cast<b2DistanceJoint*>(m_Joint)->SetLength(m_Distance);
}

void SpringJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampJoint2DValue(ratio, 0.0f, 1.0f);
    if (m_Joint != nullptr)
        static_cast<b2DistanceJoint*>(m_Joint)->SetDampingRatio(m_DampingRatio);
}

void SpringJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampJoint2DValue(frequency, 0.0f, kLargest);
    if (m_Joint != nullptr)
        static_cast<b2DistanceJoint*>(m_Joint)->SetFrequency(m_Frequency);
}

// ---- WheelJoint2D -----------------------------------------------------------------------------------

WheelJoint2D::WheelJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode), m_UseMotor(false)
{
}

const ClassRecord* WheelJoint2D::GetClassRecord() const
{
    return &g_WheelJoint2DClassRecord;
}

void WheelJoint2D::ResetToDefaults()
{
    AnchoredJoint2D::ResetToDefaults();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_Suspension = JointSuspension2D();
}

void WheelJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Motor = ClampedJointMotor(m_Motor);
    m_Suspension.m_DampingRatio = ClampJoint2DValue(m_Suspension.m_DampingRatio, 0.0f, 1.0f);
    m_Suspension.m_Frequency = ClampJoint2DValue(m_Suspension.m_Frequency, 0.0f, kLargest);
    m_Suspension.m_Angle = ClampJoint2DValue(m_Suspension.m_Angle, -kLargest, kLargest);
}

template<class TransferFunction>
void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.Transfer(m_Suspension, "m_Suspension");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
}

IMPLEMENT_OBJECT_SERIALIZE(WheelJoint2D);

void WheelJoint2D::AfterLoad(int32_t mode)
{
    AnchoredJoint2D::AfterLoad(mode);
    if ((mode & kAfterLoadAnimatedProperty) == 0)
        return;
    const bool useMotor = m_UseMotor;
    SetMotor(m_Motor);
    SetUseMotor(useMotor);
}

void WheelJoint2D::CreateJoint()
{
    if (!CanCreate())
        return;
    b2WheelJointDef def;
    const float angle = ((m_Suspension.m_Angle / 360.0f) * 2.0f) * 3.1415927f;
    def.localAxisA = b2Vec2(cosf(angle), sinf(angle));
    def.enableMotor = m_UseMotor;
    def.motorSpeed = m_Motor.m_MotorSpeed * kJoint2DDegreesToRadians;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    def.frequencyHz = m_Suspension.m_Frequency;
    def.dampingRatio = m_Suspension.m_DampingRatio;
    const Vector2f ownScale = LossyScale2D(this);
    def.localAnchorA = b2Vec2(m_Anchor.x * ownScale.x, m_Anchor.y * ownScale.y);
    const Vector2f connectedScale = LossyScale2D(GetConnectedRigidbody());
    def.localAnchorB = b2Vec2(m_ConnectedAnchor.x * connectedScale.x, m_ConnectedAnchor.y * connectedScale.y);
    PrepareJointBodies(def);
}

void WheelJoint2D::SetSuspension(const JointSuspension2D& suspension)
{
    m_Suspension = suspension;
    if (m_Joint != nullptr)
        RecreateIfActive(false);
}

void WheelJoint2D::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (m_Joint != nullptr)
        static_cast<b2WheelJoint*>(m_Joint)->EnableMotor(use);
}

void WheelJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_UseMotor = true;
    m_Motor = motor;
    if (m_Joint == nullptr)
        return;
    b2WheelJoint* joint = static_cast<b2WheelJoint*>(m_Joint);
    joint->EnableMotor(true);
    joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kJoint2DDegreesToRadians);
    joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
}

float WheelJoint2D::GetJointTranslation() const
{
    return m_Joint != nullptr ? static_cast<b2WheelJoint*>(m_Joint)->GetJointTranslation() : 0.0f;
}

float WheelJoint2D::GetJointSpeed() const
{
    return m_Joint != nullptr ? static_cast<b2WheelJoint*>(m_Joint)->GetJointSpeed() * kJoint2DRadiansToDegrees : 0.0f;
}

float WheelJoint2D::GetMotorTorque(float timeStep) const
{
    if (m_Joint == nullptr || timeStep < kMinimumTimeStep)
        return 0.0f;
    return static_cast<b2WheelJoint*>(m_Joint)->GetMotorTorque(1.0f / timeStep);
}
