using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    // What a control shows: text, image and tooltip. The native side reads the three fields directly.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public class GUIContent
    {
        [SerializeField] string m_Text = string.Empty;
        [SerializeField] Texture m_Image;
        [SerializeField] string m_Tooltip = string.Empty;

        public static GUIContent none = new GUIContent("");

        // Reused by the string overloads of the controls, so that a label each frame allocates nothing.
        static readonly GUIContent s_Text = new GUIContent();
        static readonly GUIContent s_Image = new GUIContent();

        public GUIContent() {}
        public GUIContent(string text) : this(text, null, string.Empty) {}
        public GUIContent(Texture image) : this(string.Empty, image, string.Empty) {}
        public GUIContent(string text, Texture image) : this(text, image, string.Empty) {}
        public GUIContent(string text, string tooltip) : this(text, null, tooltip) {}
        public GUIContent(Texture image, string tooltip) : this(string.Empty, image, tooltip) {}
        public GUIContent(string text, Texture image, string tooltip)
        {
            this.text = text;
            this.image = image;
            this.tooltip = tooltip;
        }
        public GUIContent(GUIContent src)
        {
            text = src.m_Text;
            image = src.m_Image;
            tooltip = src.m_Tooltip;
        }

        public string text { get { return m_Text; } set { m_Text = value; } }
        public Texture image { get { return m_Image; } set { m_Image = value; } }
        public string tooltip { get { return m_Tooltip; } set { m_Tooltip = value; } }

        internal static GUIContent Temp(string t)
        {
            s_Text.m_Text = t;
            s_Text.m_Tooltip = string.Empty;
            return s_Text;
        }

        internal static GUIContent Temp(Texture i)
        {
            s_Image.m_Image = i;
            s_Image.m_Tooltip = string.Empty;
            return s_Image;
        }

        // The contents of a toolbar or grid, one for each text or image (none for a null array).
        internal static GUIContent[] Temp(string[] texts)
        {
            GUIContent[] contents = new GUIContent[texts != null ? texts.Length : 0];
            for (int i = 0; i < contents.Length; ++i)
                contents[i] = new GUIContent(texts[i]);
            return contents;
        }

        internal static GUIContent[] Temp(Texture[] images)
        {
            GUIContent[] contents = new GUIContent[images != null ? images.Length : 0];
            for (int i = 0; i < contents.Length; ++i)
                contents[i] = new GUIContent(images[i]);
            return contents;
        }
    }
}
