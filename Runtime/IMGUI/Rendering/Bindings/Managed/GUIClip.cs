namespace ZanthEngine
{
    // The clip stack of the current display: groups, scroll views and windows push here, and the
    // event's mouse position and all drawing follow the top clip.
    public sealed partial class GUIClip
    {
        internal static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
        {
            INTERNAL_CALL_Push(ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }

        internal static Rect topmostRect { get { Rect value; INTERNAL_get_topmostRect(out value); return value; } }
        public static Rect visibleRect { get { Rect value; INTERNAL_get_visibleRect(out value); return value; } }

        internal static Rect GetTopRect() { Rect value; INTERNAL_CALL_GetTopRect(out value); return value; }

        internal static Matrix4x4 GetMatrix() { Matrix4x4 value; INTERNAL_CALL_GetMatrix(out value); return value; }
        internal static void SetMatrix(Matrix4x4 m) { INTERNAL_CALL_SetMatrix(ref m); }

        internal static Vector2 GetAbsoluteMousePosition()
        {
            Vector2 value;
            Internal_GetAbsoluteMousePosition(out value);
            return value;
        }

        public static Vector2 Clip(Vector2 absolutePos) { INTERNAL_CALL_Clip_Vector2(ref absolutePos); return absolutePos; }
        public static Vector2 Unclip(Vector2 pos) { INTERNAL_CALL_Unclip_Vector2(ref pos); return pos; }
        public static Rect Clip(Rect absoluteRect) { INTERNAL_CALL_Internal_Clip_Rect(ref absoluteRect); return absoluteRect; }
        public static Rect Unclip(Rect rect) { INTERNAL_CALL_Unclip_Rect(ref rect); return rect; }
    }

    public partial class GUI
    {
        public static Matrix4x4 matrix
        {
            get { return GUIClip.GetMatrix(); }
            set { GUIClip.SetMatrix(value); }
        }
    }
}
