// The colours' managed members on both sides of each rule.
using System;
using ZanthEngine;

public static class ColorTables
{
    public static void NamedColoursAndConstructors()
    {
        Check.Near(new Color(1f, 0f, 0f, 1f), Color.red, 0f, "red");
        Check.Near(new Color(1f, 0.921568632f, 0.0156862754f, 1f), Color.yellow, 0f, "yellow");
        Check.Near(new Color(0.5f, 0.5f, 0.5f, 1f), Color.grey, 0f, "grey");
        Check.Near(Color.gray, Color.grey, 0f, "gray is grey");
        Check.Near(new Color(0f, 0f, 0f, 0f), Color.clear, 0f, "clear");
        Check.Exact(1f, new Color(0.1f, 0.2f, 0.3f).a, "three channels are opaque");
        Check.Near(new Color(0.5f, 1f, 1.5f, 2f), Color.white * 0.5f + new Color(0f, 0.5f, 1f, 1.5f), 1e-6f, "arithmetic is not clamped");
        Check.Near(new Color(0.25f, 0f, 0f, 0.5f), new Color(0.5f, 1f, 0f, 1f) * new Color(0.5f, 0f, 1f, 0.5f), 0f, "product per channel");
    }

    public static void LerpClampsItsParameter()
    {
        Color a = new Color(0f, 0f, 0f, 0f), b = new Color(1f, 0.5f, 0.25f, 1f);
        Check.Near(a, Color.Lerp(a, b, -1f), 0f, "below 0");
        Check.Near(b, Color.Lerp(a, b, 2f), 0f, "past 1");
        Check.Near(new Color(0.5f, 0.25f, 0.125f, 0.5f), Color.Lerp(a, b, 0.5f), 0f, "half way, alpha too");
        Check.Near(new Color(2f, 1f, 0.5f, 2f), Color.LerpUnclamped(a, b, 2f), 0f, "unclamped");
        Color32 c = Color32.Lerp(new Color32(0, 100, 200, 255), new Color32(255, 0, 100, 255), 0.5f);
        Check.True(c.r == 127 && c.g == 50 && c.b == 150 && c.a == 255, "Color32 half way truncates: " + c);
        c = Color32.Lerp(new Color32(0, 100, 200, 255), new Color32(255, 0, 100, 255), 3f);
        Check.True(c.r == 255 && c.g == 0 && c.b == 100, "Color32 past 1: " + c);
    }

    // A channel's byte is trunc(clamp(v, 0, 1) * 255 + 0.5).
    public static void TheByteConversionClampsAndRoundsHalfUp()
    {
        float[] channels = { -1f, 0f, 0.498f, 0.5f, 1f, 2f, 0.0019f, 0.002f };
        int[] bytes = { 0, 0, 127, 128, 255, 255, 0, 1 };
        for (int i = 0; i < channels.Length; ++i)
        {
            Color32 c = new Color(channels[i], 0f, 0f, 1f);
            Check.Same(bytes[i], c.r, "byte of " + channels[i]);
        }
        Color back = new Color32(255, 51, 0, 128);
        Check.Near(new Color(1f, 0.2f, 0f, 128f / 255f), back, 1e-7f, "bytes to floats");
    }

    public static void HSVConvertsBothWays()
    {
        // H, S, V, r, g, b
        float[,] cases = {
            { 0f, 1f, 1f, 1f, 0f, 0f }, { 1f / 3f, 1f, 1f, 0f, 1f, 0f }, { 2f / 3f, 1f, 1f, 0f, 0f, 1f }, { 1f, 1f, 1f, 1f, 0f, 0f },
            { 1f / 6f, 1f, 1f, 1f, 1f, 0f }, { 0.5f, 0.5f, 0.8f, 0.4f, 0.8f, 0.8f }, { 0.25f, 0f, 0.3f, 0.3f, 0.3f, 0.3f },
        };
        for (int i = 0; i < cases.GetLength(0); ++i)
        {
            Color rgb = Color.HSVToRGB(cases[i, 0], cases[i, 1], cases[i, 2]);
            Check.Near(new Color(cases[i, 3], cases[i, 4], cases[i, 5], 1f), rgb, 1e-6f, "HSVToRGB case " + i);
        }
        Check.Near(new Color(2f, 0f, 0f, 1f), Color.HSVToRGB(0f, 1f, 2f, true), 0f, "hdr keeps a value of 2");
        Check.Near(new Color(1f, 0f, 0f, 1f), Color.HSVToRGB(0f, 1f, 2f, false), 0f, "without hdr it is clamped");
        float h, s, v;
        Color.RGBToHSV(new Color(0.2f, 0.4f, 0.8f), out h, out s, out v);
        Check.Near(0.6111111f, h, 1e-6f, "hue of (0.2, 0.4, 0.8)");
        Check.Near(0.75f, s, 1e-6f, "saturation");
        Check.Exact(0.8f, v, "value");
        Color.RGBToHSV(new Color(0.8f, 0.2f, 0.4f), out h, out s, out v);
        Check.Near(0.9444444f, h, 1e-6f, "a hue that wraps past red");
        Color.RGBToHSV(Color.red, out h, out s, out v);
        Check.True(h == 0f && s == 1f && v == 1f, "red's hue is 0, not 1: " + h);
        Color.RGBToHSV(new Color(0.3f, 0.3f, 0.3f), out h, out s, out v);
        Check.True(h == 0f && s == 0f && v == 0.3f, "a grey");
    }

    public static void MeasuresAndComparison()
    {
        Check.Near(0.587f, Color.green.grayscale, 1e-6f, "grayscale of green");
        Check.Exact(0.7f, new Color(0.2f, 0.7f, 0.5f, 9f).maxColorComponent, "maxColorComponent leaves alpha out");
        Check.True(new Color(0.5f, 0.5f, 0.5f, 1f) == new Color(0.500004f, 0.5f, 0.5f, 1f), "equal within 0.00001");
        Check.True(new Color(0.5f, 0.5f, 0.5f, 1f) != new Color(0.50002f, 0.5f, 0.5f, 1f), "unequal past it");
        for (int i = 0; i < 4; ++i)
        {
            Color off = new Color(0.5f, 0.5f, 0.5f, 1f);
            off[i] += 0.25f;
            Check.True(!off.Equals(new Color(0.5f, 0.5f, 0.5f, 1f)), "Equals with channel " + i + " off");
        }
        Vector4 v = Color.red;
        Color c = new Vector4(0f, 1f, 0f, 0.5f);
        Check.True(v.x == 1f && v.w == 1f && c.g == 1f && c.a == 0.5f, "to and from Vector4");
        Check.Raises<IndexOutOfRangeException>(() => { float f = c[4]; }, "c[4]");
        Check.Exact(0.5f, c[3], "c[3]");
        Check.Same("RGBA(1.000, 0.500, 0.000, 1.000)", new Color(1f, 0.5f, 0f, 1f).ToString(), "Color text");
        Check.Same("RGBA(255, 128, 0, 255)", new Color32(255, 128, 0, 255).ToString(), "Color32 text");
    }
}
