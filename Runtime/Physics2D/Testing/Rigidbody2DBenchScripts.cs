// The loops of the 2D body's mass and the 2D gravity benchmarks: the bindings from C#, beside
// internal calls of the same shapes that the benchmark program registers.
using System.Runtime.CompilerServices;
using ZanthEngine;

namespace ZanthTests
{
    public static class Rigidbody2DBenchCalls
    {
        public static float MassPairs(Rigidbody2D body, int count)
        {
            float mass = 0;
            for (int i = 0; i < count; ++i)
            {
                mass = body.mass;
                body.mass = mass;
            }
            return mass;
        }
    }

    public static class Rigidbody2DBenchAnchor
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetMass(Rigidbody2D body);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetMass(Rigidbody2D body, float mass);

        public static float MassPairs(Rigidbody2D body, int count)
        {
            float mass = 0;
            for (int i = 0; i < count; ++i)
            {
                mass = GetMass(body);
                SetMass(body, mass);
            }
            return mass;
        }
    }

    public static class Physics2DGravityBenchCalls
    {
        public static float GravityPairs(int count)
        {
            Vector2 gravity = default(Vector2);
            for (int i = 0; i < count; ++i)
            {
                gravity = Physics2D.gravity;
                Physics2D.gravity = gravity;
            }
            return gravity.y;
        }
    }

    public static class Physics2DGravityBenchAnchor
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void GetGravity(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGravity(ref Vector2 value);

        public static float GravityPairs(int count)
        {
            Vector2 gravity = default(Vector2);
            for (int i = 0; i < count; ++i)
            {
                GetGravity(out gravity);
                SetGravity(ref gravity);
            }
            return gravity.y;
        }
    }
}
