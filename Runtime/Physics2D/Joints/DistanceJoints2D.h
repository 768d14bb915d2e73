#pragma once
// The thin joint kinds, each one solver joint with its settings kept in step:
//   DistanceJoint2D (232): a rigid distance joint, or a rope when only the maximum distance holds;
//   FrictionJoint2D (256): a friction joint slowing the relative motion;
//   RelativeJoint2D (254): a motor joint holding the connected body at an offset from the own one;
//   FixedJoint2D (255): a weld joint, keeping its relative angle across re-creations.
// Clamped setters write a live solver joint directly and never rebuild it. Main thread only.

#include "Runtime/Physics2D/Joints/Joint2D.h"

class DistanceJoint2D : public AnchoredJoint2D
{
public:
    DistanceJoint2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    // The anchored defaults with the automatic connected anchor off.
    void ResetToDefaults() override;
    // "m_AutoConfigureDistance", an alignment, "m_Distance", "m_MaxDistanceOnly", an alignment;
    // data older than version 4 read by the checked reader turns the automatic distance off.
    DECLARE_OBJECT_SERIALIZE();
    void CreateJoint() override;

    // Clamped to 0.005 .. 1000000; the automatic flag is left as it is.
    void SetDistance(float distance);
    float GetDistance() const { return m_Distance; }
    // A change rebuilds the solver joint, whose type it decides.
    void SetMaxDistanceOnly(bool maxOnly);
    bool GetMaxDistanceOnly() const { return m_MaxDistanceOnly; }
    void SetAutoConfigureDistance(bool enable) { m_AutoConfigureDistance = enable; }
    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }

private:
    void PushDistance();

    float m_Distance;
    bool m_MaxDistanceOnly;
    bool m_AutoConfigureDistance;
};

class FrictionJoint2D : public AnchoredJoint2D
{
public:
    FrictionJoint2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    // "m_MaxForce", "m_MaxTorque".
    DECLARE_OBJECT_SERIALIZE();
    void CreateJoint() override;

    // Each clamped to 0 .. 1000000.
    void SetMaxForce(float force);
    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxTorque(float torque);
    float GetMaxTorque() const { return m_MaxTorque; }

private:
    float m_MaxForce;
    float m_MaxTorque;
};

class RelativeJoint2D : public Joint2D
{
public:
    RelativeJoint2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    // "m_MaxForce", "m_MaxTorque", "m_CorrectionScale", "m_AutoConfigureOffset", an alignment,
    // "m_LinearOffset", "m_AngularOffset".
    DECLARE_OBJECT_SERIALIZE();
    void CreateJoint() override;

    void SetMaxForce(float force);
    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxTorque(float torque);
    float GetMaxTorque() const { return m_MaxTorque; }
    // Clamped to 0 .. 1.
    void SetCorrectionScale(float scale);
    float GetCorrectionScale() const { return m_CorrectionScale; }
    void SetAutoConfigureOffset(bool enable) { m_AutoConfigureOffset = enable; }
    bool GetAutoConfigureOffset() const { return m_AutoConfigureOffset; }
    // The live solver joint's values where there is one, else the stored ones; degrees.
    void SetLinearOffset(const Vector2f& offset);
    Vector2f GetLinearOffset() const;
    void SetAngularOffset(float degrees);
    float GetAngularOffset() const;
    // Where the motor drives the own body's origin; (0, 0) without a solver joint.
    Vector2f GetTarget() const;

private:
    float m_MaxForce;
    float m_MaxTorque;
    float m_CorrectionScale;
    Vector2f m_LinearOffset;
    float m_AngularOffset;
    bool m_AutoConfigureOffset;
};

class FixedJoint2D : public AnchoredJoint2D
{
public:
    FixedJoint2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    // "m_DampingRatio", "m_Frequency".
    DECLARE_OBJECT_SERIALIZE();
    void CreateJoint() override;
    void DestroyJoint(bool forgetStoredState) override;

    // Clamped to 0 .. 1.
    void SetDampingRatio(float ratio);
    float GetDampingRatio() const { return m_DampingRatio; }
    // Clamped to 0 .. 1000000 hertz.
    void SetFrequency(float frequency);
    float GetFrequency() const { return m_Frequency; }
    // Degrees; 0 without a solver joint.
    float GetReferenceAngle() const;

private:
    float m_DampingRatio;
    float m_Frequency;
    bool m_StoredReferenceAngleValid;
    float m_StoredReferenceAngle;
};

extern ClassRecord g_DistanceJoint2DClassRecord;
extern ClassRecord g_FrictionJoint2DClassRecord;
extern ClassRecord g_RelativeJoint2DClassRecord;
extern ClassRecord g_FixedJoint2DClassRecord;
