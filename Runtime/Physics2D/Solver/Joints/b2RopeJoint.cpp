#include "Runtime/Physics2D/Solver/Joints/b2RopeJoint.h"

#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"

b2RopeJoint::b2RopeJoint(const b2RopeJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_maxLength = def->maxLength;
    m_mass = 0.0f;
    m_impulse = 0.0f;
    m_length = 0.0f;
    m_state = e_inactiveLimit;

    m_cache = b2JointBodyCache{0, 0, b2Vec2_zero, b2Vec2_zero, 0.0f, 0.0f, 0.0f, 0.0f};
    m_u.SetZero();
    m_rA.SetZero();
    m_rB.SetZero();
}

void b2RopeJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_cache.Load(m_bodyA, m_bodyB);
    b2Vec2 cA = data.positions[m_cache.indexA].c;
    float aA = data.positions[m_cache.indexA].a;
    b2Velocity velA = data.velocities[m_cache.indexA];
    b2Vec2 cB = data.positions[m_cache.indexB].c;
    float aB = data.positions[m_cache.indexB].a;
    b2Velocity velB = data.velocities[m_cache.indexB];

    b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, m_localAnchorA - m_cache.localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_cache.localCenterB);
    m_u = cB + m_rB - cA - m_rA;

    m_length = m_u.Length();
    m_state = m_length - m_maxLength > 0.0f ? e_atUpperLimit : e_inactiveLimit;

    // Coinciding anchors have no direction: the rope sits this step out.
    if (!(m_length > b2_linearSlop))
    {
        m_u.SetZero();
        m_mass = 0.0f;
        m_impulse = 0.0f;
        return;
    }

    m_u.Set(m_u.x / m_length, m_u.y / m_length);

    float crA = b2Cross(m_rA, m_u);
    float crB = b2Cross(m_rB, m_u);
    float invMass = m_cache.invMassA + m_cache.invIA * crA * crA + m_cache.invMassB + m_cache.invIB * crB * crB;
    m_mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        b2Vec2 P = m_impulse * m_u;
        m_cache.Apply(P, b2Cross(m_rA, P), b2Cross(m_rB, P), &velA, &velB);
    }
    else
    {
        m_impulse = 0.0f;
    }

    data.velocities[m_cache.indexA] = velA;
    data.velocities[m_cache.indexB] = velB;
}

void b2RopeJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Velocity velA = data.velocities[m_cache.indexA];
    b2Velocity velB = data.velocities[m_cache.indexB];

    b2Vec2 vpA = velA.v + b2Cross(velA.w, m_rA);
    b2Vec2 vpB = velB.v + b2Cross(velB.w, m_rB);
    float C = m_length - m_maxLength;
    float Cdot = b2Dot(m_u, vpB - vpA);

    // The anchors may move apart by the remaining slack within this step before the rope acts.
    if (C < 0.0f)
        Cdot += data.step.inv_dt * C;

    float impulse = -m_mass * Cdot;
    float oldImpulse = m_impulse;
    m_impulse = b2Min(0.0f, m_impulse + impulse);
    impulse = m_impulse - oldImpulse;

    b2Vec2 P = impulse * m_u;
    m_cache.Apply(P, b2Cross(m_rA, P), b2Cross(m_rB, P), &velA, &velB);

    data.velocities[m_cache.indexA] = velA;
    data.velocities[m_cache.indexB] = velB;
}

bool b2RopeJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2Position posA = data.positions[m_cache.indexA];
    b2Position posB = data.positions[m_cache.indexB];

    b2Rot qA(posA.a), qB(posB.a);
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_cache.localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_cache.localCenterB);
    b2Vec2 u = posB.c + rB - posA.c - rA;

    float length = u.Normalize();
    if (length < b2_epsilon)
        length = 0.0f;
    float C = b2Clamp(length - m_maxLength, 0.0f, b2GetSolverSettings().maxLinearCorrection);

    float impulse = -m_mass * C;
    b2Vec2 P = impulse * u;
    m_cache.Apply(P, b2Cross(rA, P), b2Cross(rB, P), &posA, &posB);

    data.positions[m_cache.indexA] = posA;
    data.positions[m_cache.indexB] = posB;

    return length - m_maxLength < b2_linearSlop;
}

b2Vec2 b2RopeJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2RopeJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2RopeJoint::GetReactionForce(float inv_dt) const
{
    return (inv_dt * m_impulse) * m_u;
}

float b2RopeJoint::GetReactionTorque(float inv_dt) const
{
    (void)inv_dt;
    return 0.0f;
}

void b2RopeJoint::Dump()
{
    DumpHeader("  b2RopeJointDef jd;\n");
    DumpLocalAnchors(m_localAnchorA, m_localAnchorB);
    b2Log("  jd.maxLength = %.15lef;\n", m_maxLength);
    DumpFooter();
}
