#pragma once
// CharacterJoint (class 144), the ragdoll joint: its body may twist about the axis between a low
// and a high limit and swing about the swing axis within a cone of one limit per cone axis, each
// pair softened by its spring; projection pulls a joint that drifted too far back. Its kit joint
// is the kit's D6 joint with the linear axes locked. Limits are stored in degrees. Main thread only.

#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/JointLimits.h"

class CharacterJoint final : public Joint
{
public:
    CharacterJoint(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Version 2; version 1 held each limit with its own spring.
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    void ResetToDefaults() override;
    void CheckConsistency() override;
    // The swing axis takes the place of the base's derived normal.
    void GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    void Create() override;
    void UpdateJointFrames(uint32_t flags) override;

    PhysicsKit::KitD6Joint* GetD6() const { return static_cast<PhysicsKit::KitD6Joint*>(m_Joint); }

    Vector3f GetSwingAxis() const { return m_SwingAxis; }
    SoftJointLimitSpring GetTwistLimitSpring() const { return m_TwistLimitSpring; }
    SoftJointLimitSpring GetSwingLimitSpring() const { return m_SwingLimitSpring; }
    SoftJointLimit GetLowTwistLimit() const { return m_LowTwistLimit; }
    SoftJointLimit GetHighTwistLimit() const { return m_HighTwistLimit; }
    SoftJointLimit GetSwing1Limit() const { return m_Swing1Limit; }
    SoftJointLimit GetSwing2Limit() const { return m_Swing2Limit; }
    bool GetEnableProjection() const { return m_EnableProjection; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }

    // Stored as given, not normalised.
    void SetSwingAxis(const Vector3f& axis);
    void SetTwistLimitSpring(const SoftJointLimitSpring& spring);
    void SetSwingLimitSpring(const SoftJointLimitSpring& spring);
    void SetLowTwistLimit(const SoftJointLimit& limit);
    void SetHighTwistLimit(const SoftJointLimit& limit);
    void SetSwing1Limit(const SoftJointLimit& limit);
    void SetSwing2Limit(const SoftJointLimit& limit);
    void SetEnableProjection(bool value);
    void SetProjectionDistance(float distance);
    void SetProjectionAngle(float degrees);

private:
    void UpdateTwist(const SoftJointLimit& limit, bool high);
    void UpdateSwing(const SoftJointLimit& limit, bool second);

    Vector3f m_SwingAxis;
    SoftJointLimitSpring m_TwistLimitSpring;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimitSpring m_SwingLimitSpring;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
    bool m_EnableProjection;
    float m_ProjectionDistance;
    float m_ProjectionAngle;
};

extern ClassRecord g_CharacterJointClassRecord;
