using System;
using System.Globalization;
using ZanthEngine;

namespace ZanthTests
{
    // What scripts read and set of a rigid body, and what the overlaps hand them; each call answers
    // a line of text.
    public static class RigidbodyCalls
    {
        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string V(Vector3 v)
        {
            return "(" + F(v.x) + " " + F(v.y) + " " + F(v.z) + ")";
        }

        static Vector3 Make(float x, float y, float z)
        {
            Vector3 v;
            v.x = x;
            v.y = y;
            v.z = z;
            return v;
        }

        public static string Fresh(Rigidbody body)
        {
            return F(body.drag) + " " + F(body.angularDrag) + " " + F(body.mass) + " " + body.useGravity + " " +
                   F(body.maxDepenetrationVelocity);
        }

        // Sets both velocities and reads them back as the kit holds them.
        public static string Velocities(Rigidbody body, float x, float y, float z)
        {
            body.velocity = Make(x, y, z);
            body.angularVelocity = Make(z, y, x);
            return V(body.velocity) + " " + V(body.angularVelocity);
        }

        public static string Mass(Rigidbody body, float mass)
        {
            body.mass = mass;
            return F(body.mass);
        }

        public static string DragsAndGravity(Rigidbody body, float drag, float angularDrag)
        {
            body.drag = drag;
            body.angularDrag = angularDrag;
            body.useGravity = false;
            string off = body.useGravity.ToString();
            body.useGravity = true;
            return F(body.drag) + " " + F(body.angularDrag) + " " + off + " " + body.useGravity;
        }

        public static string Density(Rigidbody body, float density)
        {
            body.SetDensity(density);
            return F(body.mass);
        }

        static Quaternion Q(float x, float y, float z, float w)
        {
            Quaternion q;
            q.x = x;
            q.y = y;
            q.z = z;
            q.w = w;
            return q;
        }

        // Kinematic switch, rotation freeze beside other constraints, and the inert members.
        public static string Switches(Rigidbody body)
        {
            body.constraints = RigidbodyConstraints.FreezePositionY;
            body.freezeRotation = true;
            string text = (int)body.constraints + " " + body.freezeRotation;
            body.freezeRotation = false;
            text += " " + (int)body.constraints + " " + body.freezeRotation;
            body.isKinematic = true;
            text += " " + body.isKinematic;
            body.isKinematic = false;
            body.collisionDetectionMode = CollisionDetectionMode.ContinuousDynamic;
            body.detectCollisions = false;
            text += " " + body.isKinematic + " " + (int)body.collisionDetectionMode + " " + body.detectCollisions;
            body.detectCollisions = true;
            body.useConeFriction = true;
            body.sleepVelocity = 5;
            body.sleepAngularVelocity = 5;
            text += " " + body.useConeFriction + " " + F(body.sleepVelocity) + " " + F(body.sleepAngularVelocity);
            body.solverIterations = 0;
            body.solverVelocityIterations = 300;
            text += " " + body.solverIterations + " " + body.solverVelocityIterations;
            body.sleepThreshold = 0.25f;
            body.maxAngularVelocity = 3;
            body.maxDepenetrationVelocity = 2;
            body.interpolation = RigidbodyInterpolation.Extrapolate;
            text += " " + F(body.sleepThreshold) + " " + F(body.maxAngularVelocity) + " " + F(body.maxDepenetrationVelocity) +
                    " " + (int)body.interpolation;
            body.interpolation = RigidbodyInterpolation.None;
            return text;
        }

        // The pose and the mass frame as set and read back, then sleep and waking.
        public static string PoseAndMassFrame(Rigidbody body)
        {
            body.position = Make(1, 2, 3);
            body.rotation = Q(0, 0, 0, 1);
            body.centerOfMass = Make(0, 0.5f, 0);
            body.inertiaTensor = Make(2, 3, 4);
            string text = V(body.position) + " " + V(body.centerOfMass) + " " + V(body.worldCenterOfMass) + " " +
                          V(body.inertiaTensor);
            body.ResetCenterOfMass();
            body.ResetInertiaTensor();
            text += " " + V(body.centerOfMass);
            body.Sleep();
            text += " " + body.IsSleeping();
            body.WakeUp();
            text += " " + body.IsSleeping();
            body.velocity = Make(0, 0, 0);
            body.angularVelocity = Make(0, 0, 2);
            text += " " + V(body.GetPointVelocity(Make(2, 2, 3))) + " " + V(body.GetRelativePointVelocity(Make(1, 0, 0)));
            text += " " + V(body.ClosestPointOnBounds(Make(1, 10, 3)));
            return text;
        }

        // A downward sweep of the body: whether it hits the expected collider and how far away.
        public static string SweepDown(Rigidbody body, Collider expected)
        {
            RaycastHit hit;
            bool found = body.SweepTest(Make(0, -1, 0), out hit, 100);
            string text = found + " " + (hit.collider == expected) + " " + F((float)System.Math.Round(hit.distance, 3));
            RaycastHit none;
            bool nowhere = body.SweepTest(Make(0, 0, 0), out none);
            return text + " " + nowhere;
        }

        // Every member of this group on a body whose native object is gone.
        public static string AfterDestroy(Rigidbody body)
        {
            Func<object>[] members = {
                () => body.velocity, () => { body.velocity = Make(1, 0, 0); return null; }, () => body.angularVelocity,
                () => { body.angularVelocity = Make(1, 0, 0); return null; }, () => body.drag,
                () => { body.drag = 1; return null; }, () => body.angularDrag, () => { body.angularDrag = 1; return null; },
                () => body.mass, () => { body.mass = 1; return null; }, () => { body.SetDensity(1); return null; },
                () => body.useGravity, () => { body.useGravity = true; return null; }, () => body.maxDepenetrationVelocity,
            };
            return CharacterControllerCalls.DescribeRaises(members);
        }

        // The overlap's colliders: how many, whether the first is the expected one and its class.
        public static string OverlapSphereAt(Collider expected, float x, float y, float z, float radius)
        {
            Collider[] found = Physics.OverlapSphere(Make(x, y, z), radius);
            string text = found.Length.ToString();
            if (found.Length > 0)
                text += " " + (found[0] == expected) + " " + found[0].GetType().Name;
            Collider[] none = Physics.OverlapBox(Make(x + 100, y, z), Make(radius, radius, radius));
            return text + " " + none.Length;
        }
    }
}
