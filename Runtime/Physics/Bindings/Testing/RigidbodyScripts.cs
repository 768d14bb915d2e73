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

        // Every member of this group on a body whose native object is gone.
        public static string AfterDestroy(Rigidbody body)
        {
            string text = "";
            Func<object>[] members = {
                () => body.velocity, () => { body.velocity = Make(1, 0, 0); return null; }, () => body.angularVelocity,
                () => { body.angularVelocity = Make(1, 0, 0); return null; }, () => body.drag,
                () => { body.drag = 1; return null; }, () => body.angularDrag, () => { body.angularDrag = 1; return null; },
                () => body.mass, () => { body.mass = 1; return null; }, () => { body.SetDensity(1); return null; },
                () => body.useGravity, () => { body.useGravity = true; return null; }, () => body.maxDepenetrationVelocity,
            };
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
