#include "Platform/PhysicsKit/KitD6Rows.h"
#include "Platform/PhysicsKit/KitInternal.h"

#include <cmath>

namespace PhysicsKit
{
namespace D6Detail
{
bool IsLocked(uint32_t motion)
{
    return motion == kD6MotionLocked;
}

bool IsLimited(uint32_t motion)
{
    return motion == kD6MotionLimited;
}

bool DriveActive(const KitD6JointDrive& drive)
{
    return (drive.stiffness > 0.0f || drive.damping > 0.0f) && drive.forceLimit > 0.0f;
}

// The shortest rotation's angle about x, in [-pi, pi].
btScalar TwistAngle(const btQuaternion& q)
{
    const btScalar sign = q.w() < 0.0f ? -1.0f : 1.0f;
    return 2.0f * std::atan2(sign * q.x(), sign * q.w());
}

btScalar WrapAngle(btScalar angle)
{
    const btScalar pi = 3.14159265f;
    while (angle > pi)
        angle -= 2.0f * pi;
    while (angle < -pi)
        angle += 2.0f * pi;
    return angle;
}

// The rotation vector (axis times angle) of the shorter way round.
btVector3 RotationVector(const btQuaternion& q)
{
    btQuaternion shortest = q.w() < 0.0f ? -q : q;
    const btVector3 imaginary(shortest.x(), shortest.y(), shortest.z());
    const btScalar length = imaginary.length();
    if (length < 1e-7f)
        return imaginary * 2.0f;
    return imaginary * (2.0f * std::atan2(length, shortest.w()) / length);
}
} // namespace D6Detail

KitD6Rows::KitD6Rows(btRigidBody& body0, const btTransform& frame0, btRigidBody& body1, const btTransform& frame1,
                     const KitD6Settings& settings)
    : btTypedConstraint(MAX_CONSTRAINT_TYPE, body0, body1), m_Frame0(frame0), m_Frame1(frame1), m_Settings(settings)
{
}

void KitD6Rows::setFrames(const btTransform& frame0, const btTransform& frame1)
{
    m_Frame0 = frame0;
    m_Frame1 = frame1;
}

KitD6Rows::Measure KitD6Rows::measure() const
{
    Measure m;
    m.world0 = m_rbA.getCenterOfMassTransform() * m_Frame0;
    m.world1 = m_rbB.getCenterOfMassTransform() * m_Frame1;
    m.linear = m.world0.getBasis().transpose() * (m.world1.getOrigin() - m.world0.getOrigin());
    m.relative = m.world0.getRotation().inverse() * m.world1.getRotation();
    if (m.relative.w() < 0.0f)
        m.relative = -m.relative;
    // relative = swing * twist, the twist about frame 0's x and the swing in its y-z plane.
    const btScalar twistLength = std::sqrt(m.relative.x() * m.relative.x() + m.relative.w() * m.relative.w());
    btQuaternion twist(0.0f, 0.0f, 0.0f, 1.0f);
    m.twist = 0.0f;
    if (twistLength > 1e-6f)
    {
        twist = btQuaternion(m.relative.x() / twistLength, 0.0f, 0.0f, m.relative.w() / twistLength);
        m.twist = D6Detail::TwistAngle(twist);
    }
    btQuaternion swing = m.relative * twist.inverse();
    if (swing.w() < 0.0f)
        swing = -swing;
    const btScalar planar = std::sqrt(swing.y() * swing.y() + swing.z() * swing.z());
    m.swingY = 0.0f;
    m.swingZ = 0.0f;
    if (planar > 1e-7f)
    {
        const btScalar angle = 2.0f * std::atan2(planar, swing.w());
        m.swingY = angle * swing.y() / planar;
        m.swingZ = angle * swing.z() / planar;
    }
    return m;
}

void KitD6Rows::AddRow(RowKind kind, bool angular, const btVector3& axis, btScalar position, btScalar target,
                       const KitJointLimitParameters* limit, const KitD6JointDrive* drive)
{
    if (m_RowCount >= kMaxRows)
        return;
    m_Rows[m_RowCount++] = Row{axis, position, target, limit, drive, kind, angular};
}

void KitD6Rows::AddLimitSide(bool angular, const btVector3& axis, btScalar position, btScalar value,
                             const KitJointLimitParameters& limit)
{
    // A soft limit acts only once passed; a hard one from its contact distance on, or from as far
    // as the joint moves towards it in a step, so that an approach is stopped at the limit rather
    // than after it.
    btScalar reach = 0.0f;
    if (!(limit.stiffness > 0.0f))
        reach = btMax(btMax(limit.contactDistance, btScalar(0.0f)), m_StepTime * RateAlong(angular, axis));
    if (!(position > value - reach))
        return;
    AddRow(kRowLimitUpper, angular, axis, position, value, &limit, nullptr);
}

btScalar KitD6Rows::RateAlong(bool angular, const btVector3& axis) const
{
    if (angular)
        return axis.dot(m_rbB.getAngularVelocity() - m_rbA.getAngularVelocity());
    const btVector3 anchor0 = m_rbA.getCenterOfMassTransform() * m_Frame0.getOrigin();
    const btVector3 anchor1 = m_rbB.getCenterOfMassTransform() * m_Frame1.getOrigin();
    const btVector3 velocity0 = m_rbA.getVelocityInLocalPoint(anchor0 - m_rbA.getCenterOfMassPosition());
    const btVector3 velocity1 = m_rbB.getVelocityInLocalPoint(anchor1 - m_rbB.getCenterOfMassPosition());
    return axis.dot(velocity1 - velocity0);
}

void KitD6Rows::PlanRows()
{
    using namespace D6Detail;
    m_RowCount = 0;
    const KitD6Settings& s = m_Settings;
    const Measure m = measure();
    const btMatrix3x3& basis = m.world0.getBasis();
    const btVector3 axes[3] = {basis.getColumn(0), basis.getColumn(1), basis.getColumn(2)};

    // Linear: locked axes hold the anchors together; the limited ones share one radial limit.
    btVector3 radial(0.0f, 0.0f, 0.0f);
    bool anyLimited = false;
    for (int i = 0; i < 3; ++i)
    {
        if (IsLocked(s.motions[i]))
            AddRow(kRowLocked, false, axes[i], m.linear[i], 0.0f, nullptr, nullptr);
        else if (IsLimited(s.motions[i]))
        {
            radial += axes[i] * m.linear[i];
            anyLimited = true;
        }
    }
    if (anyLimited)
    {
        const btScalar distance = radial.length();
        if (distance > 1e-9f)
            AddLimitSide(false, radial / distance, distance, s.linearLimit.value, s.linearLimit);
    }

    // Angular: all three locked hold the rotation as one; else each axis on its own.
    const uint32_t twistMotion = s.motions[kD6AxisTwist];
    const uint32_t swing1 = s.motions[kD6AxisSwing1];
    const uint32_t swing2 = s.motions[kD6AxisSwing2];
    const btVector3 twistAxis = m.world1.getBasis().getColumn(0);
    if (IsLocked(twistMotion) && IsLocked(swing1) && IsLocked(swing2))
    {
        const btVector3 error = RotationVector(m.relative);
        for (int i = 0; i < 3; ++i)
            AddRow(kRowLocked, true, axes[i], error[i], 0.0f, nullptr, nullptr);
    }
    else
    {
        if (IsLocked(twistMotion))
            AddRow(kRowLocked, true, twistAxis, m.twist, 0.0f, nullptr, nullptr);
        else if (IsLimited(twistMotion))
        {
            AddLimitSide(true, twistAxis, m.twist, s.twistLimit.upper, s.twistLimit);
            AddLimitSide(true, -twistAxis, -m.twist, -s.twistLimit.lower, s.twistLimit);
        }
        if (IsLocked(swing1))
            AddRow(kRowLocked, true, axes[1], m.swingY, 0.0f, nullptr, nullptr);
        if (IsLocked(swing2))
            AddRow(kRowLocked, true, axes[2], m.swingZ, 0.0f, nullptr, nullptr);
        if (IsLimited(swing1) && IsLimited(swing2))
        {
            // The elliptical cone: the swing direction's own limit, pushed back along the
            // ellipse's normal.
            const btScalar y = s.swingLimit.yAngle;
            const btScalar z = s.swingLimit.zAngle;
            const btScalar angle = std::sqrt(m.swingY * m.swingY + m.swingZ * m.swingZ);
            if (angle > 1e-6f && y > 0.0f && z > 0.0f)
            {
                const btScalar ny = m.swingY / (y * y);
                const btScalar nz = m.swingZ / (z * z);
                const btScalar f = std::sqrt((m.swingY / y) * (m.swingY / y) + (m.swingZ / z) * (m.swingZ / z));
                const btVector3 normal = (axes[1] * ny + axes[2] * nz).normalized();
                AddLimitSide(true, normal, angle, angle / f, s.swingLimit);
            }
        }
        else if (IsLimited(swing1))
        {
            AddLimitSide(true, axes[1], m.swingY, s.swingLimit.yAngle, s.swingLimit);
            AddLimitSide(true, -axes[1], -m.swingY, s.swingLimit.yAngle, s.swingLimit);
        }
        else if (IsLimited(swing2))
        {
            AddLimitSide(true, axes[2], m.swingZ, s.swingLimit.zAngle, s.swingLimit);
            AddLimitSide(true, -axes[2], -m.swingZ, s.swingLimit.zAngle, s.swingLimit);
        }
    }

    // Drives: the error from the drive pose and the wanted rate along each driven axis.
    for (int i = 0; i < 3; ++i)
    {
        const KitD6JointDrive& drive = s.drives[kD6DriveX + i];
        if (!IsLocked(s.motions[i]) && DriveActive(drive))
            AddRow(kRowDrive, false, axes[i], m.linear[i] - (&s.drivePose.p.x)[i], (&s.driveLinearVelocity.x)[i],
                   nullptr, &drive);
    }
    const bool angularLocked = IsLocked(twistMotion) && IsLocked(swing1) && IsLocked(swing2);
    if (angularLocked)
        return;
    btQuaternion target(s.drivePose.q.x, s.drivePose.q.y, s.drivePose.q.z, s.drivePose.q.w);
    if (target.length2() < 1e-12f)
        target = btQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
    target.normalize();
    const btVector3 error = RotationVector(m.relative * target.inverse());
    const Vector3f& rate = s.driveAngularVelocity;
    if (DriveActive(s.drives[kD6DriveSlerp]))
    {
        for (int i = 0; i < 3; ++i)
            AddRow(kRowDrive, true, axes[i], error[i], (&rate.x)[i], nullptr, &s.drives[kD6DriveSlerp]);
        return;
    }
    if (!IsLocked(twistMotion) && DriveActive(s.drives[kD6DriveTwist]))
        AddRow(kRowDrive, true, twistAxis, WrapAngle(m.twist - TwistAngle(target)), rate.x, nullptr,
               &s.drives[kD6DriveTwist]);
    if (DriveActive(s.drives[kD6DriveSwing]))
    {
        if (!IsLocked(swing1))
            AddRow(kRowDrive, true, axes[1], error[1], rate.y, nullptr, &s.drives[kD6DriveSwing]);
        if (!IsLocked(swing2))
            AddRow(kRowDrive, true, axes[2], error[2], rate.z, nullptr, &s.drives[kD6DriveSwing]);
    }
}

void KitD6Rows::getInfo1(btConstraintInfo1* info)
{
    PlanRows();
    info->m_numConstraintRows = m_RowCount;
    info->nub = 6 - m_RowCount > 0 ? 6 - m_RowCount : 0;
}

void KitD6Rows::getInfo2(btConstraintInfo2* info)
{
    const btTransform& body0 = m_rbA.getCenterOfMassTransform();
    const btTransform& body1 = m_rbB.getCenterOfMassTransform();
    const btVector3 anchor0 = body0 * m_Frame0.getOrigin();
    const btVector3 anchor1 = body1 * m_Frame1.getOrigin();
    const btVector3 arm0 = anchor0 - body0.getOrigin();
    const btVector3 arm1 = anchor1 - body1.getOrigin();
    const btScalar h = info->fps > 0.0f ? 1.0f / info->fps : 0.0f;
    m_StepTime = h;
    const btMatrix3x3& inertia0 = m_rbA.getInvInertiaTensorWorld();
    const btMatrix3x3& inertia1 = m_rbB.getInvInertiaTensorWorld();
    for (int r = 0; r < m_RowCount; ++r)
    {
        const Row& row = m_Rows[r];
        const int at = r * info->rowskip;
        btVector3 angular0, angular1;
        btScalar response;
        btScalar velocity;
        if (row.angular)
        {
            angular0 = row.axis;
            angular1 = -row.axis;
            response = row.axis.dot(inertia0 * row.axis) + row.axis.dot(inertia1 * row.axis);
            velocity = row.axis.dot(m_rbA.getAngularVelocity()) - row.axis.dot(m_rbB.getAngularVelocity());
        }
        else
        {
            for (int k = 0; k < 3; ++k)
            {
                info->m_J1linearAxis[at + k] = row.axis[k];
                info->m_J2linearAxis[at + k] = -row.axis[k];
            }
            angular0 = arm0.cross(row.axis);
            angular1 = -arm1.cross(row.axis);
            response = m_rbA.getInvMass() + m_rbB.getInvMass() + angular0.dot(inertia0 * angular0) +
                       angular1.dot(inertia1 * angular1);
            velocity = row.axis.dot(m_rbA.getLinearVelocity()) + angular0.dot(m_rbA.getAngularVelocity()) -
                       row.axis.dot(m_rbB.getLinearVelocity()) + angular1.dot(m_rbB.getAngularVelocity());
        }
        for (int k = 0; k < 3; ++k)
        {
            info->m_J1angularAxis[at + k] = angular0[k];
            info->m_J2angularAxis[at + k] = angular1[k];
        }
        // The row's velocity is the coordinate's rate with its sign turned.
        const btScalar rate = -velocity;
        const btScalar mass = response > 1e-12f ? 1.0f / response : 0.0f;
        btScalar wanted = 0.0f;
        btScalar lower = -SIMD_INFINITY;
        btScalar upper = SIMD_INFINITY;
        switch (row.kind)
        {
        case kRowLocked:
            wanted = info->fps * kStopErp * row.position;
            break;
        case kRowLimitUpper:
        {
            const KitJointLimitParameters& limit = *row.limit;
            const btScalar excess = row.position - row.target;
            lower = 0.0f;
            if (limit.stiffness > 0.0f)
            {
                // Implicit spring and damper back to the limit.
                const btScalar denominator = mass + h * limit.damping + h * h * limit.stiffness;
                const btScalar next = denominator > 0.0f ? (mass * rate - h * limit.stiffness * excess) / denominator : 0.0f;
                wanted = -next;
            }
            else
            {
                wanted = excess > 0.0f ? info->fps * kStopErp * excess : info->fps * excess;
                if (limit.restitution > 0.0f && rate > limit.bounceThreshold && excess + h * rate > 0.0f)
                    wanted = btMax(wanted, limit.restitution * rate);
            }
            break;
        }
        case kRowDrive:
        {
            const KitD6JointDrive& drive = *row.drive;
            const btScalar denominator = mass + h * drive.damping + h * h * drive.stiffness;
            const btScalar next =
                denominator > 0.0f
                    ? (mass * rate - h * drive.stiffness * row.position + h * drive.damping * row.target) / denominator
                    : rate;
            wanted = -next;
            const btScalar most = drive.forceLimit * h;
            lower = -most;
            upper = most;
            break;
        }
        }
        info->m_constraintError[at] = wanted;
        info->m_lowerLimit[at] = lower;
        info->m_upperLimit[at] = upper;
    }
}

bool KitD6Rows::project()
{
    using namespace D6Detail;
    const KitD6Settings& s = m_Settings;
    const Measure m = measure();
    const btMatrix3x3& basis = m.world0.getBasis();
    btVector3 drift(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
    {
        if (IsLocked(s.motions[i]))
            drift += basis.getColumn(i) * m.linear[i];
    }
    const bool linear = drift.length() > s.projectionLinearTolerance;
    const bool angularLocked =
        IsLocked(s.motions[kD6AxisTwist]) && IsLocked(s.motions[kD6AxisSwing1]) && IsLocked(s.motions[kD6AxisSwing2]);
    const bool angular = angularLocked && RotationVector(m.relative).length() > s.projectionAngularTolerance;
    if (!linear && !angular)
        return false;
    // The body that can move is put back; a moving second body before the first.
    const bool moveSecond = m_rbB.getInvMass() > 0.0f || m_rbA.getInvMass() == 0.0f;
    if (moveSecond)
    {
        btTransform world1 = m.world1;
        if (linear)
            world1.setOrigin(world1.getOrigin() - drift);
        if (angular)
            world1.setRotation(m.world0.getRotation());
        m_rbB.setCenterOfMassTransform(world1 * m_Frame1.inverse());
    }
    else
    {
        btTransform world0 = m.world0;
        if (linear)
            world0.setOrigin(world0.getOrigin() + drift);
        if (angular)
            world0.setRotation(m.world1.getRotation());
        m_rbA.setCenterOfMassTransform(world0 * m_Frame0.inverse());
    }
    return true;
}

void KitD6Rows::setParam(int, btScalar, int) {}

btScalar KitD6Rows::getParam(int, int) const
{
    return 0.0f;
}

namespace Detail
{
namespace
{
// Records are taken field by field: a caller that has just written one field by field would
// otherwise wait on its stores being read back as one wide load.
void CopyLimitParameters(const KitJointLimitParameters& from, KitJointLimitParameters& to)
{
    to.restitution = from.restitution;
    to.bounceThreshold = from.bounceThreshold;
    to.stiffness = from.stiffness;
    to.damping = from.damping;
    to.contactDistance = from.contactDistance;
}

bool IsFiniteLimitParameters(const KitJointLimitParameters& limit)
{
    return IsFinite(limit.restitution) && IsFinite(limit.bounceThreshold) && IsFinite(limit.stiffness) &&
           IsFinite(limit.damping) && IsFinite(limit.contactDistance);
}

// A NaN or infinite setting would spread through the solver to every body it touches.
bool AcceptsD6Values(bool finite, const char* function)
{
    if (finite)
        return true;
    ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "%s: a value is not valid", function);
    return false;
}

bool IsFiniteD6Pose(const KitPose& pose)
{
    return IsFinite(pose.p) && IsFinite(pose.q.x) && IsFinite(pose.q.y) && IsFinite(pose.q.z) && IsFinite(pose.q.w);
}

class D6JointCore final : public JointImpl
{
public:
    using JointImpl::JointImpl;
    void AfterSolve() override
    {
        if (m_Rows != nullptr && (m_Flags & kConstraintProjection) != 0)
            static_cast<KitD6Rows*>(m_Rows)->project();
    }
    KitD6Settings m_Settings;

protected:
    btTypedConstraint* MakeRows(btRigidBody& body0, const btTransform& frame0, btRigidBody& body1,
                                const btTransform& frame1) override
    {
        return new KitD6Rows(body0, frame0, body1, frame1, m_Settings);
    }
    void UpdateRowFrames(const btTransform& frame0, const btTransform& frame1) override
    {
        static_cast<KitD6Rows*>(m_Rows)->setFrames(frame0, frame1);
    }
};

// A changed setting is read at the next step: a sleeping body is not woken here (the engine wakes
// the actors where a change should move them).
class D6JointImpl final : public JointFacade<KitD6Joint, D6JointCore>
{
public:
    using JointFacade::JointFacade;

    void setMotion(KitD6Axis axis, KitD6Motion motion) override
    {
        if (axis < kD6AxisCount)
            Settings().motions[axis] = motion;
    }
    KitD6Motion getMotion(KitD6Axis axis) const override
    {
        return axis < kD6AxisCount ? static_cast<KitD6Motion>(m_Core.m_Settings.motions[axis]) : kD6MotionFree;
    }
    void setLinearLimit(const KitJointLinearLimit& limit) override
    {
        if (!AcceptsD6Values(IsFiniteLimitParameters(limit) && IsFinite(limit.value), "KitD6Joint::setLinearLimit"))
            return;
        KitJointLinearLimit& to = Settings().linearLimit;
        CopyLimitParameters(limit, to);
        to.value = limit.value;
    }
    KitJointLinearLimit getLinearLimit() const override { return m_Core.m_Settings.linearLimit; }
    void setSwingLimit(const KitJointLimitCone& limit) override
    {
        if (!AcceptsD6Values(IsFiniteLimitParameters(limit) && IsFinite(limit.yAngle) && IsFinite(limit.zAngle),
                             "KitD6Joint::setSwingLimit"))
            return;
        KitJointLimitCone& to = Settings().swingLimit;
        CopyLimitParameters(limit, to);
        to.yAngle = limit.yAngle;
        to.zAngle = limit.zAngle;
    }
    KitJointLimitCone getSwingLimit() const override { return m_Core.m_Settings.swingLimit; }
    void setTwistLimit(const KitJointAngularLimitPair& limit) override
    {
        if (!AcceptsD6Values(IsFiniteLimitParameters(limit) && IsFinite(limit.upper) && IsFinite(limit.lower),
                             "KitD6Joint::setTwistLimit"))
            return;
        KitJointAngularLimitPair& to = Settings().twistLimit;
        CopyLimitParameters(limit, to);
        to.upper = limit.upper;
        to.lower = limit.lower;
    }
    KitJointAngularLimitPair getTwistLimit() const override { return m_Core.m_Settings.twistLimit; }
    void setDrive(KitD6Drive index, const KitD6JointDrive& drive) override
    {
        if (index >= kD6DriveCount ||
            !AcceptsD6Values(IsFinite(drive.stiffness) && IsFinite(drive.damping) && !(drive.forceLimit != drive.forceLimit),
                             "KitD6Joint::setDrive"))
            return;
        KitD6JointDrive& to = Settings().drives[index];
        to.stiffness = drive.stiffness;
        to.damping = drive.damping;
        to.forceLimit = drive.forceLimit;
        to.flags = drive.flags;
    }
    KitD6JointDrive getDrive(KitD6Drive index) const override
    {
        return index < kD6DriveCount ? m_Core.m_Settings.drives[index] : KitD6JointDrive();
    }
    void setDrivePosition(const KitPose& pose) override
    {
        // A non-finite target never reaches the rows.
        if (!IsFiniteD6Pose(pose))
            return;
        KitPose& to = Settings().drivePose;
        to.q.x = pose.q.x;
        to.q.y = pose.q.y;
        to.q.z = pose.q.z;
        to.q.w = pose.q.w;
        to.p.x = pose.p.x;
        to.p.y = pose.p.y;
        to.p.z = pose.p.z;
    }
    KitPose getDrivePosition() const override { return m_Core.m_Settings.drivePose; }
    void setDriveVelocity(const Vector3f& linear, const Vector3f& angular) override
    {
        if (!IsFinite(linear) || !IsFinite(angular))
            return;
        Settings().driveLinearVelocity = linear;
        Settings().driveAngularVelocity = angular;
    }
    void getDriveVelocity(Vector3f& linear, Vector3f& angular) const override
    {
        linear = m_Core.m_Settings.driveLinearVelocity;
        angular = m_Core.m_Settings.driveAngularVelocity;
    }
    void setProjectionLinearTolerance(float tolerance) override
    {
        // An infinite tolerance is a valid "never": only NaN is refused.
        if (AcceptsD6Values(tolerance == tolerance, "KitD6Joint::setProjectionLinearTolerance"))
            Settings().projectionLinearTolerance = tolerance;
    }
    float getProjectionLinearTolerance() const override { return m_Core.m_Settings.projectionLinearTolerance; }
    void setProjectionAngularTolerance(float tolerance) override
    {
        if (AcceptsD6Values(tolerance == tolerance, "KitD6Joint::setProjectionAngularTolerance"))
            Settings().projectionAngularTolerance = tolerance;
    }
    float getProjectionAngularTolerance() const override { return m_Core.m_Settings.projectionAngularTolerance; }

private:
    KitD6Settings& Settings() { return m_Core.m_Settings; }
};

JointImpl* MakeD6Joint(ActorCore* actor0, const KitPose& frame0, ActorCore* actor1, const KitPose& frame1)
{
    return &(new D6JointImpl(actor0, frame0, actor1, frame1))->CoreImpl();
}
} // namespace
} // namespace Detail

KitD6Joint* KitD6JointCreate(KitSdk& sdk, KitRigidActor* actor0, const KitPose& localFrame0, KitRigidActor* actor1,
                             const KitPose& localFrame1)
{
    return static_cast<KitD6Joint*>(Detail::CreateJointChecked("KitD6JointCreate", sdk, actor0, localFrame0, actor1,
                                                                localFrame1, &Detail::MakeD6Joint));
}
} // namespace PhysicsKit
