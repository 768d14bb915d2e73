// Scripts that draw on the device the native test made (the OpenGL device of the private display,
// or a recording device): each renders or draws as it is told and hands back what the test reads.
using ZanthEngine;
using ZanthEngine.Rendering;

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

        public static void RenderOnce(Camera camera) { camera.Render(); }

        public static void SetBackground(Camera camera, float r, float g, float b) { camera.backgroundColor = Opaque(r, g, b); }
        public static RenderTexture Texture(int side) { return new RenderTexture(side, side, 24); }

        // A material of the shader whose colour is white, so that the vertex colours come through.
        public static Material White(Shader shader)
        {
            Material material = new Material(shader);
            material.color = Opaque(1.0f, 1.0f, 1.0f);
            return material;
        }

        // The target cleared to blue, then pass 0 of the material set and a red triangle drawn in the
        // orthographic unit square: (0.25, 0.25), (0.75, 0.25), (0.5, 0.75).
        public static string Triangle(RenderTexture target, Material material)
        {
            Graphics.SetRenderTarget(target);
            GL.Clear(true, true, Opaque(0.0f, 0.0f, 1.0f));
            bool set = material.SetPass(0);
            GL.PushMatrix();
            GL.LoadOrtho();
            GL.Begin(GL.TRIANGLES);
            GL.Color(Opaque(1.0f, 0.0f, 0.0f));
            GL.Vertex3(0.25f, 0.25f, 0.0f);
            GL.Vertex3(0.75f, 0.25f, 0.0f);
            GL.Vertex3(0.5f, 0.75f, 0.0f);
            GL.End();
            GL.PopMatrix();
            Graphics.SetRenderTarget(null);
            return set ? "set" : "not set";
        }

        // The target cleared to blue, then a green strip of vertexCount vertices in pairs over the
        // band from y 0.375 to 0.625: the pairs before vertex 768 crowd into the left quarter, the
        // rest into the right one, so that only the two triangles joining vertices 766 to 769 cover
        // the middle half.
        public static void Strip(RenderTexture target, Material material, int vertexCount)
        {
            Graphics.SetRenderTarget(target);
            GL.Clear(true, true, Opaque(0.0f, 0.0f, 1.0f));
            material.SetPass(0);
            GL.PushMatrix();
            GL.LoadOrtho();
            GL.Begin(GL.TRIANGLE_STRIP);
            GL.Color(Opaque(0.0f, 1.0f, 0.0f));
            int pairs = vertexCount / 2;
            const int kJoin = 384;
            for (int i = 0; i < pairs; ++i)
            {
                float x = i < kJoin ? 0.25f * i / (kJoin - 1) : 0.75f + 0.25f * (i - kJoin) / (pairs - 1 - kJoin);
                GL.Vertex3(x, 0.375f, 0.0f);
                GL.Vertex3(x, 0.625f, 0.0f);
            }
            GL.End();
            GL.PopMatrix();
            Graphics.SetRenderTarget(null);
        }

        // A command buffer that clears the first texture red and blits it into the second, run at once.
        public static void ClearAndBlit(RenderTexture first, RenderTexture second)
        {
            CommandBuffer buffer = new CommandBuffer();
            buffer.SetRenderTarget(first);
            buffer.ClearRenderTarget(true, true, Opaque(1.0f, 0.0f, 0.0f));
            buffer.Blit(first, second);
            Graphics.ExecuteCommandBuffer(buffer);
            buffer.Release();
        }

        // Kernel "CSMain" of the shader dispatched over count values of a new buffer bound as
        // "Values", read back with GetData: the values joined by commas.
        public static string DispatchAndRead(ComputeShader shader, int count)
        {
            ComputeBuffer buffer = new ComputeBuffer(count, 4);
            int kernel = shader.FindKernel("CSMain");
            shader.SetBuffer(kernel, "Values", buffer);
            shader.Dispatch(kernel, count / 64, 1, 1);
            int[] values = new int[count];
            buffer.GetData(values);
            buffer.Release();
            string[] texts = new string[count];
            for (int i = 0; i < count; ++i)
                texts[i] = values[i].ToString();
            return string.Join(",", texts);
        }
    }
}
