// Scripts that drive the Cursor bindings; the native test reads what reached the screen manager and
// the player's cursor.
using ZanthEngine;

namespace ZanthTests
{
    public static class CursorBindingScripts
    {
        public static bool Visible() { return Cursor.get_visible(); }
        public static void SetVisible(bool visible) { Cursor.set_visible(visible); }
        public static int LockState() { return (int)Cursor.get_lockState(); }
        public static void SetLockState(int state) { Cursor.set_lockState((CursorLockMode)state); }
        public static void SetCursor(Texture2D texture, float x, float y, int mode)
        {
            Vector2 hotspot;
            hotspot.x = x;
            hotspot.y = y;
            Cursor.SetCursor(texture, hotspot, (CursorMode)mode);
        }
    }
}
