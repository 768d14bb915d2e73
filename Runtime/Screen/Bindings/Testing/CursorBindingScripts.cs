// Scripts that drive the Cursor bindings; the native test reads what reached the screen manager and
// the player's cursor.
using ZanthEngine;

namespace ZanthTests
{
    public static class CursorBindingScripts
    {
        public static bool Visible() { return Cursor.visible; }
        public static void SetVisible(bool visible) { Cursor.visible = visible; }
        public static int LockState() { return (int)Cursor.lockState; }
        public static void SetLockState(int state) { Cursor.lockState = (CursorLockMode)state; }
        public static void SetCursor(Texture2D texture, float x, float y, int mode)
        {
            Vector2 hotspot;
            hotspot.x = x;
            hotspot.y = y;
            Cursor.SetCursor(texture, hotspot, (CursorMode)mode);
        }
    }
}
