// Scripts that drive the GeometryUtility bindings and answer in text.
using System;
using System.Collections.Generic;
using System.Globalization;
using ZanthEngine;

namespace ZanthTests
{
    public static class GeometryCalls
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static Vector3 V(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }
        static string Box(Bounds b)
        {
            return F(b.center.x) + "," + F(b.center.y) + "," + F(b.center.z) + "|" + F(b.extents.x) + "," + F(b.extents.y) + "," + F(b.extents.z);
        }

        static Matrix4x4 Identity()
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = 1; m.m11 = 1; m.m22 = 1; m.m33 = 1;
            return m;
        }

        public static string IdentityPlanes()
        {
            List<string> planes = new List<string>();
            foreach (Plane p in GeometryUtility.CalculateFrustumPlanes(Identity()))
                planes.Add(F(p.normal.x) + "," + F(p.normal.y) + "," + F(p.normal.z) + "," + F(p.distance));
            return string.Join(" ", planes.ToArray());
        }

        // Which of the boxes pass the identity's planes, and which single plane rejects the second.
        public static string IdentityBoxes()
        {
            Plane[] planes = GeometryUtility.CalculateFrustumPlanes(Identity());
            Bounds inside = new Bounds(V(0, 0, 0), V(1, 1, 1));
            Bounds outside = new Bounds(V(5, 0, 0), V(2, 2, 2));
            string rejecting = "";
            for (int i = 0; i < planes.Length; ++i)
                if (!GeometryUtility.TestPlanesAABB(new Plane[] { planes[i] }, outside))
                    rejecting += i;
            return GeometryUtility.TestPlanesAABB(planes, inside) + " " + GeometryUtility.TestPlanesAABB(planes, outside) + " " + rejecting;
        }

        // count planes that all pass the box but the one at rejectAt (-1 for none).
        public static bool ManyPlanes(int count, int rejectAt)
        {
            Plane[] planes = new Plane[count];
            for (int i = 0; i < count; ++i)
                planes[i] = new Plane(V(1, 0, 0), i == rejectAt ? -10f : 10f);
            return GeometryUtility.TestPlanesAABB(planes, new Bounds(V(0, 0, 0), V(2, 2, 2)));
        }

        public static string EmptyAndNullPlanes()
        {
            Bounds box = new Bounds(V(100, 0, 0), V(2, 2, 2));
            return GeometryUtility.TestPlanesAABB(new Plane[0], box) + " " + GeometryUtility.TestPlanesAABB(null, box);
        }

        // The exception of writing six planes into an array of the given length (-1: null); the
        // sentinel past the plane array's end shows whether anything was written beyond it.
        public static string ExtractInto(int length)
        {
            Plane[] planes = length < 0 ? null : new Plane[length];
            try
            {
                GeometryUtility.CalculateFrustumPlanes(Identity(), planes);
                return "ok " + F(planes[5].distance);
            }
            catch (Exception e)
            {
                string parameter = e is ArgumentException ? ((ArgumentException)e).ParamName : "";
                string written = planes != null && planes.Length > 0 ? " first=" + F(planes[0].distance) : "";
                return e.GetType().Name + ":" + parameter + written;
            }
        }

        public static string Bounds(int kind)
        {
            Matrix4x4 m = Identity();
            Vector3[] points = new Vector3[] { V(1, 2, 3), V(-1, 0, 5) };
            if (kind == 0)
                points = new Vector3[] { V(1, 2, 3) };
            else if (kind == 1)
                m.m03 = 10;
            else if (kind == 2)
                m.m01 = 0.000001f;
            else if (kind == 3)
            {
                m.m00 = 2; m.m11 = 2; m.m22 = 2;
            }
            else if (kind == 4)
                points = null;
            else if (kind == 5)
                points = new Vector3[0];
            try
            {
                return Box(GeometryUtility.CalculateBounds(points, m));
            }
            catch (ArgumentNullException e)
            {
                return "ArgumentNullException:" + e.ParamName;
            }
            catch (ArgumentException e)
            {
                return "ArgumentException:" + e.Message;
            }
        }
    }
}
