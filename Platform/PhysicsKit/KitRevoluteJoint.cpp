#include "Platform/PhysicsKit/KitInternal.h"

#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>

namespace PhysicsKit
{
namespace Detail
{
namespace
{
struct RevoluteSettings
{
    KitJointAngularLimitPair limit;
    float driveVelocity = 0.0f;
    float driveForceLimit = 3.40282347e38f;
    uint16_t flags = 0;
};

// Bullet's hinge turns about its frames' z axis, the kit's about x: a quarter turn about y
// carries the one onto the other.
btTransform HingeFrame(const btTransform& frame)
{
    return frame * btTransform(btQuaternion(btVector3(0.0f, 1.0f, 0.0f), SIMD_HALF_PI));
}

// Bullet's hinge measured in actor 0's frame (so that its angle, limit and motor are actor 1's
// relative to actor 0, as the kit's are), with the kit's settings taken at each step: its limit (restitution as Bullet's
// relaxation, which it treats as the limit's bounce), and its motor, whose impulse limit follows
// the step's length and which a free-spinning drive lets go of while the joint already turns at
// least as fast as the drive asks.
class RevoluteRows final : public btHingeConstraint
{
public:
    RevoluteRows(btRigidBody& body0, const btTransform& frame0, btRigidBody& body1, const btTransform& frame1,
                 const RevoluteSettings& settings)
        : btHingeConstraint(body0, body1, HingeFrame(frame0), HingeFrame(frame1), true), m_Settings(settings)
    {
    }

    void getInfo1(btConstraintInfo1* info) override
    {
        const RevoluteSettings& s = m_Settings;
        if ((s.flags & kRevoluteJointLimitEnabled) != 0)
            setLimit(s.limit.lower, s.limit.upper, 0.9f, 0.3f, s.limit.restitution);
        else
            // A lower end above the upper one leaves Bullet's hinge free.
            setLimit(1.0f, -1.0f);
        bool drive = (s.flags & kRevoluteJointDriveEnabled) != 0;
        if (drive && (s.flags & kRevoluteJointDriveFreeSpin) != 0)
        {
            const btVector3 axis = getRigidBodyA().getCenterOfMassTransform().getBasis() * getAFrame().getBasis().getColumn(2);
            const btScalar rate = axis.dot(getRigidBodyB().getAngularVelocity() - getRigidBodyA().getAngularVelocity());
            const btScalar target = s.driveVelocity;
            if ((target >= 0.0f && rate >= target) || (target < 0.0f && rate <= target))
                drive = false;
        }
        enableAngularMotor(drive, s.driveVelocity, getMaxMotorImpulse());
        btHingeConstraint::getInfo1(info);
    }
    void getInfo2(btConstraintInfo2* info) override
    {
        const btScalar h = info->fps > 0.0f ? 1.0f / info->fps : 0.0f;
        setMaxMotorImpulse(m_Settings.driveForceLimit * h);
        btHingeConstraint::getInfo2(info);
    }
    void setKitFrames(const btTransform& frame0, const btTransform& frame1)
    {
        setFrames(HingeFrame(frame0), HingeFrame(frame1));
    }

private:
    const RevoluteSettings& m_Settings;
};

class RevoluteJointCore final : public JointImpl
{
public:
    using JointImpl::JointImpl;
    RevoluteSettings m_Settings;

protected:
    btTypedConstraint* MakeRows(btRigidBody& body0, const btTransform& frame0, btRigidBody& body1,
                                const btTransform& frame1) override
    {
        return new RevoluteRows(body0, frame0, body1, frame1, m_Settings);
    }
    void UpdateRowFrames(const btTransform& frame0, const btTransform& frame1) override
    {
        static_cast<RevoluteRows*>(m_Rows)->setKitFrames(frame0, frame1);
    }
};

bool IsFiniteLimit(const KitJointAngularLimitPair& limit)
{
    return IsFinite(limit.lower) && IsFinite(limit.upper) && IsFinite(limit.restitution) &&
           IsFinite(limit.bounceThreshold) && IsFinite(limit.stiffness) && IsFinite(limit.damping) &&
           IsFinite(limit.contactDistance);
}

class RevoluteJointImpl final : public JointFacade<KitRevoluteJoint, RevoluteJointCore>
{
public:
    using JointFacade::JointFacade;

    void setLimit(const KitJointAngularLimitPair& limit) override
    {
        if (!IsFiniteLimit(limit))
        {
            ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "KitRevoluteJoint::setLimit: the limit is not valid");
            return;
        }
        m_Core.m_Settings.limit = limit;
    }
    KitJointAngularLimitPair getLimit() const override { return m_Core.m_Settings.limit; }
    void setDriveVelocity(float velocity) override
    {
        if (!IsFinite(velocity))
        {
            ReportError(kErrorInvalidParameter, __FILE__, __LINE__,
                        "KitRevoluteJoint::setDriveVelocity: the velocity is not valid");
            return;
        }
        m_Core.m_Settings.driveVelocity = velocity;
    }
    float getDriveVelocity() const override { return m_Core.m_Settings.driveVelocity; }
    void setDriveForceLimit(float limit) override
    {
        if (!IsFinite(limit) || limit < 0.0f)
        {
            ReportError(kErrorInvalidParameter, __FILE__, __LINE__,
                        "KitRevoluteJoint::setDriveForceLimit: the limit is not valid");
            return;
        }
        m_Core.m_Settings.driveForceLimit = limit;
    }
    float getDriveForceLimit() const override { return m_Core.m_Settings.driveForceLimit; }
    void setRevoluteJointFlag(KitRevoluteJointFlag flag, bool value) override
    {
        uint16_t& flags = m_Core.m_Settings.flags;
        flags = value ? static_cast<uint16_t>(flags | flag) : static_cast<uint16_t>(flags & ~flag);
    }
    uint16_t getRevoluteJointFlags() const override { return m_Core.m_Settings.flags; }
};

JointImpl* MakeRevoluteJoint(ActorCore* actor0, const KitPose& frame0, ActorCore* actor1, const KitPose& frame1)
{
    return &(new RevoluteJointImpl(actor0, frame0, actor1, frame1))->CoreImpl();
}
} // namespace
} // namespace Detail

KitRevoluteJoint* KitRevoluteJointCreate(KitSdk& sdk, KitRigidActor* actor0, const KitPose& localFrame0,
                                         KitRigidActor* actor1, const KitPose& localFrame1)
{
    return static_cast<KitRevoluteJoint*>(Detail::CreateJointChecked(
        "KitRevoluteJointCreate", sdk, actor0, localFrame0, actor1, localFrame1, &Detail::MakeRevoluteJoint));
}
} // namespace PhysicsKit
