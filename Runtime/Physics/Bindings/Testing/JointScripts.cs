using System;
using System.Globalization;
using ZanthEngine;

namespace ZanthTests
{
    // What scripts see of the joints; each call answers a line of text.
    public static class JointCalls
    {
        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        public static string ConnectToOwnBody(Joint joint, Rigidbody own)
        {
            joint.connectedBody = own;
            return joint.connectedBody == null ? "none" : "connected";
        }

        public static string Motion(ConfigurableJoint joint)
        {
            joint.yMotion = (JointAxisMotion)3;
            return ((int)joint.yMotion).ToString(CultureInfo.InvariantCulture);
        }

        public static string LinearLimitSpring(ConfigurableJoint joint)
        {
            SoftJointLimitSpring spring;
            spring.spring = -1.0f;
            spring.damper = float.PositiveInfinity;
            joint.linearLimitSpring = spring;
            SoftJointLimitSpring stored = joint.linearLimitSpring;
            return F(stored.spring) + " " + F(stored.damper);
        }

        public static string SpringValues(SpringJoint joint)
        {
            joint.maxDistance = 2.0f;
            joint.minDistance = 5.0f;
            joint.damper = float.PositiveInfinity;
            joint.tolerance = 0.0f;
            joint.spring = -3.0f;
            return F(joint.minDistance) + " " + F(joint.maxDistance) + " " + F(joint.damper) + " " + F(joint.tolerance) +
                   " " + F(joint.spring);
        }

        public static string HingeValues(HingeJoint joint)
        {
            JointLimits limits = joint.limits;
            limits.min = 40.0f;
            limits.max = -20.0f;
            joint.limits = limits;
            JointMotor motor = joint.motor;
            motor.targetVelocity = -90.0f;
            motor.force = -5.0f;
            motor.freeSpin = true;
            joint.motor = motor;
            JointSpring spring = joint.spring;
            spring.targetPosition = 270.0f;
            joint.spring = spring;
            joint.useMotor = true;
            JointLimits storedLimits = joint.limits;
            JointMotor storedMotor = joint.motor;
            return F(storedLimits.min) + " " + F(storedLimits.max) + " " + F(storedLimits.bounceMinVelocity) + " " +
                   F(storedMotor.targetVelocity) + " " + F(storedMotor.force) + " " + storedMotor.freeSpin + " " +
                   F(joint.spring.targetPosition) + " " + joint.useMotor + " " + joint.useSpring + " " + F(joint.angle);
        }

        static string Limit(SoftJointLimit limit)
        {
            return F(limit.limit) + "/" + F(limit.bounciness) + "/" + F(limit.contactDistance);
        }

        public static string CharacterValues(CharacterJoint joint)
        {
            SoftJointLimit low;
            low.limit = 100.0f;
            low.bounciness = 1.5f;
            low.contactDistance = -2.0f;
            joint.lowTwistLimit = low;
            SoftJointLimit swing;
            swing.limit = -10.0f;
            swing.bounciness = 0.25f;
            swing.contactDistance = 30.0f;
            joint.swing1Limit = swing;
            swing.limit = 200.0f;
            joint.swing2Limit = swing;
            joint.projectionDistance = float.PositiveInfinity;
            joint.projectionAngle = 270.0f;
            joint.enableProjection = true;
            return Limit(joint.lowTwistLimit) + " " + Limit(joint.highTwistLimit) + " " + Limit(joint.swing1Limit) + " " +
                   Limit(joint.swing2Limit) + " " + F(joint.projectionDistance) + " " + F(joint.projectionAngle) + " " +
                   joint.enableProjection;
        }

        public static string CurrentTorque(Joint joint)
        {
            Vector3 torque = joint.currentTorque;
            return F(torque.x) + " " + F(torque.y) + " " + F(torque.z);
        }

        // A member of a joint whose native object is gone.
        public static string AfterBreak(Joint joint)
        {
            try
            {
                float limit = joint.breakForce;
                return "none " + F(limit);
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + (e.Message == "" ? "empty" : e.Message);
            }
        }
    }
}
