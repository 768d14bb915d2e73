#include "Runtime/Physics2D/Solver/Joints/b2MotorJoint.h"

#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"

void b2MotorJointDef::Initialize(b2Body* bA, b2Body* bB)
{
    bodyA = bA;
    bodyB = bB;
    linearOffset = bodyA->GetLocalPoint(bodyB->GetPosition());
    angularOffset = bodyB->GetAngle() - bodyA->GetAngle();
}

b2MotorJoint::b2MotorJoint(const b2MotorJointDef* def) : b2Joint(def)
{
    m_linearOffset = def->linearOffset;
    m_angularOffset = def->angularOffset;
    m_linearImpulse.SetZero();
    m_angularImpulse = 0.0f;
    m_maxForce = def->maxForce;
    m_maxTorque = def->maxTorque;
    m_correctionFactor = def->correctionFactor;

    m_cache = b2JointBodyCache{0, 0, b2Vec2_zero, b2Vec2_zero, 0.0f, 0.0f, 0.0f, 0.0f};
    m_rA.SetZero();
    m_rB.SetZero();
    m_linearError.SetZero();
    m_angularError = 0.0f;
    m_linearMass.SetZero();
    m_angularMass = 0.0f;
}

void b2MotorJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_cache.Load(m_bodyA, m_bodyB);
    b2Vec2 cA = data.positions[m_cache.indexA].c;
    float aA = data.positions[m_cache.indexA].a;
    b2Velocity velA = data.velocities[m_cache.indexA];
    b2Vec2 cB = data.positions[m_cache.indexB].c;
    float aB = data.positions[m_cache.indexB].a;
    b2Velocity velB = data.velocities[m_cache.indexB];

    b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, -m_cache.localCenterA);
    m_rB = b2Mul(qB, -m_cache.localCenterB);

    float iA = m_cache.invIA, iB = m_cache.invIB;
    m_linearMass = PointMass(m_cache.invMassA, m_cache.invMassB, iA, iB, m_rA, m_rB).GetInverse();

    m_angularMass = iA + iB;
    if (m_angularMass > 0.0f)
        m_angularMass = 1.0f / m_angularMass;

    m_linearError = cB + m_rB - cA - m_rA - b2Mul(qA, m_linearOffset);
    m_angularError = aB - aA - m_angularOffset;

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

void b2MotorJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Velocity velA = data.velocities[m_cache.indexA];
    b2Velocity velB = data.velocities[m_cache.indexB];
    float h = data.step.dt;
    float inv_h = data.step.inv_dt;

    // The angular part first, so that the linear part sees the turned bodies.
    {
        float Cdot = velB.w - velA.w + inv_h * m_correctionFactor * m_angularError;
        float impulse = -m_angularMass * Cdot;

        impulse = AccumulateClamped(&m_angularImpulse, impulse, h * m_maxTorque);

        velA.w -= m_cache.invIA * impulse;
        velB.w += m_cache.invIB * impulse;
    }

    {
        b2Vec2 Cdot = velB.v + b2Cross(velB.w, m_rB) - velA.v - b2Cross(velA.w, m_rA) +
                      (inv_h * m_correctionFactor) * m_linearError;
        b2Vec2 impulse = -b2Mul(m_linearMass, Cdot);
        impulse = AccumulateWithinCircle(&m_linearImpulse, impulse, h * m_maxForce);
        m_cache.Apply(impulse, b2Cross(m_rA, impulse), b2Cross(m_rB, impulse), &velA, &velB);
    }

    data.velocities[m_cache.indexA] = velA;
    data.velocities[m_cache.indexB] = velB;
}

bool b2MotorJoint::SolvePositionConstraints(const b2SolverData& data)
{
    (void)data;
    return true;
}

b2Vec2 b2MotorJoint::GetAnchorA() const
{
    return m_bodyA->GetPosition();
}

b2Vec2 b2MotorJoint::GetAnchorB() const
{
    return m_bodyB->GetPosition();
}

b2Vec2 b2MotorJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * m_linearImpulse;
}

float b2MotorJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_angularImpulse;
}

void b2MotorJoint::SetLinearOffset(const b2Vec2& linearOffset)
{
    if (linearOffset.x != m_linearOffset.x || linearOffset.y != m_linearOffset.y)
    {
        WakeBodies();
        m_linearOffset = linearOffset;
    }
}

void b2MotorJoint::SetAngularOffset(float angularOffset)
{
    if (angularOffset != m_angularOffset)
    {
        WakeBodies();
        m_angularOffset = angularOffset;
    }
}

void b2MotorJoint::Dump()
{
    DumpHeader("  b2MotorJointDef jd;\n");
    b2Log("  jd.linearOffset.Set(%.15lef, %.15lef);\n", m_linearOffset.x, m_linearOffset.y);
    b2Log("  jd.angularOffset = %.15lef;\n", m_angularOffset);
    b2Log("  jd.maxForce = %.15lef;\n", m_maxForce);
    b2Log("  jd.maxTorque = %.15lef;\n", m_maxTorque);
    b2Log("  jd.correctionFactor = %.15lef;\n", m_correctionFactor);
    DumpFooter();
}
