#pragma once
// Two kinds with more behaviour than a copy of settings.
//
// HingeJoint2D (class 233): the connected body turns about a shared anchor (a solver revolute
// joint), with an optional motor and optional angle limits in degrees. The zero angle measured at
// the first creation is kept across every re-creation that keeps stored state, so the joint angle
// keeps counting from the first pose; a new connected body or a destruction measures it afresh.
//
// TargetJoint2D (class 257): pulls a point of the own body towards a world target with a spring (a
// solver mouse joint); it always works against the ground body, which is the solver's body A, and
// refuses a connected body and a collision setting.
//
// Main thread only.

#include "Runtime/Physics2D/Joints/Joint2D.h"

struct JointAngleLimits2D
{
    // Degrees; the lower may lie above the upper, ordered only for the solver.
    float m_LowerAngle = 0.0f;
    float m_UpperAngle = 359.0f;
};

class HingeJoint2D : public AnchoredJoint2D
{
public:
    HingeJoint2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // An animated write applies motor and limits again, keeping both switches as they were.
    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    // AnchoredJoint2D's fields, then "m_UseMotor", an alignment, "m_Motor", "m_UseLimits", an
    // alignment, "m_AngleLimits".
    DECLARE_OBJECT_SERIALIZE();

    void CreateJoint() override;
    void DestroyJoint(bool forgetStoredState) override;

    void SetUseMotor(bool use);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseLimits(bool use);
    bool GetUseLimits() const { return m_UseLimits; }
    // Clamped, stored and switched on; pushed to an existing solver joint.
    void SetMotor(const JointMotor2D& motor);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetLimits(const JointAngleLimits2D& limits);
    const JointAngleLimits2D& GetLimits() const { return m_AngleLimits; }

    // Each 0 without a solver joint; angles and speeds in degrees.
    int32_t GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointAngle() const;
    float GetJointSpeed() const;
    // 0 without a solver joint or for a time step below 0.0001.
    float GetMotorTorque(float timeStep) const;

private:
    JointMotor2D m_Motor;
    JointAngleLimits2D m_AngleLimits;
    bool m_UseMotor;
    bool m_UseLimits;
    bool m_StoredReferenceAngleValid;
    float m_StoredReferenceAngle;
};

class TargetJoint2D : public Joint2D
{
public:
    TargetJoint2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // An animated write pushes target, force, damping and frequency to a live joint.
    void AfterLoad(int32_t mode) override;
    // Non-finite vectors become (0, 0), the values are clamped, and the connection is cleared
    // with collision on.
    void CheckConsistency() override;
    void ResetToDefaults() override;
    // Added by code: the target is where the Transform stands.
    void PostReset() override;
    // Joint2D's fields, then "m_Anchor", "m_Target", "m_AutoConfigureTarget", an alignment,
    // "m_MaxForce", "m_DampingRatio", "m_Frequency".
    DECLARE_OBJECT_SERIALIZE();
    void CreateJoint() override;
    bool IsConnectedBodyA() const override { return true; }
    bool CanEditConnection() const override { return false; }

    // Rebuilds a live joint.
    void SetAnchor(const Vector2f& anchor);
    const Vector2f& GetAnchor() const { return m_Anchor; }
    // Moves a live joint's target, waking the body.
    void SetTarget(const Vector2f& target);
    const Vector2f& GetTarget() const { return m_Target; }
    void SetAutoConfigureTarget(bool enable) { m_AutoConfigureTarget = enable; }
    bool GetAutoConfigureTarget() const { return m_AutoConfigureTarget; }
    // Clamped and pushed to a live joint.
    void SetMaxForce(float force);
    float GetMaxForce() const { return m_MaxForce; }
    void SetDampingRatio(float ratio);
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetFrequency(float frequency);
    float GetFrequency() const { return m_Frequency; }

private:
    Vector2f m_Anchor;
    Vector2f m_Target;
    float m_MaxForce;
    float m_DampingRatio;
    float m_Frequency;
    bool m_AutoConfigureTarget;
};

template<>
struct SerializeTraits<JointAngleLimits2D>
{
    static const char* GetTypeName() { return "JointAngleLimits2D"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = true;
    static constexpr uint32_t kMinimumStoredSize = 8;

    template<class TransferFunction>
    static void Transfer(JointAngleLimits2D& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_LowerAngle, "m_LowerAngle");
        transfer.Transfer(data.m_UpperAngle, "m_UpperAngle");
    }
};

extern ClassRecord g_HingeJoint2DClassRecord;
extern ClassRecord g_TargetJoint2DClassRecord;
