// The cube-map, volume, array and sparse textures' managed side beside their generated externs:
// constructors and the overloads that wrap the natives.
using System;

namespace ZanthEngine
{
    public sealed partial class Cubemap : Texture
    {
        public Cubemap(int size, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, size, format, mipmap);
        }

        public void SetPixel(CubemapFace face, int x, int y, Color color)
        {
            INTERNAL_CALL_SetPixel(this, face, x, y, ref color);
        }

        public Color GetPixel(CubemapFace face, int x, int y)
        {
            Color value;
            INTERNAL_CALL_GetPixel(this, face, x, y, out value);
            return value;
        }

        public Color[] GetPixels(CubemapFace face)
        {
            return GetPixels(face, 0);
        }

        public void SetPixels(Color[] colors, CubemapFace face)
        {
            SetPixels(colors, face, 0);
        }

        public void Apply()
        {
            Apply(true, false);
        }

        public void Apply(bool updateMipmaps)
        {
            Apply(updateMipmaps, false);
        }
    }

    public sealed partial class Texture3D : Texture
    {
        public Texture3D(int width, int height, int depth, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, width, height, depth, format, mipmap);
        }

        public Color[] GetPixels()
        {
            return GetPixels(0);
        }

        public Color32[] GetPixels32()
        {
            return GetPixels32(0);
        }

        public void SetPixels(Color[] colors)
        {
            SetPixels(colors, 0);
        }

        public void SetPixels32(Color32[] colors)
        {
            SetPixels32(colors, 0);
        }

        public void Apply()
        {
            Apply(true, false);
        }

        public void Apply(bool updateMipmaps)
        {
            Apply(updateMipmaps, false);
        }
    }

    public sealed partial class Texture2DArray : Texture
    {
        public Texture2DArray(int width, int height, int depth, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, width, height, depth, format, mipmap, false);
        }

        public Texture2DArray(int width, int height, int depth, TextureFormat format, bool mipmap, bool linear)
        {
            Internal_Create(this, width, height, depth, format, mipmap, linear);
        }

        public void SetPixels(Color[] colors, int arrayElement)
        {
            SetPixels(colors, arrayElement, 0);
        }

        public void SetPixels32(Color32[] colors, int arrayElement)
        {
            SetPixels32(colors, arrayElement, 0);
        }

        public Color[] GetPixels(int arrayElement)
        {
            return GetPixels(arrayElement, 0);
        }

        public Color32[] GetPixels32(int arrayElement)
        {
            return GetPixels32(arrayElement, 0);
        }

        public void Apply()
        {
            Apply(true, false);
        }

        public void Apply(bool updateMipmaps)
        {
            Apply(updateMipmaps, false);
        }
    }

    public sealed partial class CubemapArray : Texture
    {
        public CubemapArray(int faceSize, int cubemapCount, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, faceSize, cubemapCount, format, mipmap, false);
        }

        public CubemapArray(int faceSize, int cubemapCount, TextureFormat format, bool mipmap, bool linear)
        {
            Internal_Create(this, faceSize, cubemapCount, format, mipmap, linear);
        }

        public void SetPixels(Color[] colors, CubemapFace face, int arrayElement)
        {
            SetPixels(colors, face, arrayElement, 0);
        }

        public void SetPixels32(Color32[] colors, CubemapFace face, int arrayElement)
        {
            SetPixels32(colors, face, arrayElement, 0);
        }

        public Color[] GetPixels(CubemapFace face, int arrayElement)
        {
            return GetPixels(face, arrayElement, 0);
        }

        public Color32[] GetPixels32(CubemapFace face, int arrayElement)
        {
            return GetPixels32(face, arrayElement, 0);
        }

        public void Apply()
        {
            Apply(true, false);
        }

        public void Apply(bool updateMipmaps)
        {
            Apply(updateMipmaps, false);
        }
    }

    public sealed partial class SparseTexture : Texture
    {
        public SparseTexture(int width, int height, TextureFormat format, int mipCount)
        {
            Internal_Create(this, width, height, format, mipCount, false);
        }

        public SparseTexture(int width, int height, TextureFormat format, int mipCount, bool linear)
        {
            Internal_Create(this, width, height, format, mipCount, linear);
        }
    }
}
