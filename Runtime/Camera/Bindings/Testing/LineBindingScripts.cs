// Scripts that drive the LineRenderer and TrailRenderer bindings and answer in text; the native test
// makes the renderers and checks their records.
using System;
using System.Globalization;
using ZanthEngine;

namespace ZanthTests
{
    public static class LineCalls
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string C(Color c) { return F(c.r) + "," + F(c.g) + "," + F(c.b) + "," + F(c.a); }
        static Color Col(float r, float g, float b, float a) { Color c; c.r = r; c.g = g; c.b = b; c.a = a; return c; }

        public static void SetStartColor(LineRenderer line, float r, float g, float b, float a) { line.startColor = Col(r, g, b, a); }
        public static string StartColor(LineRenderer line) { return C(line.startColor); }
        public static void SetEndColor(TrailRenderer trail, float r, float g, float b, float a) { trail.endColor = Col(r, g, b, a); }
        public static string Colors(TrailRenderer trail) { return C(trail.startColor) + "|" + C(trail.endColor); }

        public static string Widths(LineRenderer line, float multiplier, float start, float end)
        {
            line.widthMultiplier = multiplier;
            line.startWidth = start;
            line.endWidth = end;
            string answer = F(line.startWidth) + "," + F(line.endWidth) + "," + line.widthCurve.length;
            line.widthMultiplier = 2.0f * multiplier;
            return answer + "|" + F(line.startWidth);
        }

        public static void SetCornerVertices(TrailRenderer trail, int value) { trail.numCornerVertices = value; }

        // A curve got from the line changes nothing until it is assigned back.
        public static string CurveCopies(LineRenderer line)
        {
            AnimationCurve first = line.widthCurve;
            AnimationCurve second = line.widthCurve;
            first.AddKey(0.5f, 9.0f);
            string answer = (object.ReferenceEquals(first, second) ? "same" : "distinct") + "," + line.widthCurve.length;
            line.widthCurve = first;
            return answer + "," + line.widthCurve.length;
        }

        public static string Null(LineRenderer line, string member)
        {
            try
            {
                if (member == "curve")
                    line.widthCurve = null;
                else if (member == "gradient")
                    line.colorGradient = null;
                else if (member == "get")
                    line.GetPositions(null);
                else
                    line.SetPositions(null);
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
            return "none";
        }

        public static string Positions(LineRenderer line, int count, int into)
        {
            line.numPositions = count;
            Vector3[] set = new Vector3[count];
            for (int i = 0; i < count; ++i) { set[i].x = i; set[i].y = 2 * i; set[i].z = 3 * i; }
            line.SetPositions(set);
            Vector3[] got = new Vector3[into];
            for (int i = 0; i < into; ++i) got[i].x = -7.0f;
            int copied = line.GetPositions(got);
            return copied + ":" + F(got[into - 1].x);
        }

        public static string Flags(LineRenderer line, TrailRenderer trail)
        {
            line.useWorldSpace = false;
            trail.autodestruct = true;
            trail.time = -2.0f;
            trail.minVertexDistance = float.NaN;
            trail.textureMode = (LineTextureMode)7;
            return line.useWorldSpace + "," + trail.autodestruct + "," + F(trail.time) + "," + F(trail.minVertexDistance) + "," +
                   (int)trail.textureMode;
        }
    }

    // SetPositions of one array from script, and the same shape of call with an empty native.
    public static class LineBench
    {
        public static Vector3[] MakePositions(int count)
        {
            Vector3[] positions = new Vector3[count];
            for (int i = 0; i < count; ++i) positions[i].x = i;
            return positions;
        }

        public static int SetPositions(LineRenderer line, Vector3[] positions)
        {
            line.SetPositions(positions);
            return positions.Length;
        }
    }

    public static class LineBenchAnchor
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void Take(LineRenderer line, Vector3[] positions);

        public static int SetPositions(LineRenderer line, Vector3[] positions)
        {
            Take(line, positions);
            return positions.Length;
        }
    }
}
