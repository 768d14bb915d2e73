// The texture classes' managed side beside their generated externs: the enumerations scripts pass
// and the properties that wrap the natives of a slightly different shape.
using System;

namespace ZanthEngine
{
    public enum FilterMode
    {
        Point = 0,
        Bilinear = 1,
        Trilinear = 2,
    }

    public enum TextureWrapMode
    {
        Repeat = 0,
        Clamp = 1,
    }

    public enum AnisotropicFiltering
    {
        Disable = 0,
        Enable = 1,
        ForceEnable = 2,
    }

    public partial class Texture : Object
    {
        public virtual int width
        {
            get { return Internal_GetWidth(this); }
            set { throw new Exception("not implemented"); }
        }

        public virtual int height
        {
            get { return Internal_GetHeight(this); }
            set { throw new Exception("not implemented"); }
        }

        public virtual int dimension
        {
            get { return Internal_GetDimension(this); }
            set { throw new Exception("not implemented"); }
        }

        public Vector2 texelSize
        {
            get
            {
                Vector2 value;
                INTERNAL_get_texelSize(out value);
                return value;
            }
        }

        public IntPtr GetNativeTexturePtr()
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeTexturePtr(this, out value);
            return value;
        }
    }

    public partial class Graphics
    {
        public static void CopyTexture(Texture src, Texture dst)
        {
            CopyTexture_Full(src, dst);
        }

        public static void CopyTexture(Texture src, int srcElement, int srcMip, Texture dst, int dstElement, int dstMip)
        {
            CopyTexture_Slice(src, srcElement, srcMip, dst, dstElement, dstMip);
        }

        public static void CopyTexture(Texture src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth,
                                       int srcHeight, Texture dst, int dstElement, int dstMip, int dstX, int dstY)
        {
            CopyTexture_Region(src, srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, dst, dstElement, dstMip, dstX,
                               dstY);
        }
    }
}
