#pragma once
// Resists the relative linear and angular motion of two bodies up to a largest force and torque:
// top-down friction. The 2D physics components make one for every active friction joint component
// and set its limits without waking the bodies. Main thread only.

#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"

struct b2FrictionJointDef : public b2JointDef
{
    b2FrictionJointDef() { type = e_frictionJoint; }

    // Both bodies and the one world anchor in each body's frame.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor);

    b2Vec2 localAnchorA = b2Vec2_zero;
    b2Vec2 localAnchorB = b2Vec2_zero;
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
};

class b2FrictionJoint : public b2Joint
{
public:
    explicit b2FrictionJoint(const b2FrictionJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    // Always true; positions are left alone.
    bool SolvePositionConstraints(const b2SolverData& data) override;

    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }

    // Stored without waking the bodies.
    void SetMaxForce(float force) { m_maxForce = force; }
    float GetMaxForce() const { return m_maxForce; }
    void SetMaxTorque(float torque) { m_maxTorque = torque; }
    float GetMaxTorque() const { return m_maxTorque; }

private:
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec2 m_linearImpulse;
    float m_angularImpulse;
    float m_maxForce;
    float m_maxTorque;

    // Solver scratch of the current step.
    b2JointBodyCache m_cache;
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    b2Mat22 m_linearMass;
    float m_angularMass;
};
