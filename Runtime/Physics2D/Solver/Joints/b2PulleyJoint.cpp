#include "Runtime/Physics2D/Solver/Joints/b2PulleyJoint.h"

#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"

#include <cmath>

namespace
{
// A side has a direction only when longer than this: ten linear slops in single precision, one
// unit in the last place below 0.05.
constexpr float kPulleyMinimumSide = 10.0f * b2_linearSlop;

// The unit direction of a side, or zero for one too short to have one.
b2Vec2 PulleyDirection(const b2Vec2& side, float length)
{
    if (length > kPulleyMinimumSide)
        return b2Vec2(side.x / length, side.y / length);
    return b2Vec2_zero;
}
} // namespace

void b2PulleyJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& groundA, const b2Vec2& groundB,
                                  const b2Vec2& anchorA, const b2Vec2& anchorB, float r)
{
    bodyA = bA;
    bodyB = bB;
    groundAnchorA = groundA;
    groundAnchorB = groundB;
    localAnchorA = bodyA->GetLocalPoint(anchorA);
    localAnchorB = bodyB->GetLocalPoint(anchorB);
    lengthA = (anchorA - groundA).Length();
    lengthB = (anchorB - groundB).Length();
    ratio = r;
}

b2PulleyJoint::b2PulleyJoint(const b2PulleyJointDef* def) : b2Joint(def)
{
    m_groundAnchorA = def->groundAnchorA;
    m_groundAnchorB = def->groundAnchorB;
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_lengthA = def->lengthA;
    m_lengthB = def->lengthB;
    m_ratio = def->ratio;
    m_constant = def->lengthA + m_ratio * def->lengthB;
    m_impulse = 0.0f;

    m_cache = b2JointBodyCache{0, 0, b2Vec2_zero, b2Vec2_zero, 0.0f, 0.0f, 0.0f, 0.0f};
    m_uA.SetZero();
    m_uB.SetZero();
    m_rA.SetZero();
    m_rB.SetZero();
    m_mass = 0.0f;
}

void b2PulleyJoint::InitVelocityConstraints(const b2SolverData& data)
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

    b2Vec2 sideA = cA + m_rA - m_groundAnchorA;
    b2Vec2 sideB = cB + m_rB - m_groundAnchorB;
    m_uA = PulleyDirection(sideA, sideA.Length());
    m_uB = PulleyDirection(sideB, sideB.Length());

    float mA = m_cache.invMassA, mB = m_cache.invMassB;
    float iA = m_cache.invIA, iB = m_cache.invIB;
    float ruA = b2Cross(m_rA, m_uA);
    float ruB = b2Cross(m_rB, m_uB);
    float massA = mA + iA * ruA * ruA;
    float massB = mB + iB * ruB * ruB;
    m_mass = massA + m_ratio * m_ratio * massB;
    if (m_mass > 0.0f)
        m_mass = 1.0f / m_mass;

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;

        b2Vec2 PA = (-m_impulse) * m_uA;
        b2Vec2 PB = (-m_ratio * m_impulse) * m_uB;
        velA.v += mA * PA;
        velA.w += iA * b2Cross(m_rA, PA);
        velB.v += mB * PB;
        velB.w += iB * b2Cross(m_rB, PB);
    }
    else
    {
        m_impulse = 0.0f;
    }

    data.velocities[m_cache.indexA] = velA;
    data.velocities[m_cache.indexB] = velB;
}

void b2PulleyJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Velocity velA = data.velocities[m_cache.indexA];
    b2Velocity velB = data.velocities[m_cache.indexB];

    b2Vec2 vpA = velA.v + b2Cross(velA.w, m_rA);
    b2Vec2 vpB = velB.v + b2Cross(velB.w, m_rB);

    float Cdot = -b2Dot(m_uA, vpA) - m_ratio * b2Dot(m_uB, vpB);
    float impulse = -m_mass * Cdot;
    m_impulse += impulse;

    b2Vec2 PA = (-impulse) * m_uA;
    b2Vec2 PB = (-m_ratio * impulse) * m_uB;
    velA.v += m_cache.invMassA * PA;
    velA.w += m_cache.invIA * b2Cross(m_rA, PA);
    velB.v += m_cache.invMassB * PB;
    velB.w += m_cache.invIB * b2Cross(m_rB, PB);

    data.velocities[m_cache.indexA] = velA;
    data.velocities[m_cache.indexB] = velB;
}

bool b2PulleyJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2Position posA = data.positions[m_cache.indexA];
    b2Position posB = data.positions[m_cache.indexB];

    b2Rot qA(posA.a), qB(posB.a);
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_cache.localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_cache.localCenterB);

    b2Vec2 sideA = posA.c + rA - m_groundAnchorA;
    b2Vec2 sideB = posB.c + rB - m_groundAnchorB;
    float lengthA = sideA.Length();
    float lengthB = sideB.Length();
    b2Vec2 uA = PulleyDirection(sideA, lengthA);
    b2Vec2 uB = PulleyDirection(sideB, lengthB);

    float mA = m_cache.invMassA, mB = m_cache.invMassB;
    float iA = m_cache.invIA, iB = m_cache.invIB;
    float ruA = b2Cross(rA, uA);
    float ruB = b2Cross(rB, uB);
    float massA = mA + iA * ruA * ruA;
    float massB = mB + iB * ruB * ruB;
    float mass = massA + m_ratio * m_ratio * massB;
    if (mass > 0.0f)
        mass = 1.0f / mass;

    float C = m_constant - lengthA - m_ratio * lengthB;
    float linearError = fabsf(C);
    float impulse = -mass * C;

    b2Vec2 PA = (-impulse) * uA;
    b2Vec2 PB = (-m_ratio * impulse) * uB;
    posA.c += mA * PA;
    posA.a += iA * b2Cross(rA, PA);
    posB.c += mB * PB;
    posB.a += iB * b2Cross(rB, PB);

    data.positions[m_cache.indexA] = posA;
    data.positions[m_cache.indexB] = posB;

    return linearError < b2_linearSlop;
}

b2Vec2 b2PulleyJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2PulleyJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2PulleyJoint::GetReactionForce(float inv_dt) const
{
    return (inv_dt * m_impulse) * m_uB;
}

float b2PulleyJoint::GetReactionTorque(float inv_dt) const
{
    (void)inv_dt;
    return 0.0f;
}

float b2PulleyJoint::GetCurrentLengthA() const
{
    return (m_bodyA->GetWorldPoint(m_localAnchorA) - m_groundAnchorA).Length();
}

float b2PulleyJoint::GetCurrentLengthB() const
{
    return (m_bodyB->GetWorldPoint(m_localAnchorB) - m_groundAnchorB).Length();
}

void b2PulleyJoint::ShiftOrigin(const b2Vec2& newOrigin)
{
    m_groundAnchorA -= newOrigin;
    m_groundAnchorB -= newOrigin;
}

void b2PulleyJoint::Dump()
{
    DumpHeader("  b2PulleyJointDef jd;\n");
    b2Log("  jd.groundAnchorA.Set(%.15lef, %.15lef);\n", m_groundAnchorA.x, m_groundAnchorA.y);
    b2Log("  jd.groundAnchorB.Set(%.15lef, %.15lef);\n", m_groundAnchorB.x, m_groundAnchorB.y);
    DumpLocalAnchors(m_localAnchorA, m_localAnchorB);
    b2Log("  jd.lengthA = %.15lef;\n", m_lengthA);
    b2Log("  jd.lengthB = %.15lef;\n", m_lengthB);
    b2Log("  jd.ratio = %.15lef;\n", m_ratio);
    DumpFooter();
}
