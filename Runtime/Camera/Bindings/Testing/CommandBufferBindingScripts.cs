// Scripts that drive the CommandBuffer bindings: new buffers for the native test to read, and the
// outcomes of calls as text (the exception's type and message, or "").
using System;
using System.Collections.Generic;
using ZanthEngine;
using ZanthEngine.Rendering;

namespace ZanthTests
{
    public static class CommandBufferCalls
    {
        static string Outcome(Action action)
        {
            try
            {
                action();
                return "";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static CommandBuffer NewBuffer() { return new CommandBuffer(); }
        public static string Release(CommandBuffer buffer) { buffer.Release(); return ""; }

        public static string Names(CommandBuffer buffer)
        {
            string first = buffer.name;
            buffer.name = null;
            string cleared = buffer.name;
            buffer.name = "Blur\0tail";
            return first + "|" + cleared + "|" + buffer.name;
        }

        public static string TemporaryDepth(CommandBuffer buffer, int bits)
        {
            buffer.GetTemporaryRT(5, 64, 32, bits, FilterMode.Point, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1);
            return "";
        }

        public static string Clear(CommandBuffer buffer, bool depth, bool color)
        {
            Color c = new Color();
            buffer.ClearRenderTarget(depth, color, c);
            return "";
        }

        // null, empty or nine colour targets, then (count 1) one.
        public static string MultipleTargets(CommandBuffer buffer, int count)
        {
            RenderTargetIdentifier[] colors = count < 0 ? null : new RenderTargetIdentifier[count];
            for (int i = 0; i < Math.Max(count, 0); ++i)
                colors[i] = new RenderTargetIdentifier(100 + i);
            return Outcome(() => buffer.SetRenderTarget(colors, new RenderTargetIdentifier(BuiltinRenderTextureType.CameraTarget)));
        }

        public static string Instanced(CommandBuffer buffer, int length, int count)
        {
            return Outcome(() => buffer.DrawMeshInstanced(null, 0, null, 0, new Matrix4x4[length], count));
        }

        public static string NullPluginEvent(CommandBuffer buffer)
        {
            return Outcome(() => buffer.IssuePluginEvent(IntPtr.Zero, 3));
        }

        // After a second release: the argument failures first, then GetRef.
        public static string Released()
        {
            CommandBuffer buffer = new CommandBuffer();
            buffer.Release();
            List<string> outcomes = new List<string>();
            outcomes.Add(Outcome(() => buffer.Release()));
            outcomes.Add(Outcome(() => buffer.SetGlobalFloatArray(1, (float[])null)));
            outcomes.Add(Outcome(() => buffer.SetGlobalVectorArray(1, new Vector4[0])));
            outcomes.Add(Outcome(() => buffer.SetGlobalMatrixArray(1, (List<Matrix4x4>)null)));
            outcomes.Add(Outcome(() => buffer.DrawMesh(null, new Matrix4x4(), null)));
            outcomes.Add(Outcome(() => buffer.DrawRenderer(null, null)));
            outcomes.Add(Outcome(() => buffer.SetRenderTarget(new RenderTargetIdentifier[9], new RenderTargetIdentifier(0))));
            outcomes.Add(Outcome(() => { string n = buffer.name; }));
            outcomes.Add(Outcome(() => buffer.SetGlobalFloatArray(1, new float[1])));
            outcomes.Add(Outcome(() => buffer.Clear()));
            return string.Join("|", outcomes.ToArray());
        }
    }
}
