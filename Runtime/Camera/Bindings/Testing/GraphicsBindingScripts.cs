// Scripts that drive the RenderBufferHelper and Graphics bindings and answer in text: values, or the
// exception's type and message.
using System;
using System.Collections.Generic;
using System.Reflection;
using ZanthEngine;

namespace ZanthTests
{
    public static class GraphicsCalls
    {
        static string Outcome(Action action)
        {
            try
            {
                action();
                return "";
            }
            catch (TargetInvocationException e)
            {
                return e.InnerException.GetType().Name + ": " + e.InnerException.Message;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        static object CallPrivate(Type type, string name, params object[] arguments)
        {
            MethodInfo method = type.GetMethod(name, BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Static);
            return method.Invoke(null, arguments);
        }

        public static string MaxInstances()
        {
            return CallPrivate(typeof(Graphics), "Internal_GetMaxDrawMeshInstanceCount").ToString();
        }

        // Both immediate forms, with the mesh given (or null).
        public static string DrawMeshNow(Mesh mesh)
        {
            Vector3 position = new Vector3();
            Quaternion rotation = new Quaternion();
            rotation.w = 1;
            Matrix4x4 matrix = new Matrix4x4();
            matrix.m00 = 1; matrix.m11 = 1; matrix.m22 = 1; matrix.m33 = 1;
            return Outcome(() => Graphics.DrawMeshNow(mesh, position, rotation)) + "|" +
                   Outcome(() => Graphics.DrawMeshNow(mesh, matrix, -1));
        }

        // The helper's internal members on a copy of the buffer: the copy names the same surface.
        static int Helper(string name, RenderBuffer buffer, params object[] rest)
        {
            object[] arguments = new object[1 + rest.Length];
            arguments[0] = buffer;
            rest.CopyTo(arguments, 1);
            object result = CallPrivate(typeof(RenderBufferHelper), name, arguments);
            return result == null ? 0 : (int)result;
        }

        static string Read(RenderBuffer buffer)
        {
            return Helper("GetLoadAction", buffer) + "," + Helper("GetStoreAction", buffer);
        }

        // The colour buffer's load and store actions after setting them, before and after release.
        public static string Actions(int load, int store)
        {
            RenderTexture texture = new RenderTexture(4, 4, 0, RenderTextureFormat.Default);
            texture.Create();
            RenderBuffer buffer = texture.colorBuffer;
            Helper("SetLoadAction", buffer, load);
            Helper("SetStoreAction", buffer, store);
            string answer = Read(buffer);
            texture.Release();
            // The released surface is refused: it reads 0 and takes nothing.
            Helper("SetLoadAction", buffer, 5);
            answer += "|" + Read(buffer);
            // Nor does a buffer with no surface.
            RenderBuffer empty = new RenderBuffer();
            Helper("SetLoadAction", empty, 3);
            answer += "|" + Helper("GetLoadAction", empty);
            ZanthEngine.Object.DestroyImmediate(texture);
            return answer;
        }

        // Pending actions apply to one simple target change; the full form leaves them; then the
        // refusals in their order: no colours, a bad depth, a stale colour.
        public static string RenderTargets()
        {
            RenderTexture texture = new RenderTexture(4, 4, 16, RenderTextureFormat.Default);
            texture.Create();
            RenderTexture other = new RenderTexture(4, 4, 16, RenderTextureFormat.Default);
            other.Create();
            RenderBuffer color = texture.colorBuffer;
            RenderBuffer depth = texture.depthBuffer;
            List<string> outcomes = new List<string>();
            Helper("SetLoadAction", color, 0x1FF);
            outcomes.Add(Helper("GetLoadAction", color).ToString());
            outcomes.Add(Outcome(() => Graphics.SetRenderTarget(color, depth)));
            outcomes.Add(Helper("GetLoadAction", color).ToString());
            Helper("SetLoadAction", color, 2);
            outcomes.Add(Outcome(() => Graphics.SetRenderTarget(new RenderBuffer[] { color }, depth,
                                                                new ZanthEngine.Rendering.RenderBufferLoadAction[0],
                                                                new ZanthEngine.Rendering.RenderBufferStoreAction[0],
                                                                ZanthEngine.Rendering.RenderBufferLoadAction.Load,
                                                                ZanthEngine.Rendering.RenderBufferStoreAction.Store)));
            outcomes.Add(Helper("GetLoadAction", color).ToString());
            outcomes.Add(Outcome(() => Graphics.SetRenderTarget(new RenderBuffer[0], new RenderBuffer())));
            outcomes.Add(Outcome(() => Graphics.SetRenderTarget((RenderBuffer[])null, depth)));
            outcomes.Add(Outcome(() => Graphics.SetRenderTarget(color, new RenderBuffer())));
            texture.Release();
            outcomes.Add(Outcome(() => Graphics.SetRenderTarget(color, other.depthBuffer)));
            Graphics.SetRenderTarget((RenderTexture)null);
            ZanthEngine.Object.DestroyImmediate(texture);
            ZanthEngine.Object.DestroyImmediate(other);
            return string.Join("|", outcomes.ToArray());
        }

        public static string RandomWriteTexture(int index, RenderTexture texture)
        {
            return Outcome(() => Graphics.SetRandomWriteTarget(index, texture));
        }

        public static string RandomWriteBuffer(int index, bool withBuffer, bool preserve)
        {
            ComputeBuffer buffer = withBuffer ? new ComputeBuffer(1, 4, ComputeBufferType.Counter) : null;
            string answer = Outcome(() => Graphics.SetRandomWriteTarget(index, buffer, preserve));
            if (buffer != null)
                buffer.Release();
            return answer;
        }

        public static string Blits(Material material, bool withOffsets)
        {
            Vector2[] offsets = withOffsets ? new Vector2[2] : null;
            return Outcome(() => Graphics.Blit(null, null, material, 0)) + "|" +
                   Outcome(() => Graphics.BlitMultiTap(null, null, material, offsets));
        }

        public static string DrawProceduralIndirect()
        {
            return Outcome(() => Graphics.DrawProceduralIndirect(MeshTopology.Triangles, null));
        }

        // A buffer that sets a global float, run at once; then a null and a released buffer.
        public static string Execute(int nameID, float value)
        {
            ZanthEngine.Rendering.CommandBuffer buffer = new ZanthEngine.Rendering.CommandBuffer();
            buffer.SetGlobalFloat(nameID, value);
            string answer = Outcome(() => Graphics.ExecuteCommandBuffer(buffer));
            answer += "|" + Outcome(() => Graphics.ExecuteCommandBuffer(null));
            buffer.Release();
            return answer + "|" + Outcome(() => Graphics.ExecuteCommandBuffer(buffer));
        }

        public static string QueueMesh()
        {
            Matrix4x4 matrix = new Matrix4x4();
            matrix.m00 = 1; matrix.m11 = 1; matrix.m22 = 1; matrix.m33 = 1;
            return Outcome(() => Graphics.DrawMesh(null, matrix, null, 3));
        }

        // An instanced draw of `length` matrices (a null array for -1) asking for `count`, as an array or
        // as a list (which passes its own count).
        public static string DrawInstanced(Mesh mesh, Material material, int length, int count, bool asList)
        {
            Matrix4x4[] matrices = length < 0 ? null : new Matrix4x4[length];
            if (!asList)
                return Outcome(() => Graphics.DrawMeshInstanced(mesh, 0, material, matrices, count));
            List<Matrix4x4> list = matrices == null ? null : new List<Matrix4x4>(matrices);
            return Outcome(() => Graphics.DrawMeshInstanced(mesh, 0, material, list));
        }

        // The light given at every place of an array of `length` but the null ones listed.
        public static string VertexLights(ZanthEngine.Light light, int length, int firstNull, int secondNull)
        {
            ZanthEngine.Light[] lights = length < 0 ? null : new ZanthEngine.Light[length];
            for (int i = 0; i < length; ++i)
                lights[i] = i == firstNull || i == secondNull ? null : light;
            return Outcome(() => Graphics.SetupVertexLights(lights));
        }

        // A texture drawn at once, with a render texture or none.
        public static string DrawTexture(bool withTexture, Material material, int pass)
        {
            RenderTexture texture = withTexture ? new RenderTexture(4, 4, 0, RenderTextureFormat.Default) : null;
            string answer = Outcome(() => Graphics.DrawTexture(new Rect(0, 0, 16, 16), texture, material, pass));
            if (texture != null)
                ZanthEngine.Object.DestroyImmediate(texture);
            return answer;
        }

        public static string Tier(int tier)
        {
            int before = Graphics.activeTier;
            Graphics.activeTier = tier;
            int after = Graphics.activeTier;
            Graphics.activeTier = before;
            return after.ToString();
        }
    }
}
