// Scripts that drive the sprite bindings and answer in text; the native tests read the engine's
// side and the log.
using System;
using System.Globalization;
using ZanthEngine;
using ZanthEngine.Sprites;

namespace ZanthTests
{
    public static class SpriteBindingCalls
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        static string Outcome(Action action)
        {
            try
            {
                action();
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ":" + exception.Message;
            }
            return "ok";
        }

        static string Answer(Func<string> read)
        {
            try
            {
                return read();
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ":" + exception.Message;
            }
        }

        static Vector2 Centre()
        {
            Vector2 pivot;
            pivot.x = 0.5f;
            pivot.y = 0.5f;
            return pivot;
        }

        static Sprite Quad(Texture2D texture, float pixelsPerUnit)
        {
            return Sprite.Create(texture, new Rect(0, 0, 64, 64), Centre(), pixelsPerUnit, 0, SpriteMeshType.FullRect);
        }

        // A 64 x 64 quad sprite, centred, 100 pixels per unit: pivot, bounds, mesh and packing.
        public static string DescribeQuad()
        {
            Sprite sprite = Quad(new Texture2D(64, 64), 100.0f);
            Vector2 pivot = sprite.pivot;
            Vector3 extent = sprite.bounds.extents;
            Rect rect = sprite.rect;
            return "pivot " + F(pivot.x) + "," + F(pivot.y) + " extent " + F(extent.x) + "," + F(extent.y) + "," +
                   F(extent.z) + " rect " + F(rect.width) + "x" + F(rect.height) + " ppu " + F(sprite.pixelsPerUnit) +
                   " vertices " + sprite.vertices.Length + " triangles " + sprite.triangles.Length / 3 + " uvs " +
                   sprite.uv.Length + " packed " + sprite.packed + " texture " + (sprite.texture != null) +
                   " alpha " + (sprite.associatedAlphaSplitTexture != null) + " mode " +
                   Outcome(() => { SpritePackingMode mode = sprite.packingMode; }) + " rotation " +
                   Outcome(() => { SpritePackingRotation rotation = sprite.packingRotation; }) + " textureRect " +
                   Outcome(() => { Rect r = sprite.textureRect; });
        }

        // What a script reads of a sprite's packing: the mode, the rotation and the texture rectangle
        // with its offset, or the exception each raises.
        public static string Packing(Sprite sprite)
        {
            return "packed " + sprite.packed + " mode " + Answer(() => sprite.packingMode.ToString()) + " rotation " +
                   Answer(() => ((int)sprite.packingRotation).ToString(CultureInfo.InvariantCulture)) +
                   " textureRect " + Answer(() => {
                       Rect r = sprite.textureRect;
                       return F(r.x) + "," + F(r.y) + "," + F(r.width) + "," + F(r.height);
                   }) + " offset " + Answer(() => {
                       Vector2 offset = sprite.textureRectOffset;
                       return F(offset.x) + "," + F(offset.y);
                   });
        }

        public static string Create(float x, float pixelsPerUnit)
        {
            Texture2D texture = new Texture2D(64, 64);
            return Outcome(() =>
                Sprite.Create(texture, new Rect(x, 0, 64, 64), Centre(), pixelsPerUnit, 0, SpriteMeshType.FullRect));
        }

        public static string CreateFromNull()
        {
            Sprite sprite = null;
            string outcome = Outcome(() => sprite = Sprite.Create(null, new Rect(0, 0, 64, 64), Centre(), 100.0f));
            return outcome + " " + (sprite == null ? "null" : "sprite");
        }

        // Script geometry on a full-rectangle sprite: refused, the mesh as it was.
        public static string OverrideQuad(string name)
        {
            Sprite sprite = Quad(new Texture2D(64, 64), 100.0f);
            sprite.name = name;
            Vector2[] points = new Vector2[3];
            points[1].x = 64;
            points[2].y = 64;
            sprite.OverrideGeometry(points, new ushort[] { 0, 1, 2 });
            return sprite.vertices.Length + " " + sprite.triangles.Length;
        }

        // Script geometry on a sprite of the tight mesh type: a triangle to the far corner of its
        // 64 x 64 rectangle replaces the mesh.
        public static string OverrideTight()
        {
            Sprite sprite = Sprite.Create(new Texture2D(64, 64), new Rect(0, 0, 64, 64), Centre(), 100.0f, 0,
                                          SpriteMeshType.Tight);
            Vector2[] points = new Vector2[3];
            points[1].x = 64;
            points[2].x = 64;
            points[2].y = 64;
            sprite.OverrideGeometry(points, new ushort[] { 0, 1, 2 });
            Vector2 corner = sprite.vertices[2];
            return sprite.vertices.Length + " " + sprite.triangles.Length + " corner " + F(corner.x) + "," + F(corner.y);
        }

        public static string MinSizeAndUVs()
        {
            Sprite sprite = Quad(new Texture2D(64, 64), 100.0f);
            Vector2 min = DataUtility.GetMinSize(sprite);
            Vector4 outer = DataUtility.GetOuterUV(sprite);
            Vector4 padding = DataUtility.GetPadding(sprite);
            return F(min.x) + "," + F(min.y) + " outer " + F(outer.x) + "," + F(outer.y) + "," + F(outer.z) + "," +
                   F(outer.w) + " padding " + F(padding.x) + "," + F(padding.w);
        }

        // Shows a quad sprite, tints and mirrors it, then clears the sprite.
        public static string ShowAndClear(SpriteRenderer renderer)
        {
            Sprite sprite = Quad(new Texture2D(64, 64), 100.0f);
            renderer.sprite = sprite;
            bool set = renderer.sprite == sprite;
            Color tint;
            tint.r = 1;
            tint.g = 0.5f;
            tint.b = 0.25f;
            tint.a = 1;
            renderer.color = tint;
            renderer.flipX = true;
            renderer.flipY = false;
            renderer.sprite = null;
            return "set " + set + " cleared " + (renderer.sprite == null) + (renderer.color.g == 0.5f ? "" : " tint lost");
        }

        public static string NullSelf()
        {
            Sprite sprite = Quad(new Texture2D(64, 64), 100.0f);
            ZanthEngine.Object.DestroyImmediate(sprite);
            return Outcome(() => { Rect r = sprite.rect; }) + " " + Outcome(() => DataUtility.GetMinSize(sprite));
        }
    }
}
