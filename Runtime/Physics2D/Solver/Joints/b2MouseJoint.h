#pragma once
// Pulls one anchor point of body B towards a world target with a soft spring of a given frequency
// and damping within a largest force; body A plays no part in its solving. The 2D physics
// components make one for every active target joint component, supplying the anchor on body B.
// Main thread only.

#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"

struct b2MouseJointDef : public b2JointDef
{
    b2MouseJointDef() { type = e_mouseJoint; }

    // The world point the anchor is pulled towards.
    b2Vec2 target = b2Vec2_zero;
    // The pulled point in body B's frame; the joint does not derive it from the target.
    b2Vec2 localAnchorB = b2Vec2_zero;
    float maxForce = 0.0f;
    float frequencyHz = 5.0f;
    float dampingRatio = 0.7f;
};

class b2MouseJoint : public b2Joint
{
public:
    explicit b2MouseJoint(const b2MouseJointDef* def);

    // The target.
    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    // Always 0.
    float GetReactionTorque(float inv_dt) const override;
    // Prints that it cannot be dumped.
    void Dump() override;
    // Moves the target with the world.
    void ShiftOrigin(const b2Vec2& newOrigin) override;

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    // Always true; positions are left alone.
    bool SolvePositionConstraints(const b2SolverData& data) override;

    // Wakes a sleeping body B first.
    void SetTarget(const b2Vec2& target);
    const b2Vec2& GetTarget() const { return m_targetA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }

    // Stored without waking the body.
    void SetMaxForce(float force) { m_maxForce = force; }
    float GetMaxForce() const { return m_maxForce; }
    void SetFrequency(float hz) { m_frequencyHz = hz; }
    float GetFrequency() const { return m_frequencyHz; }
    void SetDampingRatio(float ratio) { m_dampingRatio = ratio; }
    float GetDampingRatio() const { return m_dampingRatio; }

private:
    b2Vec2 m_localAnchorB;
    b2Vec2 m_targetA;
    float m_frequencyHz;
    float m_dampingRatio;
    float m_beta;
    b2Vec2 m_impulse;
    float m_maxForce;
    float m_gamma;

    // Solver scratch of the current step, of body B alone.
    int32_t m_indexB;
    b2Vec2 m_rB;
    b2Vec2 m_localCenterB;
    float m_invMassB;
    float m_invIB;
    b2Mat22 m_mass;
    // The position error times beta.
    b2Vec2 m_scaledError;
};
