#include "Runtime/Physics2D/Solver/Joints/b2FrictionJoint.h"

#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"

void b2FrictionJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor)
{
    bodyA = bA;
    bodyB = bB;
    localAnchorA = bodyA->GetLocalPoint(anchor);
    localAnchorB = bodyB->GetLocalPoint(anchor);
}

b2FrictionJoint::b2FrictionJoint(const b2FrictionJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_linearImpulse.SetZero();
    m_angularImpulse = 0.0f;
    m_maxForce = def->maxForce;
    m_maxTorque = def->maxTorque;

    m_cache = b2JointBodyCache{0, 0, b2Vec2_zero, b2Vec2_zero, 0.0f, 0.0f, 0.0f, 0.0f};
    m_rA.SetZero();
    m_rB.SetZero();
    m_linearMass.SetZero();
    m_angularMass = 0.0f;
}

void b2FrictionJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_cache.Load(m_bodyA, m_bodyB);
    float aA = data.positions[m_cache.indexA].a;
    float aB = data.positions[m_cache.indexB].a;
    b2Velocity velA = data.velocities[m_cache.indexA];
    b2Velocity velB = data.velocities[m_cache.indexB];

    b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, m_localAnchorA - m_cache.localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_cache.localCenterB);

    float iA = m_cache.invIA, iB = m_cache.invIB;
    m_linearMass = PointMass(m_cache.invMassA, m_cache.invMassB, iA, iB, m_rA, m_rB).GetInverse();

    m_angularMass = iA + iB;
    if (m_angularMass > 0.0f)
        m_angularMass = 1.0f / m_angularMass;

    if (data.step.warmStarting)
    {
        m_linearImpulse *= data.step.dtRatio;
        m_angularImpulse *= data.step.dtRatio;

        b2Vec2 P = m_linearImpulse;
        m_cache.Apply(P, b2Cross(m_rA, P) + m_angularImpulse, b2Cross(m_rB, P) + m_angularImpulse, &velA, &velB);
    }
    else
    {
        m_linearImpulse.SetZero();
        m_angularImpulse = 0.0f;
    }

    data.velocities[m_cache.indexA] = velA;
    data.velocities[m_cache.indexB] = velB;
}

void b2FrictionJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Velocity velA = data.velocities[m_cache.indexA];
    b2Velocity velB = data.velocities[m_cache.indexB];
    float h = data.step.dt;

    // The angular part first, so that the linear part sees the turned bodies.
    {
        float Cdot = velB.w - velA.w;
        float impulse = -m_angularMass * Cdot;

        impulse = AccumulateClamped(&m_angularImpulse, impulse, h * m_maxTorque);

        velA.w -= m_cache.invIA * impulse;
        velB.w += m_cache.invIB * impulse;
    }

    {
        b2Vec2 Cdot = velB.v + b2Cross(velB.w, m_rB) - velA.v - b2Cross(velA.w, m_rA);
        b2Vec2 impulse = -b2Mul(m_linearMass, Cdot);
        impulse = AccumulateWithinCircle(&m_linearImpulse, impulse, h * m_maxForce);
        m_cache.Apply(impulse, b2Cross(m_rA, impulse), b2Cross(m_rB, impulse), &velA, &velB);
    }

    data.velocities[m_cache.indexA] = velA;
    data.velocities[m_cache.indexB] = velB;
}

bool b2FrictionJoint::SolvePositionConstraints(const b2SolverData& data)
{
    (void)data;
    return true;
}

b2Vec2 b2FrictionJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2FrictionJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2FrictionJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * m_linearImpulse;
}

float b2FrictionJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_angularImpulse;
}

void b2FrictionJoint::Dump()
{
    DumpHeader("  b2FrictionJointDef jd;\n");
    DumpLocalAnchors(m_localAnchorA, m_localAnchorB);
    b2Log("  jd.maxForce = %.15lef;\n", m_maxForce);
    b2Log("  jd.maxTorque = %.15lef;\n", m_maxTorque);
    DumpFooter();
}
