// Readers of the 2D script records, for the tests of what scripts see: each record as one line.
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Text;
using ZanthEngine;

namespace ZanthTests
{
    public static class Physics2DRecords
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector2 v) { return "(" + F(v.x) + " " + F(v.y) + ")"; }
        // The engine object's name, from the tests' own native side (the object bindings are not
        // part of these tests' program).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string NameOf(Object o);
        static string N(Object o) { return o == null ? "null" : NameOf(o); }

        // The collision as one line: the other side, the velocity, the flag, then each point.
        public static string Describe(Collision2D c)
        {
            if (c == null)
                return "null";
            StringBuilder s = new StringBuilder();
            s.Append("collider=").Append(N(c.collider)).Append(" rigidbody=").Append(N(c.rigidbody));
            s.Append(" velocity=").Append(V(c.relativeVelocity)).Append(" enabled=").Append(c.enabled);
            if (c.contacts == null)
                return s.Append(" contacts=null").ToString();
            s.Append(" contacts=").Append(c.contacts.Length);
            foreach (ContactPoint2D p in c.contacts)
            {
                s.Append(" [").Append(V(p.point)).Append(" ").Append(V(p.normal)).Append(" ");
                s.Append(N(p.collider)).Append(" ").Append(N(p.otherCollider)).Append("]");
            }
            return s.ToString();
        }

        public static string DescribeHits(RaycastHit2D[] hits)
        {
            if (hits == null)
                return "null";
            StringBuilder s = new StringBuilder();
            s.Append(hits.Length);
            foreach (RaycastHit2D h in hits)
            {
                s.Append(" [").Append(V(h.centroid)).Append(" ").Append(V(h.point)).Append(" ").Append(V(h.normal));
                s.Append(" ").Append(F(h.distance)).Append(" ").Append(F(h.fraction)).Append(" ").Append(N(h.collider)).Append("]");
            }
            return s.ToString();
        }
    }
}
