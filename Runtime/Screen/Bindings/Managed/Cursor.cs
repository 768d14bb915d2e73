// The mouse cursor as scripts reach it: its visibility and lock state, and a texture of their own
// (the bound members of area 45). Cursor.SetCursor takes the hotspot by value.
namespace ZanthEngine
{
    // The cursor's image: shown by the window, or drawn by the engine.
    public enum CursorMode
    {
        Auto = 0,
        ForceSoftware = 1,
    }

    public enum CursorLockMode
    {
        None = 0,
        Locked = 1,
        Confined = 2,
    }

    public partial class Cursor
    {
        public static void SetCursor(Texture2D texture, Vector2 hotspot, CursorMode cursorMode)
        {
            INTERNAL_CALL_SetCursor(texture, ref hotspot, cursorMode);
        }
    }
}
