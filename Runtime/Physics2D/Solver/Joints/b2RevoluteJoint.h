#pragma once
// A hinge: the anchor of body B stays on the anchor of body A while B turns freely about it, with
// optional angle limits and an optional rotational motor. The 2D physics components make one for
// every active hinge joint component and read its limit state, motor impulse and reference angle;
// the gear joint reads its anchors and reference angle. Main thread only.

#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"

struct b2RevoluteJointDef : public b2JointDef
{
    b2RevoluteJointDef() { type = e_revoluteJoint; }

    // Both bodies, the anchors as each body's local point of the world anchor, and the reference
    // angle as body B's sweep angle minus body A's.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor);

    b2Vec2 localAnchorA = b2Vec2_zero;
    b2Vec2 localAnchorB = b2Vec2_zero;
    // Body B's angle minus body A's at which the joint angle is 0 (radians).
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerAngle = 0.0f;
    float upperAngle = 0.0f;
    bool enableMotor = false;
    // Radians per second.
    float motorSpeed = 0.0f;
    float maxMotorTorque = 0.0f;
};

class b2RevoluteJoint : public b2Joint
{
public:
    explicit b2RevoluteJoint(const b2RevoluteJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    // The limit impulse only; the motor's is not included.
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    float GetReferenceAngle() const { return m_referenceAngle; }

    // Body B's sweep angle − body A's − the reference angle.
    float GetJointAngle() const;
    // Body B's angular velocity − body A's.
    float GetJointSpeed() const;

    // The setters below wake both bodies.
    bool IsMotorEnabled() const { return m_enableMotor; }
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    float GetMotorSpeed() const { return m_motorSpeed; }
    void SetMaxMotorTorque(float torque);
    float GetMaxMotorTorque() const { return m_maxMotorTorque; }
    // The accumulated motor impulse of the last step, and as a torque.
    float GetMotorImpulse() const { return m_motorImpulse; }
    float GetMotorTorque(float inv_dt) const { return inv_dt * m_motorImpulse; }

    bool IsLimitEnabled() const { return m_enableLimit; }
    // Nothing when unchanged; otherwise also clears the limit impulse.
    void EnableLimit(bool flag);
    float GetLowerLimit() const { return m_lowerAngle; }
    float GetUpperLimit() const { return m_upperAngle; }
    // Nothing when both are unchanged; otherwise also clears the limit impulse. The order is not
    // checked.
    void SetLimits(float lower, float upper);
    // As the last InitVelocityConstraints set it.
    b2LimitState GetLimitState() const { return m_limitState; }

private:
    // The limit at one end stops pulling: its impulse goes and the point constraint is solved alone.
    void ReleaseLimit(const b2Vec2& Cdot1, b2Vec3* impulse);

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    // x, y: the point constraint; z: the limit.
    b2Vec3 m_impulse;
    float m_motorImpulse;

    bool m_enableMotor;
    float m_maxMotorTorque;
    float m_motorSpeed;

    bool m_enableLimit;
    float m_referenceAngle;
    float m_lowerAngle;
    float m_upperAngle;

    // Solver scratch of the current step.
    b2JointBodyCache m_cache;
    // World orientation, from the centres of mass.
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    // The point and limit effective mass.
    b2Mat33 m_mass;
    // 1 / (iA + iB), also the limit's angular mass in the position phase.
    float m_motorMass;
    b2LimitState m_limitState;
};
