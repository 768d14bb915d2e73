#include "Runtime/Physics2D/Solver/Joints/b2WheelJoint.h"

#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"

#include <cmath>

void b2WheelJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor, const b2Vec2& axis)
{
    bodyA = bA;
    bodyB = bB;
    localAnchorA = bodyA->GetLocalPoint(anchor);
    localAnchorB = bodyB->GetLocalPoint(anchor);
    localAxisA = b2MulT(bodyA->GetTransform().q, axis);
}

b2WheelJoint::b2WheelJoint(const b2WheelJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_localXAxisA = def->localAxisA;
    m_localYAxisA = b2Vec2(-m_localXAxisA.y, m_localXAxisA.x);

    m_maxMotorTorque = def->maxMotorTorque;
    m_motorSpeed = def->motorSpeed;
    m_enableMotor = def->enableMotor;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;

    m_impulse = 0.0f;
    m_motorImpulse = 0.0f;
    m_springImpulse = 0.0f;
    m_mass = 0.0f;
    m_motorMass = 0.0f;
    m_springMass = 0.0f;
    m_bias = 0.0f;
    m_gamma = 0.0f;
    m_ax.SetZero();
    m_ay.SetZero();

    m_cache = b2JointBodyCache{0, 0, b2Vec2_zero, b2Vec2_zero, 0.0f, 0.0f, 0.0f, 0.0f};
    m_sAx = m_sBx = m_sAy = m_sBy = 0.0f;
}

void b2WheelJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_cache.Load(m_bodyA, m_bodyB);
    float mA = m_cache.invMassA, mB = m_cache.invMassB;
    float iA = m_cache.invIA, iB = m_cache.invIB;

    b2Vec2 cA = data.positions[m_cache.indexA].c;
    float aA = data.positions[m_cache.indexA].a;
    b2Velocity velA = data.velocities[m_cache.indexA];
    b2Vec2 cB = data.positions[m_cache.indexB].c;
    float aB = data.positions[m_cache.indexB].a;
    b2Velocity velB = data.velocities[m_cache.indexB];

    b2Rot qA(aA), qB(aB);
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_cache.localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_cache.localCenterB);
    b2Vec2 d = cB + rB - cA - rA;

    // The point stays on the line.
    {
        m_ay = b2Mul(qA, m_localYAxisA);
        m_sAy = b2Cross(d + rA, m_ay);
        m_sBy = b2Cross(rB, m_ay);
        m_mass = mA + mB + iA * m_sAy * m_sAy + iB * m_sBy * m_sBy;
        if (m_mass > 0.0f)
            m_mass = 1.0f / m_mass;
    }

    m_springMass = 0.0f;
    m_bias = 0.0f;
    m_gamma = 0.0f;
    if (m_frequencyHz > 0.0f)
    {
        m_ax = b2Mul(qA, m_localXAxisA);
        m_sAx = b2Cross(d + rA, m_ax);
        m_sBx = b2Cross(rB, m_ax);
        float invMass = mA + mB + iA * m_sAx * m_sAx + iB * m_sBx * m_sBx;
        if (invMass > 0.0f)
        {
            m_springMass = 1.0f / invMass;
            float C = b2Dot(d, m_ax);
            float omega = b2_twoPi * m_frequencyHz;
            float damp = 2.0f * m_springMass * m_dampingRatio * omega;
            float k = m_springMass * omega * omega;

            float h = data.step.dt;
            m_gamma = h * (damp + h * k);
            if (m_gamma > 0.0f)
                m_gamma = 1.0f / m_gamma;
            m_bias = C * h * k * m_gamma;

            m_springMass = invMass + m_gamma;
            if (m_springMass > 0.0f)
                m_springMass = 1.0f / m_springMass;
        }
    }
    else
    {
        m_springImpulse = 0.0f;
    }

    if (m_enableMotor)
    {
        m_motorMass = iA + iB;
        if (m_motorMass > 0.0f)
            m_motorMass = 1.0f / m_motorMass;
    }
    else
    {
        m_motorMass = 0.0f;
        m_motorImpulse = 0.0f;
    }

    // A joint with neither spring nor motor (the position freeze among them) starts every step from
    // zero impulses, so that it holds its line with this step's impulse alone.
    if (data.step.warmStarting && (m_frequencyHz > 0.0f || m_enableMotor))
    {
        m_impulse *= data.step.dtRatio;
        m_springImpulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;

        b2Vec2 P = m_impulse * m_ay + m_springImpulse * m_ax;
        float LA = m_impulse * m_sAy + m_springImpulse * m_sAx + m_motorImpulse;
        float LB = m_impulse * m_sBy + m_springImpulse * m_sBx + m_motorImpulse;
        m_cache.Apply(P, LA, LB, &velA, &velB);
    }
    else
    {
        m_impulse = 0.0f;
        m_springImpulse = 0.0f;
        m_motorImpulse = 0.0f;
    }

    data.velocities[m_cache.indexA] = velA;
    data.velocities[m_cache.indexB] = velB;
}

void b2WheelJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    float iA = m_cache.invIA, iB = m_cache.invIB;
    b2Velocity velA = data.velocities[m_cache.indexA];
    b2Velocity velB = data.velocities[m_cache.indexB];

    if (m_frequencyHz > 0.0f)
    {
        float Cdot = b2Dot(m_ax, velB.v - velA.v) + m_sBx * velB.w - m_sAx * velA.w;
        float impulse = -m_springMass * (Cdot + m_bias + m_gamma * m_springImpulse);
        m_springImpulse += impulse;
        m_cache.Apply(impulse * m_ax, impulse * m_sAx, impulse * m_sBx, &velA, &velB);
    }

    if (m_enableMotor)
    {
        float Cdot = velB.w - velA.w - m_motorSpeed;
        float impulse = -m_motorMass * Cdot;
        impulse = AccumulateClamped(&m_motorImpulse, impulse, data.step.dt * m_maxMotorTorque);
        velA.w -= iA * impulse;
        velB.w += iB * impulse;
    }

    {
        float Cdot = b2Dot(m_ay, velB.v - velA.v) + m_sBy * velB.w - m_sAy * velA.w;
        float impulse = -m_mass * Cdot;
        m_impulse += impulse;
        m_cache.Apply(impulse * m_ay, impulse * m_sAy, impulse * m_sBy, &velA, &velB);
    }

    data.velocities[m_cache.indexA] = velA;
    data.velocities[m_cache.indexB] = velB;
}

bool b2WheelJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2Position posA = data.positions[m_cache.indexA];
    b2Position posB = data.positions[m_cache.indexB];

    b2Rot qA(posA.a), qB(posB.a);
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_cache.localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_cache.localCenterB);
    b2Vec2 d = (posB.c - posA.c) + rB - rA;

    b2Vec2 ay = b2Mul(qA, m_localYAxisA);
    float sAy = b2Cross(d + rA, ay);
    float sBy = b2Cross(rB, ay);
    float C = b2Dot(d, ay);

    float k = m_cache.invMassA + m_cache.invMassB + m_cache.invIA * sAy * sAy + m_cache.invIB * sBy * sBy;
    float impulse = k != 0.0f ? -C / k : 0.0f;

    m_cache.Apply(impulse * ay, impulse * sAy, impulse * sBy, &posA, &posB);

    data.positions[m_cache.indexA] = posA;
    data.positions[m_cache.indexB] = posB;

    return fabsf(C) <= b2_linearSlop;
}

b2Vec2 b2WheelJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2WheelJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2WheelJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * (m_impulse * m_ay + m_springImpulse * m_ax);
}

float b2WheelJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_motorImpulse;
}

float b2WheelJoint::GetJointTranslation() const
{
    b2Vec2 pA = m_bodyA->GetWorldPoint(m_localAnchorA);
    b2Vec2 pB = m_bodyB->GetWorldPoint(m_localAnchorB);
    b2Vec2 axis = b2Mul(m_bodyA->GetTransform().q, m_localXAxisA);
    return b2Dot(pB - pA, axis);
}

float b2WheelJoint::GetJointSpeed() const
{
    return m_bodyB->m_angularVelocity - m_bodyA->m_angularVelocity;
}

void b2WheelJoint::EnableMotor(bool flag)
{
    WakeBodies();
    m_enableMotor = flag;
}

void b2WheelJoint::SetMotorSpeed(float speed)
{
    WakeBodies();
    m_motorSpeed = speed;
}

void b2WheelJoint::SetMaxMotorTorque(float torque)
{
    WakeBodies();
    m_maxMotorTorque = torque;
}

void b2WheelJoint::Dump()
{
    DumpHeader("  b2WheelJointDef jd;\n");
    DumpLocalAnchors(m_localAnchorA, m_localAnchorB);
    b2Log("  jd.localAxisA.Set(%.15lef, %.15lef);\n", m_localXAxisA.x, m_localXAxisA.y);
    b2Log("  jd.enableMotor = bool(%d);\n", m_enableMotor ? 1 : 0);
    b2Log("  jd.motorSpeed = %.15lef;\n", m_motorSpeed);
    b2Log("  jd.maxMotorTorque = %.15lef;\n", m_maxMotorTorque);
    b2Log("  jd.frequencyHz = %.15lef;\n", m_frequencyHz);
    b2Log("  jd.dampingRatio = %.15lef;\n", m_dampingRatio);
    DumpFooter();
}
