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

        public static Color ColorHSV()
        {
            return ColorHSV(0f, 1f, 0f, 1f, 0f, 1f, 1f, 1f);
        }

        public static Color ColorHSV(float hueMin, float hueMax)
        {
            return ColorHSV(hueMin, hueMax, 0f, 1f, 0f, 1f, 1f, 1f);
        }

        public static Color ColorHSV(float hueMin, float hueMax, float saturationMin, float saturationMax)
        {
            return ColorHSV(hueMin, hueMax, saturationMin, saturationMax, 0f, 1f, 1f, 1f);
        }

        public static Color ColorHSV(float hueMin, float hueMax, float saturationMin, float saturationMax, float valueMin, float valueMax)
        {
            return ColorHSV(hueMin, hueMax, saturationMin, saturationMax, valueMin, valueMax, 1f, 1f);
        }

        // Hue, saturation, value and alpha each drawn uniformly between its limits, in that order
        // (four draws), the colour made by Color.HSVToRGB with high dynamic range, so a value limit
        // above 1 gives channels above 1. Opaque unless the alpha limits say otherwise.
        public static Color ColorHSV(float hueMin, float hueMax, float saturationMin, float saturationMax, float valueMin, float valueMax,
                                     float alphaMin, float alphaMax)
        {
            float hue = Mathf.Lerp(hueMin, hueMax, value);
            float saturation = Mathf.Lerp(saturationMin, saturationMax, value);
            float brightness = Mathf.Lerp(valueMin, valueMax, value);
            Color result = Color.HSVToRGB(hue, saturation, brightness, true);
            result.a = Mathf.Lerp(alphaMin, alphaMax, value);
            return result;
        }
    }
}
