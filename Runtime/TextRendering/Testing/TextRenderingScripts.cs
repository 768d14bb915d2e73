// The text rendering tests' stand-in of the managed Font: the font runtime's texture-rebuilt
// notification calls its static InvokeTextureRebuilt_Internal, which counts the calls and keeps the
// font it was given.
namespace ZanthTextRenderingTests
{
public class FontStandIn : ZanthEngine.Object
{
    static int s_Calls;
    static ZanthEngine.Object s_LastFont;

    static void InvokeTextureRebuilt_Internal(ZanthEngine.Object font)
    {
        s_Calls++;
        s_LastFont = font;
    }

    public static int TakeCallCount()
    {
        int calls = s_Calls;
        s_Calls = 0;
        return calls;
    }

    public static bool LastFontWas(ZanthEngine.Object font)
    {
        return object.ReferenceEquals(s_LastFont, font);
    }
}
}
