// The managed members of the 4x4 matrix: element access, products with points, vectors and other
// matrices, and the named builders; inversion, transposition, the determinant and TRS are bound
// (MathBindings.cs). Points are columns: M * p, and A * B applies B first.
using System;
using System.Globalization;

namespace ZanthEngine
{
    public partial struct Matrix4x4
    {
        public Matrix4x4(Vector4 column0, Vector4 column1, Vector4 column2, Vector4 column3)
        {
            m00 = column0.x; m01 = column1.x; m02 = column2.x; m03 = column3.x;
            m10 = column0.y; m11 = column1.y; m12 = column2.y; m13 = column3.y;
            m20 = column0.z; m21 = column1.z; m22 = column2.z; m23 = column3.z;
            m30 = column0.w; m31 = column1.w; m32 = column2.w; m33 = column3.w;
        }

        public static Matrix4x4 zero { get { return new Matrix4x4(); } }

        public static Matrix4x4 identity
        {
            get
            {
                return new Matrix4x4(new Vector4(1f, 0f, 0f, 0f), new Vector4(0f, 1f, 0f, 0f), new Vector4(0f, 0f, 1f, 0f),
                                     new Vector4(0f, 0f, 0f, 1f));
            }
        }

        // A row or column outside 0..3 raises IndexOutOfRangeException rather than reaching another
        // element.
        public float this[int row, int column]
        {
            get { return this[Index(row, column)]; }
            set { this[Index(row, column)] = value; }
        }

        static int Index(int row, int column)
        {
            if ((uint)row > 3u || (uint)column > 3u)
                throw new IndexOutOfRangeException("Invalid matrix index!");
            return row + column * 4;
        }

        // Column by column: index 4 * column + row; any other index raises IndexOutOfRangeException.
        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return m00;
                    case 1: return m10;
                    case 2: return m20;
                    case 3: return m30;
                    case 4: return m01;
                    case 5: return m11;
                    case 6: return m21;
                    case 7: return m31;
                    case 8: return m02;
                    case 9: return m12;
                    case 10: return m22;
                    case 11: return m32;
                    case 12: return m03;
                    case 13: return m13;
                    case 14: return m23;
                    case 15: return m33;
                    default: throw new IndexOutOfRangeException("Invalid matrix index!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: m00 = value; break;
                    case 1: m10 = value; break;
                    case 2: m20 = value; break;
                    case 3: m30 = value; break;
                    case 4: m01 = value; break;
                    case 5: m11 = value; break;
                    case 6: m21 = value; break;
                    case 7: m31 = value; break;
                    case 8: m02 = value; break;
                    case 9: m12 = value; break;
                    case 10: m22 = value; break;
                    case 11: m32 = value; break;
                    case 12: m03 = value; break;
                    case 13: m13 = value; break;
                    case 14: m23 = value; break;
                    case 15: m33 = value; break;
                    default: throw new IndexOutOfRangeException("Invalid matrix index!");
                }
            }
        }

        public Vector4 GetColumn(int index)
        {
            return new Vector4(this[0, index], this[1, index], this[2, index], this[3, index]);
        }

        public Vector4 GetRow(int index)
        {
            return new Vector4(this[index, 0], this[index, 1], this[index, 2], this[index, 3]);
        }

        public void SetColumn(int index, Vector4 column)
        {
            this[0, index] = column.x;
            this[1, index] = column.y;
            this[2, index] = column.z;
            this[3, index] = column.w;
        }

        public void SetRow(int index, Vector4 row)
        {
            this[index, 0] = row.x;
            this[index, 1] = row.y;
            this[index, 2] = row.z;
            this[index, 3] = row.w;
        }

        public Matrix4x4 inverse { get { return Inverse(this); } }
        public Matrix4x4 transpose { get { return Transpose(this); } }
        public float determinant { get { return Determinant(this); } }

        public static Matrix4x4 operator *(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            Matrix4x4 result = new Matrix4x4();
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    result[row, column] = lhs[row, 0] * rhs[0, column] + lhs[row, 1] * rhs[1, column] + lhs[row, 2] * rhs[2, column] +
                                          lhs[row, 3] * rhs[3, column];
            return result;
        }

        public static Vector4 operator *(Matrix4x4 lhs, Vector4 vector)
        {
            return new Vector4(lhs.m00 * vector.x + lhs.m01 * vector.y + lhs.m02 * vector.z + lhs.m03 * vector.w,
                               lhs.m10 * vector.x + lhs.m11 * vector.y + lhs.m12 * vector.z + lhs.m13 * vector.w,
                               lhs.m20 * vector.x + lhs.m21 * vector.y + lhs.m22 * vector.z + lhs.m23 * vector.w,
                               lhs.m30 * vector.x + lhs.m31 * vector.y + lhs.m32 * vector.z + lhs.m33 * vector.w);
        }

        // The point with w = 1, divided by the w it comes out with (a projection's perspective).
        public Vector3 MultiplyPoint(Vector3 point)
        {
            Vector4 p = this * new Vector4(point.x, point.y, point.z, 1f);
            float inverseW = 1f / p.w;
            return new Vector3(p.x * inverseW, p.y * inverseW, p.z * inverseW);
        }

        // The point through the upper three rows only: faster, for a matrix without projection.
        public Vector3 MultiplyPoint3x4(Vector3 point)
        {
            return new Vector3(m00 * point.x + m01 * point.y + m02 * point.z + m03, m10 * point.x + m11 * point.y + m12 * point.z + m13,
                               m20 * point.x + m21 * point.y + m22 * point.z + m23);
        }

        // A direction: the translation is left out.
        public Vector3 MultiplyVector(Vector3 vector)
        {
            return new Vector3(m00 * vector.x + m01 * vector.y + m02 * vector.z, m10 * vector.x + m11 * vector.y + m12 * vector.z,
                               m20 * vector.x + m21 * vector.y + m22 * vector.z);
        }

        public static Matrix4x4 Scale(Vector3 vector)
        {
            Matrix4x4 result = identity;
            result.m00 = vector.x;
            result.m11 = vector.y;
            result.m22 = vector.z;
            return result;
        }

        public static Matrix4x4 Translate(Vector3 vector)
        {
            Matrix4x4 result = identity;
            result.m03 = vector.x;
            result.m13 = vector.y;
            result.m23 = vector.z;
            return result;
        }

        public static Matrix4x4 Rotate(Quaternion q)
        {
            return TRS(Vector3.zero, q, Vector3.one);
        }

        public void SetTRS(Vector3 pos, Quaternion q, Vector3 s)
        {
            this = TRS(pos, q, s);
        }

        // Column by column as four-component vectors are (within 0.00001); Equals stays exact.
        public static bool operator ==(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            return lhs.GetColumn(0) == rhs.GetColumn(0) && lhs.GetColumn(1) == rhs.GetColumn(1) && lhs.GetColumn(2) == rhs.GetColumn(2) &&
                   lhs.GetColumn(3) == rhs.GetColumn(3);
        }

        public static bool operator !=(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            return !(lhs == rhs);
        }

        public override bool Equals(object other)
        {
            if (!(other is Matrix4x4))
                return false;
            Matrix4x4 that = (Matrix4x4)other;
            for (int i = 0; i < 16; ++i)
                if (!this[i].Equals(that[i]))
                    return false;
            return true;
        }

        public override int GetHashCode()
        {
            return GetColumn(0).GetHashCode() ^ (GetColumn(1).GetHashCode() << 2) ^ (GetColumn(2).GetHashCode() >> 2) ^
                   (GetColumn(3).GetHashCode() >> 1);
        }

        // Row by row, one line each.
        public override string ToString()
        {
            string text = "";
            for (int row = 0; row < 4; ++row)
                text += this[row, 0].ToString("F5", CultureInfo.InvariantCulture) + "\t" + this[row, 1].ToString("F5", CultureInfo.InvariantCulture) +
                        "\t" + this[row, 2].ToString("F5", CultureInfo.InvariantCulture) + "\t" +
                        this[row, 3].ToString("F5", CultureInfo.InvariantCulture) + "\n";
            return text;
        }
    }
}
