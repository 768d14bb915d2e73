// The managed members of the rotation quaternion: products, comparison and the degree forms of the
// Euler and axis-angle conversions, which call the natives of area 20 (radians, rotation order z,
// then x, then y). The products follow the engine's conventions: a * b applies b first, then a.
using System;
using System.Globalization;

namespace ZanthEngine
{
    public partial struct Quaternion
    {
        // Two rotations whose dot product exceeds 1 - kEpsilon are the same: about 0.16 degrees apart
        // at most.
        public const float kEpsilon = 0.000001f;

        public Quaternion(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public static Quaternion identity { get { return new Quaternion(0f, 0f, 0f, 1f); } }

        // 0 is x, 1 y, 2 z, 3 w; any other index raises IndexOutOfRangeException.
        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return x;
                    case 1: return y;
                    case 2: return z;
                    case 3: return w;
                    default: throw new IndexOutOfRangeException("Invalid Quaternion index!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: x = value; break;
                    case 1: y = value; break;
                    case 2: z = value; break;
                    case 3: w = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Quaternion index!");
                }
            }
        }

        public void Set(float newX, float newY, float newZ, float newW)
        {
            x = newX;
            y = newY;
            z = newZ;
            w = newW;
        }

        // The Hamilton product: lhs * rhs rotates by rhs first, then by lhs.
        public static Quaternion operator *(Quaternion lhs, Quaternion rhs)
        {
            return new Quaternion(lhs.w * rhs.x + lhs.x * rhs.w + lhs.y * rhs.z - lhs.z * rhs.y,
                                  lhs.w * rhs.y + lhs.y * rhs.w + lhs.z * rhs.x - lhs.x * rhs.z,
                                  lhs.w * rhs.z + lhs.z * rhs.w + lhs.x * rhs.y - lhs.y * rhs.x,
                                  lhs.w * rhs.w - lhs.x * rhs.x - lhs.y * rhs.y - lhs.z * rhs.z);
        }

        // The point turned by the rotation, through the engine's rotation matrix of the quaternion
        // (which does not normalise it), so that a script and a transform turn a point alike.
        public static Vector3 operator *(Quaternion rotation, Vector3 point)
        {
            float x = rotation.x, y = rotation.y, z = rotation.z, w = rotation.w;
            float y2 = y * 2f, z2 = z * 2f, xx2 = x * (x + x), xw2 = (x + x) * w;
            float m0 = 1f - (y * y2 + z * z2), m1 = x * y2 + w * z2, m2 = x * z2 - y2 * w;
            float m3 = x * y2 - w * z2, m4 = 1f - (z * z2 + xx2), m5 = xw2 + y * z2;
            float m6 = y2 * w + x * z2, m7 = y * z2 - xw2, m8 = 1f - (xx2 + y * y2);
            return new Vector3(m0 * point.x + m3 * point.y + m6 * point.z, m1 * point.x + m4 * point.y + m7 * point.z,
                               m2 * point.x + m5 * point.y + m8 * point.z);
        }

        public static float Dot(Quaternion a, Quaternion b)
        {
            return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        }

        // The same rotation within kEpsilon of the dot product; q and -q, which turn alike, compare
        // unequal. Equals and GetHashCode stay exact.
        public static bool operator ==(Quaternion lhs, Quaternion rhs)
        {
            return Dot(lhs, rhs) > 1f - kEpsilon;
        }

        public static bool operator !=(Quaternion lhs, Quaternion rhs)
        {
            return !(lhs == rhs);
        }

        // Degrees, 0..180, of the turn between the two rotations (the shorter way round).
        public static float Angle(Quaternion a, Quaternion b)
        {
            float dot = Mathf.Min(Mathf.Abs(Dot(a, b)), 1f);
            if (dot > 1f - kEpsilon)
                return 0f;
            return (float)Math.Acos(dot) * 2f * Mathf.Rad2Deg;
        }

        // Degrees about z, then x, then y.
        public static Quaternion Euler(float x, float y, float z)
        {
            return Euler(new Vector3(x, y, z));
        }

        public static Quaternion Euler(Vector3 euler)
        {
            Vector3 radians = euler * Mathf.Deg2Rad;
            Quaternion result;
            INTERNAL_CALL_Internal_FromEulerRad(ref radians, out result);
            return result;
        }

        // Degrees in the order of Euler, each in 0..360 (an angle a hair below 0 stays as it is, so that
        // the identity reads 0, not 360).
        public Vector3 eulerAngles
        {
            get
            {
                Vector3 radians;
                INTERNAL_CALL_Internal_ToEulerRad(ref this, out radians);
                return MakePositive(radians * Mathf.Rad2Deg);
            }
            set { this = Euler(value); }
        }

        // Degrees about a unit axis; the identity gives 0 about (1, 0, 0).
        public void ToAngleAxis(out float angle, out Vector3 axis)
        {
            INTERNAL_CALL_Internal_ToAxisAngleRad(ref this, out axis, out angle);
            angle *= Mathf.Rad2Deg;
        }

        // At most maxDegreesDelta of turn from `from` towards `to`; a step that reaches it gives `to`
        // itself, and a negative step turns away.
        public static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta)
        {
            float angle = Angle(from, to);
            if (angle == 0f || maxDegreesDelta >= angle)
                return to;
            return SlerpUnclamped(from, to, maxDegreesDelta / angle);
        }

        // The engine's safe normalisation: a quaternion shorter than 0.00001 gives the identity.
        public static Quaternion Normalize(Quaternion q)
        {
            float length = (float)Math.Sqrt(Dot(q, q));
            if (length < 0.00001f)
                return identity;
            return new Quaternion(q.x / length, q.y / length, q.z / length, q.w / length);
        }

        public void Normalize()
        {
            this = Normalize(this);
        }

        public Quaternion normalized { get { return Normalize(this); } }

        public void SetFromToRotation(Vector3 fromDirection, Vector3 toDirection)
        {
            this = FromToRotation(fromDirection, toDirection);
        }

        public void SetLookRotation(Vector3 view)
        {
            this = LookRotation(view);
        }

        public void SetLookRotation(Vector3 view, Vector3 up)
        {
            this = LookRotation(view, up);
        }

        internal static Vector3 MakePositive(Vector3 euler)
        {
            const float negativeFlip = -0.0001f;
            const float positiveFlip = 360f + negativeFlip;
            for (int i = 0; i < 3; ++i)
            {
                if (euler[i] < negativeFlip)
                    euler[i] += 360f;
                else if (euler[i] > positiveFlip)
                    euler[i] -= 360f;
            }
            return euler;
        }

        public override bool Equals(object other)
        {
            if (!(other is Quaternion))
                return false;
            Quaternion that = (Quaternion)other;
            return x.Equals(that.x) && y.Equals(that.y) && z.Equals(that.z) && w.Equals(that.w);
        }

        public override int GetHashCode()
        {
            return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2) ^ (w.GetHashCode() >> 1);
        }

        public override string ToString()
        {
            return ToString("F1");
        }

        public string ToString(string format)
        {
            return "(" + x.ToString(format, CultureInfo.InvariantCulture) + ", " + y.ToString(format, CultureInfo.InvariantCulture) + ", " +
                   z.ToString(format, CultureInfo.InvariantCulture) + ", " + w.ToString(format, CultureInfo.InvariantCulture) + ")";
        }
    }
}
