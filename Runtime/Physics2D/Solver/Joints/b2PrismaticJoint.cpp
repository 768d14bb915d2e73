#include "Runtime/Physics2D/Solver/Joints/b2PrismaticJoint.h"

#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"

#include <cmath>

void b2PrismaticJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor, const b2Vec2& axis)
{
    bodyA = bA;
    bodyB = bB;
    b2LocalAnchorsOf(bodyA, bodyB, anchor, &localAnchorA, &localAnchorB, &referenceAngle);
    localAxisA = b2MulT(bodyA->GetTransform().q, axis);
}

b2PrismaticJoint::b2PrismaticJoint(const b2PrismaticJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_localXAxisA = def->localAxisA;
    m_localXAxisA.Normalize();
    m_localYAxisA = b2Vec2(-m_localXAxisA.y, m_localXAxisA.x);
    m_referenceAngle = def->referenceAngle;
    m_lowerTranslation = def->lowerTranslation;
    m_upperTranslation = def->upperTranslation;
    m_maxMotorForce = def->maxMotorForce;
    m_motorSpeed = def->motorSpeed;
    m_enableLimit = def->enableLimit;
    m_enableMotor = def->enableMotor;

    m_impulse.SetZero();
    m_motorImpulse = 0.0f;
    m_motorMass = 0.0f;
    m_limitState = e_inactiveLimit;
    m_axis.SetZero();
    m_perp.SetZero();

    m_cache = b2JointBodyCache{0, 0, b2Vec2_zero, b2Vec2_zero, 0.0f, 0.0f, 0.0f, 0.0f};
    m_s1 = m_s2 = m_a1 = m_a2 = 0.0f;
    m_K.SetZero();
}

namespace
{
// The symmetric matrix of the perpendicular, angular and axial rows; a k22 of exactly 0 (neither
// body turns) becomes 1, so that the solves stay regular.
b2Mat33 PrismaticMass(float mA, float mB, float iA, float iB, float s1, float s2, float a1, float a2)
{
    float k11 = mA + mB + iA * s1 * s1 + iB * s2 * s2;
    float k12 = iA * s1 + iB * s2;
    float k13 = iA * s1 * a1 + iB * s2 * a2;
    float k22 = iA + iB;
    if (k22 == 0.0f)
        k22 = 1.0f;
    float k23 = iA * a1 + iB * a2;
    float k33 = mA + mB + iA * a1 * a1 + iB * a2 * a2;
    return b2Mat33(b2Vec3(k11, k12, k13), b2Vec3(k12, k22, k23), b2Vec3(k13, k23, k33));
}
} // namespace

void b2PrismaticJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_cache.Load(m_bodyA, m_bodyB);
    b2Vec2 cA = data.positions[m_cache.indexA].c;
    float aA = data.positions[m_cache.indexA].a;
    b2Velocity velA = data.velocities[m_cache.indexA];
    b2Vec2 cB = data.positions[m_cache.indexB].c;
    float aB = data.positions[m_cache.indexB].a;
    b2Velocity velB = data.velocities[m_cache.indexB];

    b2Rot qA(aA), qB(aB);
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_cache.localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_cache.localCenterB);
    b2Vec2 d = (cB - cA) + rB - rA;

    float mA = m_cache.invMassA, mB = m_cache.invMassB;
    float iA = m_cache.invIA, iB = m_cache.invIB;

    m_axis = b2Mul(qA, m_localXAxisA);
    m_a1 = b2Cross(d + rA, m_axis);
    m_a2 = b2Cross(rB, m_axis);
    m_motorMass = mA + mB + iA * m_a1 * m_a1 + iB * m_a2 * m_a2;
    if (m_motorMass > 0.0f)
        m_motorMass = 1.0f / m_motorMass;

    m_perp = b2Mul(qA, m_localYAxisA);
    m_s1 = b2Cross(d + rA, m_perp);
    m_s2 = b2Cross(rB, m_perp);

    m_K = PrismaticMass(mA, mB, iA, iB, m_s1, m_s2, m_a1, m_a2);

    if (m_enableLimit)
    {
        float jointTranslation = b2Dot(m_axis, d);
        if (fabsf(m_upperTranslation - m_lowerTranslation) < 2.0f * b2_linearSlop)
        {
            m_limitState = e_equalLimits;
        }
        else if (jointTranslation <= m_lowerTranslation)
        {
            if (m_limitState != e_atLowerLimit)
            {
                m_limitState = e_atLowerLimit;
                m_impulse.z = 0.0f;
            }
        }
        else if (jointTranslation >= m_upperTranslation)
        {
            if (m_limitState != e_atUpperLimit)
            {
                m_limitState = e_atUpperLimit;
                m_impulse.z = 0.0f;
            }
        }
        else
        {
            m_limitState = e_inactiveLimit;
            m_impulse.z = 0.0f;
        }
    }
    else
    {
        // Unlike the hinge, the slider drops its limit impulse whenever the limit is off.
        m_limitState = e_inactiveLimit;
        m_impulse.z = 0.0f;
    }

    if (!m_enableMotor)
        m_motorImpulse = 0.0f;

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;

        float axial = m_motorImpulse + m_impulse.z;
        b2Vec2 P = m_impulse.x * m_perp + axial * m_axis;
        float LA = m_impulse.x * m_s1 + m_impulse.y + axial * m_a1;
        float LB = m_impulse.x * m_s2 + m_impulse.y + axial * m_a2;
        m_cache.Apply(P, LA, LB, &velA, &velB);
    }
    else
    {
        m_impulse.SetZero();
        m_motorImpulse = 0.0f;
    }

    data.velocities[m_cache.indexA] = velA;
    data.velocities[m_cache.indexB] = velB;
}

void b2PrismaticJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Velocity velA = data.velocities[m_cache.indexA];
    b2Velocity velB = data.velocities[m_cache.indexB];

    if (m_enableMotor && m_limitState != e_equalLimits)
    {
        float Cdot = b2Dot(m_axis, velB.v - velA.v) + m_a2 * velB.w - m_a1 * velA.w;
        float impulse = m_motorMass * (m_motorSpeed - Cdot);
        impulse = AccumulateClamped(&m_motorImpulse, impulse, data.step.dt * m_maxMotorForce);

        m_cache.Apply(impulse * m_axis, impulse * m_a1, impulse * m_a2, &velA, &velB);
    }

    b2Vec2 Cdot1;
    Cdot1.x = b2Dot(m_perp, velB.v - velA.v) + m_s2 * velB.w - m_s1 * velA.w;
    Cdot1.y = velB.w - velA.w;

    if (m_enableLimit && m_limitState != e_inactiveLimit)
    {
        float Cdot2 = b2Dot(m_axis, velB.v - velA.v) + m_a2 * velB.w - m_a1 * velA.w;
        b2Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);

        b2Vec3 f1 = m_impulse;
        m_impulse += m_K.Solve33(-Cdot);

        if (m_limitState == e_atLowerLimit)
            m_impulse.z = b2Max(m_impulse.z, 0.0f);
        else if (m_limitState == e_atUpperLimit)
            m_impulse.z = b2Min(m_impulse.z, 0.0f);

        // The clamped limit impulse fixes the third row; the first two are solved again with it.
        b2Vec2 b = -Cdot1 - (m_impulse.z - f1.z) * b2Vec2(m_K.ez.x, m_K.ez.y);
        b2Vec2 f2r = m_K.Solve22(b) + b2Vec2(f1.x, f1.y);
        m_impulse.x = f2r.x;
        m_impulse.y = f2r.y;

        b2Vec3 df = m_impulse - f1;
        b2Vec2 P = df.x * m_perp + df.z * m_axis;
        float LA = df.x * m_s1 + df.y + df.z * m_a1;
        float LB = df.x * m_s2 + df.y + df.z * m_a2;
        m_cache.Apply(P, LA, LB, &velA, &velB);
    }
    else
    {
        b2Vec2 df = m_K.Solve22(-Cdot1);
        m_impulse.x += df.x;
        m_impulse.y += df.y;

        b2Vec2 P = df.x * m_perp;
        float LA = df.x * m_s1 + df.y;
        float LB = df.x * m_s2 + df.y;
        m_cache.Apply(P, LA, LB, &velA, &velB);
    }

    data.velocities[m_cache.indexA] = velA;
    data.velocities[m_cache.indexB] = velB;
}

bool b2PrismaticJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2Position posA = data.positions[m_cache.indexA];
    b2Position posB = data.positions[m_cache.indexB];

    b2Rot qA(posA.a), qB(posB.a);
    float mA = m_cache.invMassA, mB = m_cache.invMassB;
    float iA = m_cache.invIA, iB = m_cache.invIB;

    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_cache.localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_cache.localCenterB);
    b2Vec2 d = posB.c + rB - posA.c - rA;

    b2Vec2 axis = b2Mul(qA, m_localXAxisA);
    float a1 = b2Cross(d + rA, axis);
    float a2 = b2Cross(rB, axis);
    b2Vec2 perp = b2Mul(qA, m_localYAxisA);
    float s1 = b2Cross(d + rA, perp);
    float s2 = b2Cross(rB, perp);

    b2Vec2 C1(b2Dot(perp, d), posB.a - posA.a - m_referenceAngle);
    float linearError = fabsf(C1.x);
    float angularError = fabsf(C1.y);

    bool active = false;
    float C2 = 0.0f;
    if (m_enableLimit)
    {
        const float maxCorrection = b2GetSolverSettings().maxLinearCorrection;
        float translation = b2Dot(axis, d);
        if (fabsf(m_upperTranslation - m_lowerTranslation) < 2.0f * b2_linearSlop)
        {
            // Equal limits clamp the translation itself, without slop.
            C2 = b2Clamp(translation, -maxCorrection, maxCorrection);
            linearError = b2Max(linearError, fabsf(translation));
            active = true;
        }
        else if (translation <= m_lowerTranslation)
        {
            C2 = b2Clamp(translation - m_lowerTranslation + b2_linearSlop, -maxCorrection, 0.0f);
            linearError = b2Max(linearError, m_lowerTranslation - translation);
            active = true;
        }
        else if (translation >= m_upperTranslation)
        {
            C2 = b2Clamp(translation - m_upperTranslation - b2_linearSlop, 0.0f, maxCorrection);
            linearError = b2Max(linearError, translation - m_upperTranslation);
            active = true;
        }
    }

    b2Mat33 K = PrismaticMass(mA, mB, iA, iB, s1, s2, a1, a2);
    b2Vec3 impulse;
    if (active)
    {
        b2Vec3 C(C1.x, C1.y, C2);
        impulse = K.Solve33(-C);
    }
    else
    {
        b2Mat22 K2(b2Vec2(K.ex.x, K.ex.y), b2Vec2(K.ey.x, K.ey.y));
        b2Vec2 impulse1 = K2.Solve(-C1);
        impulse.Set(impulse1.x, impulse1.y, 0.0f);
    }

    b2Vec2 P = impulse.x * perp + impulse.z * axis;
    float LA = impulse.x * s1 + impulse.y + impulse.z * a1;
    float LB = impulse.x * s2 + impulse.y + impulse.z * a2;
    m_cache.Apply(P, LA, LB, &posA, &posB);

    data.positions[m_cache.indexA] = posA;
    data.positions[m_cache.indexB] = posB;

    return linearError <= b2_linearSlop && angularError <= b2_angularSlop;
}

b2Vec2 b2PrismaticJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2PrismaticJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2PrismaticJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * (m_impulse.x * m_perp + (m_motorImpulse + m_impulse.z) * m_axis);
}

float b2PrismaticJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse.y;
}

float b2PrismaticJoint::GetJointTranslation() const
{
    b2Vec2 pA = m_bodyA->GetWorldPoint(m_localAnchorA);
    b2Vec2 pB = m_bodyB->GetWorldPoint(m_localAnchorB);
    b2Vec2 axis = b2Mul(m_bodyA->GetTransform().q, m_localXAxisA);
    return b2Dot(pB - pA, axis);
}

float b2PrismaticJoint::GetJointSpeed() const
{
    const b2Body* bA = m_bodyA;
    const b2Body* bB = m_bodyB;

    b2Vec2 rA = b2Mul(bA->m_xf.q, m_localAnchorA - bA->m_sweep.localCenter);
    b2Vec2 rB = b2Mul(bB->m_xf.q, m_localAnchorB - bB->m_sweep.localCenter);
    b2Vec2 p1 = bA->m_sweep.c + rA;
    b2Vec2 p2 = bB->m_sweep.c + rB;
    b2Vec2 d = p2 - p1;
    b2Vec2 axis = b2Mul(bA->m_xf.q, m_localXAxisA);

    b2Vec2 vA = bA->m_linearVelocity;
    b2Vec2 vB = bB->m_linearVelocity;
    float wA = bA->m_angularVelocity;
    float wB = bB->m_angularVelocity;

    return b2Dot(d, b2Cross(wA, axis)) + b2Dot(axis, vB + b2Cross(wB, rB) - vA - b2Cross(wA, rA));
}

void b2PrismaticJoint::EnableLimit(bool flag)
{
    if (flag == m_enableLimit)
        return;
    WakeBodies();
    m_enableLimit = flag;
    m_impulse.z = 0.0f;
}

void b2PrismaticJoint::SetLimits(float lower, float upper)
{
    if (lower == m_lowerTranslation && upper == m_upperTranslation)
        return;
    WakeBodies();
    m_lowerTranslation = lower;
    m_upperTranslation = upper;
    m_impulse.z = 0.0f;
}

void b2PrismaticJoint::EnableMotor(bool flag)
{
    WakeBodies();
    m_enableMotor = flag;
}

void b2PrismaticJoint::SetMotorSpeed(float speed)
{
    WakeBodies();
    m_motorSpeed = speed;
}

void b2PrismaticJoint::SetMaxMotorForce(float force)
{
    WakeBodies();
    m_maxMotorForce = force;
}

void b2PrismaticJoint::Dump()
{
    DumpHeader("  b2PrismaticJointDef jd;\n");
    DumpLocalAnchors(m_localAnchorA, m_localAnchorB);
    b2Log("  jd.localAxisA.Set(%.15lef, %.15lef);\n", m_localXAxisA.x, m_localXAxisA.y);
    b2Log("  jd.referenceAngle = %.15lef;\n", m_referenceAngle);
    b2Log("  jd.enableLimit = bool(%d);\n", m_enableLimit ? 1 : 0);
    b2Log("  jd.lowerTranslation = %.15lef;\n", m_lowerTranslation);
    b2Log("  jd.upperTranslation = %.15lef;\n", m_upperTranslation);
    b2Log("  jd.enableMotor = bool(%d);\n", m_enableMotor ? 1 : 0);
    b2Log("  jd.motorSpeed = %.15lef;\n", m_motorSpeed);
    b2Log("  jd.maxMotorForce = %.15lef;\n", m_maxMotorForce);
    DumpFooter();
}
