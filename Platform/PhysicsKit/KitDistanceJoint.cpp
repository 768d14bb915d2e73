#include "Platform/PhysicsKit/KitInternal.h"

#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>

namespace PhysicsKit
{
namespace Detail
{
namespace
{
struct DistanceSettings
{
    float minimum = 0.0f;
    float maximum = 0.0f;
    float tolerance = 0.025f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    uint16_t flags = kDistanceJointMaxEnabled;
};

// Hard sides take back this share of their excess in each step, as the other joints' locks do.
constexpr btScalar kDistanceStopErp = 0.8f;

// A body's velocities as the solver's rows meet them in a step of h: its own, with the step's
// gravity, forces and torques and the solver's implicit gyroscopic turn added (nothing for a body
// the solver holds fixed).
btVector3 LinearVelocityInStep(const btRigidBody& body, btScalar h)
{
    if (body.getInvMass() == 0.0f)
        return body.getLinearVelocity();
    return body.getLinearVelocity() + body.getTotalForce() * body.getInvMass() * h;
}
btVector3 AngularVelocityInStep(const btRigidBody& body, btScalar h)
{
    if (body.getInvMass() == 0.0f)
        return body.getAngularVelocity();
    btVector3 angular = body.getAngularVelocity() + body.getTotalTorque() * body.getInvInertiaTensorWorld() * h;
    if ((body.getFlags() & BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY) != 0)
        angular += body.computeGyroscopicImpulseImplicit_Body(h);
    return angular;
}

// One row along the line between the two anchors, for whichever side of the range the distance
// has left; no row while it lies within the range and its tolerance.
class DistanceRows final : public btTypedConstraint
{
public:
    DistanceRows(btRigidBody& body0, const btTransform& frame0, btRigidBody& body1, const btTransform& frame1,
                 const DistanceSettings& settings)
        : btTypedConstraint(MAX_CONSTRAINT_TYPE, body0, body1), m_Frame0(frame0), m_Frame1(frame1),
          m_Settings(settings)
    {
    }
    void setFrames(const btTransform& frame0, const btTransform& frame1)
    {
        m_Frame0 = frame0;
        m_Frame1 = frame1;
    }

    void getInfo1(btConstraintInfo1* info) override
    {
        Plan();
        info->m_numConstraintRows = m_Side != 0 ? 1 : 0;
        info->nub = m_Side != 0 ? 5 : 6;
    }
    void getInfo2(btConstraintInfo2* info) override
    {
        if (m_Side == 0)
            return;
        const btVector3 anchor0 = Anchor0();
        const btVector3 anchor1 = Anchor1();
        const btVector3 arm0 = anchor0 - m_rbA.getCenterOfMassPosition();
        const btVector3 arm1 = anchor1 - m_rbB.getCenterOfMassPosition();
        // The row's coordinate grows as the distance leaves the range on the side that acts.
        const btVector3 axis = m_Direction * btScalar(m_Side);
        const btVector3 angular0 = arm0.cross(axis);
        const btVector3 angular1 = -arm1.cross(axis);
        for (int k = 0; k < 3; ++k)
        {
            info->m_J1linearAxis[k] = axis[k];
            info->m_J2linearAxis[k] = -axis[k];
            info->m_J1angularAxis[k] = angular0[k];
            info->m_J2angularAxis[k] = angular1[k];
        }
        const btScalar response = m_rbA.getInvMass() + m_rbB.getInvMass() +
                                  angular0.dot(m_rbA.getInvInertiaTensorWorld() * angular0) +
                                  angular1.dot(m_rbB.getInvInertiaTensorWorld() * angular1);
        const btScalar h = info->fps > 0.0f ? 1.0f / info->fps : 0.0f;
        // The solver measures the row against velocities that already hold the step's gravity and
        // forces; a target made without them would take their impulse back every step, and a
        // weight on a spring would hang near the maximum rather than m g / k below it.
        const btScalar velocity = axis.dot(LinearVelocityInStep(m_rbA, h)) + angular0.dot(AngularVelocityInStep(m_rbA, h)) -
                                  axis.dot(LinearVelocityInStep(m_rbB, h)) + angular1.dot(AngularVelocityInStep(m_rbB, h));
        const btScalar rate = -velocity;
        const btScalar mass = response > 1e-12f ? 1.0f / response : 0.0f;
        btScalar wanted;
        if ((m_Settings.flags & kDistanceJointSpringEnabled) != 0)
        {
            // An implicit spring and damper back to the range, stable at any stiffness.
            const btScalar k = m_Settings.stiffness;
            const btScalar c = m_Settings.damping;
            const btScalar denominator = mass + h * c + h * h * k;
            wanted = denominator > 0.0f ? -(mass * rate - h * k * m_Excess) / denominator : 0.0f;
        }
        else
        {
            wanted = info->fps * kDistanceStopErp * m_Excess;
        }
        info->m_constraintError[0] = wanted;
        // A side only pulls back towards the range, never holds the bodies from moving into it.
        info->m_lowerLimit[0] = 0.0f;
        info->m_upperLimit[0] = SIMD_INFINITY;
    }
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0.0f; }

private:
    btVector3 Anchor0() const { return m_rbA.getCenterOfMassTransform() * m_Frame0.getOrigin(); }
    btVector3 Anchor1() const { return m_rbB.getCenterOfMassTransform() * m_Frame1.getOrigin(); }

    void Plan()
    {
        m_Side = 0;
        const btVector3 between = Anchor1() - Anchor0();
        const btScalar length = between.length();
        // Anchors on top of each other give no line: frame 0's x stands in.
        m_Direction = length > 1e-6f ? between / length
                                     : (m_rbA.getCenterOfMassTransform().getBasis() * m_Frame0.getBasis()).getColumn(0);
        const DistanceSettings& s = m_Settings;
        if ((s.flags & kDistanceJointMaxEnabled) != 0 && length > s.maximum + s.tolerance)
        {
            m_Side = 1;
            m_Excess = length - s.maximum;
        }
        else if ((s.flags & kDistanceJointMinEnabled) != 0 && length < s.minimum - s.tolerance)
        {
            m_Side = -1;
            m_Excess = s.minimum - length;
        }
    }

    btTransform m_Frame0;
    btTransform m_Frame1;
    const DistanceSettings& m_Settings;
    btVector3 m_Direction = btVector3(1.0f, 0.0f, 0.0f);
    btScalar m_Excess = 0.0f;
    int m_Side = 0;
};

class DistanceJointCore final : public JointImpl
{
public:
    using JointImpl::JointImpl;
    DistanceSettings m_Settings;

protected:
    btTypedConstraint* MakeRows(btRigidBody& body0, const btTransform& frame0, btRigidBody& body1,
                                const btTransform& frame1) override
    {
        return new DistanceRows(body0, frame0, body1, frame1, m_Settings);
    }
    void UpdateRowFrames(const btTransform& frame0, const btTransform& frame1) override
    {
        static_cast<DistanceRows*>(m_Rows)->setFrames(frame0, frame1);
    }
};

bool AcceptsDistanceValue(float value, const char* function)
{
    if (IsFinite(value) && value >= 0.0f)
        return true;
    ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "%s: the value is not valid", function);
    return false;
}

class DistanceJointImpl final : public JointFacade<KitDistanceJoint, DistanceJointCore>
{
public:
    using JointFacade::JointFacade;

    void setMinDistance(float distance) override
    {
        if (AcceptsDistanceValue(distance, "KitDistanceJoint::setMinDistance"))
            m_Core.m_Settings.minimum = distance;
    }
    float getMinDistance() const override { return m_Core.m_Settings.minimum; }
    void setMaxDistance(float distance) override
    {
        if (AcceptsDistanceValue(distance, "KitDistanceJoint::setMaxDistance"))
            m_Core.m_Settings.maximum = distance;
    }
    float getMaxDistance() const override { return m_Core.m_Settings.maximum; }
    void setTolerance(float tolerance) override
    {
        if (AcceptsDistanceValue(tolerance, "KitDistanceJoint::setTolerance"))
            m_Core.m_Settings.tolerance = tolerance;
    }
    float getTolerance() const override { return m_Core.m_Settings.tolerance; }
    void setStiffness(float stiffness) override
    {
        if (AcceptsDistanceValue(stiffness, "KitDistanceJoint::setStiffness"))
            m_Core.m_Settings.stiffness = stiffness;
    }
    float getStiffness() const override { return m_Core.m_Settings.stiffness; }
    void setDamping(float damping) override
    {
        if (AcceptsDistanceValue(damping, "KitDistanceJoint::setDamping"))
            m_Core.m_Settings.damping = damping;
    }
    float getDamping() const override { return m_Core.m_Settings.damping; }
    void setDistanceJointFlags(uint16_t flags) override { m_Core.m_Settings.flags = flags; }
    uint16_t getDistanceJointFlags() const override { return m_Core.m_Settings.flags; }
};

JointImpl* MakeDistanceJoint(ActorCore* actor0, const KitPose& frame0, ActorCore* actor1, const KitPose& frame1)
{
    return &(new DistanceJointImpl(actor0, frame0, actor1, frame1))->CoreImpl();
}
} // namespace
} // namespace Detail

KitDistanceJoint* KitDistanceJointCreate(KitSdk& sdk, KitRigidActor* actor0, const KitPose& localFrame0,
                                         KitRigidActor* actor1, const KitPose& localFrame1)
{
    return static_cast<KitDistanceJoint*>(Detail::CreateJointChecked(
        "KitDistanceJointCreate", sdk, actor0, localFrame0, actor1, localFrame1, &Detail::MakeDistanceJoint));
}
} // namespace PhysicsKit
