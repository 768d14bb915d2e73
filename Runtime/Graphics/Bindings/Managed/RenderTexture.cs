// The render texture's managed side beside its generated externs: its enumerations, the render
// buffer value, constructors and the properties that wrap natives of another shape.
using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    public enum RenderTextureFormat
    {
        ARGB32 = 0,
        Depth = 1,
        ARGBHalf = 2,
        Shadowmap = 3,
        RGB565 = 4,
        ARGB4444 = 5,
        ARGB1555 = 6,
        Default = 7,
        ARGB2101010 = 8,
        DefaultHDR = 9,
        ARGBFloat = 11,
        RGFloat = 12,
        RGHalf = 13,
        RFloat = 14,
        RHalf = 15,
        R8 = 16,
        ARGBInt = 17,
        RGInt = 18,
        RInt = 19,
        BGRA32 = 20,
        RGB111110Float = 22,
    }

    public enum RenderTextureReadWrite
    {
        Default = 0,
        Linear = 1,
        sRGB = 2,
    }

    public enum CubemapFace
    {
        Unknown = -1,
        PositiveX = 0,
        NegativeX = 1,
        PositiveY = 2,
        NegativeY = 3,
        PositiveZ = 4,
        NegativeZ = 5,
    }

    // One surface of a render texture: the texture's instance id and the device's surface.
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderBuffer
    {
        internal int m_RenderTextureInstanceID;
        internal IntPtr m_BufferPtr;

        // The surface's pending actions, which the next simple render-target change takes.
        internal int loadAction
        {
            get { return RenderBufferHelper.GetLoadAction(ref this); }
            set { RenderBufferHelper.SetLoadAction(ref this, value); }
        }

        internal int storeAction
        {
            get { return RenderBufferHelper.GetStoreAction(ref this); }
            set { RenderBufferHelper.SetStoreAction(ref this, value); }
        }

        public IntPtr GetNativeRenderBufferPtr()
        {
            return RenderBufferHelper.GetNativeRenderBufferPtr(m_BufferPtr);
        }
    }

    public partial class RenderTexture : Texture
    {
        public RenderTexture(int width, int height, int depth, RenderTextureFormat format, RenderTextureReadWrite readWrite)
        {
            Internal_CreateRenderTexture(this);
            this.width = width;
            this.height = height;
            this.depth = depth;
            this.format = format;
            Internal_SetSRGBReadWrite(this, readWrite == RenderTextureReadWrite.sRGB);
        }

        public RenderTexture(int width, int height, int depth, RenderTextureFormat format)
            : this(width, height, depth, format, RenderTextureReadWrite.Default)
        {
        }

        public RenderTexture(int width, int height, int depth)
            : this(width, height, depth, RenderTextureFormat.Default, RenderTextureReadWrite.Default)
        {
        }

        public static RenderTexture GetTemporary(int width, int height)
        {
            return GetTemporary(width, height, 0, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1);
        }

        public static RenderTexture GetTemporary(int width, int height, int depthBuffer)
        {
            return GetTemporary(width, height, depthBuffer, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1);
        }

        public static RenderTexture GetTemporary(int width, int height, int depthBuffer, RenderTextureFormat format)
        {
            return GetTemporary(width, height, depthBuffer, format, RenderTextureReadWrite.Default, 1);
        }

        public static RenderTexture GetTemporary(int width, int height, int depthBuffer, RenderTextureFormat format,
                                                 RenderTextureReadWrite readWrite)
        {
            return GetTemporary(width, height, depthBuffer, format, readWrite, 1);
        }

        public override int width
        {
            get { return Internal_GetWidth(this); }
            set { Internal_SetWidth(this, value); }
        }

        public override int height
        {
            get { return Internal_GetHeight(this); }
            set { Internal_SetHeight(this, value); }
        }

        public override int dimension
        {
            get { return Internal_GetDimension(this); }
            set { Internal_SetDimension(this, value); }
        }

        public RenderTextureReadWrite readWrite
        {
            get { return sRGB ? RenderTextureReadWrite.sRGB : RenderTextureReadWrite.Linear; }
        }

        public bool Create()
        {
            return INTERNAL_CALL_Create(this);
        }

        public void Release()
        {
            INTERNAL_CALL_Release(this);
        }

        public bool IsCreated()
        {
            return INTERNAL_CALL_IsCreated(this);
        }

        public void DiscardContents()
        {
            INTERNAL_CALL_DiscardContents(this);
        }

        public void MarkRestoreExpected()
        {
            INTERNAL_CALL_MarkRestoreExpected(this);
        }

        public void GenerateMips()
        {
            INTERNAL_CALL_GenerateMips(this);
        }

        public RenderBuffer colorBuffer
        {
            get
            {
                RenderBuffer buffer;
                GetColorBuffer(out buffer);
                return buffer;
            }
        }

        public RenderBuffer depthBuffer
        {
            get
            {
                RenderBuffer buffer;
                GetDepthBuffer(out buffer);
                return buffer;
            }
        }

        public IntPtr GetNativeDepthBufferPtr()
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeDepthBufferPtr(this, out value);
            return value;
        }
    }
}
