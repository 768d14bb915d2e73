#pragma once
// The solver rows of the kit's D6 joint over two Bullet bodies: hard rows for locked axes, one-sided
// rows for the limits (the radial linear limit over the limited linear axes, the elliptical swing
// cone, the twist pair), implicit spring-damper rows for the drives and the slerp drive, and the
// projection that puts a drifted joint back after a step. The settings live beside the rows (the
// kit's joint, or whoever makes the rows directly) and are read at each step. Included by the
// kit's sources and by benchmark anchors that step the same rows in a plain Bullet world.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>

namespace PhysicsKit
{
struct KitD6Settings
{
    uint32_t motions[kD6AxisCount] = {kD6MotionLocked, kD6MotionLocked, kD6MotionLocked,
                                      kD6MotionLocked, kD6MotionLocked, kD6MotionLocked};
    KitJointLinearLimit linearLimit;
    KitJointLimitCone swingLimit;
    KitJointAngularLimitPair twistLimit;
    KitD6JointDrive drives[kD6DriveCount];
    KitPose drivePose;
    Vector3f driveLinearVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f driveAngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    float projectionLinearTolerance = 1e10f;
    float projectionAngularTolerance = 3.1415927f;
};

class KitD6Rows final : public btTypedConstraint
{
public:
    // Frames in the bodies' centre-of-mass spaces; the settings must outlive the rows.
    KitD6Rows(btRigidBody& body0, const btTransform& frame0, btRigidBody& body1, const btTransform& frame1,
              const KitD6Settings& settings);

    void setFrames(const btTransform& frame0, const btTransform& frame1);
    // Moves the second body (the first when the second cannot move) back onto the locked axes when
    // they drifted past the tolerances; true when it moved one.
    bool project();

    void getInfo1(btConstraintInfo1* info) override;
    void getInfo2(btConstraintInfo2* info) override;
    void setParam(int num, btScalar value, int axis) override;
    btScalar getParam(int num, int axis) const override;

    // The pose of frame 1 in frame 0 as the rows see it: the position along frame 0's axes, the twist
    // about x and the swing angles about y and z (radians).
    struct Measure
    {
        btTransform world0;
        btTransform world1;
        btVector3 linear;
        btQuaternion relative;
        btScalar twist;
        btScalar swingY;
        btScalar swingZ;
    };
    Measure measure() const;

    // The error reduction of hard rows, as the fixed joint's.
    static constexpr btScalar kStopErp = 0.8f;
    // The most rows a step can ask for: three linear, the radial limit, three angular locks or
    // limits with the twist's second side, six drives.
    static constexpr int kMaxRows = 16;

    enum RowKind : uint8_t
    {
        kRowLocked,
        kRowLimitUpper,
        kRowDrive,
    };
    struct Row
    {
        btVector3 axis;
        // The coordinate along the row (x for a lock or a limit's side, the error for a drive).
        btScalar position;
        // Where the row aims: the limit value for a limit, the drive's target rate for a drive.
        btScalar target;
        const KitJointLimitParameters* limit;
        const KitD6JointDrive* drive;
        RowKind kind;
        bool angular;
    };

private:
    void PlanRows();
    void AddRow(RowKind kind, bool angular, const btVector3& axis, btScalar position, btScalar target,
                const KitJointLimitParameters* limit, const KitD6JointDrive* drive);
    // The rate of the coordinate along the axis from the bodies' velocities.
    btScalar RateAlong(bool angular, const btVector3& axis) const;
    void AddLimitSide(bool angular, const btVector3& axis, btScalar position, btScalar value,
                      const KitJointLimitParameters& limit);

    btTransform m_Frame0;
    btTransform m_Frame1;
    const KitD6Settings& m_Settings;
    Row m_Rows[kMaxRows];
    int m_RowCount = 0;
    // The last step's length: the rows are planned before the solver tells the next one.
    btScalar m_StepTime = 1.0f / 60.0f;
};
} // namespace PhysicsKit
