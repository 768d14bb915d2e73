using System;
using System.Collections.Generic;
using System.Globalization;
using ZanthEngine;

namespace ZanthTextBindingTests
{
    // What the text binding tests run through the scripting runtime; each check answers a text.
    public static class TextBindingChecks
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string C(Color c) { return "(" + F(c.r) + ", " + F(c.g) + ", " + F(c.b) + ", " + F(c.a) + ")"; }
        static string Raised(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name + " '" + e.Message + "'";
            }
        }

        // Fields written by scripts and read back: the 16-bit fields keep their low bits, signed.
        public static string GUITextFields(GUIText text, Font font)
        {
            text.text = "h\u00e9llo";
            text.alignment = (TextAlignment)65537;
            text.anchor = (TextAnchor)65535;
            text.lineSpacing = 1.5f;
            text.tabSize = 7f;
            text.fontSize = 33;
            text.fontStyle = FontStyle.Italic;
            text.richText = false;
            text.pixelOffset = new Vector2 { x = 3.5f, y = -2f };
            text.font = font;
            string result = text.text + " " + (int)text.alignment + " " + (int)text.anchor + " " + F(text.lineSpacing) + " " +
                            F(text.tabSize) + " " + text.fontSize + " " + text.fontStyle + " " + text.richText + " " +
                            F(text.pixelOffset.x) + " " + F(text.pixelOffset.y) + " " + (text.font == font);
            text.text = null;
            text.font = null;
            return result + " '" + text.text + "'";
        }

        public static string TextMeshFields(TextMesh mesh, Font font)
        {
            mesh.text = "ab";
            mesh.alignment = (TextAlignment)65535;
            mesh.anchor = (TextAnchor)65540;
            mesh.characterSize = 0.25f;
            mesh.lineSpacing = 2f;
            mesh.tabSize = 3f;
            mesh.offsetZ = -1f;
            mesh.fontSize = 12;
            mesh.fontStyle = FontStyle.Bold;
            mesh.richText = false;
            mesh.font = font;
            return mesh.text + " " + (int)mesh.alignment + " " + (int)mesh.anchor + " " + F(mesh.characterSize) + " " +
                   F(mesh.lineSpacing) + " " + F(mesh.tabSize) + " " + F(mesh.offsetZ) + " " + mesh.fontSize + " " +
                   mesh.fontStyle + " " + mesh.richText + " " + (mesh.font == font);
        }

        // Colours in, bytes stored (read natively), and the stored bytes back as colours.
        public static void SetColors(GUIText text, TextMesh mesh)
        {
            text.color = new Color { r = 0.5f, g = 1.5f, b = -0.2f, a = 1.0f };
            mesh.color = new Color { r = float.NaN, g = 0.25f, b = 1f, a = 0f };
        }

        public static string ReadColors(GUIText text, TextMesh mesh)
        {
            return C(text.color) + " " + C(mesh.color);
        }

        // Every binding of a component whose native object is gone raises the empty exception.
        public static string UseDestroyed(GUIText text, TextMesh mesh, Font font)
        {
            return Raised(() => { string t = text.text; }) + " " + Raised(() => text.color = new Color()) + " " +
                   Raised(() => { int a = (int)mesh.anchor; }) + " " + Raised(() => mesh.text = "x") + " " +
                   Raised(() => { int s = font.fontSize; }) + " " + Raised(() => font.characterInfo = null);
        }

        public static void SetMaterial(GUIText text, Material material)
        {
            text.material = material;
        }

        // The first material handed out, when the second is the same one.
        public static Material Material(GUIText text)
        {
            Material first = text.material;
            Material second = text.material;
            return object.ReferenceEquals(first, second) ? first : null;
        }

        public static string FontMetrics(Font font)
        {
            return font.lineHeight + " " + font.ascent + " " + font.fontSize + " " + font.dynamic + " " +
                   font.HasCharacter('a') + font.HasCharacter('z') + " " + (font.material == null);
        }

        public static string CharacterTable(Font font)
        {
            CharacterInfo[] table = font.characterInfo;
            string text = table.Length.ToString();
            foreach (CharacterInfo info in table)
                text += " " + info.index + ":" + F(info.width) + ":" + F(info.uv.width) + ":" + info.size + ":" + (info.flipped ? 1 : 0);
            CharacterInfo found;
            bool has = font.GetCharacterInfo('A', out found, 0, FontStyle.Normal);
            text += " | " + has + " " + found.index + " " + F(found.width) + " " + F(found.vert.y);
            CharacterInfo missing = new CharacterInfo { index = 77 };
            has = font.GetCharacterInfo('q', out missing, 0, FontStyle.Normal);
            return text + " | " + has + " " + missing.index;
        }

        // A table written by a script comes back numbered and sized by the font.
        public static string ReplaceCharacterTable(Font font)
        {
            font.characterInfo = new CharacterInfo[] {
                new CharacterInfo { index = -1, width = 4f, size = 0, flipped = true },
                new CharacterInfo { index = 66, width = 6f, size = 9, style = FontStyle.Bold },
            };
            string text = "";
            foreach (CharacterInfo info in font.characterInfo)
                text += info.index + ":" + F(info.width) + ":" + info.size + ":" + info.style + ":" + info.flipped + " ";
            font.characterInfo = null;
            return text + font.characterInfo.Length;
        }

        public static string FontNames(Font font)
        {
            string[] before = font.fontNames;
            font.fontNames = new string[] { "Fixture One", null, "Fixture Two" };
            string[] after = font.fontNames;
            return before.Length + " " + after.Length + (after.Length == 3 ? " " + after[0] + "|" + after[1] + "|" + after[2] : "");
        }

        public static Font[] MakeFonts()
        {
            return new Font[] { new Font("Script Font"), new Font() };
        }

        public static int OSFontCount()
        {
            return Font.GetOSInstalledFontNames().Length;
        }

        public static Font MakeDynamicFont()
        {
            return Font.CreateDynamicFontFromOSFont(new string[] { "Fixture Sans", null }, 600);
        }

        static int s_Rebuilt;
        static int s_OwnRebuilt;
        static Font s_LastRebuilt;
        // The event is the runtime's for the whole program: one listener, however often a test asks.
        static System.Action<Font> s_RebuiltListener;

        public static void ListenForRebuilds(Font font)
        {
            s_Rebuilt = 0;
            s_OwnRebuilt = 0;
            if (s_RebuiltListener != null)
                Font.textureRebuilt -= s_RebuiltListener;
            s_RebuiltListener = f => { s_Rebuilt++; s_LastRebuilt = f; };
            Font.textureRebuilt += s_RebuiltListener;
            font.textureRebuildCallback += () => s_OwnRebuilt++;
        }

        public static string Rebuilds(Font font)
        {
            return s_Rebuilt + " " + s_OwnRebuilt + " " + (s_LastRebuilt == font);
        }

        public static void Request(Font font, string characters, int size)
        {
            font.RequestCharactersInTexture(characters, size);
        }

        static TextGenerationSettings Settings(Font font)
        {
            return new TextGenerationSettings {
                font = font, color = new Color { r = 2f, g = 0.5f, b = -1f, a = 0.25f }, lineSpacing = 1f, scaleFactor = 1f,
                generationExtents = new Vector2 { x = 100f, y = 40f }, pivot = new Vector2 { x = 0f, y = 1f },
            };
        }

        public static string NewGenerator()
        {
            TextGenerator generator = new TextGenerator();
            return generator.vertexCount + " " + generator.characterCount + " " + generator.lineCount + " " +
                   generator.fontSizeUsedForBestFit + " " + generator.GetVerticesArray().Length + " " +
                   generator.GetCharactersArray().Length + " " + generator.GetLinesArray().Length;
        }

        public static string Populate(Font font)
        {
            TextGenerator generator = new TextGenerator();
            bool valid = generator.Populate("ab", Settings(font));
            UIVertex[] vertices = generator.GetVerticesArray();
            UICharInfo[] characters = generator.GetCharactersArray();
            UILineInfo[] lines = generator.GetLinesArray();
            Rect extents = generator.rectExtents;
            Color32 color = vertices[0].color;
            return valid + " " + generator.vertexCount + " " + vertices.Length + " " + characters.Length + " " + lines.Length + " " +
                   F(characters[1].cursorPos.x) + " " + F(characters[1].charWidth) + " " + lines[0].height + " " +
                   color.r + "," + color.g + "," + color.b + "," + color.a + " " + F(vertices[0].normal.z) + " " +
                   F(vertices[0].tangent.w) + " " + F(extents.x) + " " + F(extents.y) + " " + F(extents.width) + " " +
                   F(extents.height) + " " +
                   typeof(TextGenerator).GetField("m_LastError", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).GetValue(generator);
        }

        static string ListState<T>(List<T> list, T[] before)
        {
            T[] items = (T[])typeof(List<T>).GetField("_items", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).GetValue(list);
            int version = (int)typeof(List<T>).GetField("_version", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).GetValue(list);
            return list.Count + ":" + items.Length + ":" + (object.ReferenceEquals(items, before) ? "kept" : "new") + ":" + version;
        }

        static T[] Items<T>(List<T> list)
        {
            return (T[])typeof(List<T>).GetField("_items", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).GetValue(list);
        }

        // A list whose array has room keeps it; a smaller one gets an array of exactly the count.
        public static string Lists(Font font)
        {
            TextGenerator generator = new TextGenerator();
            generator.Populate("abab abab ab", Settings(font));
            List<UIVertex> roomy = new List<UIVertex>(100);
            UIVertex[] roomyItems = Items(roomy);
            generator.GetVertices(roomy);
            List<UIVertex> small = new List<UIVertex>(10);
            UIVertex[] smallItems = Items(small);
            generator.GetVertices(small);
            List<UICharInfo> characters = new List<UICharInfo>();
            generator.GetCharacters(characters);
            List<UILineInfo> lines = new List<UILineInfo>();
            generator.GetLines(lines);
            return ListState(roomy, roomyItems) + " " + ListState(small, smallItems) + " " + characters.Count + " " + lines.Count + " " +
                   F(roomy[4].position.x) + " " + F(characters[1].cursorPos.x);
        }

        public static string Failures(Font font, Font gone)
        {
            TextGenerator generator = new TextGenerator();
            string text = Raised(() => generator.GetVertices(null)) + " " + Raised(() => generator.GetLines(null)) + " " +
                          Raised(() => generator.Populate("a", Settings(null))) + " " + Raised(() => generator.Populate("a", Settings(gone)));
            generator.Dispose();
            text += " " + Raised(() => { int n = generator.vertexCount; }) + " " + Raised(() => generator.Populate("a", Settings(font))) + " " +
                    Raised(() => generator.GetVertices(null)) + " " + Raised(() => generator.GetCharacters(new List<UICharInfo>())) + " " +
                    Raised(() => generator.Dispose());
            return text;
        }
    }
}
