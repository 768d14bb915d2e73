#pragma once
// Drives body B towards a target offset from body A (a linear offset in A's frame and an angular
// offset) within a largest force and torque; the correction factor is the fraction of the remaining
// error its velocity target removes per step. The 2D physics components make one for every active
// relative joint component. Main thread only.

#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"

struct b2MotorJointDef : public b2JointDef
{
    b2MotorJointDef() { type = e_motorJoint; }

    // Both bodies and the offsets of their present poses.
    void Initialize(b2Body* bodyA, b2Body* bodyB);

    // Body B's position in body A's frame.
    b2Vec2 linearOffset = b2Vec2_zero;
    // Body B's angle minus body A's (radians).
    float angularOffset = 0.0f;
    float maxForce = 1.0f;
    float maxTorque = 1.0f;
    float correctionFactor = 0.3f;
};

class b2MotorJoint : public b2Joint
{
public:
    explicit b2MotorJoint(const b2MotorJointDef* def);

    // The bodies' origins.
    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    // Always true; positions are left alone.
    bool SolvePositionConstraints(const b2SolverData& data) override;

    // A changed offset wakes body A, then body B; an equal one changes nothing (NaN always counts
    // as changed).
    void SetLinearOffset(const b2Vec2& linearOffset);
    const b2Vec2& GetLinearOffset() const { return m_linearOffset; }
    void SetAngularOffset(float angularOffset);
    float GetAngularOffset() const { return m_angularOffset; }

    // Stored without waking the bodies.
    void SetMaxForce(float force) { m_maxForce = force; }
    float GetMaxForce() const { return m_maxForce; }
    void SetMaxTorque(float torque) { m_maxTorque = torque; }
    float GetMaxTorque() const { return m_maxTorque; }
    void SetCorrectionFactor(float factor) { m_correctionFactor = factor; }
    float GetCorrectionFactor() const { return m_correctionFactor; }

private:
    b2Vec2 m_linearOffset;
    float m_angularOffset;
    b2Vec2 m_linearImpulse;
    float m_angularImpulse;
    float m_maxForce;
    float m_maxTorque;
    float m_correctionFactor;

    // Solver scratch of the current step.
    b2JointBodyCache m_cache;
    // From the centres of mass to the bodies' origins.
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    b2Vec2 m_linearError;
    float m_angularError;
    b2Mat22 m_linearMass;
    float m_angularMass;
};
