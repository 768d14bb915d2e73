using System;
using System.Globalization;
using ZanthEngine;

namespace ZanthTests
{
    // What scripts see of a character controller; each call answers a line of text.
    public static class CharacterControllerCalls
    {
        // The native object's name (the object bindings are not part of the test program).
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern string NameOf(ZanthEngine.Object engineObject);

        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        // To three decimals, without a negative zero.
        static Vector3 Rounded(Vector3 v)
        {
            return Make((float)Math.Round(v.x, 3) + 0.0f, (float)Math.Round(v.y, 3) + 0.0f, (float)Math.Round(v.z, 3) + 0.0f);
        }

        static Vector3 Make(float x, float y, float z)
        {
            Vector3 v;
            v.x = x;
            v.y = y;
            v.z = z;
            return v;
        }

        static string V(Vector3 v)
        {
            return "(" + F(v.x) + " " + F(v.y) + " " + F(v.z) + ")";
        }

        // Every member, so that a controller whose native object is gone raises in each.
        public static string AfterDestroy(CharacterController controller)
        {
            Func<object>[] members = {
                () => controller.Move(Make(0.0f, 0.0f, 0.0f)), () => controller.SimpleMove(Make(0.0f, 0.0f, 0.0f)), () => controller.isGrounded,
                () => controller.velocity, () => controller.collisionFlags, () => controller.radius,
                () => { controller.radius = 1.0f; return null; }, () => controller.height, () => controller.center,
                () => controller.slopeLimit, () => controller.stepOffset, () => controller.skinWidth,
                () => controller.detectCollisions, () => controller.enableOverlapRecovery,
                () => { controller.enableOverlapRecovery = false; return null; },
            };
            return DescribeRaises(members);
        }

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

        public static string Settings(CharacterController controller)
        {
            controller.stepOffset = -1.0f;
            string text = F(controller.stepOffset);
            controller.radius = 0.5f;
            controller.height = 2.0f;
            controller.skinWidth = 0.08f;
            controller.stepOffset = 0.3f;
            controller.center = Make(0.0f, 1.0f, 0.0f);
            controller.detectCollisions = false;
            text += " " + F(controller.radius) + " " + F(controller.height) + " " + V(controller.center) + " " +
                    controller.detectCollisions + " " + F(controller.skinWidth);
            controller.detectCollisions = true;
            return text;
        }

        public static string Slope(CharacterController controller, float degrees)
        {
            controller.slopeLimit = degrees;
            return F(controller.slopeLimit);
        }

        public static string MoveBy(CharacterController controller, float x, float y, float z)
        {
            Vector3 motion = Make(x, y, z);
            CollisionFlags flags = controller.Move(motion);
            return (int)flags + " " + (int)controller.collisionFlags + " " + controller.isGrounded + " " + V(motion);
        }

        public static string Describe(ControllerColliderHit hit)
        {
            return NameOf(hit.controller) + " " + NameOf(hit.collider) + " " + V(Rounded(hit.point)) + " " +
                   V(Rounded(hit.normal)) + " " + V(hit.moveDirection) + " " + F(hit.moveLength);
        }
    }
}
