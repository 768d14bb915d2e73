#pragma once
// A weld: the anchor of body B stays on the anchor of body A and the relative angle stays at the
// reference angle; a positive frequency makes the angular part a spring. The 2D physics components
// make one for every active fixed joint component, read its reference angle and write its
// frequency and damping directly (without waking the bodies; the values take effect at the next
// step). Main thread only.

#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"

struct b2WeldJointDef : public b2JointDef
{
    b2WeldJointDef() { type = e_weldJoint; }

    // Both bodies, the anchors as each body's local point of the world anchor, and the reference
    // angle as body B's sweep angle minus body A's.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor);

    b2Vec2 localAnchorA = b2Vec2_zero;
    b2Vec2 localAnchorB = b2Vec2_zero;
    // Radians.
    float referenceAngle = 0.0f;
    // The angular spring's frequency in hertz; 0 or less makes the joint rigid.
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

class b2WeldJoint : public b2Joint
{
public:
    explicit b2WeldJoint(const b2WeldJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    // A soft weld never reports an angular error.
    bool SolvePositionConstraints(const b2SolverData& data) override;

    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    float GetReferenceAngle() const { return m_referenceAngle; }

    // Stored without waking the bodies.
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
    float m_referenceAngle;
    float m_gamma;
    // x, y: the point constraint; z: the angle.
    b2Vec3 m_impulse;

    // Solver scratch of the current step.
    b2JointBodyCache m_cache;
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    b2Mat33 m_mass;
};
