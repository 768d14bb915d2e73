// HTML-style colour text for scripts: "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or one of the engine's
// colour names, ASCII case-insensitive and untrimmed. The parse is the bound member of area 21; text
// it refuses gives false and opaque white. The way back writes the hex digits alone.
namespace ZanthEngine
{
    public sealed partial class ColorUtility
    {
        ColorUtility() {}

        public static bool TryParseHtmlString(string htmlString, out Color color)
        {
            Color32 c;
            bool ok = DoTryParseHtmlColor(htmlString, out c);
            color.r = c.r / 255f;
            color.g = c.g / 255f;
            color.b = c.b / 255f;
            color.a = c.a / 255f;
            return ok;
        }

        // The colour's bytes (as Color32 takes them: clamped, rounded) as upper-case hex digits
        // without the "#", which TryParseHtmlString takes back with one before them.
        public static string ToHtmlStringRGB(Color color)
        {
            Color32 c = color;
            return Hex(c.r) + Hex(c.g) + Hex(c.b);
        }

        public static string ToHtmlStringRGBA(Color color)
        {
            Color32 c = color;
            return Hex(c.r) + Hex(c.g) + Hex(c.b) + Hex(c.a);
        }

        static string Hex(byte value)
        {
            return value.ToString("X2", System.Globalization.CultureInfo.InvariantCulture);
        }
    }
}

namespace ZanthEngine.Diagnostics
{
    // The player has no connection to a development tool: get_connected is always false and
    // SendFile (area 59) sends nothing.
    public sealed partial class PlayerConnection
    {
        PlayerConnection() {}
    }
}
