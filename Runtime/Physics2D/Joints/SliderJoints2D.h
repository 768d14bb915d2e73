#pragma once
// The joint kinds with an axis or a spring:
//   SliderJoint2D (234): the own body slides along one axis (a solver prismatic joint) with an
//       optional linear motor and translation limits, keeping its reference angle across
//       re-creations;
//   SpringJoint2D (231): a damped spring holding the anchors at a distance (a soft distance
//       joint);
//   WheelJoint2D (235): a suspension axis fixed in the own body with a spring, the connected body
//       turning freely with an optional motor.
// Main thread only.

#include "Runtime/Physics2D/Joints/Joint2D.h"

struct JointTranslationLimits2D
{
    float m_LowerTranslation = 0.0f;
    float m_UpperTranslation = 0.0f;
};

struct JointSuspension2D
{
    float m_DampingRatio = 0.7f;
    float m_Frequency = 2.0f;
    // Degrees from the own body's local x axis.
    float m_Angle = 90.0f;
};

class SliderJoint2D : public AnchoredJoint2D
{
public:
    SliderJoint2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    // The anchored defaults with the automatic connected anchor off.
    void ResetToDefaults() override;
    // "m_AutoConfigureAngle", "m_Angle", "m_UseMotor", "m_Motor", "m_UseLimits",
    // "m_TranslationLimits", each flag followed by an alignment. The checked reader turns the
    // angle of version-1 data by -90 degrees, and takes version 2 and 3 speeds as degrees.
    DECLARE_OBJECT_SERIALIZE();
    void CreateJoint() override;
    void DestroyJoint(bool forgetStoredState) override;

    void SetAutoConfigureAngle(bool enable) { m_AutoConfigureAngle = enable; }
    bool GetAutoConfigureAngle() const { return m_AutoConfigureAngle; }
    // Clamped; a live joint is rebuilt measuring its reference angle afresh.
    void SetAngle(float degrees);
    float GetAngle() const { return m_Angle; }
    void SetUseMotor(bool use);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseLimits(bool use);
    bool GetUseLimits() const { return m_UseLimits; }
    // Clamped, stored and switched on; pushed to a live joint.
    void SetMotor(const JointMotor2D& motor);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    // The upper limit is raised to the lower one.
    void SetLimits(const JointTranslationLimits2D& limits);
    const JointTranslationLimits2D& GetLimits() const { return m_TranslationLimits; }

    // Each 0 without a live joint.
    int32_t GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorForce(float timeStep) const;

private:
    float m_Angle;
    JointMotor2D m_Motor;
    JointTranslationLimits2D m_TranslationLimits;
    bool m_UseMotor;
    bool m_UseLimits;
    bool m_AutoConfigureAngle;
    bool m_HasSavedReferenceAngle;
    float m_SavedReferenceAngle;
};

class SpringJoint2D : public AnchoredJoint2D
{
public:
    SpringJoint2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    // The anchored defaults with the automatic connected anchor off.
    void ResetToDefaults() override;
    // "m_AutoConfigureDistance", an alignment, "m_Distance", "m_DampingRatio", "m_Frequency";
    // data older than version 4 read by the checked reader turns the automatic distance off.
    DECLARE_OBJECT_SERIALIZE();
    void CreateJoint() override;

    void SetAutoConfigureDistance(bool enable) { m_AutoConfigureDistance = enable; }
    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }
    // Each clamped and written into a live joint without rebuilding it.
    void SetDistance(float distance);
    float GetDistance() const { return m_Distance; }
    void SetDampingRatio(float ratio);
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetFrequency(float frequency);
    float GetFrequency() const { return m_Frequency; }

private:
    float m_Distance;
    float m_DampingRatio;
    float m_Frequency;
    bool m_AutoConfigureDistance;
};

class WheelJoint2D : public AnchoredJoint2D
{
public:
    WheelJoint2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    // "m_Suspension", "m_UseMotor", an alignment, "m_Motor".
    DECLARE_OBJECT_SERIALIZE();
    // Both anchors as stored, scaled: the wheel never places its connected anchor itself.
    void CreateJoint() override;

    // Stored unclamped until the next consistency check; a live joint is rebuilt.
    void SetSuspension(const JointSuspension2D& suspension);
    const JointSuspension2D& GetSuspension() const { return m_Suspension; }
    void SetUseMotor(bool use);
    bool GetUseMotor() const { return m_UseMotor; }
    // Stored unclamped and switched on; pushed to a live joint.
    void SetMotor(const JointMotor2D& motor);
    const JointMotor2D& GetMotor() const { return m_Motor; }

    // Each 0 without a live joint; the speed in degrees per second.
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float timeStep) const;

private:
    JointSuspension2D m_Suspension;
    JointMotor2D m_Motor;
    bool m_UseMotor;
};

template<>
struct SerializeTraits<JointTranslationLimits2D>
{
    static const char* GetTypeName() { return "JointTranslationLimits2D"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = true;
    static constexpr uint32_t kMinimumStoredSize = 8;

    template<class TransferFunction>
    static void Transfer(JointTranslationLimits2D& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_LowerTranslation, "m_LowerTranslation");
        transfer.Transfer(data.m_UpperTranslation, "m_UpperTranslation");
    }
};

template<>
struct SerializeTraits<JointSuspension2D>
{
    static const char* GetTypeName() { return "JointSuspension2D"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = true;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(JointSuspension2D& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(data.m_Frequency, "m_Frequency");
        transfer.Transfer(data.m_Angle, "m_Angle");
    }
};

extern ClassRecord g_SliderJoint2DClassRecord;
extern ClassRecord g_SpringJoint2DClassRecord;
extern ClassRecord g_WheelJoint2DClassRecord;
