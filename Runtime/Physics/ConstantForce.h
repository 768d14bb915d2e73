#pragma once
// ConstantForce (class 75): a behaviour that pushes the Rigidbody of its own game object in every
// fixed step with four fixed vectors: a world force, a body-space force, a world torque and a
// body-space torque, each as a continuous force. It owns no kit object. Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Vector3.h"

class ConstantForce : public Behaviour
{
public:
    ConstantForce(MemoryLabel label, ObjectCreationMode mode);
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Behaviour's fields, then "m_Force", "m_RelativeForce", "m_Torque", "m_RelativeTorque".
    DECLARE_OBJECT_SERIALIZE();
    void ResetToDefaults() override;
    // The body is looked up anew in every step; without one the step logs an error.
    void FixedUpdate() override;

    Vector3f GetForce() const { return m_Force; }
    void SetForce(const Vector3f& force) { m_Force = force; }
    Vector3f GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector3f& force) { m_RelativeForce = force; }
    Vector3f GetTorque() const { return m_Torque; }
    void SetTorque(const Vector3f& torque) { m_Torque = torque; }
    Vector3f GetRelativeTorque() const { return m_RelativeTorque; }
    void SetRelativeTorque(const Vector3f& torque) { m_RelativeTorque = torque; }

protected:
    // Joins the FixedUpdate behaviours at execution order -1.
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    Vector3f m_Force;
    Vector3f m_RelativeForce;
    Vector3f m_Torque;
    Vector3f m_RelativeTorque;
    BehaviourListNode m_FixedUpdateNode;
};

extern ClassRecord g_ConstantForceClassRecord;
