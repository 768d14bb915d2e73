#pragma once
// PhysicsUpdateBehaviour2D (class 246): the base of the 2D components called once per fixed step
// before the 2D step; while enabled in an active game object it sits in the fixed-update behaviour
// manager at execution order -1. ConstantForce2D (class 247) adds a world force, a force in the
// body's own frame and a torque (degree-based) to its game object's Rigidbody2D every fixed step;
// the 2D step integrates and clears them, so they are added again each step.
//
// Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Vector2.h"

class PhysicsUpdateBehaviour2D : public Behaviour
{
public:
    PhysicsUpdateBehaviour2D(MemoryLabel label, ObjectCreationMode mode);
    ~PhysicsUpdateBehaviour2D() override;
    const ClassRecord* GetClassRecord() const override;
    bool IsInFixedUpdateList() const { return m_FixedUpdateNode.IsLinked(); }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    BehaviourListNode m_FixedUpdateNode;
};

class ConstantForce2D : public PhysicsUpdateBehaviour2D
{
public:
    ConstantForce2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    void ResetToDefaults() override;
    // A force with a non-finite component becomes (0, 0) whole; a non-finite torque 0.
    void CheckConsistency() override;
    // "m_Force", "m_RelativeForce", "m_Torque".
    DECLARE_OBJECT_SERIALIZE();

    // The forces and the torque (times pi / 180) in force mode; nothing without a Rigidbody2D.
    void FixedUpdate() override;

    // Stored unchecked.
    void SetForce(const Vector2f& force) { m_Force = force; }
    void SetRelativeForce(const Vector2f& force) { m_RelativeForce = force; }
    void SetTorque(float torque) { m_Torque = torque; }
    const Vector2f& GetForce() const { return m_Force; }
    const Vector2f& GetRelativeForce() const { return m_RelativeForce; }
    float GetTorque() const { return m_Torque; }

private:
    Vector2f m_Force;
    Vector2f m_RelativeForce;
    float m_Torque;
};

extern ClassRecord g_PhysicsUpdateBehaviour2DClassRecord;
extern ClassRecord g_ConstantForce2DClassRecord;

// The fixed-update execution order of the 2D physics behaviours.
constexpr int kPhysicsUpdateBehaviour2DExecutionOrder = -1;
