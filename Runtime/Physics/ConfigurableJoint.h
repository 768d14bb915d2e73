#pragma once
// ConfigurableJoint (class 153), the six-degree-of-freedom joint: each linear and angular axis
// locked, limited or free, soft limits with springs, drives towards a target pose and velocity
// (per axis or one slerp drive), projection, axes in world space and swapped bodies. Its kit joint
// is the kit's D6 joint; the stored values are clamped on store and passed to the kit as they are.
// Main thread only.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/JointLimits.h"

enum : int32_t
{
    kJointMotionLocked = 0,
    kJointMotionLimited = 1,
    kJointMotionFree = 2,
};

// Degrees as the kit's radians: (d / 360) * 2 * pi, in single precision and in that order.
inline float JointDegreesToRadians(float degrees)
{
    return degrees / 360.0f * 2.0f * 3.1415927f;
}

class ConfigurableJoint final : public Joint
{
public:
    ConfigurableJoint(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    void ResetToDefaults() override;
    void CheckConsistency() override;

    void GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    // Releases a broken kit joint, makes one when there is none, then ApplySettings and FinishSetup.
    void Create() override;
    void UpdateJointFrames(uint32_t flags) override;
    // Every setting to the kit joint, in the kit's order; only with a kit joint.
    void ApplySettings();
    // SetupJoint, then with swapped bodies the two local poses exchanged.
    void FinishSetup();

    PhysicsKit::KitD6Joint* GetD6() const { return static_cast<PhysicsKit::KitD6Joint*>(m_Joint); }

    int32_t GetXMotion() const { return m_XMotion; }
    int32_t GetYMotion() const { return m_YMotion; }
    int32_t GetZMotion() const { return m_ZMotion; }
    int32_t GetAngularXMotion() const { return m_AngularXMotion; }
    int32_t GetAngularYMotion() const { return m_AngularYMotion; }
    int32_t GetAngularZMotion() const { return m_AngularZMotion; }
    void SetXMotion(int32_t motion);
    void SetYMotion(int32_t motion);
    void SetZMotion(int32_t motion);
    void SetAngularXMotion(int32_t motion);
    void SetAngularYMotion(int32_t motion);
    void SetAngularZMotion(int32_t motion);

    SoftJointLimitSpring GetLinearLimitSpring() const { return m_LinearLimitSpring; }
    SoftJointLimit GetLinearLimit() const { return m_LinearLimit; }
    SoftJointLimitSpring GetAngularXLimitSpring() const { return m_AngularXLimitSpring; }
    SoftJointLimit GetLowAngularXLimit() const { return m_LowAngularXLimit; }
    SoftJointLimit GetHighAngularXLimit() const { return m_HighAngularXLimit; }
    SoftJointLimitSpring GetAngularYZLimitSpring() const { return m_AngularYZLimitSpring; }
    SoftJointLimit GetAngularYLimit() const { return m_AngularYLimit; }
    SoftJointLimit GetAngularZLimit() const { return m_AngularZLimit; }
    void SetLinearLimitSpring(const SoftJointLimitSpring& value);
    void SetLinearLimit(const SoftJointLimit& value);
    void SetAngularXLimitSpring(const SoftJointLimitSpring& value);
    void SetLowAngularXLimit(const SoftJointLimit& value);
    void SetHighAngularXLimit(const SoftJointLimit& value);
    void SetAngularYZLimitSpring(const SoftJointLimitSpring& value);
    void SetAngularYLimit(const SoftJointLimit& value);
    void SetAngularZLimit(const SoftJointLimit& value);

    JointDrive GetXDrive() const { return m_XDrive; }
    JointDrive GetYDrive() const { return m_YDrive; }
    JointDrive GetZDrive() const { return m_ZDrive; }
    JointDrive GetAngularXDrive() const { return m_AngularXDrive; }
    JointDrive GetAngularYZDrive() const { return m_AngularYZDrive; }
    JointDrive GetSlerpDrive() const { return m_SlerpDrive; }
    void SetXDrive(const JointDrive& value);
    void SetYDrive(const JointDrive& value);
    void SetZDrive(const JointDrive& value);
    void SetAngularXDrive(const JointDrive& value);
    void SetAngularYZDrive(const JointDrive& value);
    void SetSlerpDrive(const JointDrive& value);

    int32_t GetProjectionMode() const { return m_ProjectionMode; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    int32_t GetRotationDriveMode() const { return m_RotationDriveMode; }
    void SetProjectionMode(int32_t mode);
    void SetProjectionDistance(float distance);
    void SetProjectionAngle(float degrees);
    void SetRotationDriveMode(int32_t mode);

    Vector3f GetTargetPosition() const { return m_TargetPosition; }
    Quaternionf GetTargetRotation() const { return m_TargetRotation; }
    Vector3f GetTargetVelocity() const { return m_TargetVelocity; }
    Vector3f GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    void SetTargetPosition(const Vector3f& position);
    void SetTargetRotation(const Quaternionf& rotation);
    void SetTargetVelocity(const Vector3f& velocity);
    void SetTargetAngularVelocity(const Vector3f& velocity);

    Vector3f GetSecondaryAxis() const { return m_SecondaryAxis; }
    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    bool GetSwapBodies() const { return m_SwapBodies; }
    void SetSecondaryAxis(const Vector3f& axis);
    void SetConfiguredInWorldSpace(bool value);
    void SetSwapBodies(bool value);

private:
    // The kit joint takes new settings only while it is there and unbroken.
    void ApplyIfUsable();

    int32_t m_XMotion;
    int32_t m_YMotion;
    int32_t m_ZMotion;
    int32_t m_AngularXMotion;
    int32_t m_AngularYMotion;
    int32_t m_AngularZMotion;
    SoftJointLimitSpring m_LinearLimitSpring;
    SoftJointLimit m_LinearLimit;
    SoftJointLimitSpring m_AngularXLimitSpring;
    SoftJointLimit m_LowAngularXLimit;
    SoftJointLimit m_HighAngularXLimit;
    SoftJointLimitSpring m_AngularYZLimitSpring;
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    JointDrive m_XDrive;
    JointDrive m_YDrive;
    JointDrive m_ZDrive;
    JointDrive m_AngularYZDrive;
    JointDrive m_AngularXDrive;
    JointDrive m_SlerpDrive;
    int32_t m_ProjectionMode;
    float m_ProjectionDistance;
    float m_ProjectionAngle;
    int32_t m_RotationDriveMode;
    bool m_ConfiguredInWorldSpace;
    bool m_SwapBodies;
    Vector3f m_TargetPosition;
    Quaternionf m_TargetRotation;
    Vector3f m_TargetVelocity;
    Vector3f m_TargetAngularVelocity;
    Vector3f m_SecondaryAxis;
};

// The kit's contact distance of a limit record: 1e-5 for a bouncy limit; else, with a stored
// distance, the distance the kit is to take (the stored one in the kit's unit, or less for a narrow
// twist range) but at least 0.2; 0.2 without one.
float JointLimitContactDistance(float bounciness, float storedDistance, float distance);

extern ClassRecord g_ConfigurableJointClassRecord;
