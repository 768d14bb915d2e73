#include "Runtime/Physics2D/Solver/Joints/b2MouseJoint.h"

#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"

namespace
{
// A frequency at or below this (or a NaN) counts as this, so that the spring never vanishes.
constexpr float kMouseMinimumFrequency = 0.0001f;
// The share of body B's angular velocity the joint keeps per step, so that a dragged body does not
// spin up around the anchor.
constexpr float kMouseAngularKeep = 0.98f;
} // namespace

b2MouseJoint::b2MouseJoint(const b2MouseJointDef* def) : b2Joint(def)
{
    m_localAnchorB = def->localAnchorB;
    m_targetA = def->target;
    m_maxForce = def->maxForce;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
    m_impulse.SetZero();
    m_beta = 0.0f;
    m_gamma = 0.0f;

    m_indexB = 0;
    m_rB.SetZero();
    m_localCenterB.SetZero();
    m_invMassB = 0.0f;
    m_invIB = 0.0f;
    m_mass.SetZero();
    m_scaledError.SetZero();
}

void b2MouseJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_indexB = m_bodyB->m_islandIndex;
    m_localCenterB = m_bodyB->m_sweep.localCenter;
    m_invMassB = m_bodyB->m_invMass;
    m_invIB = m_bodyB->m_invI;

    b2Vec2 cB = data.positions[m_indexB].c;
    float aB = data.positions[m_indexB].a;
    b2Vec2 vB = data.velocities[m_indexB].v;
    float wB = data.velocities[m_indexB].w;

    b2Rot qB(aB);
    float mass = m_bodyB->GetMass();

    float omega = b2_twoPi * b2Max(m_frequencyHz, kMouseMinimumFrequency);
    float d = 2.0f * mass * m_dampingRatio * omega;
    float k = mass * omega * omega;

    float h = data.step.dt;
    float hk = h * k;
    // Without damping and stiffness the softness would be infinite.
    if (d + hk <= b2_epsilon)
        hk = b2_epsilon * h;
    m_gamma = h * (d + hk);
    if (m_gamma != 0.0f)
        m_gamma = 1.0f / m_gamma;
    m_beta = hk * m_gamma;

    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    b2Mat22 K;
    K.ex.x = m_invMassB + m_invIB * m_rB.y * m_rB.y + m_gamma;
    K.ex.y = -m_invIB * m_rB.x * m_rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = m_invMassB + m_invIB * m_rB.x * m_rB.x + m_gamma;
    m_mass = K.GetInverse();

    m_scaledError = m_beta * (cB + m_rB - m_targetA);

    wB *= kMouseAngularKeep;

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        vB += m_invMassB * m_impulse;
        wB += m_invIB * b2Cross(m_rB, m_impulse);
    }
    else
    {
        m_impulse.SetZero();
    }

    data.velocities[m_indexB].v = vB;
    data.velocities[m_indexB].w = wB;
}

void b2MouseJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Vec2 vB = data.velocities[m_indexB].v;
    float wB = data.velocities[m_indexB].w;

    b2Vec2 Cdot = vB + b2Cross(wB, m_rB);
    b2Vec2 impulse = b2Mul(m_mass, -(Cdot + m_scaledError + m_gamma * m_impulse));

    b2Vec2 oldImpulse = m_impulse;
    m_impulse += impulse;
    float maxImpulse = data.step.dt * m_maxForce;
    if (m_impulse.LengthSquared() > maxImpulse * maxImpulse)
        m_impulse *= maxImpulse / m_impulse.Length();
    impulse = m_impulse - oldImpulse;

    vB += m_invMassB * impulse;
    wB += m_invIB * b2Cross(m_rB, impulse);

    data.velocities[m_indexB].v = vB;
    data.velocities[m_indexB].w = wB;
}

bool b2MouseJoint::SolvePositionConstraints(const b2SolverData& data)
{
    (void)data;
    return true;
}

b2Vec2 b2MouseJoint::GetAnchorA() const
{
    return m_targetA;
}

b2Vec2 b2MouseJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2MouseJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * m_impulse;
}

float b2MouseJoint::GetReactionTorque(float inv_dt) const
{
    (void)inv_dt;
    return 0.0f;
}

void b2MouseJoint::SetTarget(const b2Vec2& target)
{
    if (!m_bodyB->IsAwake())
        m_bodyB->SetAwake(true);
    m_targetA = target;
}

void b2MouseJoint::ShiftOrigin(const b2Vec2& newOrigin)
{
    m_targetA -= newOrigin;
}

void b2MouseJoint::Dump()
{
    b2Log("Mouse joint dumping is not supported.\n");
}
