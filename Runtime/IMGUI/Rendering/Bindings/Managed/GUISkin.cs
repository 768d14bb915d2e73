using System;

namespace ZanthEngine
{
    // The look of every control: one style per built-in control, the custom styles, and the font
    // that styles without their own use. The built-in "GameSkin" is the default skin.
    [Serializable]
    public sealed class GUISkin : ScriptableObject
    {
        [SerializeField] Font m_Font;
        [SerializeField] GUIStyle m_box = new GUIStyle();
        [SerializeField] GUIStyle m_button = new GUIStyle();
        [SerializeField] GUIStyle m_toggle = new GUIStyle();
        [SerializeField] GUIStyle m_label = new GUIStyle();
        [SerializeField] GUIStyle m_textField = new GUIStyle();
        [SerializeField] GUIStyle m_textArea = new GUIStyle();
        [SerializeField] GUIStyle m_window = new GUIStyle();
        [SerializeField] GUIStyle m_horizontalSlider = new GUIStyle();
        [SerializeField] GUIStyle m_horizontalSliderThumb = new GUIStyle();
        [SerializeField] GUIStyle m_verticalSlider = new GUIStyle();
        [SerializeField] GUIStyle m_verticalSliderThumb = new GUIStyle();
        [SerializeField] GUIStyle m_horizontalScrollbar = new GUIStyle();
        [SerializeField] GUIStyle m_horizontalScrollbarThumb = new GUIStyle();
        [SerializeField] GUIStyle m_horizontalScrollbarLeftButton = new GUIStyle();
        [SerializeField] GUIStyle m_horizontalScrollbarRightButton = new GUIStyle();
        [SerializeField] GUIStyle m_verticalScrollbar = new GUIStyle();
        [SerializeField] GUIStyle m_verticalScrollbarThumb = new GUIStyle();
        [SerializeField] GUIStyle m_verticalScrollbarUpButton = new GUIStyle();
        [SerializeField] GUIStyle m_verticalScrollbarDownButton = new GUIStyle();
        [SerializeField] GUIStyle m_ScrollView = new GUIStyle();
        [SerializeField] internal GUIStyle[] m_CustomStyles = new GUIStyle[0];

        internal static GUISkin current;

        public Font font { get { return m_Font; } set { m_Font = value; if (current == this) GUIStyle.Internal_SetDefaultFont(m_Font); } }
        public GUIStyle box { get { return m_box; } set { m_box = value; } }
        public GUIStyle button { get { return m_button; } set { m_button = value; } }
        public GUIStyle toggle { get { return m_toggle; } set { m_toggle = value; } }
        public GUIStyle label { get { return m_label; } set { m_label = value; } }
        public GUIStyle textField { get { return m_textField; } set { m_textField = value; } }
        public GUIStyle textArea { get { return m_textArea; } set { m_textArea = value; } }
        public GUIStyle window { get { return m_window; } set { m_window = value; } }
        public GUIStyle horizontalSlider { get { return m_horizontalSlider; } set { m_horizontalSlider = value; } }
        public GUIStyle horizontalSliderThumb { get { return m_horizontalSliderThumb; } set { m_horizontalSliderThumb = value; } }
        public GUIStyle verticalSlider { get { return m_verticalSlider; } set { m_verticalSlider = value; } }
        public GUIStyle verticalSliderThumb { get { return m_verticalSliderThumb; } set { m_verticalSliderThumb = value; } }
        public GUIStyle horizontalScrollbar { get { return m_horizontalScrollbar; } set { m_horizontalScrollbar = value; } }
        public GUIStyle horizontalScrollbarThumb { get { return m_horizontalScrollbarThumb; } set { m_horizontalScrollbarThumb = value; } }
        public GUIStyle horizontalScrollbarLeftButton { get { return m_horizontalScrollbarLeftButton; } set { m_horizontalScrollbarLeftButton = value; } }
        public GUIStyle horizontalScrollbarRightButton { get { return m_horizontalScrollbarRightButton; } set { m_horizontalScrollbarRightButton = value; } }
        public GUIStyle verticalScrollbar { get { return m_verticalScrollbar; } set { m_verticalScrollbar = value; } }
        public GUIStyle verticalScrollbarThumb { get { return m_verticalScrollbarThumb; } set { m_verticalScrollbarThumb = value; } }
        public GUIStyle verticalScrollbarUpButton { get { return m_verticalScrollbarUpButton; } set { m_verticalScrollbarUpButton = value; } }
        public GUIStyle verticalScrollbarDownButton { get { return m_verticalScrollbarDownButton; } set { m_verticalScrollbarDownButton = value; } }
        public GUIStyle scrollView { get { return m_ScrollView; } set { m_ScrollView = value; } }
        public GUIStyle[] customStyles { get { return m_CustomStyles; } set { m_CustomStyles = value; } }

        // A style by name, case-insensitive: the built-in styles by the names the built-in skin
        // gives them ("box", "button", ... "scrollview", whatever name the style assigned there
        // carries), then the custom styles by their own names, in order; the first that matches, or
        // null.
        public GUIStyle FindStyle(string styleName)
        {
            if (styleName == null)
                return null;
            GUIStyle[] builtIn = BuiltInStyles();
            for (int i = 0; i < builtIn.Length; ++i)
                if (string.Equals(styleName, kBuiltInStyleNames[i], StringComparison.OrdinalIgnoreCase))
                    return builtIn[i];
            if (m_CustomStyles != null)
                foreach (GUIStyle style in m_CustomStyles)
                    if (style != null && string.Equals(styleName, style.name, StringComparison.OrdinalIgnoreCase))
                        return style;
            return null;
        }

        // FindStyle, but a name the skin does not have is logged and answers a new style of no look
        // (a new one each time, so that a caller that changes it changes no other control's look).
        public GUIStyle GetStyle(string styleName)
        {
            GUIStyle style = FindStyle(styleName);
            if (style != null)
                return style;
            Debug.LogWarning("The GUISkin '" + name + "' has no style named '" + styleName + "'; a default style is used instead.");
            return new GUIStyle();
        }

        static readonly string[] kBuiltInStyleNames = {
            "box", "button", "toggle", "label", "textfield", "textarea", "window", "horizontalslider",
            "horizontalsliderthumb", "verticalslider", "verticalsliderthumb", "horizontalscrollbar",
            "horizontalscrollbarthumb", "horizontalscrollbarleftbutton", "horizontalscrollbarrightbutton",
            "verticalscrollbar", "verticalscrollbarthumb", "verticalscrollbarupbutton", "verticalscrollbardownbutton",
            "scrollview",
        };

        // In the order of kBuiltInStyleNames.
        GUIStyle[] BuiltInStyles()
        {
            return new GUIStyle[] {
                m_box, m_button, m_toggle, m_label, m_textField, m_textArea, m_window, m_horizontalSlider,
                m_horizontalSliderThumb, m_verticalSlider, m_verticalSliderThumb, m_horizontalScrollbar,
                m_horizontalScrollbarThumb, m_horizontalScrollbarLeftButton, m_horizontalScrollbarRightButton,
                m_verticalScrollbar, m_verticalScrollbarThumb, m_verticalScrollbarUpButton, m_verticalScrollbarDownButton,
                m_ScrollView,
            };
        }

        internal void MakeCurrent()
        {
            current = this;
            GUIStyle.Internal_SetDefaultFont(m_Font);
        }
    }
}
