// Lists and arrays of the element types shader properties hold, made by scripts for the native
// tests of the shader-property routines.
using System.Collections.Generic;
using ZanthEngine;

namespace ZanthTests
{
    public static class ShaderPropertyLists
    {
        public static List<float> Floats(int capacity) { return new List<float>(capacity); }
        public static List<Vector4> Vectors(int capacity) { return new List<Vector4>(capacity); }
        public static List<Color> Colors(int capacity) { return new List<Color>(capacity); }
        public static List<Matrix4x4> Matrices(int capacity) { return new List<Matrix4x4>(capacity); }

        // count|each value, as the script sees the list.
        public static string DescribeFloats(List<float> list)
        {
            string text = list.Count.ToString();
            foreach (float value in list)
                text += "|" + value.ToString(System.Globalization.CultureInfo.InvariantCulture);
            return text;
        }

        // first, first + 1, ... as a float array of the given length.
        public static float[] FloatArray(int length, float first)
        {
            float[] values = new float[length];
            for (int i = 0; i < length; ++i)
                values[i] = first + i;
            return values;
        }
    }
}
