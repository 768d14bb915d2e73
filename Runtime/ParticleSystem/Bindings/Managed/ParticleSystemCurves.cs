using System.Runtime.InteropServices;

namespace ZanthEngine
{
    public sealed partial class ParticleSystem : Component
    {
        // A module's number: a constant, a curve, two curves or two constants (modes 0 to 3), the
        // curves scaled by the multiplier.
        [StructLayout(LayoutKind.Sequential)]
        public struct MinMaxCurve
        {
            private int m_Mode;
            private float m_CurveMultiplier;
            private AnimationCurve m_CurveMin;
            private AnimationCurve m_CurveMax;
            private float m_ConstantMin;
            private float m_ConstantMax;

            public MinMaxCurve(float constant)
            {
                m_Mode = 0;
                m_CurveMultiplier = 0.0f;
                m_CurveMin = null;
                m_CurveMax = null;
                m_ConstantMin = 0.0f;
                m_ConstantMax = constant;
            }

            public MinMaxCurve(float multiplier, AnimationCurve curve)
            {
                m_Mode = 1;
                m_CurveMultiplier = multiplier;
                m_CurveMin = null;
                m_CurveMax = curve;
                m_ConstantMin = 0.0f;
                m_ConstantMax = 0.0f;
            }

            public MinMaxCurve(float multiplier, AnimationCurve min, AnimationCurve max)
            {
                m_Mode = 2;
                m_CurveMultiplier = multiplier;
                m_CurveMin = min;
                m_CurveMax = max;
                m_ConstantMin = 0.0f;
                m_ConstantMax = 0.0f;
            }

            public MinMaxCurve(float min, float max)
            {
                m_Mode = 3;
                m_CurveMultiplier = 0.0f;
                m_CurveMin = null;
                m_CurveMax = null;
                m_ConstantMin = min;
                m_ConstantMax = max;
            }

            // A number written where a curve goes is that constant: main.startSpeed = 5f.
            public static implicit operator MinMaxCurve(float constant)
            {
                return new MinMaxCurve(constant);
            }

            public ParticleSystemCurveMode mode { get { return (ParticleSystemCurveMode)m_Mode; } set { m_Mode = (int)value; } }
            public float curveMultiplier { get { return m_CurveMultiplier; } set { m_CurveMultiplier = value; } }
            public AnimationCurve curveMin { get { return m_CurveMin; } set { m_CurveMin = value; } }
            public AnimationCurve curveMax { get { return m_CurveMax; } set { m_CurveMax = value; } }
            public float constantMin { get { return m_ConstantMin; } set { m_ConstantMin = value; } }
            public float constantMax { get { return m_ConstantMax; } set { m_ConstantMax = value; } }
            // The constant of mode 0, the upper one, which a number written for a curve fills.
            public float constant { get { return m_ConstantMax; } set { m_ConstantMax = value; } }
        }

        // A module's colour: a colour, a gradient, two colours, two gradients or a random colour of
        // a gradient (modes 0 to 4).
        [StructLayout(LayoutKind.Sequential)]
        public struct MinMaxGradient
        {
            private int m_Mode;
            private Gradient m_GradientMin;
            private Gradient m_GradientMax;
            private Color m_ColorMin;
            private Color m_ColorMax;

            public MinMaxGradient(Color color)
            {
                m_Mode = 0;
                m_GradientMin = null;
                m_GradientMax = null;
                m_ColorMin = new Color();
                m_ColorMax = color;
            }

            public MinMaxGradient(Gradient gradient)
            {
                m_Mode = 1;
                m_GradientMin = null;
                m_GradientMax = gradient;
                m_ColorMin = new Color();
                m_ColorMax = new Color();
            }

            public MinMaxGradient(Color min, Color max)
            {
                m_Mode = 2;
                m_GradientMin = null;
                m_GradientMax = null;
                m_ColorMin = min;
                m_ColorMax = max;
            }

            public MinMaxGradient(Gradient min, Gradient max)
            {
                m_Mode = 3;
                m_GradientMin = min;
                m_GradientMax = max;
                m_ColorMin = new Color();
                m_ColorMax = new Color();
            }

            // A colour written where a module's colour goes is that colour: main.startColor = Color.red.
            public static implicit operator MinMaxGradient(Color color)
            {
                return new MinMaxGradient(color);
            }

            public ParticleSystemGradientMode mode { get { return (ParticleSystemGradientMode)m_Mode; } set { m_Mode = (int)value; } }
            public Gradient gradientMin { get { return m_GradientMin; } set { m_GradientMin = value; } }
            public Gradient gradientMax { get { return m_GradientMax; } set { m_GradientMax = value; } }
            public Color colorMin { get { return m_ColorMin; } set { m_ColorMin = value; } }
            public Color colorMax { get { return m_ColorMax; } set { m_ColorMax = value; } }
            // The colour of mode 0, the upper one, which a colour written for a module's colour fills.
            public Color color { get { return m_ColorMax; } set { m_ColorMax = value; } }
        }
    }
}
