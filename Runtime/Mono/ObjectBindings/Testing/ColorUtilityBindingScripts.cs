// Scripts that parse colour text through the managed ColorUtility and ask the player connection.
using System;
using ZanthEngine;

namespace ZanthTests
{
    public static class ColorUtilityBindingChecks
    {
        static void Expect(bool condition, string what)
        {
            if (!condition)
                throw new Exception(what);
        }

        public static void TryParseHtmlStringGivesTheBytesOver255()
        {
            Color c;
            Expect(ColorUtility.TryParseHtmlString("#ff000080", out c), "#ff000080 parses");
            Expect(c.r == 1f && c.g == 0f && c.b == 0f && c.a == 128f / 255f, "#ff000080: " + c.r + ", " + c.g + ", " + c.b + ", " + c.a);
            Expect(ColorUtility.TryParseHtmlString("Navy", out c), "Navy parses");
            Expect(c.r == 0f && c.g == 0f && c.b == 128f / 255f && c.a == 1f, "Navy: " + c.r + ", " + c.g + ", " + c.b + ", " + c.a);
            Expect(!ColorUtility.TryParseHtmlString(null, out c), "null is refused");
            Expect(c.r == 1f && c.g == 1f && c.b == 1f && c.a == 1f, "null gives opaque white");
            Expect(!ColorUtility.TryParseHtmlString("#12", out c), "#12 is refused");
            ZanthEngine.Diagnostics.PlayerConnection.SendFile("a.txt", new byte[] {1, 2});
            Expect(!ZanthEngine.Diagnostics.PlayerConnection.connected, "the player is never connected");
        }
    }
}
