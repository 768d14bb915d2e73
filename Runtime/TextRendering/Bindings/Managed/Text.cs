using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    public enum FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 }

    public enum TextAnchor
    {
        UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
        MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
        LowerLeft = 6, LowerCenter = 7, LowerRight = 8,
    }

    public enum TextAlignment { Left = 0, Center = 1, Right = 2 }

    public enum HorizontalWrapMode { Wrap = 0, Overflow = 1 }

    public enum VerticalWrapMode { Truncate = 0, Overflow = 1 }

    // One glyph of a font: the native record's fields that scripts see, 52 bytes.
    [StructLayout(LayoutKind.Sequential)]
    public struct CharacterInfo
    {
        public int index;
        public Rect uv;
        public Rect vert;
        public float width;
        public int size;
        public FontStyle style;
        public bool flipped;
    }

    // A vertex of laid-out text, 60 bytes as the layout writes it.
    [StructLayout(LayoutKind.Sequential)]
    public struct UIVertex
    {
        public Vector3 position;
        public Vector3 normal;
        public Color32 color;
        public Vector2 uv0;
        public Vector2 uv1;
        public Vector4 tangent;
    }

    // Where the cursor stands before a character, and how far the character moves it.
    [StructLayout(LayoutKind.Sequential)]
    public struct UICharInfo
    {
        public Vector2 cursorPos;
        public float charWidth;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct UILineInfo
    {
        public int startCharIdx;
        public int height;
        public float topY;
    }

    public sealed partial class Font : Object
    {
        // Heard after any dynamic font's texture was rebuilt: every text drawn from it before must be
        // laid out again.
        public static event Action<Font> textureRebuilt;
        // The same, for this font alone.
        public event FontTextureRebuildCallback textureRebuildCallback;
        public delegate void FontTextureRebuildCallback();

        public Font() { Internal_CreateFont(this, null); }
        public Font(string name) { Internal_CreateFont(this, name); }
        private Font(string[] names, int size) { Internal_CreateDynamicFont(this, names, size); }

        public static Font CreateDynamicFontFromOSFont(string fontname, int size)
        {
            return new Font(new string[] { fontname }, size);
        }
        public static Font CreateDynamicFontFromOSFont(string[] fontnames, int size)
        {
            return new Font(fontnames, size);
        }

        public void RequestCharactersInTexture(string characters, int size) { RequestCharactersInTexture(characters, size, FontStyle.Normal); }
        public void RequestCharactersInTexture(string characters) { RequestCharactersInTexture(characters, 0, FontStyle.Normal); }
        public bool GetCharacterInfo(char ch, out CharacterInfo info, int size) { return GetCharacterInfo(ch, out info, size, FontStyle.Normal); }
        public bool GetCharacterInfo(char ch, out CharacterInfo info) { return GetCharacterInfo(ch, out info, 0, FontStyle.Normal); }

        private static void InvokeTextureRebuilt_Internal(Font font)
        {
            Action<Font> handlers = textureRebuilt;
            if (handlers != null)
                handlers(font);
            FontTextureRebuildCallback own = font.textureRebuildCallback;
            if (own != null)
                own();
        }
    }

    public sealed partial class GUIText : GUIElement
    {
        public Vector2 pixelOffset
        {
            get { Vector2 value; Internal_GetPixelOffset(out value); return value; }
            set { INTERNAL_CALL_Internal_SetPixelOffset(this, ref value); }
        }
        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }
    }

    public sealed partial class TextMesh : Component
    {
        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }
    }

    // What a TextGenerator lays out, and how.
    public struct TextGenerationSettings
    {
        public Font font;
        public Color color;
        public int fontSize;
        public float lineSpacing;
        public bool richText;
        public float scaleFactor;
        public FontStyle fontStyle;
        public TextAnchor textAnchor;
        public bool alignByGeometry;
        public bool resizeTextForBestFit;
        public int resizeTextMinSize;
        public int resizeTextMaxSize;
        public bool updateBounds;
        public VerticalWrapMode verticalOverflow;
        public HorizontalWrapMode horizontalOverflow;
        public Vector2 generationExtents;
        public Vector2 pivot;
        public bool generateOutOfBounds;
    }

    // Lays text out without any component; the native record lives from the constructor to Dispose
    // or the finaliser.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class TextGenerator : IDisposable
    {
        internal IntPtr m_Ptr;
        // The last population's error flags: 1 a size, 2 a style asked of a static font, 4 no font.
        private uint m_LastError;

        public TextGenerator() { Init(); }
        ~TextGenerator() { Dispose_cpp(); }

        public void Dispose()
        {
            Dispose_cpp();
            GC.SuppressFinalize(this);
        }

        public Rect rectExtents { get { Rect value; INTERNAL_get_rectExtents(out value); return value; } }

        internal uint lastError { get { return m_LastError; } }

        public bool Populate(string str, TextGenerationSettings settings)
        {
            Color color = settings.color;
            return INTERNAL_CALL_Populate_Internal_cpp(this, str, settings.font, ref color, settings.fontSize, settings.scaleFactor,
                settings.lineSpacing, settings.fontStyle, settings.richText, settings.resizeTextForBestFit,
                settings.resizeTextMinSize, settings.resizeTextMaxSize, (int)settings.verticalOverflow,
                (int)settings.horizontalOverflow, settings.updateBounds, settings.textAnchor, settings.generationExtents.x,
                settings.generationExtents.y, settings.pivot.x, settings.pivot.y, settings.generateOutOfBounds,
                settings.alignByGeometry, out m_LastError);
        }

        public void GetVertices(List<UIVertex> vertices) { GetVerticesInternal(vertices); }
        public void GetCharacters(List<UICharInfo> characters) { GetCharactersInternal(characters); }
        public void GetLines(List<UILineInfo> lines) { GetLinesInternal(lines); }
    }
}
