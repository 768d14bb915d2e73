// The loop of the rigid body velocity benchmark, beside an anchor whose internal call has the
// getter's shape.
using System.Runtime.CompilerServices;
using ZanthEngine;

namespace ZanthTests
{
    public static class RigidbodyBenchCalls
    {
        public static float Velocities(Rigidbody body, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
                sum += body.velocity.y;
            return sum;
        }
    }

    public static class RigidbodyBenchAnchor
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CopyKitVelocity(Rigidbody self, out Vector3 value);

        static Vector3 Velocity(Rigidbody body)
        {
            Vector3 value;
            CopyKitVelocity(body, out value);
            return value;
        }

        public static float Velocities(Rigidbody body, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
                sum += Velocity(body).y;
            return sum;
        }
    }
}
