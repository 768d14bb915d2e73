namespace ZanthEngine
{
    // A 3D joint: ties its game object's rigid body to the connected one, or to the world.
    public partial class Joint : Component
    {
        public Vector3 axis
        {
            get { Vector3 value; INTERNAL_get_axis(out value); return value; }
            set { INTERNAL_set_axis(ref value); }
        }
        public Vector3 anchor
        {
            get { Vector3 value; INTERNAL_get_anchor(out value); return value; }
            set { INTERNAL_set_anchor(ref value); }
        }
        public Vector3 connectedAnchor
        {
            get { Vector3 value; INTERNAL_get_connectedAnchor(out value); return value; }
            set { INTERNAL_set_connectedAnchor(ref value); }
        }
        // The force and torque the joint applied in the last step.
        public Vector3 currentForce { get { Vector3 value; INTERNAL_get_currentForce(out value); return value; } }
        public Vector3 currentTorque { get { Vector3 value; INTERNAL_get_currentTorque(out value); return value; } }
    }

    // Holds its body in the relative pose it had when the joint was made.
    public partial class FixedJoint : Joint {}

    // A hinge's spring towards a target angle (degrees).
    public struct JointSpring
    {
        public float spring;
        public float damper;
        public float targetPosition;
    }

    // A hinge's motor: target speed in degrees per second, the largest force, and whether it only
    // ever speeds the hinge up.
    public struct JointMotor
    {
        public float targetVelocity;
        public float force;
        int m_FreeSpin;
        public bool freeSpin
        {
            get { return m_FreeSpin != 0; }
            set { m_FreeSpin = value ? 1 : 0; }
        }
    }

    // A hinge's angle range in degrees, its bounciness, bounce threshold and contact distance.
    public struct JointLimits
    {
        public float min;
        public float max;
        public float bounciness;
        public float bounceMinVelocity;
        public float contactDistance;
    }

    // Lets its body turn about one axis, with limits, a spring towards a target angle and a motor.
    public partial class HingeJoint : Joint
    {
        public JointMotor motor
        {
            get { JointMotor value; INTERNAL_get_motor(out value); return value; }
            set { INTERNAL_set_motor(ref value); }
        }
        public JointLimits limits
        {
            get { JointLimits value; INTERNAL_get_limits(out value); return value; }
            set { INTERNAL_set_limits(ref value); }
        }
        public JointSpring spring
        {
            get { JointSpring value; INTERNAL_get_spring(out value); return value; }
            set { INTERNAL_set_spring(ref value); }
        }
    }

    // Pulls its body towards the connected one, or the world, once their anchors are further apart
    // than the maximum distance or closer than the minimum.
    public partial class SpringJoint : Joint {}

    // How one axis of a configurable joint moves.
    public enum JointAxisMotion
    {
        Locked = 0,
        Limited = 1,
        Free = 2,
    }

    // Whether a configurable joint drives the twist and the swing apart or all three rotations at once.
    public enum RotationDriveMode
    {
        XYAndZ = 0,
        Slerp = 1,
    }

    public enum JointProjectionMode
    {
        None = 0,
        PositionAndRotation = 1,
    }

    // The spring and damper of a soft limit; a spring of 0 makes the limit hard.
    public struct SoftJointLimitSpring
    {
        public float spring;
        public float damper;
    }

    // A limit (a distance, or degrees), its bounciness and the distance inside it where it starts.
    public struct SoftJointLimit
    {
        public float limit;
        public float bounciness;
        public float contactDistance;
    }

    // A drive's spring towards the target, damper towards the target velocity and strongest push.
    public struct JointDrive
    {
        public float positionSpring;
        public float positionDamper;
        public float maximumForce;
    }

    // The ragdoll joint: a twist range about the axis and a swing cone about the swing axis, each
    // pair softened by its spring, with projection back into place.
    public partial class CharacterJoint : Joint
    {
        public Vector3 swingAxis
        {
            get { Vector3 value; INTERNAL_get_swingAxis(out value); return value; }
            set { INTERNAL_set_swingAxis(ref value); }
        }
        public SoftJointLimitSpring twistLimitSpring
        {
            get { SoftJointLimitSpring value; INTERNAL_get_twistLimitSpring(out value); return value; }
            set { INTERNAL_set_twistLimitSpring(ref value); }
        }
        public SoftJointLimitSpring swingLimitSpring
        {
            get { SoftJointLimitSpring value; INTERNAL_get_swingLimitSpring(out value); return value; }
            set { INTERNAL_set_swingLimitSpring(ref value); }
        }
        public SoftJointLimit lowTwistLimit
        {
            get { SoftJointLimit value; INTERNAL_get_lowTwistLimit(out value); return value; }
            set { INTERNAL_set_lowTwistLimit(ref value); }
        }
        public SoftJointLimit highTwistLimit
        {
            get { SoftJointLimit value; INTERNAL_get_highTwistLimit(out value); return value; }
            set { INTERNAL_set_highTwistLimit(ref value); }
        }
        public SoftJointLimit swing1Limit
        {
            get { SoftJointLimit value; INTERNAL_get_swing1Limit(out value); return value; }
            set { INTERNAL_set_swing1Limit(ref value); }
        }
        public SoftJointLimit swing2Limit
        {
            get { SoftJointLimit value; INTERNAL_get_swing2Limit(out value); return value; }
            set { INTERNAL_set_swing2Limit(ref value); }
        }
    }

    // Each of the six axes locked, limited or free, with soft limits, drives and projection.
    public partial class ConfigurableJoint : Joint
    {
        public Vector3 secondaryAxis
        {
            get { Vector3 value; INTERNAL_get_secondaryAxis(out value); return value; }
            set { INTERNAL_set_secondaryAxis(ref value); }
        }
        public SoftJointLimitSpring linearLimitSpring
        {
            get { SoftJointLimitSpring value; INTERNAL_get_linearLimitSpring(out value); return value; }
            set { INTERNAL_set_linearLimitSpring(ref value); }
        }
        public SoftJointLimitSpring angularXLimitSpring
        {
            get { SoftJointLimitSpring value; INTERNAL_get_angularXLimitSpring(out value); return value; }
            set { INTERNAL_set_angularXLimitSpring(ref value); }
        }
        public SoftJointLimitSpring angularYZLimitSpring
        {
            get { SoftJointLimitSpring value; INTERNAL_get_angularYZLimitSpring(out value); return value; }
            set { INTERNAL_set_angularYZLimitSpring(ref value); }
        }
        public SoftJointLimit linearLimit
        {
            get { SoftJointLimit value; INTERNAL_get_linearLimit(out value); return value; }
            set { INTERNAL_set_linearLimit(ref value); }
        }
        public SoftJointLimit lowAngularXLimit
        {
            get { SoftJointLimit value; INTERNAL_get_lowAngularXLimit(out value); return value; }
            set { INTERNAL_set_lowAngularXLimit(ref value); }
        }
        public SoftJointLimit highAngularXLimit
        {
            get { SoftJointLimit value; INTERNAL_get_highAngularXLimit(out value); return value; }
            set { INTERNAL_set_highAngularXLimit(ref value); }
        }
        public SoftJointLimit angularYLimit
        {
            get { SoftJointLimit value; INTERNAL_get_angularYLimit(out value); return value; }
            set { INTERNAL_set_angularYLimit(ref value); }
        }
        public SoftJointLimit angularZLimit
        {
            get { SoftJointLimit value; INTERNAL_get_angularZLimit(out value); return value; }
            set { INTERNAL_set_angularZLimit(ref value); }
        }
        public Vector3 targetPosition
        {
            get { Vector3 value; INTERNAL_get_targetPosition(out value); return value; }
            set { INTERNAL_set_targetPosition(ref value); }
        }
        public Vector3 targetVelocity
        {
            get { Vector3 value; INTERNAL_get_targetVelocity(out value); return value; }
            set { INTERNAL_set_targetVelocity(ref value); }
        }
        public JointDrive xDrive
        {
            get { JointDrive value; INTERNAL_get_xDrive(out value); return value; }
            set { INTERNAL_set_xDrive(ref value); }
        }
        public JointDrive yDrive
        {
            get { JointDrive value; INTERNAL_get_yDrive(out value); return value; }
            set { INTERNAL_set_yDrive(ref value); }
        }
        public JointDrive zDrive
        {
            get { JointDrive value; INTERNAL_get_zDrive(out value); return value; }
            set { INTERNAL_set_zDrive(ref value); }
        }
        public Quaternion targetRotation
        {
            get { Quaternion value; INTERNAL_get_targetRotation(out value); return value; }
            set { INTERNAL_set_targetRotation(ref value); }
        }
        public Vector3 targetAngularVelocity
        {
            get { Vector3 value; INTERNAL_get_targetAngularVelocity(out value); return value; }
            set { INTERNAL_set_targetAngularVelocity(ref value); }
        }
        public JointDrive angularXDrive
        {
            get { JointDrive value; INTERNAL_get_angularXDrive(out value); return value; }
            set { INTERNAL_set_angularXDrive(ref value); }
        }
        public JointDrive angularYZDrive
        {
            get { JointDrive value; INTERNAL_get_angularYZDrive(out value); return value; }
            set { INTERNAL_set_angularYZDrive(ref value); }
        }
        public JointDrive slerpDrive
        {
            get { JointDrive value; INTERNAL_get_slerpDrive(out value); return value; }
            set { INTERNAL_set_slerpDrive(ref value); }
        }
    }
}
