#pragma once
// An upper bound on the distance between two anchors: the bodies move freely while closer than the
// maximum length. The 2D physics components make one for a distance joint component that limits
// only the maximum distance, and write its maximum length directly (without waking the bodies; the
// next solver call uses it). Main thread only.

#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"

struct b2RopeJointDef : public b2JointDef
{
    b2RopeJointDef() { type = e_ropeJoint; }

    b2Vec2 localAnchorA = b2Vec2(-1.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(1.0f, 0.0f);
    // The largest distance between the anchors.
    float maxLength = 0.0f;
};

class b2RopeJoint : public b2Joint
{
public:
    explicit b2RopeJoint(const b2RopeJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    // Always 0.
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    // Strictly below the slop.
    bool SolvePositionConstraints(const b2SolverData& data) override;

    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    // Stored without waking the bodies.
    void SetMaxLength(float length) { m_maxLength = length; }
    float GetMaxLength() const { return m_maxLength; }
    // atUpperLimit while stretched at the last InitVelocityConstraints, else inactiveLimit.
    b2LimitState GetLimitState() const { return m_state; }

private:
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_maxLength;
    // The anchors' distance at the last InitVelocityConstraints.
    float m_length;
    // Never positive: the rope only pulls.
    float m_impulse;

    // Solver scratch of the current step.
    b2JointBodyCache m_cache;
    b2Vec2 m_u;
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    float m_mass;
    b2LimitState m_state;
};
