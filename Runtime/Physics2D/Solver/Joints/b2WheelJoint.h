#pragma once
// A wheel: body B's anchor stays on a line fixed in body A while B turns freely, with an optional
// spring-damper along the line (the suspension) and an optional motor that drives B's rotation
// relative to A. The 2D physics components make one for every active wheel joint component, and
// one per frozen axis of a rigid body: a joint from their ground body to the body at its centre of
// mass, axis (0, 1) to freeze X or (1, 0) to freeze Y, without spring or motor. Such a joint
// starts every step from zero impulses. Main thread only.

#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"

struct b2WheelJointDef : public b2JointDef
{
    b2WheelJointDef() { type = e_wheelJoint; }

    // Both bodies, the anchor in each body's frame and the axis in body A's frame.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor, const b2Vec2& axis);

    b2Vec2 localAnchorA = b2Vec2_zero;
    b2Vec2 localAnchorB = b2Vec2_zero;
    // The line in body A's frame, used as given (not normalised).
    b2Vec2 localAxisA = b2Vec2(1.0f, 0.0f);
    bool enableMotor = false;
    float maxMotorTorque = 0.0f;
    // B's rotation relative to A, radians per second.
    float motorSpeed = 0.0f;
    // 0 or less: no spring, motion along the line is free.
    float frequencyHz = 0.0f;
    float dampingRatio = 0.7f;
};

class b2WheelJoint : public b2Joint
{
public:
    explicit b2WheelJoint(const b2WheelJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    // The point-on-line and spring impulses along the last step's world axes.
    b2Vec2 GetReactionForce(float inv_dt) const override;
    // The motor's.
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    const b2Vec2& GetLocalAxisA() const { return m_localXAxisA; }

    // The world anchors' difference along the world axis, from the bodies' present transforms.
    float GetJointTranslation() const;
    // Body B's angular velocity minus body A's; the motor and the spring play no part.
    float GetJointSpeed() const;

    // The three motor setters always wake both bodies.
    bool IsMotorEnabled() const { return m_enableMotor; }
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    float GetMotorSpeed() const { return m_motorSpeed; }
    void SetMaxMotorTorque(float torque);
    float GetMaxMotorTorque() const { return m_maxMotorTorque; }
    // The accumulated motor impulse of the last step, and as a torque.
    float GetMotorImpulse() const { return m_motorImpulse; }
    float GetMotorTorque(float inv_dt) const { return inv_dt * m_motorImpulse; }

private:
    float m_frequencyHz;
    float m_dampingRatio;

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec2 m_localXAxisA;
    b2Vec2 m_localYAxisA;

    // Point on line, motor and spring.
    float m_impulse;
    float m_motorImpulse;
    float m_springImpulse;

    float m_maxMotorTorque;
    float m_motorSpeed;
    bool m_enableMotor;

    // Solver scratch, rewritten by every InitVelocityConstraints.
    b2JointBodyCache m_cache;
    // The world axis along the line and across it.
    b2Vec2 m_ax, m_ay;
    float m_sAx, m_sBx;
    float m_sAy, m_sBy;
    float m_mass;
    float m_motorMass;
    float m_springMass;
    float m_bias;
    float m_gamma;
};
