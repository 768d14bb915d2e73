#pragma once
// HingeJoint (class 59): lets its body turn about one axis against a connected body, or the world,
// with optional angle limits, a spring towards a target angle and a motor. Its kit joint is the
// kit's revolute joint, or a D6 joint with only the twist free while the spring is on without the
// motor (the twist drive carries the spring); turning either switch rebuilds the kit joint in
// place. Angles and speeds are the hinge's own sense, opposite to the kit's. Main thread only.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/JointLimits.h"

class HingeJoint final : public Joint
{
public:
    HingeJoint(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    void CheckConsistency() override;
    // Builds the kit joint of the current kind (keeping the old one's local poses), configures it,
    // then SetupJoint; the angle's zero is taken from the bodies' rotations here.
    void Create() override;
    void UpdateJointFrames(uint32_t flags) override;

    bool GetUseMotor() const { return m_UseMotor; }
    bool GetUseSpring() const { return m_UseSpring; }
    bool GetUseLimits() const { return m_UseLimits; }
    JointMotor GetMotor() const { return m_Motor; }
    JointSpring GetSpring() const { return m_Spring; }
    JointLimits GetLimits() const { return m_Limits; }
    void SetUseMotor(bool value);
    void SetUseSpring(bool value);
    void SetUseLimits(bool value);
    void SetMotor(const JointMotor& motor);
    void SetSpring(const JointSpring& spring);
    void SetLimits(const JointLimits& limits);

    // Degrees in (-180, 180] of the own body against the connected one (or the world), from the
    // pose at Create; 0 without a kit joint.
    float GetAngle() const;
    // Degrees per second about the axis (scaled by its length); 0 without a kit joint.
    float GetVelocity() const;

    bool KitJointIsD6() const { return m_Joint != nullptr && m_KitJointIsD6; }

private:
    PhysicsKit::KitRevoluteJoint* Revolute() const;
    PhysicsKit::KitD6Joint* D6() const;
    void RebuildKitJoint();
    void RebuildForSetter();
    void ApplySettings(const PhysicsKit::KitPose& pose0, const PhysicsKit::KitPose& pose1);
    void ApplyLimits();
    void ApplyLimitEnabling();
    void ApplyTwistMotion();
    void ApplySpringDrive();
    void ApplyMotor();
    bool KindIsCurrent() const;
    void LimitAngles(float& lower, float& upper) const;
    Quaternionf ConnectedRotation() const;

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    Quaternionf m_ReferenceRotation;
    bool m_UseLimits;
    bool m_UseMotor;
    bool m_UseSpring;
    bool m_UseD6Joint;
    bool m_KitJointIsD6;
};

extern ClassRecord g_HingeJointClassRecord;
