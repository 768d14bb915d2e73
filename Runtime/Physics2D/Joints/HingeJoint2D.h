#pragma once
// HingeJoint2D (class 233): the connected body turns about a shared anchor (a solver revolute
// joint), with an optional motor and optional angle limits in degrees. The zero angle measured at
// the first creation is kept across every re-creation that keeps stored state, so the joint angle
// keeps counting from the first pose; a new connected body or a destruction measures it afresh.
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
