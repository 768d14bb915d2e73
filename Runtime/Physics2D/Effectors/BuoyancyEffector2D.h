#pragma once
// BuoyancyEffector2D (class 253): makes dynamic bodies float in a fluid. The fluid is where the
// effector's colliders are; its surface is the world line y = the Transform's y + the world y
// scale times the surface level, whatever the effector's rotation. Every touching fixture gets,
// for the part of its shape under that line, an upward buoyancy of density times area against
// gravity, a drag against its motion relative to the effector's body, an angular drag and a flow
// force, all at the submerged centroid. Unlike the area and point effectors it works per fixture
// contact: a fixture touching two of the effector's colliders is pushed twice.
//
// Main thread only.

#include "Runtime/Physics2D/Effectors/Effector2D.h"

class BuoyancyEffector2D : public Effector2D
{
public:
    BuoyancyEffector2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    void ResetToDefaults() override;
    // The setters' clamps; wakes nothing.
    void CheckConsistency() override;
    DECLARE_OBJECT_SERIALIZE();

    void OnContactBegin(EffectorContact&) override {}
    void OnContactPreSolve(EffectorContact&) override {}
    void UpdateForces(float timeStep) override;
    bool GetTracksContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return false; }

    void SetSurfaceLevel(float level);
    // Also wakes the other body of every record.
    void SetDensity(float density);
    void SetLinearDrag(float drag);
    void SetAngularDrag(float drag);
    void SetFlowAngle(float degrees);
    void SetFlowMagnitude(float magnitude);
    void SetFlowVariation(float variation);
    float GetSurfaceLevel() const { return m_SurfaceLevel; }
    float GetDensity() const { return m_Density; }
    float GetLinearDrag() const { return m_LinearDrag; }
    float GetAngularDrag() const { return m_AngularDrag; }
    float GetFlowAngle() const { return m_FlowAngle; }
    float GetFlowMagnitude() const { return m_FlowMagnitude; }
    float GetFlowVariation() const { return m_FlowVariation; }
    // The surface's world height as the Transform stands now.
    float GetSurfaceHeight() const;

private:
    XorshiftRandom m_Random;
    float m_SurfaceLevel;
    float m_Density;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_FlowAngle;
    float m_FlowMagnitude;
    float m_FlowVariation;
};

extern ClassRecord g_BuoyancyEffector2DClassRecord;
