// The 2D texture's managed side beside its generated externs: constructors and the overloads that
// wrap the natives.
using System;

namespace ZanthEngine
{
    public enum TextureFormat
    {
        Alpha8 = 1,
        ARGB4444 = 2,
        RGB24 = 3,
        RGBA32 = 4,
        ARGB32 = 5,
        RGB565 = 7,
        R16 = 9,
        DXT1 = 10,
        DXT5 = 12,
        RGBA4444 = 13,
        BGRA32 = 14,
        RHalf = 15,
        RGHalf = 16,
        RGBAHalf = 17,
        RFloat = 18,
        RGFloat = 19,
        RGBAFloat = 20,
        YUY2 = 21,
        BC6H = 24,
        BC7 = 25,
        BC4 = 26,
        BC5 = 27,
        DXT1Crunched = 28,
        DXT5Crunched = 29,
        PVRTC_RGB2 = 30,
        PVRTC_RGBA2 = 31,
        PVRTC_RGB4 = 32,
        PVRTC_RGBA4 = 33,
        ETC_RGB4 = 34,
        ATC_RGB4 = 35,
        ATC_RGBA8 = 36,
        EAC_R = 41,
        EAC_R_SIGNED = 42,
        EAC_RG = 43,
        EAC_RG_SIGNED = 44,
        ETC2_RGB = 45,
        ETC2_RGBA1 = 46,
        ETC2_RGBA8 = 47,
        ASTC_RGB_4x4 = 48,
        ASTC_RGB_5x5 = 49,
        ASTC_RGB_6x6 = 50,
        ASTC_RGB_8x8 = 51,
        ASTC_RGB_10x10 = 52,
        ASTC_RGB_12x12 = 53,
        ASTC_RGBA_4x4 = 54,
        ASTC_RGBA_5x5 = 55,
        ASTC_RGBA_6x6 = 56,
        ASTC_RGBA_8x8 = 57,
        ASTC_RGBA_10x10 = 58,
        ASTC_RGBA_12x12 = 59,
        ETC_RGB4_3DS = 60,
        ETC_RGBA8_3DS = 61,
    }

    public partial class Texture2D : Texture
    {
        public Texture2D(int width, int height)
        {
            Internal_Create(this, width, height, TextureFormat.ARGB32, true, false, IntPtr.Zero);
        }

        public Texture2D(int width, int height, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, width, height, format, mipmap, false, IntPtr.Zero);
        }

        public Texture2D(int width, int height, TextureFormat format, bool mipmap, bool linear)
        {
            Internal_Create(this, width, height, format, mipmap, linear, IntPtr.Zero);
        }

        internal Texture2D(int width, int height, TextureFormat format, bool mipmap, bool linear, IntPtr nativeTex)
        {
            Internal_Create(this, width, height, format, mipmap, linear, nativeTex);
        }

        public static Texture2D CreateExternalTexture(int width, int height, TextureFormat format, bool mipmap,
                                                      bool linear, IntPtr nativeTex)
        {
            return new Texture2D(width, height, format, mipmap, linear, nativeTex);
        }

        public void SetPixel(int x, int y, Color color)
        {
            INTERNAL_CALL_SetPixel(this, x, y, ref color);
        }

        public Color GetPixel(int x, int y)
        {
            Color value;
            INTERNAL_CALL_GetPixel(this, x, y, out value);
            return value;
        }

        public Color GetPixelBilinear(float u, float v)
        {
            Color value;
            INTERNAL_CALL_GetPixelBilinear(this, u, v, out value);
            return value;
        }

        public void SetPixels(Color[] colors)
        {
            SetPixels(colors, 0);
        }

        // A side at a mip level: halved per level, at least 1.
        static int MipSide(int side, int miplevel)
        {
            int value = side >> miplevel;
            return value < 1 ? 1 : value;
        }

        public void SetPixels(Color[] colors, int miplevel)
        {
            SetPixels(0, 0, MipSide(width, miplevel), MipSide(height, miplevel), colors, miplevel);
        }

        public void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors)
        {
            SetPixels(x, y, blockWidth, blockHeight, colors, 0);
        }

        public void SetPixels32(Color32[] colors)
        {
            SetAllPixels32(colors, 0);
        }

        public void SetPixels32(Color32[] colors, int miplevel)
        {
            SetAllPixels32(colors, miplevel);
        }

        public void SetPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors)
        {
            SetBlockOfPixels32(x, y, blockWidth, blockHeight, colors, 0);
        }

        public void SetPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors, int miplevel)
        {
            SetBlockOfPixels32(x, y, blockWidth, blockHeight, colors, miplevel);
        }

        public bool LoadImage(byte[] data)
        {
            return LoadImage(data, false);
        }

        public void LoadRawTextureData(byte[] data)
        {
            LoadRawTextureData_ImplArray(data);
        }

        public void LoadRawTextureData(IntPtr data, int size)
        {
            LoadRawTextureData_ImplPointer(data, size);
        }

        public Color[] GetPixels()
        {
            return GetPixels(0);
        }

        public Color[] GetPixels(int miplevel)
        {
            return GetPixels(0, 0, MipSide(width, miplevel), MipSide(height, miplevel), miplevel);
        }

        public Color[] GetPixels(int x, int y, int blockWidth, int blockHeight)
        {
            return GetPixels(x, y, blockWidth, blockHeight, 0);
        }

        public Color32[] GetPixels32()
        {
            return GetPixels32(0);
        }

        public void Apply()
        {
            Apply(true, false);
        }

        public void Apply(bool updateMipmaps)
        {
            Apply(updateMipmaps, false);
        }

        public bool Resize(int width, int height)
        {
            return Internal_ResizeWH(width, height);
        }

        public void Compress(bool highQuality)
        {
            INTERNAL_CALL_Compress(this, highQuality);
        }

        public Rect[] PackTextures(Texture2D[] textures, int padding)
        {
            return PackTextures(textures, padding, 2048, false);
        }

        public Rect[] PackTextures(Texture2D[] textures, int padding, int maximumAtlasSize)
        {
            return PackTextures(textures, padding, maximumAtlasSize, false);
        }

        public void ReadPixels(Rect source, int destX, int destY)
        {
            ReadPixels(source, destX, destY, true);
        }

        public void ReadPixels(Rect source, int destX, int destY, bool recalculateMipMaps)
        {
            INTERNAL_CALL_ReadPixels(this, ref source, destX, destY, recalculateMipMaps);
        }

        public byte[] EncodeToJPG()
        {
            return EncodeToJPG(75);
        }
    }
}
