// The loops of the 2D body's mass benchmark: the binding from C#, beside internal calls of the same
// shape that the benchmark program registers.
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
}
