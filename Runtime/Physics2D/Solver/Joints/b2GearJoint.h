#pragma once
// Couples the coordinates of two other joints, each a revolute or a prismatic joint, so that
// coordinate 1 + ratio × coordinate 2 stays at its value at creation. Its body A is joint 1's body
// B and its body B is joint 2's body B, whatever the definition names; the two joints' A bodies
// take part as bodies C and D. The joint factory refuses a definition whose joints are missing or
// of another type. No 2D physics component makes one. Main thread only.

#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"

struct b2GearJointDef : public b2JointDef
{
    b2GearJointDef() { type = e_gearJoint; }

    // Each a revolute or a prismatic joint.
    b2Joint* joint1 = nullptr;
    b2Joint* joint2 = nullptr;
    float ratio = 1.0f;
};

class b2GearJoint : public b2Joint
{
public:
    // The definition's joints must be revolute or prismatic joints (b2Joint::Create checks).
    explicit b2GearJoint(const b2GearJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    // Refers to the coupled joints by their dump numbers; the world dump prints gear joints last.
    void Dump() override;

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    // One correction per call; always true, whatever the error left.
    bool SolvePositionConstraints(const b2SolverData& data) override;

    b2Joint* GetJoint1() { return m_joint1; }
    b2Joint* GetJoint2() { return m_joint2; }
    // Stored as is: the constant of creation is not recomputed.
    void SetRatio(float ratio) { m_ratio = ratio; }
    float GetRatio() const { return m_ratio; }

private:
    // The coupling's velocity Jacobian and its mass before inversion, at given rotations.
    struct Jacobian
    {
        b2Vec2 JvAC, JvBD;
        float JwA, JwB, JwC, JwD;
        float mass;
    };
    Jacobian ComputeJacobian(const b2Rot& qA, const b2Rot& qB, const b2Rot& qC, const b2Rot& qD) const;
    // Moves the four bodies' velocities or positions by the impulse along the Jacobian: A and B
    // forward, C and D back.
    void ApplyImpulse(const Jacobian& J, float impulse, b2Velocity* vA, b2Velocity* vB, b2Velocity* vC,
                      b2Velocity* vD) const;
    void ApplyImpulse(const Jacobian& J, float impulse, b2Position* pA, b2Position* pB, b2Position* pC,
                      b2Position* pD) const;

    b2Joint* m_joint1;
    b2Joint* m_joint2;
    b2JointType m_typeA;
    b2JointType m_typeB;

    // Body A of joint 1 and body A of joint 2.
    b2Body* m_bodyC;
    b2Body* m_bodyD;

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec2 m_localAnchorC;
    b2Vec2 m_localAnchorD;
    // The prismatic axes in the frames of bodies C and D; zero for a revolute joint.
    b2Vec2 m_localAxisC;
    b2Vec2 m_localAxisD;
    float m_referenceAngleA;
    float m_referenceAngleB;

    // Coordinate 1 + ratio × coordinate 2 at creation.
    float m_constant;
    float m_ratio;
    float m_impulse;

    // Solver scratch of the current step: bodies A and B, then C and D.
    b2JointBodyCache m_cacheAB;
    b2JointBodyCache m_cacheCD;
    Jacobian m_J;
    // The inverse of the Jacobian's mass, 0 when that is not positive.
    float m_mass;
};
