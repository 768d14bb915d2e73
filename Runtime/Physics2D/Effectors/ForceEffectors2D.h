#pragma once
// The effectors that push whole bodies once per fixed step. AreaEffector2D (class 249) gives every
// dynamic body touching its colliders one force of a set direction and magnitude and slows it with
// linear and angular drag. PointEffector2D (class 250) pushes such bodies away from a source point
// or pulls them towards it, constant or falling off with distance, with the same drags. Both group
// the contact list by body so that each body is treated once per step, however many of its
// colliders touch, and draw one random number per step for the magnitude's variation.
//
// Main thread only.

#include "Runtime/Physics2D/Effectors/Effector2D.h"

#include <cstdint>

class AreaEffector2D : public Effector2D
{
public:
    AreaEffector2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // The old field name "m_ForceDirection".
    static void InitializeClass();
    void ResetToDefaults() override;
    // The angle into +-359.9999, magnitude and variation into +-1e6, drags into 0 .. 1e6, a force
    // target above 1 back to 0.
    void CheckConsistency() override;
    // Version 2; data of version 1 read by the checked reader keeps a world-space angle.
    DECLARE_OBJECT_SERIALIZE();

    void OnContactBegin(EffectorContact&) override {}
    void OnContactPreSolve(EffectorContact&) override {}
    void UpdateForces(float timeStep) override;
    bool GetTracksContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return false; }

    // Clamped as the consistency check clamps; the force target is stored unchecked.
    void SetUseGlobalAngle(bool use) { m_UseGlobalAngle = use; }
    void SetForceAngle(float degrees);
    void SetForceMagnitude(float magnitude);
    void SetForceVariation(float variation);
    void SetDrag(float drag);
    void SetAngularDrag(float drag);
    void SetForceTarget(int32_t target) { m_ForceTarget = target; }
    bool GetUseGlobalAngle() const { return m_UseGlobalAngle; }
    float GetForceAngle() const { return m_ForceAngle; }
    float GetForceMagnitude() const { return m_ForceMagnitude; }
    float GetForceVariation() const { return m_ForceVariation; }
    float GetDrag() const { return m_Drag; }
    float GetAngularDrag() const { return m_AngularDrag; }
    int32_t GetForceTarget() const { return m_ForceTarget; }

private:
    XorshiftRandom m_Random;
    float m_ForceAngle;
    float m_ForceMagnitude;
    float m_ForceVariation;
    float m_Drag;
    float m_AngularDrag;
    int32_t m_ForceTarget;
    bool m_UseGlobalAngle;
};

enum EffectorForceSource : int32_t
{
    kForceSourceRigidbody = 0,
    kForceSourceCollider = 1,
};

enum EffectorForceMode : int32_t
{
    kForceModeConstant = 0,
    kForceModeInverseLinear = 1,
    kForceModeInverseSquared = 2,
};

class PointEffector2D : public Effector2D
{
public:
    PointEffector2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    void ResetToDefaults() override;
    // The floats clamped as the setters clamp; source and target above 1 back to 0, a mode above
    // 2 becomes 2 (negative values stay).
    void CheckConsistency() override;
    DECLARE_OBJECT_SERIALIZE();

    void OnContactBegin(EffectorContact&) override {}
    void OnContactPreSolve(EffectorContact&) override {}
    void UpdateForces(float timeStep) override;
    bool GetTracksContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return false; }

    void SetForceMagnitude(float magnitude);
    void SetForceVariation(float variation);
    void SetDistanceScale(float scale);
    void SetDrag(float drag);
    void SetAngularDrag(float drag);
    // Unchecked: a mode outside 0 .. 2 acts as the inverse-squared mode when above and as the
    // constant mode when below.
    void SetForceSource(int32_t source) { m_ForceSource = source; }
    void SetForceTarget(int32_t target) { m_ForceTarget = target; }
    void SetForceMode(int32_t mode) { m_ForceMode = mode; }
    float GetForceMagnitude() const { return m_ForceMagnitude; }
    float GetForceVariation() const { return m_ForceVariation; }
    float GetDistanceScale() const { return m_DistanceScale; }
    float GetDrag() const { return m_Drag; }
    float GetAngularDrag() const { return m_AngularDrag; }
    int32_t GetForceSource() const { return m_ForceSource; }
    int32_t GetForceTarget() const { return m_ForceTarget; }
    int32_t GetForceMode() const { return m_ForceMode; }

private:
    XorshiftRandom m_Random;
    float m_ForceMagnitude;
    float m_ForceVariation;
    float m_DistanceScale;
    float m_Drag;
    float m_AngularDrag;
    int32_t m_ForceSource;
    int32_t m_ForceTarget;
    int32_t m_ForceMode;
};

extern ClassRecord g_AreaEffector2DClassRecord;
extern ClassRecord g_PointEffector2DClassRecord;
