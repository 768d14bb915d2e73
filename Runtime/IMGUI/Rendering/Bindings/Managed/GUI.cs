using System;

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

        static GUISkin s_Skin;

        public static GUISkin skin
        {
            get
            {
                if (s_Skin == null)
                    DoSetSkin(null);
                return s_Skin;
            }
            set { DoSetSkin(value); }
        }

        // Null asks for the default skin; a player without its built-in skin draws with plain styles.
        static void DoSetSkin(GUISkin newSkin)
        {
            if (newSkin == null)
                newSkin = GUIUtility.GetDefaultSkin();
            if (newSkin == null)
                newSkin = ScriptableObject.CreateInstance<GUISkin>();
            s_Skin = newSkin;
            newSkin.MakeCurrent();
        }

        internal static void Internal_ResetSkin() { s_Skin = null; }

        public static void Label(Rect position, string text) { Label(position, GUIContent.Temp(text), skin.label); }
        public static void Label(Rect position, Texture image) { Label(position, GUIContent.Temp(image), skin.label); }
        public static void Label(Rect position, GUIContent content) { Label(position, content, skin.label); }
        public static void Box(Rect position, string text) { Box(position, GUIContent.Temp(text), skin.box); }
        public static void Box(Rect position, Texture image) { Box(position, GUIContent.Temp(image), skin.box); }
        public static void Box(Rect position, GUIContent content) { Box(position, content, skin.box); }
        public static bool Button(Rect position, string text) { return Button(position, GUIContent.Temp(text), skin.button); }
        public static bool Button(Rect position, Texture image) { return Button(position, GUIContent.Temp(image), skin.button); }
        public static bool Button(Rect position, GUIContent content) { return Button(position, content, skin.button); }
        public static bool Toggle(Rect position, bool value, string text) { return Toggle(position, value, GUIContent.Temp(text), skin.toggle); }
        public static bool Toggle(Rect position, bool value, Texture image) { return Toggle(position, value, GUIContent.Temp(image), skin.toggle); }
        public static bool Toggle(Rect position, bool value, GUIContent content) { return Toggle(position, value, content, skin.toggle); }

        static readonly int s_ToggleHash = unchecked((int)0x95A3A774);
        static readonly int s_BoxHash = "Box".GetHashCode();

        public static void Label(Rect position, string text, GUIStyle style) { Label(position, GUIContent.Temp(text), style); }
        public static void Label(Rect position, Texture image, GUIStyle style) { Label(position, GUIContent.Temp(image), style); }
        public static void Label(Rect position, GUIContent content, GUIStyle style)
        {
            INTERNAL_CALL_DoLabel(ref position, content, style.m_Ptr);
        }

        public static void Box(Rect position, string text, GUIStyle style) { Box(position, GUIContent.Temp(text), style); }
        public static void Box(Rect position, Texture image, GUIStyle style) { Box(position, GUIContent.Temp(image), style); }
        public static void Box(Rect position, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_BoxHash, FocusType.Passive);
            if (Event.current != null && Event.current.type == EventType.Repaint)
                style.Draw(position, content, id);
        }

        public static bool Button(Rect position, string text, GUIStyle style) { return Button(position, GUIContent.Temp(text), style); }
        public static bool Button(Rect position, Texture image, GUIStyle style) { return Button(position, GUIContent.Temp(image), style); }
        public static bool Button(Rect position, GUIContent content, GUIStyle style)
        {
            return INTERNAL_CALL_DoButton(ref position, content, style.m_Ptr);
        }

        public static bool Toggle(Rect position, bool value, string text, GUIStyle style) { return Toggle(position, value, GUIContent.Temp(text), style); }
        public static bool Toggle(Rect position, bool value, Texture image, GUIStyle style) { return Toggle(position, value, GUIContent.Temp(image), style); }
        public static bool Toggle(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            return Toggle(position, GUIUtility.GetControlID(s_ToggleHash, FocusType.Native, position), value, content, style);
        }
        public static bool Toggle(Rect position, int id, bool value, GUIContent content, GUIStyle style)
        {
            return INTERNAL_CALL_DoToggle(ref position, id, value, content, style.m_Ptr);
        }
    }

    public sealed partial class GUISettings
    {
        internal static float cursorFlashSpeed { get { return Internal_GetCursorFlashSpeed(); } }
    }
}
