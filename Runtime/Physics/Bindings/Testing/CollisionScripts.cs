using System.Globalization;
using ZanthEngine;

namespace ZanthTests
{
    // What a script's collision message handler reads of its Collision.
    public static class CollisionCalls
    {
        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string V(Vector3 v)
        {
            return "(" + F(v.x) + " " + F(v.y) + " " + F(v.z) + ")";
        }

        // Whether the collision names the expected collider and body, then its velocity, impulse
        // and each contact's point, normal and separation.
        public static string Describe(Collision collision, Collider collider, Rigidbody body)
        {
            string text = "collider " + (collision.collider == collider) + " body " + (collision.rigidbody == body) +
                          " velocity " + V(collision.relativeVelocity) + " impulse " + V(collision.impulse) +
                          " contacts " + collision.contacts.Length;
            foreach (ContactPoint contact in collision.contacts)
                text += " " + V(contact.point) + " " + V(contact.normal) + " " + F(contact.separation) + " other " +
                        (contact.otherCollider == collider);
            return text;
        }
    }
}
