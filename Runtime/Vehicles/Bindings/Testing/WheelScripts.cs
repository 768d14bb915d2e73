using System;
using ZanthEngine;

namespace ZanthTests
{
    // The wheel tests' readers: each call answers in text.
    public static class WheelCalls
    {
        static string F(float value) { return value.ToString(); }

        public static string Settings(WheelCollider wheel, float mass, float target)
        {
            wheel.mass = mass;
            JointSpring spring = wheel.suspensionSpring;
            spring.targetPosition = target;
            wheel.suspensionSpring = spring;
            WheelFrictionCurve curve = wheel.sidewaysFriction;
            return F(wheel.mass) + " " + F(wheel.suspensionSpring.targetPosition) + " " + F(wheel.radius) + " " +
                   F(curve.asymptoteValue) + " " + F(wheel.motorTorque) + " " + F(wheel.rpm) + " " + wheel.isGrounded;
        }

        public static string Driven(WheelCollider wheel)
        {
            wheel.motorTorque = 120;
            wheel.steerAngle = 400;
            WheelHit hit;
            bool grounded = wheel.GetGroundHit(out hit);
            Vector3 position = new Vector3();
            Quaternion rotation = new Quaternion();
            wheel.GetWorldPose(out position, out rotation);
            return F(wheel.motorTorque) + " " + F(wheel.steerAngle) + " " + grounded + " " + (hit.collider != null) +
                   " " + F(rotation.w);
        }

        // The ground hit's four vectors, three components each, after the grounded flag.
        public static string Ground(WheelCollider wheel)
        {
            WheelHit hit;
            bool grounded = wheel.GetGroundHit(out hit);
            Vector3[] vectors = {hit.point, hit.normal, hit.forwardDir, hit.sidewaysDir};
            string text = grounded.ToString();
            foreach (Vector3 vector in vectors)
                text += " " + F(vector.x) + " " + F(vector.y) + " " + F(vector.z);
            return text;
        }

        // Every member, in the order of the binding table, on a wheel whose native object is gone.
        public static string AfterDestroy(WheelCollider wheel)
        {
            WheelHit hit;
            Vector3 position;
            Quaternion rotation;
            Func<object>[] members = {
                () => wheel.center, () => { wheel.center = new Vector3(); return null; },
                () => wheel.radius, () => { wheel.radius = 1; return null; },
                () => wheel.suspensionDistance, () => { wheel.suspensionDistance = 1; return null; },
                () => wheel.suspensionSpring, () => { wheel.suspensionSpring = new JointSpring(); return null; },
                () => wheel.forceAppPointDistance, () => { wheel.forceAppPointDistance = 1; return null; },
                () => wheel.mass, () => { wheel.mass = 1; return null; },
                () => wheel.wheelDampingRate, () => { wheel.wheelDampingRate = 1; return null; },
                () => wheel.forwardFriction, () => { wheel.forwardFriction = new WheelFrictionCurve(); return null; },
                () => wheel.sidewaysFriction, () => { wheel.sidewaysFriction = new WheelFrictionCurve(); return null; },
                () => wheel.motorTorque, () => { wheel.motorTorque = 1; return null; },
                () => wheel.brakeTorque, () => { wheel.brakeTorque = 1; return null; },
                () => wheel.steerAngle, () => { wheel.steerAngle = 1; return null; },
                () => wheel.isGrounded, () => { wheel.ConfigureVehicleSubsteps(5, 5, 1); return null; },
                () => wheel.sprungMass, () => wheel.GetGroundHit(out hit),
                () => { wheel.GetWorldPose(out position, out rotation); return null; }, () => wheel.rpm,
            };
            string text = "";
            foreach (Func<object> member in members)
            {
                try
                {
                    member();
                    text += "none;";
                }
                catch (Exception e)
                {
                    text += e.GetType().Name + ":" + (e.Message == "" ? "empty" : e.Message) + ";";
                }
            }
            return text;
        }
    }
}
