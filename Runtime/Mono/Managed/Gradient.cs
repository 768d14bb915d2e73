// A colour over normalised time that scripts make, edit and evaluate. The managed object owns one
// native gradient: its first field holds the native address from the constructor until Cleanup
// (run by the finalizer), and native code finds it there, so nothing may come before it. The bound
// members come from the binding manifest of area 9.
using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    public enum GradientMode
    {
        Blend = 0,
        Fixed = 1,
    }

    // Key layouts are shared word for word with native code: colour r, g, b, a and time (20 bytes);
    // alpha and time (8 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public partial struct GradientColorKey
    {
        public Color color;
        public float time;

        public GradientColorKey(Color col, float time)
        {
            color = col;
            this.time = time;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct GradientAlphaKey
    {
        public float alpha;
        public float time;

        public GradientAlphaKey(float alpha, float time)
        {
            this.alpha = alpha;
            this.time = time;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Gradient
    {
        internal IntPtr m_Ptr;

        public Gradient()
        {
            Init();
        }

        ~Gradient()
        {
            Cleanup();
        }

        // The colour at the time, clamped to 0..1; a time that is not a number counts as 0.
        public Color Evaluate(float time)
        {
            Color result;
            INTERNAL_CALL_Evaluate(this, time, out result);
            return result;
        }
    }
}
