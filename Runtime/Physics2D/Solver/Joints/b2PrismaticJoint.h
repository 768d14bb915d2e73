#pragma once
// A slider: body B's anchor moves along an axis fixed in body A and B may not turn relative to A,
// with optional translation limits and an optional linear motor along the axis. The 2D physics
// components make one for every active slider joint component and read its limit state, anchors,
// axis, motor impulse and reference angle; the gear joint reads its anchors, axis and reference
// angle. Main thread only.

#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"

struct b2PrismaticJointDef : public b2JointDef
{
    b2PrismaticJointDef() { type = e_prismaticJoint; }

    // Both bodies, the anchor in each body's frame, the axis in body A's frame and the reference
    // angle as body B's sweep angle minus body A's.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor, const b2Vec2& axis);

    b2Vec2 localAnchorA = b2Vec2_zero;
    b2Vec2 localAnchorB = b2Vec2_zero;
    // In body A's frame; need not be of unit length.
    b2Vec2 localAxisA = b2Vec2(1.0f, 0.0f);
    // Body B's angle minus body A's in the rest pose (radians).
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    // Along the axis, in distance units.
    float lowerTranslation = 0.0f;
    float upperTranslation = 0.0f;
    bool enableMotor = false;
    float maxMotorForce = 0.0f;
    // Distance units per second.
    float motorSpeed = 0.0f;
};

class b2PrismaticJoint : public b2Joint
{
public:
    explicit b2PrismaticJoint(const b2PrismaticJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    // Along the perpendicular and the axis of the last InitVelocityConstraints.
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    // The normalised axis (kept as given when shorter than b2_epsilon).
    const b2Vec2& GetLocalAxisA() const { return m_localXAxisA; }
    float GetReferenceAngle() const { return m_referenceAngle; }

    // The world anchors' difference along the world axis, from the bodies' present transforms.
    float GetJointTranslation() const;
    // The rate of that translation, from the present transforms, centres and velocities.
    float GetJointSpeed() const;

    bool IsLimitEnabled() const { return m_enableLimit; }
    // Nothing when unchanged; otherwise wakes both bodies and clears the limit impulse.
    void EnableLimit(bool flag);
    float GetLowerLimit() const { return m_lowerTranslation; }
    float GetUpperLimit() const { return m_upperTranslation; }
    // Nothing when both are unchanged; otherwise wakes both bodies and clears the limit impulse.
    // The order is not checked: callers pass lower ≤ upper.
    void SetLimits(float lower, float upper);
    // As the last InitVelocityConstraints set it.
    b2LimitState GetLimitState() const { return m_limitState; }

    // The three motor setters always wake both bodies; the motor impulse is kept.
    bool IsMotorEnabled() const { return m_enableMotor; }
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    float GetMotorSpeed() const { return m_motorSpeed; }
    void SetMaxMotorForce(float force);
    float GetMaxMotorForce() const { return m_maxMotorForce; }
    // The accumulated motor impulse of the last step, and as a force.
    float GetMotorImpulse() const { return m_motorImpulse; }
    float GetMotorForce(float inv_dt) const { return inv_dt * m_motorImpulse; }

private:
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec2 m_localXAxisA;
    // The X axis turned by +90 degrees.
    b2Vec2 m_localYAxisA;
    float m_referenceAngle;
    // x: across the axis; y: the angle; z: the limit.
    b2Vec3 m_impulse;
    float m_motorImpulse;
    float m_lowerTranslation;
    float m_upperTranslation;
    float m_maxMotorForce;
    float m_motorSpeed;
    bool m_enableLimit;
    bool m_enableMotor;
    b2LimitState m_limitState;

    // Solver scratch, rewritten by every InitVelocityConstraints.
    b2JointBodyCache m_cache;
    b2Vec2 m_axis, m_perp;
    // Lever terms across (s) and along (a) the axis.
    float m_s1, m_s2;
    float m_a1, m_a2;
    b2Mat33 m_K;
    float m_motorMass;
};
