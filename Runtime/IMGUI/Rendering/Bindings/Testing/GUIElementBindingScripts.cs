using System;
using System.Globalization;
using ZanthEngine;

namespace ZanthGUIElementTests
{
    // What the screen overlay binding tests run through the scripting runtime; each check answers a
    // text.
    public static class GUIElementChecks
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string R(Rect r) { return "(" + F(r.x) + ", " + F(r.y) + ", " + F(r.width) + ", " + F(r.height) + ")"; }
        static Vector3 P(float x, float y, float z) { return new Vector3 { x = x, y = y, z = z }; }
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

        // The rectangle for the camera and for the whole screen; hits at the left edge and inside
        // (any z), misses at the right edge.
        public static string Rectangles(GUITexture element, Camera camera)
        {
            return R(element.GetScreenRect(camera)) + " " + R(element.GetScreenRect()) + " " +
                   element.HitTest(P(480f, 270f, -9f), camera) + element.HitTest(P(960f, 540f, 3f)) + element.HitTest(P(1440f, 540f, 0f), camera);
        }

        public static string LayerHits(GUILayer layer, GUITexture element)
        {
            return (layer.HitTest(P(960f, 540f, 0f)) == element) + " " + (layer.HitTest(P(100f, 100f, 0f)) == null);
        }

        public static string Fields(GUITexture element, Texture texture)
        {
            element.color = new Color { r = 0.25f, g = 2f, b = -1f, a = 0.5f };
            element.pixelInset = new Rect { x = -32f, y = -16f, width = 64f, height = 48f };
            element.texture = texture;
            Color c = element.color;
            string text = F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a) + " " + R(element.pixelInset) + " " + (element.texture == texture);
            element.texture = null;
            return text + " " + (element.texture == null);
        }

        public static RectOffset GetBorder(GUITexture element) { return element.border; }
        public static void SetBorder(GUITexture element, RectOffset border) { element.border = border; }

        public static string Failures(GUITexture gone, GUILayer goneLayer, GUITexture element)
        {
            return Raised(() => gone.GetScreenRect()) + " " + Raised(() => gone.HitTest(P(0f, 0f, 0f))) + " " +
                   Raised(() => goneLayer.HitTest(P(0f, 0f, 0f))) + " " + Raised(() => { Color c = gone.color; }) + " " +
                   Raised(() => gone.border = null) + " " + Raised(() => element.border = null);
        }
    }
}
