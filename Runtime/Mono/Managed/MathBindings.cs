// The members of the math value types and of Mathf that native code computes; the bound members come
// from the binding manifest of area 20. Value arguments pass by reference and results come back
// through out arguments, so nothing is boxed.
namespace ZanthEngine
{
    public partial struct Vector3
    {
        // Along the arc from a to b, the length interpolated linearly; t clamped to 0..1.
        public static Vector3 Slerp(Vector3 a, Vector3 b, float t)
        {
            Vector3 result;
            INTERNAL_CALL_Slerp(ref a, ref b, t, out result);
            return result;
        }

        public static Vector3 SlerpUnclamped(Vector3 a, Vector3 b, float t)
        {
            Vector3 result;
            INTERNAL_CALL_SlerpUnclamped(ref a, ref b, t, out result);
            return result;
        }

        public static Vector3 RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta)
        {
            Vector3 result;
            INTERNAL_CALL_RotateTowards(ref current, ref target, maxRadiansDelta, maxMagnitudeDelta, out result);
            return result;
        }

        public static void OrthoNormalize(ref Vector3 normal, ref Vector3 tangent)
        {
            INTERNAL_CALL_Internal_OrthoNormalize2(ref normal, ref tangent);
        }

        public static void OrthoNormalize(ref Vector3 normal, ref Vector3 tangent, ref Vector3 binormal)
        {
            INTERNAL_CALL_Internal_OrthoNormalize3(ref normal, ref tangent, ref binormal);
        }
    }

    public partial struct Quaternion
    {
        // The conjugate: the inverse of a unit rotation only.
        public static Quaternion Inverse(Quaternion rotation)
        {
            Quaternion result;
            INTERNAL_CALL_Inverse(ref rotation, out result);
            return result;
        }

        public static Quaternion Slerp(Quaternion a, Quaternion b, float t)
        {
            Quaternion result;
            INTERNAL_CALL_Slerp(ref a, ref b, t, out result);
            return result;
        }

        public static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t)
        {
            Quaternion result;
            INTERNAL_CALL_SlerpUnclamped(ref a, ref b, t, out result);
            return result;
        }

        public static Quaternion Lerp(Quaternion a, Quaternion b, float t)
        {
            Quaternion result;
            INTERNAL_CALL_Lerp(ref a, ref b, t, out result);
            return result;
        }

        public static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t)
        {
            Quaternion result;
            INTERNAL_CALL_LerpUnclamped(ref a, ref b, t, out result);
            return result;
        }

        // The angle in degrees; a zero axis gives the identity.
        public static Quaternion AngleAxis(float angle, Vector3 axis)
        {
            Quaternion result;
            INTERNAL_CALL_AngleAxis(angle, ref axis, out result);
            return result;
        }

        public static Quaternion FromToRotation(Vector3 fromDirection, Vector3 toDirection)
        {
            Quaternion result;
            INTERNAL_CALL_FromToRotation(ref fromDirection, ref toDirection, out result);
            return result;
        }

        public static Quaternion LookRotation(Vector3 forward, Vector3 upwards)
        {
            Quaternion result;
            INTERNAL_CALL_LookRotation(ref forward, ref upwards, out result);
            return result;
        }

        public static Quaternion LookRotation(Vector3 forward)
        {
            Vector3 up;
            up.x = 0f;
            up.y = 1f;
            up.z = 0f;
            return LookRotation(forward, up);
        }
    }

    public partial struct Matrix4x4
    {
        public static Matrix4x4 Perspective(float fov, float aspect, float zNear, float zFar)
        {
            Matrix4x4 result;
            INTERNAL_CALL_Perspective(fov, aspect, zNear, zFar, out result);
            return result;
        }

        public static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
        {
            Matrix4x4 result;
            INTERNAL_CALL_Ortho(left, right, bottom, top, zNear, zFar, out result);
            return result;
        }

        public static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s)
        {
            Matrix4x4 result;
            INTERNAL_CALL_TRS(ref pos, ref q, ref s, out result);
            return result;
        }

        public static float Determinant(Matrix4x4 m)
        {
            return INTERNAL_CALL_Determinant(ref m);
        }

        // A singular matrix comes back unchanged.
        public static Matrix4x4 Inverse(Matrix4x4 m)
        {
            Matrix4x4 result;
            INTERNAL_CALL_Inverse(ref m, out result);
            return result;
        }

        // False for a singular matrix, and result is then left as default.
        public static bool Invert(Matrix4x4 inMatrix, out Matrix4x4 result)
        {
            result = default(Matrix4x4);
            return INTERNAL_CALL_Invert(ref inMatrix, out result);
        }

        public static Matrix4x4 Transpose(Matrix4x4 m)
        {
            Matrix4x4 result;
            INTERNAL_CALL_Transpose(ref m, out result);
            return result;
        }
    }

    public partial struct Bounds
    {
        // A point on a face is inside.
        public bool Contains(Vector3 point)
        {
            return INTERNAL_CALL_Internal_Contains(ref this, ref point);
        }

        // 0 inside.
        public float SqrDistance(Vector3 point)
        {
            return INTERNAL_CALL_Internal_SqrDistance(ref this, ref point);
        }

        // The point itself when inside, else the point clamped to the box.
        public Vector3 ClosestPoint(Vector3 point)
        {
            Vector3 result;
            INTERNAL_CALL_Internal_GetClosestPoint(ref this, ref point, out result);
            return result;
        }

        public bool IntersectRay(Ray ray)
        {
            float distance;
            return IntersectRay(ray, out distance);
        }

        // distance is the entry along the ray in multiples of its direction (negative when the ray
        // starts inside), 0 on a miss.
        public bool IntersectRay(Ray ray, out float distance)
        {
            distance = 0f;
            return INTERNAL_CALL_Internal_IntersectRay(ref ray, ref this, out distance);
        }
    }

    // Powers of two, half-precision conversion, the colour-space curves and Perlin noise; the rest of
    // the usual float helpers are plain managed code.
    public sealed partial class Mathf
    {
        Mathf() {}
    }
}
