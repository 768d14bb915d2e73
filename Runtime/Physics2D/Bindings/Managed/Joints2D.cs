namespace ZanthEngine
{
    // A joint's motor: the speed it drives at (degrees per second for hinges and wheels, world units
    // per second for sliders) and the largest force or torque it may apply.
    public struct JointMotor2D
    {
        float m_MotorSpeed;
        float m_MaximumMotorForce;

        public float motorSpeed { get { return m_MotorSpeed; } set { m_MotorSpeed = value; } }
        public float maxMotorTorque { get { return m_MaximumMotorForce; } set { m_MaximumMotorForce = value; } }
    }

    // A hinge's angle limits in degrees, kept in the order given; the solver takes them sorted.
    public struct JointAngleLimits2D
    {
        float m_LowerAngle;
        float m_UpperAngle;

        public float min { get { return m_LowerAngle; } set { m_LowerAngle = value; } }
        public float max { get { return m_UpperAngle; } set { m_UpperAngle = value; } }
    }

    // A slider's translation limits in world units along its axis.
    public struct JointTranslationLimits2D
    {
        float m_LowerTranslation;
        float m_UpperTranslation;

        public float min { get { return m_LowerTranslation; } set { m_LowerTranslation = value; } }
        public float max { get { return m_UpperTranslation; } set { m_UpperTranslation = value; } }
    }

    // A wheel's suspension spring and the angle of its axis in degrees.
    public struct JointSuspension2D
    {
        float m_DampingRatio;
        float m_Frequency;
        float m_Angle;

        public float dampingRatio { get { return m_DampingRatio; } set { m_DampingRatio = value; } }
        public float frequency { get { return m_Frequency; } set { m_Frequency = value; } }
        public float angle { get { return m_Angle; } set { m_Angle = value; } }
    }

    // Where a hinge's angle stands against its limits, as the last solver step found it.
    public enum JointLimitState2D
    {
        Inactive = 0,
        LowerLimit = 1,
        UpperLimit = 2,
        EqualLimits = 3
    }

    // Where a slider's translation stands against its limits, as the last solver step found it.
    public enum SliderLimitState
    {
        Free = 0,
        AtLower = 1,
        AtUpper = 2,
        LimitsCoincide = 3
    }

    public partial class Joint2D : Behaviour
    {
        // Zero without a solver joint or for a time step below 0.0001.
        public Vector2 GetReactionForce(float timeStep)
        {
            Vector2 value;
            Joint2D_CUSTOM_INTERNAL_GetReactionForce(this, timeStep, out value);
            return value;
        }

        public float GetReactionTorque(float timeStep)
        {
            return INTERNAL_CALL_GetReactionTorque(this, timeStep);
        }
    }

    public partial class AnchoredJoint2D : Joint2D
    {
        // In the own body's space.
        public Vector2 anchor
        {
            get { Vector2 value; INTERNAL_get_anchor(out value); return value; }
            set { INTERNAL_set_anchor(ref value); }
        }

        // In the connected body's space, or the world's without one.
        public Vector2 connectedAnchor
        {
            get { Vector2 value; INTERNAL_get_connectedAnchor(out value); return value; }
            set { INTERNAL_set_connectedAnchor(ref value); }
        }
    }

    public sealed partial class DistanceJoint2D : AnchoredJoint2D {}
    public sealed partial class FixedJoint2D : AnchoredJoint2D {}
    public sealed partial class FrictionJoint2D : AnchoredJoint2D {}

    public sealed partial class HingeJoint2D : AnchoredJoint2D
    {
        // Setting the motor turns it on.
        public JointMotor2D motor
        {
            get { JointMotor2D value; INTERNAL_get_motor(out value); return value; }
            set { INTERNAL_set_motor(ref value); }
        }

        // Setting the limits turns them on.
        public JointAngleLimits2D limits
        {
            get { JointAngleLimits2D value; INTERNAL_get_limits(out value); return value; }
            set { INTERNAL_set_limits(ref value); }
        }

        public float GetMotorTorque(float timeStep)
        {
            return INTERNAL_CALL_GetMotorTorque(this, timeStep);
        }
    }

    public sealed partial class SliderJoint2D : AnchoredJoint2D
    {
        // Setting the motor turns it on.
        public JointMotor2D motor
        {
            get { JointMotor2D value; INTERNAL_get_motor(out value); return value; }
            set { INTERNAL_set_motor(ref value); }
        }

        // Setting the limits turns them on.
        public JointTranslationLimits2D limits
        {
            get { JointTranslationLimits2D value; INTERNAL_get_limits(out value); return value; }
            set { INTERNAL_set_limits(ref value); }
        }

        public float GetMotorForce(float timeStep)
        {
            return INTERNAL_CALL_GetMotorForce(this, timeStep);
        }
    }

    public sealed partial class SpringJoint2D : AnchoredJoint2D {}

    public sealed partial class WheelJoint2D : AnchoredJoint2D
    {
        public JointSuspension2D suspension
        {
            get { JointSuspension2D value; INTERNAL_get_suspension(out value); return value; }
            set { INTERNAL_set_suspension(ref value); }
        }

        // Setting the motor turns it on.
        public JointMotor2D motor
        {
            get { JointMotor2D value; INTERNAL_get_motor(out value); return value; }
            set { INTERNAL_set_motor(ref value); }
        }

        public float GetMotorTorque(float timeStep)
        {
            return INTERNAL_CALL_GetMotorTorque(this, timeStep);
        }
    }

    public sealed partial class RelativeJoint2D : Joint2D
    {
        // The solver joint's offset when it has one, else the stored one.
        public Vector2 linearOffset
        {
            get { Vector2 value; INTERNAL_get_linearOffset(out value); return value; }
            set { INTERNAL_set_linearOffset(ref value); }
        }

        // Where the offsets put the own body's origin in the world; zero without a solver joint.
        public Vector2 target
        {
            get { Vector2 value; INTERNAL_get_target(out value); return value; }
        }
    }

    public sealed partial class TargetJoint2D : Joint2D
    {
        public Vector2 anchor
        {
            get { Vector2 value; INTERNAL_get_anchor(out value); return value; }
            set { INTERNAL_set_anchor(ref value); }
        }

        public Vector2 target
        {
            get { Vector2 value; INTERNAL_get_target(out value); return value; }
            set { INTERNAL_set_target(ref value); }
        }
    }
}
