// Compute shaders and buffers as scripts see them beside their generated externs: the overloads that
// take names, and a buffer's life. A buffer is released by Release or Dispose, or by its finalizer
// when a script forgets it; either way the native buffer goes once.
using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    [Flags]
    public enum ComputeBufferType
    {
        Default = 0,
        Raw = 1,
        Append = 2,
        Counter = 4,
        DrawIndirect = 256,
        GPUMemory = 512,
    }

    public sealed partial class ComputeShader : Object
    {
        ComputeShader() {}

        public void SetFloat(string name, float val) { SetFloat(Shader.PropertyToID(name), val); }
        public void SetInt(string name, int val) { SetInt(Shader.PropertyToID(name), val); }
        public void SetVector(int nameID, Vector4 val) { INTERNAL_CALL_SetVector(this, nameID, ref val); }
        public void SetVector(string name, Vector4 val) { SetVector(Shader.PropertyToID(name), val); }
        public void SetFloats(int nameID, params float[] values) { Internal_SetFloats(nameID, values); }
        public void SetFloats(string name, params float[] values) { Internal_SetFloats(Shader.PropertyToID(name), values); }
        public void SetInts(int nameID, params int[] values) { Internal_SetInts(nameID, values); }
        public void SetInts(string name, params int[] values) { Internal_SetInts(Shader.PropertyToID(name), values); }
        public void SetTexture(int kernelIndex, string name, Texture texture) { SetTexture(kernelIndex, Shader.PropertyToID(name), texture); }
        public void SetTextureFromGlobal(int kernelIndex, string name, string globalTextureName)
        {
            SetTextureFromGlobal(kernelIndex, Shader.PropertyToID(name), Shader.PropertyToID(globalTextureName));
        }
        public void SetBuffer(int kernelIndex, string name, ComputeBuffer buffer) { SetBuffer(kernelIndex, Shader.PropertyToID(name), buffer); }
        public void DispatchIndirect(int kernelIndex, ComputeBuffer argsBuffer, uint argsOffset)
        {
            Internal_DispatchIndirect(kernelIndex, argsBuffer, argsOffset);
        }
        public void DispatchIndirect(int kernelIndex, ComputeBuffer argsBuffer) { Internal_DispatchIndirect(kernelIndex, argsBuffer, 0); }
    }

    // A script's handle on a device buffer; the engine reads the native buffer from the first field.
    public sealed partial class ComputeBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public ComputeBuffer(int count, int stride) : this(count, stride, ComputeBufferType.Default) {}

        public ComputeBuffer(int count, int stride, ComputeBufferType type)
        {
            m_Ptr = IntPtr.Zero;
            InitBuffer(this, count, stride, type);
        }

        ~ComputeBuffer() { Dispose(false); }

        public void Dispose()
        {
            Dispose(true);
            GC.SuppressFinalize(this);
        }

        void Dispose(bool disposing)
        {
            DestroyBuffer(this);
            m_Ptr = IntPtr.Zero;
        }

        public void Release() { Dispose(); }

        public void SetData(Array data) { InternalSetData(data, Marshal.SizeOf(data.GetType().GetElementType())); }
        public void GetData(Array data) { InternalGetData(data, Marshal.SizeOf(data.GetType().GetElementType())); }

        public IntPtr GetNativeBufferPtr()
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeBufferPtr(this, out value);
            return value;
        }
    }
}
