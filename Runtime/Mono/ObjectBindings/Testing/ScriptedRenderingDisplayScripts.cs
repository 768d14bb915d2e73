// Scripts that draw on the device the native test made (the OpenGL device of the private display,
// or a recording device): each renders or draws as it is told and hands back what the test reads.
using ZanthEngine;

namespace ZanthTests
{
    public static class ScriptedRenderingCalls
    {
        static Color Opaque(float r, float g, float b)
        {
            Color color;
            color.r = r;
            color.g = g;
            color.b = b;
            color.a = 1.0f;
            return color;
        }

        static string Name(ZanthEngine.Object o) { return o == null ? "null" : o.name; }

        // A side x side render texture with a depth buffer becomes the camera's target, cleared to
        // the colour by the camera's own clear.
        public static RenderTexture TargetOf(Camera camera, int side, float r, float g, float b)
        {
            RenderTexture target = new RenderTexture(side, side, 24);
            camera.targetTexture = target;
            camera.clearFlags = CameraClearFlags.SolidColor;
            camera.backgroundColor = Opaque(r, g, b);
            return target;
        }

        // One on-demand render of the camera, with the replacement shader and tag when withShader;
        // the name of the current camera after it.
        public static string Render(Camera camera, bool withShader, Shader shader, string tag)
        {
            if (withShader)
                camera.RenderWithShader(shader, tag);
            else
                camera.Render();
            return Name(Camera.current);
        }

        public static void SetBackground(Camera camera, float r, float g, float b) { camera.backgroundColor = Opaque(r, g, b); }
    }
}
