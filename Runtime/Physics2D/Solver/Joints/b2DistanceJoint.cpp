#include "Runtime/Physics2D/Solver/Joints/b2DistanceJoint.h"

#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"

#include <cmath>

void b2DistanceJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchorA, const b2Vec2& anchorB)
{
    bodyA = bA;
    bodyB = bB;
    localAnchorA = bodyA->GetLocalPoint(anchorA);
    localAnchorB = bodyB->GetLocalPoint(anchorB);
    length = (anchorB - anchorA).Length();
}

b2DistanceJoint::b2DistanceJoint(const b2DistanceJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_length = def->length;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
    m_impulse = 0.0f;
    m_gamma = 0.0f;
    m_bias = 0.0f;

    m_cache = b2JointBodyCache{0, 0, b2Vec2_zero, b2Vec2_zero, 0.0f, 0.0f, 0.0f, 0.0f};
    m_u.SetZero();
    m_rA.SetZero();
    m_rB.SetZero();
    m_mass = 0.0f;
}

void b2DistanceJoint::InitVelocityConstraints(const b2SolverData& data)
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

    // Nearly coinciding anchors have no axis to act along.
    float length = m_u.Length();
    if (length > b2_linearSlop)
        m_u.Set(m_u.x / length, m_u.y / length);
    else
        m_u.Set(0.0f, 0.0f);

    float crAu = b2Cross(m_rA, m_u);
    float crBu = b2Cross(m_rB, m_u);
    float invMass = m_cache.invMassA + m_cache.invIA * crAu * crAu + m_cache.invMassB + m_cache.invIB * crBu * crBu;
    m_mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    if (m_frequencyHz > 0.0f)
    {
        float C = length - m_length;
        float omega = b2_twoPi * m_frequencyHz;
        float d = 2.0f * m_mass * m_dampingRatio * omega;
        float k = m_mass * omega * omega;

        float h = data.step.dt;
        m_gamma = h * (d + h * k);
        m_gamma = m_gamma != 0.0f ? 1.0f / m_gamma : 0.0f;
        m_bias = C * h * k * m_gamma;

        invMass += m_gamma;
        m_mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;
    }
    else
    {
        m_gamma = 0.0f;
        m_bias = 0.0f;
    }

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

void b2DistanceJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Velocity velA = data.velocities[m_cache.indexA];
    b2Velocity velB = data.velocities[m_cache.indexB];

    float Cdot = b2Dot(m_u, velB.v + b2Cross(velB.w, m_rB) - velA.v - b2Cross(velA.w, m_rA));

    float impulse = -m_mass * (Cdot + m_bias + m_gamma * m_impulse);
    m_impulse += impulse;

    b2Vec2 P = impulse * m_u;
    m_cache.Apply(P, b2Cross(m_rA, P), b2Cross(m_rB, P), &velA, &velB);

    data.velocities[m_cache.indexA] = velA;
    data.velocities[m_cache.indexB] = velB;
}

bool b2DistanceJoint::SolvePositionConstraints(const b2SolverData& data)
{
    if (m_frequencyHz > 0.0f)
        return true;

    b2Position posA = data.positions[m_cache.indexA];
    b2Position posB = data.positions[m_cache.indexB];

    b2Rot qA(posA.a), qB(posB.a);
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_cache.localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_cache.localCenterB);
    b2Vec2 u = posB.c + rB - posA.c - rA;

    float length = u.Normalize();
    if (length < b2_epsilon)
        length = 0.0f;
    const float maxCorrection = b2GetSolverSettings().maxLinearCorrection;
    float C = b2Clamp(length - m_length, -maxCorrection, maxCorrection);

    float impulse = -m_mass * C;
    b2Vec2 P = impulse * u;
    m_cache.Apply(P, b2Cross(rA, P), b2Cross(rB, P), &posA, &posB);

    data.positions[m_cache.indexA] = posA;
    data.positions[m_cache.indexB] = posB;

    return fabsf(C) < b2_linearSlop;
}

b2Vec2 b2DistanceJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2DistanceJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2DistanceJoint::GetReactionForce(float inv_dt) const
{
    return (inv_dt * m_impulse) * m_u;
}

float b2DistanceJoint::GetReactionTorque(float inv_dt) const
{
    (void)inv_dt;
    return 0.0f;
}

void b2DistanceJoint::Dump()
{
    DumpHeader("  b2DistanceJointDef jd;\n");
    DumpLocalAnchors(m_localAnchorA, m_localAnchorB);
    b2Log("  jd.length = %.15lef;\n", m_length);
    b2Log("  jd.frequencyHz = %.15lef;\n", m_frequencyHz);
    b2Log("  jd.dampingRatio = %.15lef;\n", m_dampingRatio);
    DumpFooter();
}
