// Scripts that drive the ComputeShader and ComputeBuffer bindings and answer in text: a value, or the
// exception's type and message; the native test arranges the shader and the device and checks what
// reached the engine.
using System;
using System.Collections.Generic;
using System.Reflection;
using ZanthEngine;

namespace ZanthTests
{
    public static class ComputeCalls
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

        static void CallPrivate(object target, string name, params object[] arguments)
        {
            MethodInfo method = typeof(ComputeBuffer).GetMethod(name, BindingFlags.NonPublic | BindingFlags.Instance);
            method.Invoke(target, arguments);
        }

        public static string FindKernel(ComputeShader shader, string name)
        {
            int kernel = -2;
            string raised = Outcome(() => { kernel = shader.FindKernel(name); });
            return raised != "" ? raised : kernel.ToString();
        }

        public static string HasKernel(ComputeShader shader, string name)
        {
            bool has = false;
            string raised = Outcome(() => { has = shader.HasKernel(name); });
            return raised != "" ? raised : (has ? "true" : "false");
        }

        // The sizes after the call (also when it raised), then what it raised.
        public static string GroupSizes(ComputeShader shader, int kernel)
        {
            uint x = 7, y = 7, z = 7;
            string raised = Outcome(() => shader.GetKernelThreadGroupSizes(kernel, out x, out y, out z));
            return x + "," + y + "," + z + "|" + raised;
        }

        public static string SetFloats(ComputeShader shader, string name, int count)
        {
            float[] values = null;
            if (count >= 0)
            {
                values = new float[count];
                for (int i = 0; i < count; ++i)
                    values[i] = i + 1;
            }
            return Outcome(() => shader.SetFloats(name, values));
        }

        public static string SetTexture(ComputeShader shader, int kernel, string name, Texture texture)
        {
            return Outcome(() => shader.SetTexture(kernel, name, texture));
        }

        public static string SetTextureFromGlobal(ComputeShader shader, int kernel, string name, string global)
        {
            return Outcome(() => shader.SetTextureFromGlobal(kernel, name, global));
        }

        // A buffer of the shape, given to the kernel, then dispatched; the buffer is released after.
        public static string SetBufferAndDispatch(ComputeShader shader, int kernel, string name, bool withBuffer)
        {
            ComputeBuffer buffer = withBuffer ? new ComputeBuffer(4, 4) : null;
            string raised = Outcome(() => shader.SetBuffer(kernel, name, buffer));
            raised += "|" + Outcome(() => shader.Dispatch(kernel, 2, 3, 4));
            raised += "|" + Outcome(() => shader.DispatchIndirect(kernel, buffer, 8));
            if (buffer != null)
                buffer.Release();
            return raised;
        }

        // Bytes of `elementBytes` each, `length` of them, through the caller's element size `given`.
        public static string TransferBytes(int count, int stride, int length, int given, bool read)
        {
            ComputeBuffer buffer = new ComputeBuffer(count, stride);
            Array data = new float[length];
            string raised = Outcome(() => CallPrivate(buffer, read ? "InternalGetData" : "InternalSetData", data, given));
            buffer.Release();
            return raised;
        }

        public static string SetDataBytes(int count, int stride, int bytes)
        {
            ComputeBuffer buffer = new ComputeBuffer(count, stride);
            buffer.SetData(new byte[bytes]);
            buffer.Release();
            return "";
        }

        // The first value after a read that the device fills with 0xAB.
        public static string ReadBack(int length)
        {
            ComputeBuffer buffer = new ComputeBuffer(length, 4);
            int[] values = new int[length];
            buffer.GetData(values);
            buffer.Release();
            return values.Length > 0 ? values[0].ToString("X") : "";
        }

        // Shape, a second release, then every member on the released buffer.
        public static string ReleaseTwice(int count, int stride)
        {
            ComputeBuffer buffer = new ComputeBuffer(count, stride);
            List<string> outcomes = new List<string>();
            outcomes.Add(buffer.count + "x" + buffer.stride);
            buffer.Release();
            outcomes.Add(Outcome(() => buffer.Release()));
            outcomes.Add(Outcome(() => { int c = buffer.count; }));
            outcomes.Add(Outcome(() => { int s = buffer.stride; }));
            outcomes.Add(Outcome(() => buffer.SetData(new float[1])));
            outcomes.Add(Outcome(() => buffer.GetData(new float[1])));
            outcomes.Add(Outcome(() => buffer.SetCounterValue(1)));
            outcomes.Add(Outcome(() => buffer.GetNativeBufferPtr()));
            outcomes.Add(Outcome(() => ComputeBuffer.CopyCount(buffer, null, 0)));
            return string.Join("|", outcomes.ToArray());
        }

        // A buffer left to the finalizer thread.
        public static string Forget(int count)
        {
            for (int i = 0; i < count; ++i)
                new ComputeBuffer(1, 4);
            GC.Collect();
            GC.WaitForPendingFinalizers();
            return "";
        }
    }
}
