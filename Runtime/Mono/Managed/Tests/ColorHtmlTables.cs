// ColorUtility's colour text the other way: the bytes Color32 takes of each channel, as upper-case
// hex digits without the "#".
using ZanthEngine;

public static class ColorHtmlTables
{
    public static void HtmlStringsAreTheColoursBytesInUpperCaseHex()
    {
        // 0.5 x 255 = 127.5 rounds up to 128 (80); 0.25 x 255 = 63.75 to 64 (40); 171 / 255 is AB.
        Color orange = new Color(1f, 0.5f, 0f, 0.25f);
        Check.Same("FF8000", ColorUtility.ToHtmlStringRGB(orange), "RGB of (1, 0.5, 0, 0.25)");
        Check.Same("FF800040", ColorUtility.ToHtmlStringRGBA(orange), "RGBA of (1, 0.5, 0, 0.25)");
        Color bytes = new Color(171f / 255f, 16f / 255f, 1f / 255f, 254f / 255f);
        Check.Same("AB1001", ColorUtility.ToHtmlStringRGB(bytes), "RGB of small and upper-case bytes");
        Check.Same("AB1001FE", ColorUtility.ToHtmlStringRGBA(bytes), "RGBA of small and upper-case bytes");
        // Channels outside 0..1 are clamped, as Color32 clamps them.
        Color bright = new Color(2f, -1f, 0.2f, 3f);
        Check.Same("FF0033", ColorUtility.ToHtmlStringRGB(bright), "RGB clamps");
        Check.Same("FF0033FF", ColorUtility.ToHtmlStringRGBA(bright), "RGBA clamps");
        Check.Same("000000", ColorUtility.ToHtmlStringRGB(new Color(0f, 0f, 0f, 0f)), "RGB of black");
        Check.Same("00000000", ColorUtility.ToHtmlStringRGBA(new Color(0f, 0f, 0f, 0f)), "RGBA of clear black");
    }
}
