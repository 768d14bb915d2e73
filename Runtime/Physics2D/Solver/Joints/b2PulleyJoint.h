#pragma once
// A pulley: each body hangs from a fixed ground anchor in world space, and side A's length plus
// ratio × side B's length stays constant; the impulse is not clamped, so the joint pulls and
// pushes. No 2D physics component makes one; the world's dump, origin shift and debug drawing know
// it. Main thread only.

#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"

struct b2PulleyJointDef : public b2JointDef
{
    b2PulleyJointDef() { type = e_pulleyJoint; }

    // Both bodies and ground anchors, each world anchor in its body's frame, the two lengths as
    // the anchors' present distances from their ground anchors, and the ratio.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& groundAnchorA, const b2Vec2& groundAnchorB,
                    const b2Vec2& anchorA, const b2Vec2& anchorB, float ratio);

    // World points.
    b2Vec2 groundAnchorA = b2Vec2(-1.0f, 1.0f);
    b2Vec2 groundAnchorB = b2Vec2(1.0f, 1.0f);
    b2Vec2 localAnchorA = b2Vec2(-1.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(1.0f, 0.0f);
    float lengthA = 0.0f;
    float lengthB = 0.0f;
    // Not checked; 0 makes side B irrelevant.
    float ratio = 1.0f;
};

class b2PulleyJoint : public b2Joint
{
public:
    explicit b2PulleyJoint(const b2PulleyJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    // The force on body B's side.
    b2Vec2 GetReactionForce(float inv_dt) const override;
    // Always 0.
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    // Moves both ground anchors with the world.
    void ShiftOrigin(const b2Vec2& newOrigin) override;

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    // Strictly below the slop, unlike the other joints.
    bool SolvePositionConstraints(const b2SolverData& data) override;

    const b2Vec2& GetGroundAnchorA() const { return m_groundAnchorA; }
    const b2Vec2& GetGroundAnchorB() const { return m_groundAnchorB; }
    float GetLengthA() const { return m_lengthA; }
    float GetLengthB() const { return m_lengthB; }
    float GetRatio() const { return m_ratio; }
    // The present distance of each anchor from its ground anchor.
    float GetCurrentLengthA() const;
    float GetCurrentLengthB() const;

private:
    b2Vec2 m_groundAnchorA;
    b2Vec2 m_groundAnchorB;
    float m_lengthA;
    float m_lengthB;
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    // lengthA + ratio × lengthB, fixed at construction.
    float m_constant;
    float m_ratio;
    float m_impulse;

    // Solver scratch of the current step.
    b2JointBodyCache m_cache;
    // From each ground anchor towards its body anchor; zero for a side too short to have a direction.
    b2Vec2 m_uA;
    b2Vec2 m_uB;
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    float m_mass;
};
