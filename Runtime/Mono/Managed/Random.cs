// The engine's global generator as scripts draw from it. Every member reads and advances the one
// generator behind the bound members of area 39; the state record holds its four words in order,
// so a saved state makes the following draws repeat.
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    public sealed partial class Random
    {
        Random() {}

        [StructLayout(LayoutKind.Sequential)]
        public struct State
        {
            uint s0;
            uint s1;
            uint s2;
            uint s3;
        }

        public static State state
        {
            get
            {
                State result;
                INTERNAL_get_state(out result);
                return result;
            }
            set
            {
                INTERNAL_set_state(ref value);
            }
        }

        // [min, max) when min < max, (max, min] when min > max, min itself (without a draw) when equal.
        public static int Range(int min, int max)
        {
            return RandomRangeInt(min, max);
        }

        public static Vector3 insideUnitSphere
        {
            get
            {
                Vector3 result;
                INTERNAL_get_insideUnitSphere(out result);
                return result;
            }
        }

        public static Vector2 insideUnitCircle
        {
            get
            {
                Vector2 result;
                GetRandomUnitCircle(out result);
                return result;
            }
        }

        public static Vector3 onUnitSphere
        {
            get
            {
                Vector3 result;
                INTERNAL_get_onUnitSphere(out result);
                return result;
            }
        }

        public static Quaternion rotation
        {
            get
            {
                Quaternion result;
                INTERNAL_get_rotation(out result);
                return result;
            }
        }

        public static Quaternion rotationUniform
        {
            get
            {
                Quaternion result;
                INTERNAL_get_rotationUniform(out result);
                return result;
            }
        }
    }
}
