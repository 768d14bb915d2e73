// Scripts that reach the natives of the math value types through their managed members; each check
// throws on the first difference.
using System;
using ZanthEngine;

namespace ZanthTests
{
    public static class MathBindingChecks
    {
        static void Expect(bool condition, string what)
        {
            if (!condition)
                throw new Exception(what);
        }

        static Vector3 V(float x, float y, float z)
        {
            Vector3 v;
            v.x = x;
            v.y = y;
            v.z = z;
            return v;
        }

        public static void ValueTypesCallTheirNatives()
        {
            Expect(Mathf.ClosestPowerOfTwo((1 << 30) + 1) == (1 << 30), "ClosestPowerOfTwo(2^30 + 1)");
            Expect(Mathf.NextPowerOfTwo(17) == 32, "NextPowerOfTwo(17)");
            Expect(Mathf.FloatToHalf(65536f) == 0x7C00, "FloatToHalf(65536)");
            Expect(float.IsNegativeInfinity(Mathf.HalfToFloat(0xFC00)), "HalfToFloat(0xFC00)");
            Expect(Mathf.GammaToLinearSpace(1f) == 1f, "GammaToLinearSpace(1)");

            Matrix4x4 m = Matrix4x4.TRS(V(0f, 0f, 0f), Quaternion.AngleAxis(0f, V(0f, 1f, 0f)), V(1f, 1f, 1f));
            Expect(m.isIdentity, "TRS of nothing is the identity");
            m.m01 = 0.00001f;
            Expect(m.isIdentity, "0.00001 off the diagonal is within the tolerance");
            m.m01 = 0.0001f;
            Expect(!m.isIdentity, "0.0001 off the diagonal is not");
            m.m01 = 0f;
            m.m23 = 4f;
            Matrix4x4 t = Matrix4x4.Transpose(m);
            Expect(t.m32 == 4f && t.m23 == 0f, "Transpose moves m23 to m32");
            Expect(Matrix4x4.Determinant(Matrix4x4.TRS(V(1f, 2f, 3f), Quaternion.AngleAxis(0f, V(0f, 1f, 0f)), V(2f, 3f, 4f))) == 24f,
                   "Determinant of a scale 2, 3, 4");

            Quaternion q = Quaternion.AngleAxis(90f, V(0f, 0f, 5f));
            Expect(Math.Abs(q.z - 0.70710677f) < 2e-7f && Math.Abs(q.w - 0.70710677f) < 2e-7f && q.x == 0f && q.y == 0f,
                   "AngleAxis(90, z): " + q.x + ", " + q.y + ", " + q.z + ", " + q.w);
            Quaternion inverse = Quaternion.Inverse(q);
            Expect(inverse.z == -q.z && inverse.w == q.w, "Inverse is the conjugate");
            Quaternion look = Quaternion.LookRotation(V(1f, 0f, 0f));
            Expect(Math.Abs(look.y - 0.70710677f) < 2e-7f && Math.Abs(look.w - 0.70710677f) < 2e-7f, "LookRotation of x");

            Vector3 normal = V(3f, 0f, 0f);
            Vector3 tangent = V(1f, 1f, 0f);
            Vector3.OrthoNormalize(ref normal, ref tangent);
            Expect(normal.x == 1f && Math.Abs(tangent.y - 1f) < 2e-7f && Math.Abs(tangent.x) < 2e-7f, "OrthoNormalize in and out");
        }

        static bool Near(Quaternion a, Quaternion b, float tolerance)
        {
            return Math.Abs(a.x - b.x) <= tolerance && Math.Abs(a.y - b.y) <= tolerance && Math.Abs(a.z - b.z) <= tolerance &&
                   Math.Abs(a.w - b.w) <= tolerance;
        }

        static bool Near(Vector3 a, Vector3 b, float tolerance)
        {
            return Math.Abs(a.x - b.x) <= tolerance && Math.Abs(a.y - b.y) <= tolerance && Math.Abs(a.z - b.z) <= tolerance;
        }

        static string Text(Quaternion q)
        {
            return q.ToString("R");
        }

        // The degree forms over the natives: Euler of one axis is the turn about that axis, a
        // combined Euler is the product y * x * z (z applies first), and eulerAngles reads each
        // angle back in 0..360.
        public static void EulerAndAxisAngleCallTheirNatives()
        {
            Vector3[] axes = { V(1f, 0f, 0f), V(0f, 1f, 0f), V(0f, 0f, 1f) };
            for (int i = 0; i < 3; ++i)
            {
                Quaternion euler = Quaternion.Euler(axes[i] * 30f);
                Quaternion about = Quaternion.AngleAxis(30f, axes[i]);
                Expect(Near(about, euler, 1e-6f), "Euler of axis " + i + ": " + Text(euler) + " against " + Text(about));
            }
            Quaternion combined = Quaternion.Euler(30f, 40f, 50f);
            Quaternion product = Quaternion.AngleAxis(40f, V(0f, 1f, 0f)) * Quaternion.AngleAxis(30f, V(1f, 0f, 0f)) *
                                 Quaternion.AngleAxis(50f, V(0f, 0f, 1f));
            Expect(Near(product, combined, 1e-6f), "Euler(30, 40, 50) is y * x * z: " + Text(combined) + " against " + Text(product));
            Quaternion otherOrder = Quaternion.AngleAxis(50f, V(0f, 0f, 1f)) * Quaternion.AngleAxis(30f, V(1f, 0f, 0f)) *
                                    Quaternion.AngleAxis(40f, V(0f, 1f, 0f));
            Expect(!Near(otherOrder, combined, 1e-3f), "and not z * x * y");
            Expect(Near(Quaternion.Euler(V(30f, 40f, 50f)), combined, 0f), "the Vector3 form");

            Vector3 angles = combined.eulerAngles;
            Expect(Near(V(30f, 40f, 50f), angles, 1e-3f), "eulerAngles back: " + angles.ToString("R"));
            angles = Quaternion.Euler(-30f, -90f, 10f).eulerAngles;
            Expect(Near(V(330f, 270f, 10f), angles, 1e-3f), "negative angles read in 0..360: " + angles.ToString("R"));
            angles = Quaternion.identity.eulerAngles;
            Expect(angles.x == 0f && angles.y == 0f && angles.z == 0f, "the identity reads 0, not 360: " + angles.ToString("R"));
            Quaternion set = Quaternion.identity;
            set.eulerAngles = V(0f, 90f, 0f);
            Expect(Near(Quaternion.AngleAxis(90f, V(0f, 1f, 0f)), set, 1e-6f), "setting eulerAngles");

            float angle;
            Vector3 axis;
            Quaternion.AngleAxis(120f, V(0f, 0f, -2f)).ToAngleAxis(out angle, out axis);
            Expect(Math.Abs(angle - 120f) < 1e-3f && Near(V(0f, 0f, -1f), axis, 1e-6f), "ToAngleAxis in degrees: " + angle + " " + axis.ToString("R"));
            Quaternion.identity.ToAngleAxis(out angle, out axis);
            Expect(angle == 0f && axis.x == 1f && axis.y == 0f && axis.z == 0f, "the identity's angle and axis");

            Quaternion from = Quaternion.identity, to = Quaternion.AngleAxis(90f, V(0f, 1f, 0f));
            Quaternion step = Quaternion.RotateTowards(from, to, 30f);
            Expect(Math.Abs(Quaternion.Angle(from, step) - 30f) < 1e-3f, "RotateTowards short of the target turns by the step");
            Expect(Quaternion.RotateTowards(from, to, 100f).Equals(to), "RotateTowards past the target lands on it");
            Expect(Quaternion.RotateTowards(from, to, Quaternion.Angle(from, to)).Equals(to), "a step of exactly the angle lands on it");
            Expect(Math.Abs(Quaternion.Angle(to, Quaternion.RotateTowards(from, to, -30f)) - 120f) < 1e-3f, "a negative step turns away");
            Expect(Quaternion.RotateTowards(to, to, 5f).Equals(to), "RotateTowards at the target");

            Matrix4x4 rotate = Matrix4x4.Rotate(to);
            Vector3 turned = rotate.MultiplyVector(V(1f, 0f, 0f));
            Expect(Near(to * V(1f, 0f, 0f), turned, 1e-6f), "Matrix4x4.Rotate turns as the quaternion does: " + turned.ToString("R"));
            Expect(Matrix4x4.TRS(V(1f, 2f, 3f), to, V(1f, 1f, 1f)).inverse.MultiplyPoint3x4(V(1f, 2f, 3f)) == V(0f, 0f, 0f),
                   "inverse over the binding");
            Color linear = new Color(1f, 0.5f, 0f, 0.25f).linear;
            Expect(linear.r == 1f && linear.g == Mathf.GammaToLinearSpace(0.5f) && linear.b == 0f && linear.a == 0.25f,
                   "linear keeps alpha");
        }

        // Box from (-1, 1, 2.5) to (3, 3, 3.5). A swapped ray layout (direction first) or a swapped
        // bounds layout gives other answers.
        public static void BoundsCallTheirNatives()
        {
            Bounds b = new Bounds(V(1f, 2f, 3f), V(4f, 2f, 1f));
            Expect(b.Contains(V(3f, 3f, 3.5f)), "a corner is inside");
            Expect(!b.Contains(V(3.5f, 2f, 3f)), "past the x face is outside");
            Expect(b.SqrDistance(V(-3f, 0f, 3f)) == 5f, "SqrDistance 2^2 + 1^2: " + b.SqrDistance(V(-3f, 0f, 3f)));
            Expect(b.SqrDistance(V(1f, 2f, 3f)) == 0f, "SqrDistance inside");
            Vector3 c = b.ClosestPoint(V(5f, 6f, 5.5f));
            Expect(c.x == 3f && c.y == 3f && c.z == 3.5f, "ClosestPoint clamps: " + c.x + ", " + c.y + ", " + c.z);
            c = b.ClosestPoint(V(0f, 2.5f, 3f));
            Expect(c.x == 0f && c.y == 2.5f && c.z == 3f, "ClosestPoint inside is the point");

            float distance;
            Expect(b.IntersectRay(new Ray(V(-5f, 2f, 3f), V(1f, 0f, 0f)), out distance) && distance == 4f,
                   "IntersectRay from outside: " + distance);
            Expect(b.IntersectRay(new Ray(V(1f, 2f, 3f), V(0f, 0f, 2f)), out distance) && distance == -0.25f,
                   "IntersectRay from the centre: " + distance);
            Expect(!b.IntersectRay(new Ray(V(-5f, 5f, 3f), V(1f, 0f, 0f)), out distance) && distance == 0f,
                   "IntersectRay beside the box");
            Expect(!b.IntersectRay(new Ray(V(-5f, 2f, 3f), V(-1f, 0f, 0f))), "IntersectRay pointing away");
        }
    }
}
