// What scripts read and set of the 2D joints: each call answers one line of text.
using ZanthEngine;

namespace ZanthTests
{
    public static class Joint2DCalls
    {
        static string F(float value) { return Rigidbody2DCalls.F(value); }

        // The motor written while it is off: the switch before and after, and the record as stored.
        public static string HingeMotor(HingeJoint2D hinge, float speed, float force)
        {
            bool before = hinge.useMotor;
            JointMotor2D motor = new JointMotor2D();
            motor.motorSpeed = speed;
            motor.maxMotorTorque = force;
            hinge.motor = motor;
            JointMotor2D back = hinge.motor;
            return before + " " + hinge.useMotor + " " + F(back.motorSpeed) + " " + F(back.maxMotorTorque);
        }

        public static string HingeLimits(HingeJoint2D hinge, float min, float max)
        {
            bool before = hinge.useLimits;
            JointAngleLimits2D limits = new JointAngleLimits2D();
            limits.min = min;
            limits.max = max;
            hinge.limits = limits;
            JointAngleLimits2D back = hinge.limits;
            return before + " " + hinge.useLimits + " " + F(back.min) + " " + F(back.max);
        }

        public static string HingeState(HingeJoint2D hinge)
        {
            return (int)hinge.limitState + " " + F(hinge.referenceAngle) + " " + F(hinge.jointAngle) + " " +
                   F(hinge.jointSpeed);
        }

        public static string SliderState(SliderJoint2D slider)
        {
            return (int)slider.limitState + " " + F(slider.jointTranslation) + " " + F(slider.jointSpeed) + " " +
                   F(slider.referenceAngle);
        }

        public static string SliderLimits(SliderJoint2D slider, float min, float max)
        {
            JointTranslationLimits2D limits = new JointTranslationLimits2D();
            limits.min = min;
            limits.max = max;
            slider.limits = limits;
            JointTranslationLimits2D back = slider.limits;
            return slider.useLimits + " " + F(back.min) + " " + F(back.max);
        }

        // The reactions and motor read-outs for the time step.
        public static string Readouts(HingeJoint2D hinge, float timeStep)
        {
            Vector2 force = hinge.GetReactionForce(timeStep);
            return Rigidbody2DCalls.V(force) + " " + F(hinge.GetReactionTorque(timeStep)) + " " +
                   F(hinge.GetMotorTorque(timeStep));
        }

        public static string ConnectedBody(Joint2D joint)
        {
            Rigidbody2D body = joint.connectedBody;
            return body == null ? "null" : body.GetType().Name;
        }

        public static string Connect(Joint2D joint, Rigidbody2D body, float enableCollision)
        {
            joint.connectedBody = body;
            joint.enableCollision = enableCollision != 0;
            return ConnectedBody(joint) + " " + joint.enableCollision;
        }

        // Values out of range for each kind's own settings, then read back.
        public static string Clamps(DistanceJoint2D distance, FixedJoint2D fixedJoint, FrictionJoint2D friction,
                                    RelativeJoint2D relative, TargetJoint2D target)
        {
            distance.distance = 0;
            distance.breakForce = -5;
            distance.breakTorque = -1;
            fixedJoint.dampingRatio = 2;
            fixedJoint.frequency = -3;
            friction.maxForce = 2000000;
            relative.correctionScale = 1.5f;
            relative.angularOffset = 90;
            relative.linearOffset = Rigidbody2DCalls.V2(0.5f, 0);
            target.maxForce = 2000000;
            target.target = Rigidbody2DCalls.V2(3, 4);
            return F(distance.distance) + " " + F(distance.breakForce) + " " + F(distance.breakTorque) + " " +
                   F(fixedJoint.dampingRatio) + " " + F(fixedJoint.frequency) + " " + F(friction.maxForce) + " " +
                   F(relative.correctionScale) + " " + F(relative.angularOffset) + " " +
                   Rigidbody2DCalls.V(relative.linearOffset) + " " + F(target.maxForce) + " " +
                   Rigidbody2DCalls.V(target.target);
        }

        public static string Wheel(WheelJoint2D wheel)
        {
            bool before = wheel.useMotor;
            JointSuspension2D suspension = new JointSuspension2D();
            suspension.dampingRatio = 0.5f;
            suspension.frequency = -4;
            suspension.angle = 45;
            wheel.suspension = suspension;
            JointMotor2D motor = new JointMotor2D();
            motor.motorSpeed = 30;
            motor.maxMotorTorque = 7;
            wheel.motor = motor;
            JointSuspension2D back = wheel.suspension;
            return before + " " + wheel.useMotor + " " + F(back.dampingRatio) + " " + F(back.frequency) + " " +
                   F(back.angle) + " " + F(wheel.motor.motorSpeed);
        }

        // The joints' switches given the byte 2.
        public static string Booleans(AnchoredJoint2D anchored, SliderJoint2D slider, float raw)
        {
            bool value = Rigidbody2DCalls.B((byte)raw);
            anchored.autoConfigureConnectedAnchor = value;
            slider.autoConfigureAngle = value;
            slider.useMotor = value;
            return Rigidbody2DCalls.Raw(anchored.autoConfigureConnectedAnchor) + " " +
                   Rigidbody2DCalls.Raw(slider.autoConfigureAngle) + " " + Rigidbody2DCalls.Raw(slider.useMotor);
        }
    }
}
