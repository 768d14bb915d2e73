namespace ZanthEngine
{
    public partial class GUI
    {
        public static Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }

        public static Color backgroundColor
        {
            get { Color value; INTERNAL_get_backgroundColor(out value); return value; }
            set { INTERNAL_set_backgroundColor(ref value); }
        }

        public static Color contentColor
        {
            get { Color value; INTERNAL_get_contentColor(out value); return value; }
            set { INTERNAL_set_contentColor(ref value); }
        }
    }

    public sealed partial class GUISettings
    {
        internal static float cursorFlashSpeed { get { return Internal_GetCursorFlashSpeed(); } }
    }
}
