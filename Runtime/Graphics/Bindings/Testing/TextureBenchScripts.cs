// The loops of the texture binding benchmarks and their anchors: a million width reads beside a
// million empty internal calls of the same shape, and raw-data reads beside copies of as many bytes
// into new arrays.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using ZanthEngine;

namespace ZanthTests
{
    public static class TextureBenchCalls
    {
        public static int Widths(Texture texture, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += texture.width;
            return sum;
        }

        public static int RawData(Texture2D texture, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += texture.GetRawTextureData().Length;
            return sum;
        }
    }

    public static class TextureBenchAnchor
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int EmptyWidth(Texture texture);

        public static int EmptyCalls(Texture texture, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += EmptyWidth(texture);
            return sum;
        }

        public static int Copies(IntPtr source, int size, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
            {
                byte[] bytes = new byte[size];
                Marshal.Copy(source, bytes, 0, size);
                sum += bytes.Length;
            }
            return sum;
        }
    }
}
