// What scripts read and set of a 2D rigid body: each call answers one line of text.
using System;
using System.Globalization;
using System.Runtime.InteropServices;
using ZanthEngine;

namespace ZanthTests
{
    public static class Rigidbody2DCalls
    {
        internal static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        internal static string V(Vector2 v) { return "(" + F(v.x) + " " + F(v.y) + ")"; }
        internal static Vector2 V2(float x, float y) { Vector2 v; v.x = x; v.y = y; return v; }

        // A managed bool holding any byte, as a script's unchecked memory can make one.
        [StructLayout(LayoutKind.Explicit)]
        internal struct RawBool
        {
            [FieldOffset(0)] public byte raw;
            [FieldOffset(0)] public bool value;
        }

        internal static bool B(byte raw) { RawBool b = default(RawBool); b.raw = raw; return b.value; }
        internal static byte Raw(bool value) { RawBool b = default(RawBool); b.value = value; return b.raw; }

        // Each member's exception (its class and message, "empty" for none) or "none", in order.
        internal static string DescribeRaises(Func<object>[] members)
        {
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

        // Every member of the body once; run on a destroyed body, each must raise.
        public static string AfterDestroy(Rigidbody2D b, Collider2D other)
        {
            Vector2 p = V2(1, 2);
            RaycastHit2D[] hits = new RaycastHit2D[2];
            Func<object>[] members = {
                () => b.position, () => { b.position = p; return null; }, () => b.rotation, () => { b.rotation = 1; return null; },
                () => { b.MovePosition(p); return null; }, () => { b.MoveRotation(1); return null; },
                () => b.velocity, () => { b.velocity = p; return null; }, () => b.angularVelocity,
                () => { b.angularVelocity = 1; return null; },
                () => b.useAutoMass, () => { b.useAutoMass = true; return null; }, () => b.mass, () => { b.mass = 2; return null; },
                () => b.sharedMaterial, () => { b.sharedMaterial = null; return null; }, () => b.centerOfMass,
                () => { b.centerOfMass = p; return null; }, () => b.worldCenterOfMass, () => b.inertia,
                () => { b.inertia = 2; return null; },
                () => b.drag, () => { b.drag = 1; return null; }, () => b.angularDrag, () => { b.angularDrag = 1; return null; },
                () => b.gravityScale, () => { b.gravityScale = 1; return null; }, () => b.bodyType,
                () => { b.bodyType = RigidbodyType2D.Kinematic; return null; }, () => { b.SetDragBehaviour(true); return null; },
                () => b.useFullKinematicContacts, () => { b.useFullKinematicContacts = true; return null; },
                () => b.fixedAngle, () => { b.fixedAngle = true; return null; }, () => b.freezeRotation,
                () => { b.freezeRotation = true; return null; }, () => b.constraints,
                () => { b.constraints = RigidbodyConstraints2D.FreezeAll; return null; },
                () => b.IsSleeping(), () => b.IsAwake(), () => { b.Sleep(); return null; }, () => { b.WakeUp(); return null; },
                () => b.simulated, () => { b.simulated = false; return null; }, () => b.interpolation,
                () => { b.interpolation = RigidbodyInterpolation2D.Interpolate; return null; }, () => b.sleepMode,
                () => { b.sleepMode = RigidbodySleepMode2D.NeverSleep; return null; }, () => b.collisionDetectionMode,
                () => { b.collisionDetectionMode = CollisionDetectionMode2D.Continuous; return null; },
                () => b.IsTouching(other), () => b.IsTouchingLayers(1), () => b.OverlapPoint(p), () => b.Cast(p, hits, 1),
                () => { b.AddForce(p, ForceMode2D.Impulse); return null; }, () => { b.AddRelativeForce(p); return null; },
                () => { b.AddForceAtPosition(p, p); return null; }, () => { b.AddTorque(1, ForceMode2D.Force); return null; },
                () => b.GetPoint(p), () => b.GetRelativePoint(p), () => b.GetVector(p), () => b.GetRelativeVector(p),
                () => b.GetPointVelocity(p), () => b.GetRelativePointVelocity(p),
            };
            return members.Length + " " + DescribeRaises(members);
        }

        // The script booleans given bytes other than 1 read back as 1 (and 0 as 0).
        public static string Booleans(Rigidbody2D b, float raw)
        {
            bool value = B((byte)raw);
            b.useAutoMass = value;
            b.useFullKinematicContacts = value;
            b.freezeRotation = value;
            b.simulated = value;
            return Raw(b.useAutoMass) + " " + Raw(b.useFullKinematicContacts) + " " + Raw(b.freezeRotation) + " " +
                   Raw(b.fixedAngle) + " " + Raw(b.simulated);
        }

        public static string SetVelocity(Rigidbody2D b, float x, float y)
        {
            b.velocity = V2(x, y);
            return V(b.velocity);
        }

        public static string Pose(Rigidbody2D b)
        {
            return V(b.position) + " " + F(b.rotation);
        }

        public static string MoveTo(Rigidbody2D b, float x, float y)
        {
            b.MovePosition(V2(x, y));
            return V(b.velocity);
        }

        public static string Rotations(Rigidbody2D b)
        {
            string text = "";
            foreach (float degrees in new float[] { 90, 30, 2000000 })
            {
                b.rotation = degrees;
                text += F(b.rotation) + " ";
            }
            b.position = V2(2000000, -3000000);
            return text + V(b.position);
        }

        public static string Mass(Rigidbody2D b, float mass)
        {
            b.mass = mass;
            return F(b.mass);
        }

        public static string BodyType(Rigidbody2D b, float type)
        {
            b.bodyType = (RigidbodyType2D)(int)type;
            return ((int)b.bodyType).ToString();
        }

        // An impulse along x on a body of the given mass without gravity or drag.
        public static string Impulse(Rigidbody2D b, float mass, float impulse)
        {
            b.useAutoMass = false;
            b.mass = mass;
            b.gravityScale = 0;
            b.drag = 0;
            b.velocity = V2(0, 0);
            b.AddForce(V2(impulse, 0), ForceMode2D.Impulse);
            return V(b.velocity) + " " + F(b.angularVelocity);
        }

        public static string Frames(Rigidbody2D b, float degrees)
        {
            b.rotation = degrees;
            Vector2 world = b.GetRelativePoint(V2(1, 0));
            return V(b.position) + " " + V(world) + " " + V(b.GetPoint(world)) + " " + V(b.GetRelativeVector(V2(1, 0))) +
                   " " + V(b.GetVector(V2(0, 1)));
        }

        // A body spinning at 90 degrees a second: the velocity of the point one unit along its x axis.
        public static string Spin(Rigidbody2D b)
        {
            b.gravityScale = 0;
            b.velocity = V2(0, 0);
            b.angularVelocity = 90;
            return F(b.angularVelocity) + " " + V(b.GetRelativePointVelocity(V2(1, 0))) + " " +
                   V(b.GetPointVelocity(b.worldCenterOfMass));
        }

        public static string Constraints(Rigidbody2D b)
        {
            b.constraints = RigidbodyConstraints2D.FreezePositionX;
            b.freezeRotation = true;
            string text = (int)b.constraints + " " + b.fixedAngle;
            b.fixedAngle = false;
            text += " " + (int)b.constraints + " " + b.freezeRotation;
            b.drag = -3;
            b.angularDrag = 5000000;
            b.gravityScale = -2000000;
            return text + " " + F(b.drag) + " " + F(b.angularDrag) + " " + F(b.gravityScale);
        }

        public static string Modes(Rigidbody2D b)
        {
            b.sleepMode = (RigidbodySleepMode2D)7;
            b.interpolation = (RigidbodyInterpolation2D)5;
            b.collisionDetectionMode = (CollisionDetectionMode2D)2;
            return (int)b.sleepMode + " " + (int)b.interpolation + " " + (int)b.collisionDetectionMode;
        }

        public static string Sleeping(Rigidbody2D b)
        {
            b.velocity = V2(1, 0);
            b.Sleep();
            string text = b.IsSleeping() + " " + b.IsAwake() + " " + V(b.velocity);
            b.WakeUp();
            return text + " " + b.IsSleeping() + " " + V(b.velocity);
        }

        // The body's material, set from a new one and back to none, and a collider falling back to it.
        public static string Material(Rigidbody2D b, Collider2D collider)
        {
            PhysicsMaterial2D material = new PhysicsMaterial2D("Rubber");
            material.friction = 0.7f;
            material.bounciness = 0.5f;
            b.sharedMaterial = material;
            string text = (b.sharedMaterial == material) + " " + F(collider.friction) + " " + F(collider.bounciness);
            b.sharedMaterial = null;
            return text + " " + (b.sharedMaterial == null) + " " + F(collider.friction) + " " + F(collider.bounciness);
        }

        public static string MassFrame(Rigidbody2D b)
        {
            b.inertia = 0;
            string text = F(b.inertia);
            b.centerOfMass = V2(0.25f, -0.5f);
            Vector2 world = b.worldCenterOfMass;
            Vector2 origin = b.position;
            return text + " " + V(b.centerOfMass) + " " + V(V2(world.x - origin.x, world.y - origin.y));
        }

        // Contacts and queries: a null collider touches nothing; the body holds its own centre; its
        // sweep down meets the collider given.
        public static string Queries(Rigidbody2D b, Collider2D ground)
        {
            RaycastHit2D[] hits = new RaycastHit2D[3];
            int count = b.Cast(V2(0, -1), hits, 10);
            string text = b.IsTouching(null) + " " + b.OverlapPoint(b.position) + " " + b.OverlapPoint(V2(b.position.x + 5, b.position.y)) +
                          " " + count;
            if (count > 0)
                text += " " + (hits[0].collider == ground) + " " + F((float)Math.Round(hits[0].distance, 2));
            return text + " " + (hits[count < 3 ? count : 2].collider == null) + " " + b.Cast(V2(0, -1), null, 10);
        }

        public static string Touching(Rigidbody2D b, Collider2D ground)
        {
            return b.IsTouching(ground) + " " + b.IsTouchingLayers(1) + " " + b.IsTouchingLayers(0);
        }

        public static string MakeKinematic(Rigidbody2D b)
        {
            b.bodyType = RigidbodyType2D.Kinematic;
            return V(b.velocity);
        }
    }
}
