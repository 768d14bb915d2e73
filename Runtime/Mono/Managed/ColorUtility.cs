// HTML-style colour text for scripts: "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or one of the engine's
// colour names, ASCII case-insensitive and untrimmed. The parse is the bound member of area 21; text
// it refuses gives false and opaque white.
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
