#include "Runtime/Physics2D/Solver/Joints/b2GearJoint.h"

#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2RevoluteJoint.h"

namespace
{
// What the gear takes of one coupled joint, and that joint's coordinate at creation.
struct GearSide
{
    b2Body* fixedBody;
    b2Body* movingBody;
    b2Vec2 localAnchorFixed;
    b2Vec2 localAnchorMoving;
    b2Vec2 localAxis;
    float referenceAngle;
    float coordinate;
};

GearSide ReadGearSide(b2Joint* joint)
{
    GearSide side;
    side.fixedBody = joint->GetBodyA();
    side.movingBody = joint->GetBodyB();
    const b2Transform& xfFixed = side.fixedBody->GetTransform();
    const b2Transform& xfMoving = side.movingBody->GetTransform();
    float aFixed = side.fixedBody->m_sweep.a;
    float aMoving = side.movingBody->m_sweep.a;

    if (joint->GetType() == e_revoluteJoint)
    {
        const b2RevoluteJoint* revolute = static_cast<const b2RevoluteJoint*>(joint);
        side.localAnchorFixed = revolute->GetLocalAnchorA();
        side.localAnchorMoving = revolute->GetLocalAnchorB();
        side.referenceAngle = revolute->GetReferenceAngle();
        side.localAxis.SetZero();
        side.coordinate = aMoving - aFixed - side.referenceAngle;
    }
    else
    {
        const b2PrismaticJoint* prismatic = static_cast<const b2PrismaticJoint*>(joint);
        side.localAnchorFixed = prismatic->GetLocalAnchorA();
        side.localAnchorMoving = prismatic->GetLocalAnchorB();
        side.referenceAngle = prismatic->GetReferenceAngle();
        side.localAxis = prismatic->GetLocalAxisA();
        b2Vec2 pFixed = side.localAnchorFixed;
        b2Vec2 pMoving = b2MulT(xfFixed, b2Mul(xfMoving, side.localAnchorMoving));
        side.coordinate = b2Dot(pMoving - pFixed, side.localAxis);
    }
    return side;
}
} // namespace

b2GearJoint::b2GearJoint(const b2GearJointDef* def) : b2Joint(def)
{
    m_joint1 = def->joint1;
    m_joint2 = def->joint2;
    m_typeA = m_joint1->GetType();
    m_typeB = m_joint2->GetType();

    GearSide side1 = ReadGearSide(m_joint1);
    m_bodyC = side1.fixedBody;
    m_bodyA = side1.movingBody;
    m_localAnchorC = side1.localAnchorFixed;
    m_localAnchorA = side1.localAnchorMoving;
    m_referenceAngleA = side1.referenceAngle;
    m_localAxisC = side1.localAxis;

    GearSide side2 = ReadGearSide(m_joint2);
    m_bodyD = side2.fixedBody;
    m_bodyB = side2.movingBody;
    m_localAnchorD = side2.localAnchorFixed;
    m_localAnchorB = side2.localAnchorMoving;
    m_referenceAngleB = side2.referenceAngle;
    m_localAxisD = side2.localAxis;

    m_ratio = def->ratio;
    m_constant = side1.coordinate + m_ratio * side2.coordinate;
    m_impulse = 0.0f;

    m_cacheAB = b2JointBodyCache{0, 0, b2Vec2_zero, b2Vec2_zero, 0.0f, 0.0f, 0.0f, 0.0f};
    m_cacheCD = m_cacheAB;
    m_J = Jacobian{b2Vec2_zero, b2Vec2_zero, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    m_mass = 0.0f;
}

b2GearJoint::Jacobian b2GearJoint::ComputeJacobian(const b2Rot& qA, const b2Rot& qB, const b2Rot& qC,
                                                   const b2Rot& qD) const
{
    const float mA = m_cacheAB.invMassA, mB = m_cacheAB.invMassB;
    const float mC = m_cacheCD.invMassA, mD = m_cacheCD.invMassB;
    const float iA = m_cacheAB.invIA, iB = m_cacheAB.invIB;
    const float iC = m_cacheCD.invIA, iD = m_cacheCD.invIB;

    Jacobian J;
    J.mass = 0.0f;

    if (m_typeA == e_revoluteJoint)
    {
        J.JvAC.SetZero();
        J.JwA = 1.0f;
        J.JwC = 1.0f;
        J.mass += iA + iC;
    }
    else
    {
        b2Vec2 u = b2Mul(qC, m_localAxisC);
        b2Vec2 rC = b2Mul(qC, m_localAnchorC - m_cacheCD.localCenterA);
        b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_cacheAB.localCenterA);
        J.JvAC = u;
        J.JwC = b2Cross(rC, u);
        J.JwA = b2Cross(rA, u);
        J.mass += mC + mA + iC * J.JwC * J.JwC + iA * J.JwA * J.JwA;
    }

    if (m_typeB == e_revoluteJoint)
    {
        J.JvBD.SetZero();
        J.JwB = m_ratio;
        J.JwD = m_ratio;
        J.mass += m_ratio * m_ratio * (iB + iD);
    }
    else
    {
        b2Vec2 u = b2Mul(qD, m_localAxisD);
        b2Vec2 rD = b2Mul(qD, m_localAnchorD - m_cacheCD.localCenterB);
        b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_cacheAB.localCenterB);
        J.JvBD = m_ratio * u;
        J.JwD = m_ratio * b2Cross(rD, u);
        J.JwB = m_ratio * b2Cross(rB, u);
        J.mass += m_ratio * m_ratio * (mD + mB) + iD * J.JwD * J.JwD + iB * J.JwB * J.JwB;
    }
    return J;
}

void b2GearJoint::ApplyImpulse(const Jacobian& J, float impulse, b2Velocity* vA, b2Velocity* vB, b2Velocity* vC,
                               b2Velocity* vD) const
{
    vA->v += (m_cacheAB.invMassA * impulse) * J.JvAC;
    vA->w += m_cacheAB.invIA * impulse * J.JwA;
    vB->v += (m_cacheAB.invMassB * impulse) * J.JvBD;
    vB->w += m_cacheAB.invIB * impulse * J.JwB;
    vC->v -= (m_cacheCD.invMassA * impulse) * J.JvAC;
    vC->w -= m_cacheCD.invIA * impulse * J.JwC;
    vD->v -= (m_cacheCD.invMassB * impulse) * J.JvBD;
    vD->w -= m_cacheCD.invIB * impulse * J.JwD;
}

void b2GearJoint::ApplyImpulse(const Jacobian& J, float impulse, b2Position* pA, b2Position* pB, b2Position* pC,
                               b2Position* pD) const
{
    pA->c += (m_cacheAB.invMassA * impulse) * J.JvAC;
    pA->a += m_cacheAB.invIA * impulse * J.JwA;
    pB->c += (m_cacheAB.invMassB * impulse) * J.JvBD;
    pB->a += m_cacheAB.invIB * impulse * J.JwB;
    pC->c -= (m_cacheCD.invMassA * impulse) * J.JvAC;
    pC->a -= m_cacheCD.invIA * impulse * J.JwC;
    pD->c -= (m_cacheCD.invMassB * impulse) * J.JvBD;
    pD->a -= m_cacheCD.invIB * impulse * J.JwD;
}

void b2GearJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_cacheAB.Load(m_bodyA, m_bodyB);
    m_cacheCD.Load(m_bodyC, m_bodyD);
    const int32_t indexA = m_cacheAB.indexA, indexB = m_cacheAB.indexB;
    const int32_t indexC = m_cacheCD.indexA, indexD = m_cacheCD.indexB;

    b2Velocity velA = data.velocities[indexA];
    b2Velocity velB = data.velocities[indexB];
    b2Velocity velC = data.velocities[indexC];
    b2Velocity velD = data.velocities[indexD];
    b2Rot qA(data.positions[indexA].a), qB(data.positions[indexB].a);
    b2Rot qC(data.positions[indexC].a), qD(data.positions[indexD].a);

    m_J = ComputeJacobian(qA, qB, qC, qD);
    m_mass = m_J.mass > 0.0f ? 1.0f / m_J.mass : 0.0f;

    // The accumulated impulse carries over unscaled by the step ratio.
    if (data.step.warmStarting)
        ApplyImpulse(m_J, m_impulse, &velA, &velB, &velC, &velD);
    else
    {
        m_impulse = 0.0f;
    }

    data.velocities[indexA] = velA;
    data.velocities[indexB] = velB;
    data.velocities[indexC] = velC;
    data.velocities[indexD] = velD;
}

void b2GearJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const int32_t indexA = m_cacheAB.indexA, indexB = m_cacheAB.indexB;
    const int32_t indexC = m_cacheCD.indexA, indexD = m_cacheCD.indexB;
    b2Velocity velA = data.velocities[indexA];
    b2Velocity velB = data.velocities[indexB];
    b2Velocity velC = data.velocities[indexC];
    b2Velocity velD = data.velocities[indexD];

    float Cdot = b2Dot(m_J.JvAC, velA.v - velC.v) + b2Dot(m_J.JvBD, velB.v - velD.v) +
                 (m_J.JwA * velA.w - m_J.JwC * velC.w) + (m_J.JwB * velB.w - m_J.JwD * velD.w);

    float impulse = -m_mass * Cdot;
    m_impulse += impulse;
    ApplyImpulse(m_J, impulse, &velA, &velB, &velC, &velD);

    data.velocities[indexA] = velA;
    data.velocities[indexB] = velB;
    data.velocities[indexC] = velC;
    data.velocities[indexD] = velD;
}

bool b2GearJoint::SolvePositionConstraints(const b2SolverData& data)
{
    const int32_t indexA = m_cacheAB.indexA, indexB = m_cacheAB.indexB;
    const int32_t indexC = m_cacheCD.indexA, indexD = m_cacheCD.indexB;
    b2Position posA = data.positions[indexA];
    b2Position posB = data.positions[indexB];
    b2Position posC = data.positions[indexC];
    b2Position posD = data.positions[indexD];
    b2Rot qA(posA.a), qB(posB.a), qC(posC.a), qD(posD.a);

    Jacobian J = ComputeJacobian(qA, qB, qC, qD);

    float coordinateA;
    if (m_typeA == e_revoluteJoint)
    {
        coordinateA = posA.a - posC.a - m_referenceAngleA;
    }
    else
    {
        b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_cacheAB.localCenterA);
        b2Vec2 pC = m_localAnchorC - m_cacheCD.localCenterA;
        b2Vec2 pA = b2MulT(qC, rA + posA.c - posC.c);
        coordinateA = b2Dot(pA - pC, m_localAxisC);
    }

    float coordinateB;
    if (m_typeB == e_revoluteJoint)
    {
        coordinateB = posB.a - posD.a - m_referenceAngleB;
    }
    else
    {
        b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_cacheAB.localCenterB);
        b2Vec2 pD = m_localAnchorD - m_cacheCD.localCenterB;
        b2Vec2 pB = b2MulT(qD, rB + posB.c - posD.c);
        coordinateB = b2Dot(pB - pD, m_localAxisD);
    }

    float C = (coordinateA + m_ratio * coordinateB) - m_constant;

    // The position pass divides by the summed mass itself rather than multiplying by its inverse.
    float impulse = J.mass > 0.0f ? -C / J.mass : 0.0f;
    ApplyImpulse(J, impulse, &posA, &posB, &posC, &posD);

    data.positions[indexA] = posA;
    data.positions[indexB] = posB;
    data.positions[indexC] = posC;
    data.positions[indexD] = posD;

    return true;
}

b2Vec2 b2GearJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2GearJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2GearJoint::GetReactionForce(float inv_dt) const
{
    return (inv_dt * m_impulse) * m_J.JvAC;
}

float b2GearJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse * m_J.JwA;
}

void b2GearJoint::Dump()
{
    DumpHeader("  b2GearJointDef jd;\n");
    b2Log("  jd.joint1 = joints[%d];\n", m_joint1->m_index);
    b2Log("  jd.joint2 = joints[%d];\n", m_joint2->m_index);
    b2Log("  jd.ratio = %.15lef;\n", m_ratio);
    DumpFooter();
}
