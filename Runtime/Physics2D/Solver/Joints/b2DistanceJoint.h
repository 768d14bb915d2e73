#pragma once
// Keeps two anchor points at a fixed distance, rigidly or, with a positive frequency, as a damped
// spring. The 2D physics components make one for every active spring joint component and for a
// distance joint component that is not limited to its maximum distance; they write the length,
// frequency and damping directly (without waking the bodies; the values take effect at the next
// step). Main thread only.

#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"

struct b2DistanceJointDef : public b2JointDef
{
    b2DistanceJointDef() { type = e_distanceJoint; }

    // Both bodies, each world anchor in its body's frame, and the length as their present distance.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchorA, const b2Vec2& anchorB);

    b2Vec2 localAnchorA = b2Vec2_zero;
    b2Vec2 localAnchorB = b2Vec2_zero;
    // The rest length.
    float length = 1.0f;
    // 0 makes the joint rigid.
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

class b2DistanceJoint : public b2Joint
{
public:
    explicit b2DistanceJoint(const b2DistanceJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    // Along the last step's axis.
    b2Vec2 GetReactionForce(float inv_dt) const override;
    // Always 0.
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    // A spring never corrects positions and is always within tolerance.
    bool SolvePositionConstraints(const b2SolverData& data) override;

    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }

    // The three setters store without waking the bodies.
    void SetLength(float length) { m_length = length; }
    float GetLength() const { return m_length; }
    void SetFrequency(float hz) { m_frequencyHz = hz; }
    float GetFrequency() const { return m_frequencyHz; }
    void SetDampingRatio(float ratio) { m_dampingRatio = ratio; }
    float GetDampingRatio() const { return m_dampingRatio; }

private:
    float m_frequencyHz;
    float m_dampingRatio;
    float m_bias;
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_gamma;
    // Along the axis.
    float m_impulse;
    float m_length;

    // Solver scratch of the current step.
    b2JointBodyCache m_cache;
    // The unit axis from anchor A to anchor B; zero while the anchors nearly coincide.
    b2Vec2 m_u;
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    float m_mass;
};
