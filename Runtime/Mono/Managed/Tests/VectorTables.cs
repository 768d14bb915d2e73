// The vectors' managed members on both sides of each rule; expected values are worked out by hand.
using System;
using System.Globalization;
using System.Threading;
using ZanthEngine;

public static class VectorTables
{
    public static void NamedVectorsPointAlongTheSceneAxes()
    {
        Check.Near(new Vector3(0f, 1f, 0f), Vector3.up, 0f, "up");
        Check.Near(new Vector3(0f, -1f, 0f), Vector3.down, 0f, "down");
        Check.Near(new Vector3(0f, 0f, 1f), Vector3.forward, 0f, "forward");
        Check.Near(new Vector3(0f, 0f, -1f), Vector3.back, 0f, "back");
        Check.Near(new Vector3(1f, 0f, 0f), Vector3.right, 0f, "right");
        Check.Near(new Vector3(-1f, 0f, 0f), Vector3.left, 0f, "left");
        Check.Near(new Vector3(1f, 1f, 1f), Vector3.one, 0f, "one");
        Check.Near(new Vector3(0f, 0f, 0f), Vector3.zero, 0f, "zero");
        Check.Near(new Vector3(2f, 3f, 0f), new Vector3(2f, 3f), 0f, "two components leave z at 0");
        Check.Near(new Vector2(-1f, 0f), Vector2.left, 0f, "2D left");
        Check.Near(new Vector2(0f, -1f), Vector2.down, 0f, "2D down");
        Check.Near(new Vector4(1f, 1f, 1f, 1f), Vector4.one, 0f, "4D one");
    }

    public static void ArithmeticIsComponentWise()
    {
        Vector3 a = new Vector3(1f, 2f, 3f), b = new Vector3(4f, -5f, 6f);
        Check.Near(new Vector3(5f, -3f, 9f), a + b, 0f, "sum");
        Check.Near(new Vector3(-3f, 7f, -3f), a - b, 0f, "difference");
        Check.Near(new Vector3(-1f, -2f, -3f), -a, 0f, "negation");
        Check.Near(new Vector3(2f, 4f, 6f), a * 2f, 0f, "times a number");
        Check.Near(new Vector3(2f, 4f, 6f), 2f * a, 0f, "a number times");
        Check.Near(new Vector3(0.5f, 1f, 1.5f), a / 2f, 0f, "divided");
        Check.Near(new Vector3(4f, -10f, 18f), Vector3.Scale(a, b), 0f, "Scale");
        a.Scale(b);
        Check.Near(new Vector3(4f, -10f, 18f), a, 0f, "Scale in place");
        Check.Near(new Vector2(3f, 8f), new Vector2(1f, 2f) * new Vector2(3f, 4f), 0f, "2D product");
        Check.Near(new Vector2(6f, -4f), Vector2.Scale(new Vector2(2f, 1f), new Vector2(3f, -4f)), 0f, "2D Scale");
        Check.Near(new Vector2(6f, 3f), new Vector2(2f, 1f) * 3f, 0f, "2D times a number");
        Check.Near(new Vector2(6f, 3f), 3f * new Vector2(2f, 1f), 0f, "2D a number times");
        Check.Near(new Vector2(3f, 0.5f), new Vector2(3f, 2f) / new Vector2(1f, 4f), 0f, "2D quotient");
        Check.Near(new Vector4(5f, 7f, 9f, 11f), new Vector4(1f, 2f, 3f, 4f) + new Vector4(4f, 5f, 6f, 7f), 0f, "4D sum");
    }

    public static void LengthsAndDistances()
    {
        Vector3 v = new Vector3(3f, 4f, 12f);
        Check.Exact(13f, v.magnitude, "magnitude");
        Check.Exact(169f, v.sqrMagnitude, "sqrMagnitude");
        Check.Exact(13f, Vector3.Magnitude(v), "Magnitude");
        Check.Exact(5f, Vector3.Distance(new Vector3(1f, 1f, 1f), new Vector3(4f, 5f, 1f)), "Distance");
        Check.Exact(5f, new Vector2(3f, 4f).magnitude, "2D magnitude");
        Check.Exact(5f, Vector2.Distance(new Vector2(1f, 1f), new Vector2(4f, 5f)), "2D Distance");
        Check.Exact(2f, new Vector4(1f, 1f, 1f, 1f).magnitude, "4D magnitude");
        Check.Exact(32f, Vector3.Dot(new Vector3(1f, 2f, 3f), new Vector3(4f, 5f, 6f)), "Dot");
        Check.Exact(70f, Vector4.Dot(new Vector4(1f, 2f, 3f, 4f), new Vector4(5f, 6f, 7f, 8f)), "4D Dot");
        Check.Near(new Vector3(0f, 0f, 1f), Vector3.Cross(Vector3.right, Vector3.up), 0f, "right x up");
        Check.Near(new Vector3(0f, 0f, -1f), Vector3.Cross(Vector3.up, Vector3.right), 0f, "up x right");
        Check.Near(new Vector3(-3f, 6f, -3f), Vector3.Cross(new Vector3(1f, 2f, 3f), new Vector3(4f, 5f, 6f)), 0f, "Cross");
    }

    // kEpsilon is 0.00001: a vector that long or shorter has no direction.
    public static void NormalisingATinyVectorGivesZero()
    {
        Check.Near(new Vector3(0f, 0.6f, 0.8f), new Vector3(0f, 3f, 4f).normalized, 1e-7f, "3 4");
        Check.Near(Vector3.zero, new Vector3(0.000001f, 0f, 0f).normalized, 0f, "a millionth");
        Check.Near(Vector3.zero, new Vector3(0.00001f, 0f, 0f).normalized, 0f, "exactly kEpsilon");
        Check.Near(new Vector3(1f, 0f, 0f), new Vector3(0.00002f, 0f, 0f).normalized, 1e-6f, "twice kEpsilon");
        Vector3 v = new Vector3(0f, 0f, -7f);
        v.Normalize();
        Check.Near(new Vector3(0f, 0f, -1f), v, 0f, "in place");
        Check.Near(new Vector2(0.6f, -0.8f), new Vector2(3f, -4f).normalized, 1e-7f, "2D");
        Check.Near(Vector2.zero, new Vector2(0.000001f, 0f).normalized, 0f, "2D tiny");
        Check.Near(Vector2.zero, new Vector2(0f, 0.00001f).normalized, 0f, "2D exactly kEpsilon");
        Check.Near(Vector4.zero, new Vector4(0f, 0f, 0.00001f, 0f).normalized, 0f, "4D exactly kEpsilon");
        Check.Near(new Vector4(0.5f, 0.5f, 0.5f, 0.5f), new Vector4(2f, 2f, 2f, 2f).normalized, 1e-7f, "4D");
        Check.Near(Vector4.zero, new Vector4(0f, 0f, 0f, 0.000001f).normalized, 0f, "4D tiny");
    }

    // == holds below kEpsilon (0.00001) apart; Equals is exact.
    public static void EqualityIsWithinASmallDistance()
    {
        Vector3 a = new Vector3(1f, 2f, 3f);
        Check.True(a == new Vector3(1f, 2f, 3.000005f), "5e-6 apart is equal");
        Check.True(a != new Vector3(1f, 2f, 3.00002f), "2e-5 apart is not");
        Check.True(!a.Equals(new Vector3(1f, 2f, 3.000005f)), "Equals is exact");
        Check.True(a.Equals(new Vector3(1f, 2f, 3f)), "Equals of the same");
        Check.True(a.GetHashCode() == new Vector3(1f, 2f, 3f).GetHashCode(), "hash of the same");
        // Equals holds only when every component is the same.
        for (int i = 0; i < 4; ++i)
        {
            Vector4 four = new Vector4(1f, 2f, 3f, 4f);
            four[i] += 1f;
            Check.True(!four.Equals(new Vector4(1f, 2f, 3f, 4f)), "4D Equals with component " + i + " off");
            if (i < 3)
            {
                Vector3 three = new Vector3(1f, 2f, 3f);
                three[i] += 1f;
                Check.True(!three.Equals(new Vector3(1f, 2f, 3f)), "Equals with component " + i + " off");
            }
            if (i < 2)
            {
                Vector2 two = new Vector2(1f, 2f);
                two[i] += 1f;
                Check.True(!two.Equals(new Vector2(1f, 2f)), "2D Equals with component " + i + " off");
            }
        }
        Check.True(new Vector2(1f, 2f) == new Vector2(1.000005f, 2f), "2D equal");
        Check.True(new Vector2(1f, 2f) != new Vector2(1.00002f, 2f), "2D unequal");
        Check.True(new Vector4(1f, 2f, 3f, 4f) == new Vector4(1f, 2f, 3f, 4.000005f), "4D equal");
        Check.True(new Vector4(1f, 2f, 3f, 4f) != new Vector4(1f, 2f, 3f, 4.00002f), "4D unequal");
    }

    public static void IndexerReadsAndWritesEachComponentOnly()
    {
        Vector3 v = new Vector3(1f, 2f, 3f);
        Check.Exact(1f, v[0], "v[0]");
        Check.Exact(2f, v[1], "v[1]");
        Check.Exact(3f, v[2], "v[2]");
        v[1] = 9f;
        Check.Near(new Vector3(1f, 9f, 3f), v, 0f, "v[1] = 9");
        Check.Raises<IndexOutOfRangeException>(() => { float f = v[3]; }, "v[3]");
        Check.Raises<IndexOutOfRangeException>(() => { v[-1] = 0f; }, "v[-1] =");
        Vector2 w = new Vector2(1f, 2f);
        w[0] = 5f;
        Check.Near(new Vector2(5f, 2f), w, 0f, "2D w[0] = 5");
        Check.Raises<IndexOutOfRangeException>(() => { float f = w[2]; }, "2D w[2]");
        Vector4 q = new Vector4(1f, 2f, 3f, 4f);
        Check.Exact(4f, q[3], "4D q[3]");
        Check.Raises<IndexOutOfRangeException>(() => { float f = q[4]; }, "4D q[4]");
    }

    public static void LerpClampsAndLerpUnclampedExtrapolates()
    {
        Vector3 a = new Vector3(0f, 2f, 4f), b = new Vector3(4f, 2f, 0f);
        Check.Near(a, Vector3.Lerp(a, b, -1f), 0f, "below 0");
        Check.Near(b, Vector3.Lerp(a, b, 3f), 0f, "past 1");
        Check.Near(new Vector3(1f, 2f, 3f), Vector3.Lerp(a, b, 0.25f), 0f, "inside");
        Check.Near(new Vector3(8f, 2f, -4f), Vector3.LerpUnclamped(a, b, 2f), 0f, "unclamped past 1");
        Check.Near(new Vector3(-4f, 2f, 8f), Vector3.LerpUnclamped(a, b, -1f), 0f, "unclamped below 0");
        Check.Near(new Vector2(2f, 0f), Vector2.Lerp(new Vector2(0f, 0f), new Vector2(2f, 0f), 5f), 0f, "2D past 1");
        Check.Near(new Vector2(4f, 0f), Vector2.LerpUnclamped(new Vector2(0f, 0f), new Vector2(2f, 0f), 2f), 0f, "2D unclamped");
        Check.Near(Vector4.zero, Vector4.Lerp(Vector4.zero, Vector4.one, -2f), 0f, "4D below 0");
        Check.Near(new Vector4(2f, 2f, 2f, 2f), Vector4.LerpUnclamped(Vector4.zero, Vector4.one, 2f), 0f, "4D unclamped");
    }

    // The engine's rule: the target once no farther than the step, else a step along the way.
    public static void MoveTowardsStopsOnTheTarget()
    {
        Vector3 from = new Vector3(0f, 0f, 0f), to = new Vector3(10f, 0f, 0f);
        Check.Near(new Vector3(3f, 0f, 0f), Vector3.MoveTowards(from, to, 3f), 0f, "short of the target");
        Check.True(Vector3.MoveTowards(from, to, 20f).Equals(to), "past it: the target itself");
        Check.True(Vector3.MoveTowards(from, to, 10f).Equals(to), "exactly as far");
        Check.Near(new Vector3(-1f, 0f, 0f), Vector3.MoveTowards(from, to, -1f), 0f, "a negative step moves away");
        Check.True(Vector3.MoveTowards(from, new Vector3(0.5f, 0f, 0f), -1f).Equals(new Vector3(0.5f, 0f, 0f)),
                   "a negative step at least the gap lands on the target, as the engine's rule has it");
        Check.Near(new Vector3(0f, 6f, 8f) * 0.5f, Vector3.MoveTowards(from, new Vector3(0f, 6f, 8f), 5f), 1e-6f, "along a diagonal");
        Check.Near(new Vector2(0f, -2f), Vector2.MoveTowards(Vector2.zero, new Vector2(0f, -5f), 2f), 0f, "2D short");
        Check.Near(new Vector2(0f, -5f), Vector2.MoveTowards(Vector2.zero, new Vector2(0f, -5f), 9f), 0f, "2D past");
        Check.Near(new Vector4(0.5f, 0.5f, 0.5f, 0.5f), Vector4.MoveTowards(Vector4.zero, Vector4.one * 4f, 1f), 1e-6f, "4D short");
        // From away from the origin: (1, 2, 3) towards (4, 6, 3), 5 away, by 2.5 is half way.
        Check.Near(new Vector3(2.5f, 4f, 3f), Vector3.MoveTowards(new Vector3(1f, 2f, 3f), new Vector3(4f, 6f, 3f), 2.5f), 1e-6f,
                   "from (1, 2, 3)");
        Check.Near(new Vector2(2.5f, 4f), Vector2.MoveTowards(new Vector2(1f, 2f), new Vector2(4f, 6f), 2.5f), 1e-6f, "2D from (1, 2)");
        Check.Near(new Vector4(2f, 3f, 4f, 5f), Vector4.MoveTowards(new Vector4(1f, 2f, 3f, 4f), new Vector4(3f, 4f, 5f, 6f), 2f), 1e-6f,
                   "4D from (1, 2, 3, 4), 4 away, by 2");
        Check.Near(Vector4.one, Vector4.MoveTowards(Vector4.zero, Vector4.one, 3f), 0f, "4D past");
    }

    public static void AngleIsUnsignedDegrees()
    {
        Check.Near(90f, Vector3.Angle(Vector3.right, Vector3.up), 1e-4f, "right to up");
        Check.Near(180f, Vector3.Angle(Vector3.right, Vector3.left), 1e-4f, "opposite");
        Check.Exact(0f, Vector3.Angle(new Vector3(2f, 0f, 0f), new Vector3(5f, 0f, 0f)), "parallel");
        Check.Near(45f, Vector3.Angle(new Vector3(1f, 0f, 0f), new Vector3(1f, 1f, 0f)), 1e-4f, "45 degrees");
        Check.Exact(0f, Vector3.Angle(Vector3.zero, Vector3.up), "a zero vector");
        Check.Near(90f, Vector2.Angle(Vector2.up, Vector2.left), 1e-4f, "2D up to left");
        Check.Near(90f, Vector2.Angle(Vector2.up, Vector2.right), 1e-4f, "2D up to right: unsigned");
        Check.Exact(0f, Vector2.Angle(Vector2.zero, Vector2.up), "2D zero");
    }

    // The cosine of a parallel pair in any direction rounds to a hair past 1 or -1 in about one
    // pair in five; the clamp keeps the angle 0 or 180 (acos of the cosine's last float step below
    // 1 is 0.03 degrees), where the unclamped cosine gives NaN.
    public static void AngleOfRandomParallelPairsIsZeroOrAHalfTurn()
    {
        System.Random random = new System.Random(115);
        int off = 0;
        string first = "";
        for (int i = 0; i < 4000; ++i)
        {
            Vector3 v = new Vector3(Coordinate(random), Coordinate(random), Coordinate(random));
            float scale = (float)(0.1 + random.NextDouble() * 10.0) * (i % 2 == 0 ? 1f : -1f);
            float expected = scale > 0f ? 0f : 180f;
            float angle = Vector3.Angle(v, v * scale);
            float flat = Vector2.Angle(new Vector2(v.x, v.y), new Vector2(v.x, v.y) * scale);
            if (!(Math.Abs(angle - expected) <= 0.1f && Math.Abs(flat - expected) <= 0.1f))
            {
                if (off++ == 0)
                    first = v.ToString("R") + " by " + scale.ToString("R", CultureInfo.InvariantCulture) + ": " +
                            angle.ToString("R", CultureInfo.InvariantCulture) + ", 2D " + flat.ToString("R", CultureInfo.InvariantCulture);
            }
        }
        Check.Same(0, off, "parallel pairs off 0 or 180 degrees (the first " + first + ")");
    }

    static float Coordinate(System.Random random)
    {
        return (float)(random.NextDouble() * 20.0 - 10.0);
    }

    public static void ClampMagnitudeKeepsShortVectors()
    {
        Check.Near(new Vector3(3f, 4f, 0f), Vector3.ClampMagnitude(new Vector3(6f, 8f, 0f), 5f), 1e-6f, "longer is cut");
        Check.Near(new Vector3(1f, 2f, 0f), Vector3.ClampMagnitude(new Vector3(1f, 2f, 0f), 5f), 0f, "shorter is kept");
        Check.Near(new Vector2(0f, 2f), Vector2.ClampMagnitude(new Vector2(0f, 9f), 2f), 0f, "2D longer");
        Check.Near(new Vector2(0f, 1f), Vector2.ClampMagnitude(new Vector2(0f, 1f), 2f), 0f, "2D shorter");
        Check.Near(new Vector2(0f, 2f), Vector2.ClampMagnitude(new Vector2(0f, 2f), 3f), 0f, "2D shorter, longer than 1");
    }

    public static void ProjectionsAndReflection()
    {
        Check.Near(new Vector3(3f, 0f, 0f), Vector3.Project(new Vector3(3f, 4f, 0f), new Vector3(2f, 0f, 0f)), 0f, "Project onto x");
        Check.Near(Vector3.zero, Vector3.Project(new Vector3(3f, 4f, 0f), Vector3.zero), 0f, "Project onto nothing");
        Check.Near(new Vector3(3f, 0f, 5f), Vector3.ProjectOnPlane(new Vector3(3f, 4f, 5f), new Vector3(0f, 2f, 0f)), 0f, "ProjectOnPlane");
        Check.Near(new Vector3(1f, 1f, 0f), Vector3.Reflect(new Vector3(1f, -1f, 0f), Vector3.up), 0f, "Reflect off the floor");
        Check.Near(new Vector2(-1f, -1f), Vector2.Reflect(new Vector2(1f, -1f), Vector2.left), 0f, "2D Reflect off a wall");
        Check.Near(new Vector2(-3f, 2f), Vector2.Reflect(new Vector2(3f, 2f), Vector2.left), 0f, "2D Reflect of a longer direction");
        Check.Near(new Vector4(0f, 2f, 0f, 0f), Vector4.Project(new Vector4(1f, 2f, 3f, 4f), new Vector4(0f, 3f, 0f, 0f)), 0f, "4D Project");
        Check.Near(new Vector3(1f, -5f, 3f), Vector3.Min(new Vector3(1f, 2f, 3f), new Vector3(4f, -5f, 6f)), 0f, "Min");
        Check.Near(new Vector3(4f, 2f, 6f), Vector3.Max(new Vector3(1f, 2f, 3f), new Vector3(4f, -5f, 6f)), 0f, "Max");
        Check.Near(new Vector2(1f, -5f), Vector2.Min(new Vector2(1f, 2f), new Vector2(4f, -5f)), 0f, "2D Min");
        Check.Near(new Vector2(4f, 2f), Vector2.Max(new Vector2(1f, 2f), new Vector2(4f, -5f)), 0f, "2D Max");
        Check.Near(new Vector4(4f, 2f, 6f, 0f), Vector4.Max(new Vector4(1f, 2f, 3f, -1f), new Vector4(4f, -5f, 6f, 0f)), 0f, "4D Max");
    }

    public static void ConversionsDropOrZeroTheMissingComponents()
    {
        Vector2 flat = new Vector3(1f, 2f, 3f);
        Check.Near(new Vector2(1f, 2f), flat, 0f, "3D to 2D drops z");
        Vector3 raised = new Vector2(1f, 2f);
        Check.Near(new Vector3(1f, 2f, 0f), raised, 0f, "2D to 3D has z 0");
        Vector4 wide = new Vector3(1f, 2f, 3f);
        Check.Near(new Vector4(1f, 2f, 3f, 0f), wide, 0f, "3D to 4D has w 0");
        Vector3 narrow = new Vector4(1f, 2f, 3f, 4f);
        Check.Near(new Vector3(1f, 2f, 3f), narrow, 0f, "4D to 3D drops w");
        Vector4 fromFlat = new Vector2(1f, 2f);
        Check.Near(new Vector4(1f, 2f, 0f, 0f), fromFlat, 0f, "2D to 4D");
        Vector2 toFlat = new Vector4(1f, 2f, 3f, 4f);
        Check.Near(new Vector2(1f, 2f), toFlat, 0f, "4D to 2D");
    }

    // Mathf.SmoothDamp's spring on the whole vector: from rest towards (6, 0, 8), 10 away, with a
    // smooth time of 1 s at 50 frames a second, the gap after 3.5 smooth times is 8 e^-7 of it,
    // 0.073; the point never passes the target along the way.
    public static void SmoothDampReachesWithoutOvershooting()
    {
        Vector3 target = new Vector3(6f, 0f, 8f);
        Vector3 position = Vector3.zero, velocity = Vector3.zero;
        bool overshot = false;
        for (int frame = 0; frame < 175; ++frame)
        {
            position = Vector3.SmoothDamp(position, target, ref velocity, 1f, Mathf.Infinity, 0.02f);
            overshot |= Vector3.Dot(position - target, target) > 0f;
        }
        Check.True(!overshot, "never past the target");
        float gap = Vector3.Distance(position, target);
        Check.True(gap < 0.1f && gap > 0.06f, "within 1 % after 3.5 smooth times: " + gap);

        // Clamped to maxSpeed 2 far from the target (the settled speed at this step is 1.9608,
        // MathfTables), and stopped with no speed left once a step would pass it.
        position = Vector3.zero;
        velocity = Vector3.zero;
        float fastest = 0f;
        for (int frame = 0; frame < 500; ++frame)
        {
            Vector3 before = position;
            position = Vector3.SmoothDamp(position, new Vector3(0f, 0f, 1000f), ref velocity, 0.5f, 2f, 0.02f);
            fastest = Mathf.Max(fastest, Vector3.Distance(position, before) / 0.02f);
        }
        Check.True(fastest <= 2f, "no faster than maxSpeed: " + fastest);
        Check.Near(1.9608f, velocity.magnitude, 0.001f, "the settled speed");
        velocity = new Vector3(0f, 0f, 50f);
        position = Vector3.SmoothDamp(new Vector3(0f, 0f, 9.9f), new Vector3(0f, 0f, 10f), ref velocity, 0.1f, Mathf.Infinity, 0.1f);
        Check.True(position.Equals(new Vector3(0f, 0f, 10f)) && velocity.Equals(Vector3.zero), "stopped on the target");

        Vector2 flat = Vector2.zero, flatVelocity = Vector2.zero;
        for (int frame = 0; frame < 175; ++frame)
            flat = Vector2.SmoothDamp(flat, new Vector2(6f, 8f), ref flatVelocity, 1f, Mathf.Infinity, 0.02f);
        Check.Near(gap, Vector2.Distance(flat, new Vector2(6f, 8f)), 1e-5f, "2D as 3D");
    }

    public static void TextIsOneDecimalWhateverTheLocale()
    {
        CultureInfo before = Thread.CurrentThread.CurrentCulture;
        Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
        try
        {
            Check.Same("(1.5, -2.0, 0.3)", new Vector3(1.5f, -2f, 0.25f).ToString(), "Vector3");
            Check.Same("(1.50, 2.00)", new Vector2(1.5f, 2f).ToString("F2"), "Vector2 with a format");
            Check.Same("(1.0, 2.0, 3.0, 4.0)", new Vector4(1f, 2f, 3f, 4f).ToString(), "Vector4");
        }
        finally
        {
            Thread.CurrentThread.CurrentCulture = before;
        }
    }
}
