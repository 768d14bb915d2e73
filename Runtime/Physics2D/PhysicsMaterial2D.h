#pragma once
// PhysicsMaterial2D (class 62): the asset with the surface values of 2D collisions, friction and
// bounciness. Colliders copy them into their fixtures when they build them or re-apply their
// material; changing an asset reaches no existing fixture by itself. Main thread only.

#include "Runtime/BaseClasses/NamedObject.h"

class PhysicsMaterial2D : public NamedObject
{
public:
    PhysicsMaterial2D(MemoryLabel label, ObjectCreationMode mode);
    ~PhysicsMaterial2D() override {}
    const ClassRecord* GetClassRecord() const override;

    // Friction 0.4, bounciness 0.
    void ResetToDefaults() override;
    // Both values into 0 .. 100000.
    void CheckConsistency() override;
    // The name, then "friction" and "bounciness" (floats).
    DECLARE_OBJECT_SERIALIZE();

    // Clamped into 0 .. 100000.
    void SetFriction(float friction);
    void SetBounciness(float bounciness);
    float GetFriction() const { return m_Friction; }
    float GetBounciness() const { return m_Bounciness; }

    // The material of the id when one exists (loaded when needed), else null.
    static PhysicsMaterial2D* FromInstanceID(int32_t instanceID);

private:
    float m_Friction;
    float m_Bounciness;
};

extern ClassRecord g_PhysicsMaterial2DClassRecord;
