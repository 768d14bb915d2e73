#include "Runtime/Physics2D/Solver/Joints/b2WeldJoint.h"

#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"

#include <cmath>

void b2WeldJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor)
{
    bodyA = bA;
    bodyB = bB;
    b2LocalAnchorsOf(bodyA, bodyB, anchor, &localAnchorA, &localAnchorB, &referenceAngle);
}

b2WeldJoint::b2WeldJoint(const b2WeldJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_referenceAngle = def->referenceAngle;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;

    m_impulse.SetZero();
    m_bias = 0.0f;
    m_gamma = 0.0f;

    m_cache = b2JointBodyCache{0, 0, b2Vec2_zero, b2Vec2_zero, 0.0f, 0.0f, 0.0f, 0.0f};
    m_rA.SetZero();
    m_rB.SetZero();
    m_mass.SetZero();
}

void b2WeldJoint::InitVelocityConstraints(const b2SolverData& data)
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
    b2Mat33 K = PointAngleMass(m_cache.invMassA, m_cache.invMassB, iA, iB, m_rA, m_rB);

    if (m_frequencyHz > 0.0f)
    {
        K.GetInverse22(&m_mass);

        float invM = iA + iB;
        float m = invM > 0.0f ? 1.0f / invM : 0.0f;

        float C = aB - aA - m_referenceAngle;
        float omega = b2_twoPi * m_frequencyHz;
        float d = 2.0f * m * m_dampingRatio * omega;
        float k = m * omega * omega;

        // The soft angle: gamma and bias from the spring over this step.
        float h = data.step.dt;
        m_gamma = h * (d + h * k);
        m_gamma = m_gamma != 0.0f ? 1.0f / m_gamma : 0.0f;
        m_bias = C * h * k * m_gamma;

        invM += m_gamma;
        m_mass.ez.z = invM != 0.0f ? 1.0f / invM : 0.0f;
    }
    else if (K.ez.z == 0.0f)
    {
        // No rotation on either side: only the point constraint remains.
        K.GetInverse22(&m_mass);
        m_gamma = 0.0f;
        m_bias = 0.0f;
    }
    else
    {
        K.GetSymInverse33(&m_mass);
        m_gamma = 0.0f;
        m_bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        b2Vec2 P(m_impulse.x, m_impulse.y);
        m_cache.Apply(P, b2Cross(m_rA, P) + m_impulse.z, b2Cross(m_rB, P) + m_impulse.z, &velA, &velB);
    }
    else
    {
        m_impulse.SetZero();
    }

    data.velocities[m_cache.indexA] = velA;
    data.velocities[m_cache.indexB] = velB;
}

void b2WeldJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Velocity velA = data.velocities[m_cache.indexA];
    b2Velocity velB = data.velocities[m_cache.indexB];

    if (m_frequencyHz > 0.0f)
    {
        // The angle first, so that the point sees the spring's effect in the same pass.
        float Cdot2 = velB.w - velA.w;
        float impulse2 = -m_mass.ez.z * (Cdot2 + m_bias + m_gamma * m_impulse.z);
        m_impulse.z += impulse2;
        velA.w -= m_cache.invIA * impulse2;
        velB.w += m_cache.invIB * impulse2;

        b2Vec2 Cdot1 = velB.v + b2Cross(velB.w, m_rB) - velA.v - b2Cross(velA.w, m_rA);
        b2Vec2 impulse1 = -b2Mul22(m_mass, Cdot1);
        m_impulse.x += impulse1.x;
        m_impulse.y += impulse1.y;
        m_cache.Apply(impulse1, b2Cross(m_rA, impulse1), b2Cross(m_rB, impulse1), &velA, &velB);
    }
    else
    {
        b2Vec2 Cdot1 = velB.v + b2Cross(velB.w, m_rB) - velA.v - b2Cross(velA.w, m_rA);
        float Cdot2 = velB.w - velA.w;
        b2Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);

        b2Vec3 impulse = -b2Mul(m_mass, Cdot);
        m_impulse += impulse;

        b2Vec2 P(impulse.x, impulse.y);
        m_cache.Apply(P, b2Cross(m_rA, P) + impulse.z, b2Cross(m_rB, P) + impulse.z, &velA, &velB);
    }

    data.velocities[m_cache.indexA] = velA;
    data.velocities[m_cache.indexB] = velB;
}

bool b2WeldJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2Position posA = data.positions[m_cache.indexA];
    b2Position posB = data.positions[m_cache.indexB];

    b2Rot qA(posA.a), qB(posB.a);
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_cache.localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_cache.localCenterB);

    b2Mat33 K = PointAngleMass(m_cache.invMassA, m_cache.invMassB, m_cache.invIA, m_cache.invIB, rA, rB);

    b2Vec2 C1 = posB.c + rB - posA.c - rA;
    float positionError = C1.Length();
    float angularError = 0.0f;

    if (m_frequencyHz > 0.0f)
    {
        // The spring owns the angle: only the point is corrected.
        b2Vec2 P = -K.Solve22(C1);
        m_cache.Apply(P, b2Cross(rA, P), b2Cross(rB, P), &posA, &posB);
    }
    else
    {
        float C2 = posB.a - posA.a - m_referenceAngle;
        angularError = fabsf(C2);

        b2Vec3 impulse;
        if (K.ez.z > 0.0f)
        {
            impulse = -K.Solve33(b2Vec3(C1.x, C1.y, C2));
        }
        else
        {
            b2Vec2 impulse2 = -K.Solve22(C1);
            impulse.Set(impulse2.x, impulse2.y, 0.0f);
        }

        b2Vec2 P(impulse.x, impulse.y);
        m_cache.Apply(P, b2Cross(rA, P) + impulse.z, b2Cross(rB, P) + impulse.z, &posA, &posB);
    }

    data.positions[m_cache.indexA] = posA;
    data.positions[m_cache.indexB] = posB;

    return positionError <= b2_linearSlop && angularError <= b2_angularSlop;
}

b2Vec2 b2WeldJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2WeldJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2WeldJoint::GetReactionForce(float inv_dt) const
{
    b2Vec2 P(m_impulse.x, m_impulse.y);
    return inv_dt * P;
}

float b2WeldJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse.z;
}

void b2WeldJoint::Dump()
{
    DumpHeader("  b2WeldJointDef jd;\n");
    DumpLocalAnchors(m_localAnchorA, m_localAnchorB);
    b2Log("  jd.referenceAngle = %.15lef;\n", m_referenceAngle);
    b2Log("  jd.frequencyHz = %.15lef;\n", m_frequencyHz);
    b2Log("  jd.dampingRatio = %.15lef;\n", m_dampingRatio);
    DumpFooter();
}
