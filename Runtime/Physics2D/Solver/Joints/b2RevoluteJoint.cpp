#include "Runtime/Physics2D/Solver/Joints/b2RevoluteJoint.h"

#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"

#include <cmath>

void b2RevoluteJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor)
{
    bodyA = bA;
    bodyB = bB;
    b2LocalAnchorsOf(bodyA, bodyB, anchor, &localAnchorA, &localAnchorB, &referenceAngle);
}

b2RevoluteJoint::b2RevoluteJoint(const b2RevoluteJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_referenceAngle = def->referenceAngle;

    m_impulse.SetZero();
    m_motorImpulse = 0.0f;

    m_lowerAngle = def->lowerAngle;
    m_upperAngle = def->upperAngle;
    m_maxMotorTorque = def->maxMotorTorque;
    m_motorSpeed = def->motorSpeed;
    m_enableLimit = def->enableLimit;
    m_enableMotor = def->enableMotor;
    m_limitState = e_inactiveLimit;

    m_cache = b2JointBodyCache{0, 0, b2Vec2_zero, b2Vec2_zero, 0.0f, 0.0f, 0.0f, 0.0f};
    m_rA.SetZero();
    m_rB.SetZero();
    m_mass.SetZero();
    m_motorMass = 0.0f;
}

void b2RevoluteJoint::InitVelocityConstraints(const b2SolverData& data)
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
    // Two bodies without rotation switch the motor and the limit off.
    bool fixedRotation = (iA + iB == 0.0f);

    m_mass = PointAngleMass(m_cache.invMassA, m_cache.invMassB, iA, iB, m_rA, m_rB);

    m_motorMass = iA + iB;
    if (m_motorMass > 0.0f)
        m_motorMass = 1.0f / m_motorMass;

    if (!m_enableMotor || fixedRotation)
        m_motorImpulse = 0.0f;

    if (m_enableLimit && !fixedRotation)
    {
        float jointAngle = aB - aA - m_referenceAngle;
        if (fabsf(m_upperAngle - m_lowerAngle) < 2.0f * b2_angularSlop)
        {
            m_limitState = e_equalLimits;
        }
        else if (jointAngle <= m_lowerAngle)
        {
            if (m_limitState != e_atLowerLimit)
                m_impulse.z = 0.0f;
            m_limitState = e_atLowerLimit;
        }
        else if (jointAngle >= m_upperAngle)
        {
            if (m_limitState != e_atUpperLimit)
                m_impulse.z = 0.0f;
            m_limitState = e_atUpperLimit;
        }
        else
        {
            m_limitState = e_inactiveLimit;
            m_impulse.z = 0.0f;
        }
    }
    else
    {
        // The limit impulse stays: only EnableLimit(false) clears it.
        m_limitState = e_inactiveLimit;
    }

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;

        b2Vec2 P(m_impulse.x, m_impulse.y);
        m_cache.Apply(P, b2Cross(m_rA, P) + m_motorImpulse + m_impulse.z, b2Cross(m_rB, P) + m_motorImpulse + m_impulse.z,
                      &velA, &velB);
    }
    else
    {
        m_impulse.SetZero();
        m_motorImpulse = 0.0f;
    }

    data.velocities[m_cache.indexA] = velA;
    data.velocities[m_cache.indexB] = velB;
}

void b2RevoluteJoint::ReleaseLimit(const b2Vec2& Cdot1, b2Vec3* impulse)
{
    b2Vec2 rhs = -Cdot1 + m_impulse.z * b2Vec2(m_mass.ez.x, m_mass.ez.y);
    b2Vec2 reduced = m_mass.Solve22(rhs);
    impulse->x = reduced.x;
    impulse->y = reduced.y;
    impulse->z = -m_impulse.z;
    m_impulse.x += reduced.x;
    m_impulse.y += reduced.y;
    m_impulse.z = 0.0f;
}

void b2RevoluteJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Velocity velA = data.velocities[m_cache.indexA];
    b2Velocity velB = data.velocities[m_cache.indexB];

    float iA = m_cache.invIA, iB = m_cache.invIB;
    bool fixedRotation = (iA + iB == 0.0f);

    if (m_enableMotor && m_limitState != e_equalLimits && !fixedRotation)
    {
        float Cdot = velB.w - velA.w - m_motorSpeed;
        float impulse = -m_motorMass * Cdot;
        impulse = AccumulateClamped(&m_motorImpulse, impulse, data.step.dt * m_maxMotorTorque);

        velA.w -= iA * impulse;
        velB.w += iB * impulse;
    }

    b2Vec2 Cdot1 = velB.v + b2Cross(velB.w, m_rB) - velA.v - b2Cross(velA.w, m_rA);
    if (m_enableLimit && m_limitState != e_inactiveLimit && !fixedRotation)
    {
        float Cdot2 = velB.w - velA.w;
        b2Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);

        b2Vec3 impulse = -m_mass.Solve33(Cdot);

        if (m_limitState == e_equalLimits)
            m_impulse += impulse;
        else if (m_limitState == e_atLowerLimit && m_impulse.z + impulse.z < 0.0f)
            ReleaseLimit(Cdot1, &impulse);
        else if (m_limitState == e_atUpperLimit && m_impulse.z + impulse.z > 0.0f)
            ReleaseLimit(Cdot1, &impulse);
        else
            m_impulse += impulse;

        b2Vec2 P(impulse.x, impulse.y);
        m_cache.Apply(P, b2Cross(m_rA, P) + impulse.z, b2Cross(m_rB, P) + impulse.z, &velA, &velB);
    }
    else
    {
        b2Vec2 impulse = m_mass.Solve22(-Cdot1);
        m_impulse.x += impulse.x;
        m_impulse.y += impulse.y;
        m_cache.Apply(impulse, b2Cross(m_rA, impulse), b2Cross(m_rB, impulse), &velA, &velB);
    }

    data.velocities[m_cache.indexA] = velA;
    data.velocities[m_cache.indexB] = velB;
}

bool b2RevoluteJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2Position posA = data.positions[m_cache.indexA];
    b2Position posB = data.positions[m_cache.indexB];

    const float maxCorrection = b2GetSolverSettings().maxAngularCorrection;
    float angularError = 0.0f;
    float positionError = 0.0f;
    bool fixedRotation = (m_cache.invIA + m_cache.invIB == 0.0f);

    if (m_enableLimit && m_limitState != e_inactiveLimit && !fixedRotation)
    {
        float angle = posB.a - posA.a - m_referenceAngle;
        float limitImpulse = 0.0f;

        if (m_limitState == e_equalLimits)
        {
            float C = b2Clamp(angle - m_lowerAngle, -maxCorrection, maxCorrection);
            limitImpulse = -m_motorMass * C;
            angularError = fabsf(C);
        }
        else if (m_limitState == e_atLowerLimit)
        {
            float C = angle - m_lowerAngle;
            angularError = -C;
            // Within the slop no correction is made.
            C = b2Clamp(C + b2_angularSlop, -maxCorrection, 0.0f);
            limitImpulse = -m_motorMass * C;
        }
        else if (m_limitState == e_atUpperLimit)
        {
            float C = angle - m_upperAngle;
            angularError = C;
            C = b2Clamp(C - b2_angularSlop, 0.0f, maxCorrection);
            limitImpulse = -m_motorMass * C;
        }

        posA.a -= m_cache.invIA * limitImpulse;
        posB.a += m_cache.invIB * limitImpulse;
    }

    {
        b2Rot qA(posA.a), qB(posB.a);
        b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_cache.localCenterA);
        b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_cache.localCenterB);

        b2Vec2 C = posB.c + rB - posA.c - rA;
        positionError = C.Length();

        b2Mat22 K = PointMass(m_cache.invMassA, m_cache.invMassB, m_cache.invIA, m_cache.invIB, rA, rB);
        b2Vec2 impulse = -K.Solve(C);
        m_cache.Apply(impulse, b2Cross(rA, impulse), b2Cross(rB, impulse), &posA, &posB);
    }

    data.positions[m_cache.indexA] = posA;
    data.positions[m_cache.indexB] = posB;

    return positionError <= b2_linearSlop && angularError <= b2_angularSlop;
}

b2Vec2 b2RevoluteJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2RevoluteJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2RevoluteJoint::GetReactionForce(float inv_dt) const
{
    b2Vec2 P(m_impulse.x, m_impulse.y);
    return inv_dt * P;
}

float b2RevoluteJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse.z;
}

float b2RevoluteJoint::GetJointAngle() const
{
    return m_bodyB->m_sweep.a - m_bodyA->m_sweep.a - m_referenceAngle;
}

float b2RevoluteJoint::GetJointSpeed() const
{
    return m_bodyB->m_angularVelocity - m_bodyA->m_angularVelocity;
}

void b2RevoluteJoint::EnableMotor(bool flag)
{
    WakeBodies();
    m_enableMotor = flag;
}

void b2RevoluteJoint::SetMotorSpeed(float speed)
{
    WakeBodies();
    m_motorSpeed = speed;
}

void b2RevoluteJoint::SetMaxMotorTorque(float torque)
{
    WakeBodies();
    m_maxMotorTorque = torque;
}

void b2RevoluteJoint::EnableLimit(bool flag)
{
    if (flag == m_enableLimit)
        return;
    WakeBodies();
    m_enableLimit = flag;
    m_impulse.z = 0.0f;
}

void b2RevoluteJoint::SetLimits(float lower, float upper)
{
    if (lower == m_lowerAngle && upper == m_upperAngle)
        return;
    WakeBodies();
    m_impulse.z = 0.0f;
    m_lowerAngle = lower;
    m_upperAngle = upper;
}

void b2RevoluteJoint::Dump()
{
    DumpHeader("  b2RevoluteJointDef jd;\n");
    DumpLocalAnchors(m_localAnchorA, m_localAnchorB);
    b2Log("  jd.referenceAngle = %.15lef;\n", m_referenceAngle);
    b2Log("  jd.enableLimit = bool(%d);\n", m_enableLimit ? 1 : 0);
    b2Log("  jd.lowerAngle = %.15lef;\n", m_lowerAngle);
    b2Log("  jd.upperAngle = %.15lef;\n", m_upperAngle);
    b2Log("  jd.enableMotor = bool(%d);\n", m_enableMotor ? 1 : 0);
    b2Log("  jd.motorSpeed = %.15lef;\n", m_motorSpeed);
    b2Log("  jd.maxMotorTorque = %.15lef;\n", m_maxMotorTorque);
    DumpFooter();
}
