using System;

namespace ZanthEngine
{
    public partial class GUI
    {
        // The tooltip of the control under the mouse, else of the keyboard control; "" when neither
        // has one. Setting it sets both.
        public static string tooltip
        {
            get
            {
                string text = Internal_GetTooltip();
                return text != null ? text : "";
            }
            set { Internal_SetTooltip(value); }
        }

        internal static string mouseTooltip
        {
            get { return Internal_GetMouseTooltip(); }
        }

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
            // Without a script class for skins none can be made: the GUI then runs without one.
            if (newSkin != null)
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

        public delegate void WindowFunction(int id);

        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text) { return DoWindow(id, clientRect, func, GUIContent.Temp(text), skin.window, skin, true); }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, Texture image) { return DoWindow(id, clientRect, func, GUIContent.Temp(image), skin.window, skin, true); }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent content) { return DoWindow(id, clientRect, func, content, skin.window, skin, true); }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text, GUIStyle style) { return DoWindow(id, clientRect, func, GUIContent.Temp(text), style, skin, true); }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style) { return DoWindow(id, clientRect, func, title, style, skin, true); }

        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, string text) { return DoModalWindow(id, clientRect, func, GUIContent.Temp(text), skin.window, skin); }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style) { return DoModalWindow(id, clientRect, func, content, style, skin); }

        internal static Rect DoWindow(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style, GUISkin skin, bool forceRectOnLayout)
        {
            Rect value;
            INTERNAL_CALL_DoWindow(id, ref clientRect, func, title, style, skin, forceRectOnLayout, out value);
            return value;
        }

        static Rect DoModalWindow(int id, Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style, GUISkin skin)
        {
            Rect value;
            INTERNAL_CALL_DoModalWindow(id, ref clientRect, func, content, style, skin, out value);
            return value;
        }

        public static void DragWindow(Rect position) { INTERNAL_CALL_DragWindow(ref position); }
        // The whole window drags.
        public static void DragWindow() { DragWindow(new Rect(0, 0, 10000, 10000)); }

        // The engine runs a window's function through here, with the skin it was called with
        // current and the window's own layout: a window given its size (GUI.Window) is laid out in
        // that size, a layout window (GUILayout.Window) by its content and options.
        internal static void CallWindowDelegate(WindowFunction func, int id, GUISkin _skin, int forceRect, float width, float height, GUIStyle style)
        {
            GUILayoutOption[] options = null;
            if (forceRect != 0)
                options = new GUILayoutOption[] { GUILayout.Width(width), GUILayout.Height(height) };
            else if (func != null && func.Target is LayoutedWindow)
                options = ((LayoutedWindow)func.Target).options;
            GUILayoutUtility.BeginWindow(id, style, options);
            GUISkin previous = s_Skin;
            if (_skin != null)
                skin = _skin;
            try
            {
                func(id);
                if (Event.current.type == EventType.Layout)
                    GUILayoutUtility.Layout();
            }
            finally
            {
                if (previous != null)
                    skin = previous;
            }
        }
    }

    public sealed partial class GUISettings
    {
        internal static float cursorFlashSpeed { get { return Internal_GetCursorFlashSpeed(); } }
    }
}
