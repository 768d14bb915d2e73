// Mathf's helpers on both sides of each rule; the expected values are worked out by hand.
using ZanthEngine;

public static class MathfTables
{
    public static void ConstantsConvertDegreesAndRadians()
    {
        Check.Exact(3.14159274f, Mathf.PI, "PI is the float nearest pi");
        Check.Near(Mathf.PI, 180f * Mathf.Deg2Rad, 1e-6f, "180 degrees");
        Check.Near(57.2957795f, Mathf.Rad2Deg, 1e-4f, "one radian in degrees");
        Check.True(Mathf.Epsilon > 0f && Mathf.Epsilon / 2f == 0f, "Epsilon is the smallest positive float");
        Check.True(float.IsPositiveInfinity(Mathf.Infinity) && float.IsNegativeInfinity(Mathf.NegativeInfinity), "the infinities");
    }

    public static void ClampKeepsBothLimits()
    {
        float[,] cases = { { -1f, 0f, 2f, 0f }, { 0.5f, 0f, 2f, 0.5f }, { 3f, 0f, 2f, 2f }, { 0f, 0f, 2f, 0f }, { 2f, 0f, 2f, 2f } };
        for (int i = 0; i < cases.GetLength(0); ++i)
            Check.Exact(cases[i, 3], Mathf.Clamp(cases[i, 0], cases[i, 1], cases[i, 2]), "Clamp(" + cases[i, 0] + ")");
        Check.Same(-3, Mathf.Clamp(-7, -3, 4), "int Clamp below");
        Check.Same(4, Mathf.Clamp(9, -3, 4), "int Clamp above");
        Check.Same(1, Mathf.Clamp(1, -3, 4), "int Clamp inside");
        Check.Exact(0f, Mathf.Clamp01(-0.25f), "Clamp01 below");
        Check.Exact(1f, Mathf.Clamp01(1.25f), "Clamp01 above");
        Check.Exact(0.25f, Mathf.Clamp01(0.25f), "Clamp01 inside");
    }

    public static void LerpClampsAndLerpUnclampedExtrapolates()
    {
        Check.Exact(2f, Mathf.Lerp(2f, 6f, -1f), "Lerp below 0 stays on a");
        Check.Exact(6f, Mathf.Lerp(2f, 6f, 2f), "Lerp past 1 stays on b");
        Check.Exact(3f, Mathf.Lerp(2f, 6f, 0.25f), "Lerp inside");
        Check.Exact(-2f, Mathf.LerpUnclamped(2f, 6f, -1f), "LerpUnclamped below 0");
        Check.Exact(10f, Mathf.LerpUnclamped(2f, 6f, 2f), "LerpUnclamped past 1");
        Check.Exact(0f, Mathf.InverseLerp(2f, 6f, 1f), "InverseLerp below a");
        Check.Exact(1f, Mathf.InverseLerp(2f, 6f, 7f), "InverseLerp past b");
        Check.Exact(0.75f, Mathf.InverseLerp(2f, 6f, 5f), "InverseLerp inside");
        Check.Exact(0.75f, Mathf.InverseLerp(6f, 2f, 3f), "InverseLerp of a falling range");
        Check.Exact(0f, Mathf.InverseLerp(4f, 4f, 9f), "InverseLerp of an empty range");
    }

    public static void MoveTowardsStopsOnTheTarget()
    {
        // current, target, maxDelta, result
        float[,] cases = {
            { 0f, 10f, 3f, 3f },    // short of the target
            { 0f, 10f, 20f, 10f },  // past it: the target itself
            { 0f, 10f, 10f, 10f },  // exactly as far
            { 5f, -5f, 4f, 1f },    // downwards
            { 0f, 10f, -2f, -2f },  // a negative delta moves away
        };
        for (int i = 0; i < cases.GetLength(0); ++i)
            Check.Exact(cases[i, 3], Mathf.MoveTowards(cases[i, 0], cases[i, 1], cases[i, 2]), "MoveTowards case " + i);
    }

    public static void SmoothStepEasesBetweenItsEnds()
    {
        Check.Exact(2f, Mathf.SmoothStep(2f, 6f, -1f), "below 0: from");
        Check.Exact(6f, Mathf.SmoothStep(2f, 6f, 2f), "past 1: to");
        Check.Exact(4f, Mathf.SmoothStep(2f, 6f, 0.5f), "half way");
        // 3 (1/4)^2 - 2 (1/4)^3 = 0.15625 of the way.
        Check.Near(2.625f, Mathf.SmoothStep(2f, 6f, 0.25f), 1e-6f, "a quarter in");
    }

    public static void RepeatAndPingPongWrapBelowZeroAndPastTheLength()
    {
        // t, length, Repeat, PingPong
        float[,] cases = {
            { 1.5f, 3f, 1.5f, 1.5f },
            { -1f, 3f, 2f, 1f },
            { 4f, 3f, 1f, 2f },
            { 7f, 3f, 1f, 1f },
            { 3f, 3f, 0f, 3f },
            { 6f, 3f, 0f, 0f },
            { -4f, 3f, 2f, 2f },
        };
        for (int i = 0; i < cases.GetLength(0); ++i)
        {
            Check.Near(cases[i, 2], Mathf.Repeat(cases[i, 0], cases[i, 1]), 1e-6f, "Repeat(" + cases[i, 0] + ", " + cases[i, 1] + ")");
            Check.Near(cases[i, 3], Mathf.PingPong(cases[i, 0], cases[i, 1]), 1e-6f, "PingPong(" + cases[i, 0] + ", " + cases[i, 1] + ")");
        }
    }

    public static void DeltaAngleTakesTheShorterWay()
    {
        float[,] cases = { { 10f, 350f, -20f }, { 350f, 10f, 20f }, { 0f, 180f, 180f }, { 0f, 181f, -179f }, { 720f, 10f, 10f }, { 0f, -190f, 170f } };
        for (int i = 0; i < cases.GetLength(0); ++i)
            Check.Near(cases[i, 2], Mathf.DeltaAngle(cases[i, 0], cases[i, 1]), 1e-4f, "DeltaAngle(" + cases[i, 0] + ", " + cases[i, 1] + ")");
    }

    public static void ApproximatelyHasARelativeAndAnAbsoluteBound()
    {
        Check.True(Mathf.Approximately(1f, 1.0000001f), "a tenth of a millionth apart");
        Check.True(!Mathf.Approximately(1f, 1.00001f), "a hundred thousandth apart");
        Check.True(Mathf.Approximately(1000000f, 1000000.5f), "half at a million is within a millionth");
        Check.True(!Mathf.Approximately(1000000f, 1000002f), "two at a million is not");
        Check.True(Mathf.Approximately(0f, Mathf.Epsilon * 7f), "seven of the smallest floats");
        Check.True(!Mathf.Approximately(0f, Mathf.Epsilon * 9f), "nine of them");
    }

    public static void RoundingAndSign()
    {
        // value, Floor, Ceil, Round (halves to the even neighbour)
        float[,] cases = { { 2.5f, 2f, 3f, 2f }, { 3.5f, 3f, 4f, 4f }, { -2.5f, -3f, -2f, -2f }, { -0.4f, -1f, 0f, 0f }, { 1.6f, 1f, 2f, 2f } };
        for (int i = 0; i < cases.GetLength(0); ++i)
        {
            float value = cases[i, 0];
            Check.Exact(cases[i, 1], Mathf.Floor(value), "Floor(" + value + ")");
            Check.Exact(cases[i, 2], Mathf.Ceil(value), "Ceil(" + value + ")");
            Check.Exact(cases[i, 3], Mathf.Round(value), "Round(" + value + ")");
            Check.Same((int)cases[i, 1], Mathf.FloorToInt(value), "FloorToInt(" + value + ")");
            Check.Same((int)cases[i, 2], Mathf.CeilToInt(value), "CeilToInt(" + value + ")");
            Check.Same((int)cases[i, 3], Mathf.RoundToInt(value), "RoundToInt(" + value + ")");
        }
        Check.Exact(1f, Mathf.Sign(0f), "Sign(0)");
        Check.Exact(1f, Mathf.Sign(3f), "Sign(3)");
        Check.Exact(-1f, Mathf.Sign(-0.001f), "Sign(-0.001)");
        Check.Same(5, Mathf.Abs(-5), "int Abs");
        Check.Exact(2.5f, Mathf.Abs(-2.5f), "float Abs");
    }

    public static void MinAndMaxOfPairsAndLists()
    {
        Check.Exact(1f, Mathf.Min(3f, 1f), "Min pair");
        Check.Exact(3f, Mathf.Max(3f, 1f), "Max pair");
        Check.Exact(-2f, Mathf.Min(3f, -2f, 5f), "Min list");
        Check.Exact(5f, Mathf.Max(3f, -2f, 5f), "Max list");
        Check.Same(-2, Mathf.Min(3, -2, 5), "int Min list");
        Check.Same(5, Mathf.Max(3, -2, 5), "int Max list");
        Check.Exact(0f, Mathf.Min(new float[0]), "Min of nothing");
        Check.Exact(0f, Mathf.Max(new float[0]), "Max of nothing");
    }

    public static void PowersRootsAndAngles()
    {
        Check.Exact(3f, Mathf.Sqrt(9f), "Sqrt");
        Check.Exact(8f, Mathf.Pow(2f, 3f), "Pow");
        Check.Near(2.7182817f, Mathf.Exp(1f), 1e-6f, "Exp");
        Check.Near(1f, Mathf.Log(2.7182817f), 1e-6f, "Log");
        Check.Near(3f, Mathf.Log(8f, 2f), 1e-6f, "Log base 2");
        Check.Near(2f, Mathf.Log10(100f), 1e-6f, "Log10");
        Check.Near(1f, Mathf.Sin(Mathf.PI / 2f), 1e-6f, "Sin");
        Check.Near(-1f, Mathf.Cos(Mathf.PI), 1e-6f, "Cos");
        Check.Near(1f, Mathf.Tan(Mathf.PI / 4f), 1e-6f, "Tan");
        Check.Near(Mathf.PI / 2f, Mathf.Asin(1f), 1e-6f, "Asin");
        Check.Near(Mathf.PI, Mathf.Acos(-1f), 1e-6f, "Acos");
        Check.Near(Mathf.PI / 4f, Mathf.Atan(1f), 1e-6f, "Atan");
        Check.Near(-3f * Mathf.PI / 4f, Mathf.Atan2(-1f, -1f), 1e-6f, "Atan2 in the third quadrant");
    }

    // A critically damped spring from rest at 0 towards 10 with a smooth time of 1 s, stepped at
    // 50 frames a second: the gap left after t is 10 (1 + 2t) e^(-2t), so 1.74 % of it after 3
    // smooth times and 0.73 % after 3.5, and the point never passes 10.
    public static void SmoothDampIsCriticallyDampedAndNeverOvershoots()
    {
        float position = 0f, velocity = 0f;
        float atThree = 0f;
        bool overshot = false;
        for (int frame = 1; frame <= 175; ++frame)
        {
            position = Mathf.SmoothDamp(position, 10f, ref velocity, 1f, Mathf.Infinity, 0.02f);
            overshot |= position > 10f;
            if (frame == 150)
                atThree = position;
        }
        Check.True(!overshot, "never past the target");
        Check.Near(10f - 0.174f, atThree, 0.01f, "after 3 smooth times");
        Check.True(10f - atThree > 0.1f, "not yet within 1 % after 3 smooth times");
        Check.True(10f - position < 0.1f && 10f - position > 0.06f, "within 1 % after 3.5 smooth times: " + position);

        // From above, down to 0.
        position = 10f;
        velocity = 0f;
        overshot = false;
        for (int frame = 0; frame < 400; ++frame)
        {
            position = Mathf.SmoothDamp(position, 0f, ref velocity, 0.5f, Mathf.Infinity, 0.02f);
            overshot |= position < 0f;
        }
        Check.True(!overshot, "never below the target coming down");
        Check.Near(0f, position, 1e-3f, "at rest on the target");
    }

    // Far from the target the pull is clamped to maxSpeed × smoothTime (1): the speed climbs towards
    // maxSpeed (2) and stays below it. Stepped at 0.02 s (omega 4, x 0.08, decay 1 / 1.0831923), the
    // velocity settles where v = (0.92 v + 0.32) decay: at 1.9608, 2 % short of maxSpeed.
    public static void SmoothDampKeepsToMaxSpeed()
    {
        float position = 0f, velocity = 0f, fastest = 0f;
        for (int frame = 0; frame < 500; ++frame)
        {
            float before = position;
            position = Mathf.SmoothDamp(position, 1000f, ref velocity, 0.5f, 2f, 0.02f);
            fastest = Mathf.Max(fastest, (position - before) / 0.02f);
        }
        Check.True(fastest <= 2f, "no faster than maxSpeed: " + fastest);
        Check.Near(1.9608f, velocity, 0.001f, "the velocity it settles at");
        Check.Near(1.9608f, fastest, 0.005f, "the speed it moves at");

        // Without the clamp the same start moves far faster.
        position = 0f;
        velocity = 0f;
        position = Mathf.SmoothDamp(position, 1000f, ref velocity, 0.5f, Mathf.Infinity, 0.02f);
        Check.True(position / 0.02f > 100f, "an unclamped first step: " + position / 0.02f);
    }

    // A step that would pass the target stops on it, with no speed left.
    public static void SmoothDampStopsOnTheTargetWithNoSpeed()
    {
        float velocity = 50f;
        float position = Mathf.SmoothDamp(9.9f, 10f, ref velocity, 0.1f, Mathf.Infinity, 0.1f);
        Check.Exact(10f, position, "stopped on the target");
        Check.Exact(0f, velocity, "no speed left");
        velocity = 0f;
        position = Mathf.SmoothDamp(10f, 10f, ref velocity, 0.1f, Mathf.Infinity, 0f);
        Check.Exact(10f, position, "at the target with no time step");
        Check.Exact(0f, velocity, "and no speed");
    }
}
