// The managed members of the float colour and of the 32-bit colour: named colours, arithmetic,
// interpolation, HSV and the conversions between the two. A float colour is never clamped by its
// own arithmetic; the 32-bit conversion clamps.
using System;
using System.Globalization;

namespace ZanthEngine
{
    public partial struct Color
    {
        public Color(float r, float g, float b, float a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }

        // Opaque.
        public Color(float r, float g, float b)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            a = 1f;
        }

        public static Color red { get { return new Color(1f, 0f, 0f, 1f); } }
        public static Color green { get { return new Color(0f, 1f, 0f, 1f); } }
        public static Color blue { get { return new Color(0f, 0f, 1f, 1f); } }
        public static Color white { get { return new Color(1f, 1f, 1f, 1f); } }
        public static Color black { get { return new Color(0f, 0f, 0f, 1f); } }
        public static Color yellow { get { return new Color(1f, 0.921568632f, 0.0156862754f, 1f); } }
        public static Color cyan { get { return new Color(0f, 1f, 1f, 1f); } }
        public static Color magenta { get { return new Color(1f, 0f, 1f, 1f); } }
        public static Color gray { get { return new Color(0.5f, 0.5f, 0.5f, 1f); } }
        public static Color grey { get { return new Color(0.5f, 0.5f, 0.5f, 1f); } }
        public static Color clear { get { return new Color(0f, 0f, 0f, 0f); } }

        // 0 is r, 1 g, 2 b, 3 a; any other index raises IndexOutOfRangeException.
        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return r;
                    case 1: return g;
                    case 2: return b;
                    case 3: return a;
                    default: throw new IndexOutOfRangeException("Invalid Color index(" + index + ")!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: r = value; break;
                    case 1: g = value; break;
                    case 2: b = value; break;
                    case 3: a = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Color index(" + index + ")!");
                }
            }
        }

        // The luminance of the colour's channels as they are stored (weights 0.299, 0.587, 0.114).
        public float grayscale { get { return 0.299f * r + 0.587f * g + 0.114f * b; } }
        public float maxColorComponent { get { return Mathf.Max(Mathf.Max(r, g), b); } }

        // Through the engine's colour-space curves; alpha is kept.
        public Color linear
        {
            get { return new Color(Mathf.GammaToLinearSpace(r), Mathf.GammaToLinearSpace(g), Mathf.GammaToLinearSpace(b), a); }
        }

        public Color gamma
        {
            get { return new Color(Mathf.LinearToGammaSpace(r), Mathf.LinearToGammaSpace(g), Mathf.LinearToGammaSpace(b), a); }
        }

        // t is clamped to 0..1; LerpUnclamped extrapolates. Alpha is interpolated with the rest.
        public static Color Lerp(Color a, Color b, float t)
        {
            return LerpUnclamped(a, b, Mathf.Clamp01(t));
        }

        public static Color LerpUnclamped(Color a, Color b, float t)
        {
            return new Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
        }

        // Hue, saturation and value in 0..1 (a hue of 1 is red again). Without hdr the channels are
        // clamped to 0..1; with it a value above 1 gives channels above 1.
        public static Color HSVToRGB(float H, float S, float V)
        {
            return HSVToRGB(H, S, V, true);
        }

        public static Color HSVToRGB(float H, float S, float V, bool hdr)
        {
            Color result = new Color(V, V, V, 1f);
            if (S != 0f)
            {
                float scaled = H * 6f;
                float sector = Mathf.Floor(scaled);
                float f = scaled - sector;
                float p = V * (1f - S);
                float q = V * (1f - S * f);
                float t = V * (1f - S * (1f - f));
                switch ((((int)sector % 6) + 6) % 6)
                {
                    case 0: result.r = V; result.g = t; result.b = p; break;
                    case 1: result.r = q; result.g = V; result.b = p; break;
                    case 2: result.r = p; result.g = V; result.b = t; break;
                    case 3: result.r = p; result.g = q; result.b = V; break;
                    case 4: result.r = t; result.g = p; result.b = V; break;
                    default: result.r = V; result.g = p; result.b = q; break;
                }
            }
            if (!hdr)
            {
                result.r = Mathf.Clamp01(result.r);
                result.g = Mathf.Clamp01(result.g);
                result.b = Mathf.Clamp01(result.b);
            }
            return result;
        }

        // The inverse of HSVToRGB; a grey has hue and saturation 0.
        public static void RGBToHSV(Color rgbColor, out float H, out float S, out float V)
        {
            float max = rgbColor.maxColorComponent;
            float min = Mathf.Min(Mathf.Min(rgbColor.r, rgbColor.g), rgbColor.b);
            float range = max - min;
            V = max;
            if (range <= 0f)
            {
                H = 0f;
                S = 0f;
                return;
            }
            S = max > 0f ? range / max : 0f;
            float hue;
            if (max == rgbColor.r)
                hue = (rgbColor.g - rgbColor.b) / range;
            else if (max == rgbColor.g)
                hue = 2f + (rgbColor.b - rgbColor.r) / range;
            else
                hue = 4f + (rgbColor.r - rgbColor.g) / range;
            hue /= 6f;
            H = hue < 0f ? hue + 1f : hue;
        }

        public static Color operator +(Color a, Color b) { return new Color(a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a); }
        public static Color operator -(Color a, Color b) { return new Color(a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a); }
        public static Color operator *(Color a, Color b) { return new Color(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }
        public static Color operator *(Color a, float b) { return new Color(a.r * b, a.g * b, a.b * b, a.a * b); }
        public static Color operator *(float b, Color a) { return new Color(a.r * b, a.g * b, a.b * b, a.a * b); }
        public static Color operator /(Color a, float b) { return new Color(a.r / b, a.g / b, a.b / b, a.a / b); }

        // Equal as four-component vectors are: less than 0.00001 apart. Equals stays exact.
        public static bool operator ==(Color lhs, Color rhs)
        {
            return (Vector4)lhs == (Vector4)rhs;
        }

        public static bool operator !=(Color lhs, Color rhs)
        {
            return !(lhs == rhs);
        }

        public static implicit operator Vector4(Color c) { return new Vector4(c.r, c.g, c.b, c.a); }
        public static implicit operator Color(Vector4 v) { return new Color(v.x, v.y, v.z, v.w); }

        public override bool Equals(object other)
        {
            if (!(other is Color))
                return false;
            Color that = (Color)other;
            return r.Equals(that.r) && g.Equals(that.g) && b.Equals(that.b) && a.Equals(that.a);
        }

        public override int GetHashCode()
        {
            return ((Vector4)this).GetHashCode();
        }

        public override string ToString()
        {
            return ToString("F3");
        }

        public string ToString(string format)
        {
            return "RGBA(" + r.ToString(format, CultureInfo.InvariantCulture) + ", " + g.ToString(format, CultureInfo.InvariantCulture) + ", " +
                   b.ToString(format, CultureInfo.InvariantCulture) + ", " + a.ToString(format, CultureInfo.InvariantCulture) + ")";
        }
    }

    public partial struct Color32
    {
        public Color32(byte r, byte g, byte b, byte a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }

        // The engine's byte of a channel: clamped to 0..1, times 255, rounded half up.
        public static implicit operator Color32(Color c)
        {
            return new Color32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
        }

        public static implicit operator Color(Color32 c)
        {
            return new Color(c.r / 255f, c.g / 255f, c.b / 255f, c.a / 255f);
        }

        // t is clamped to 0..1; each channel's result is truncated to its byte.
        public static Color32 Lerp(Color32 a, Color32 b, float t)
        {
            return LerpUnclamped(a, b, Mathf.Clamp01(t));
        }

        public static Color32 LerpUnclamped(Color32 a, Color32 b, float t)
        {
            return new Color32((byte)(a.r + (b.r - a.r) * t), (byte)(a.g + (b.g - a.g) * t), (byte)(a.b + (b.b - a.b) * t),
                               (byte)(a.a + (b.a - a.a) * t));
        }

        static byte ToByte(float channel)
        {
            return (byte)(Mathf.Clamp01(channel) * 255f + 0.5f);
        }

        public override string ToString()
        {
            return "RGBA(" + r + ", " + g + ", " + b + ", " + a + ")";
        }
    }
}
