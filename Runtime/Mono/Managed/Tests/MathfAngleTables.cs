// Mathf's angle helpers on both sides of each rule: they go the shorter way round through 0/360,
// worked out by hand.
using ZanthEngine;

public static class MathfAngleTables
{
    public static void LerpAngleGoesTheShorterWayAndClampsT()
    {
        float[,] cases = {
            // a, b, t, expected
            { 10f, 350f, 0.5f, 0f },    // down through 0
            { 350f, 10f, 0.5f, 360f },  // up through 360, not back down to 180
            { 0f, 190f, 0.5f, -85f },   // 190 is 170 the other way
            { 0f, 180f, 1f, 180f },     // a half turn goes forward
            { 20f, 80f, 0.25f, 35f },
            { 0f, 90f, 2f, 90f },       // t clamped above
            { 0f, 90f, -1f, 0f },       // and below
            { 30f, 30f + 720f, 1f, 30f }, // whole turns count for nothing
        };
        for (int i = 0; i < cases.GetLength(0); ++i)
            Check.Near(cases[i, 3], Mathf.LerpAngle(cases[i, 0], cases[i, 1], cases[i, 2]), 1e-4f,
                       "LerpAngle(" + cases[i, 0] + ", " + cases[i, 1] + ", " + cases[i, 2] + ")");
    }

    public static void MoveTowardsAngleStepsTheShorterWayAndLandsOnTheTarget()
    {
        float[,] cases = {
            // current, target, maxDelta, expected
            { 350f, 10f, 5f, 355f },   // up through 360
            { 10f, 350f, 5f, 5f },     // down through 0
            { 350f, 10f, 30f, 10f },   // within reach: the target as given, not 370
            { 0f, 765f, 10f, 10f },    // 765 is 45 ahead
            { 0f, 765f, 50f, 765f },
            { 0f, 10f, 10f, 10f },     // exactly within reach
            { 0f, 30f, -5f, -5f },     // a negative step moves away
        };
        for (int i = 0; i < cases.GetLength(0); ++i)
            Check.Near(cases[i, 3], Mathf.MoveTowardsAngle(cases[i, 0], cases[i, 1], cases[i, 2]), 1e-4f,
                       "MoveTowardsAngle(" + cases[i, 0] + ", " + cases[i, 1] + ", " + cases[i, 2] + ")");
    }

    // 350 eases to 10 through 360: upwards from the first step, never past 370, there within 0.01
    // after 4 s (13 smooth times of 0.3), with the velocity the step left; and 10 to 350 through 0
    // down to -10. Each step is the spring's towards the target's nearest turn.
    public static void SmoothDampAngleEasesToTheNearestTurnOfTheTarget()
    {
        float angle = 350f;
        float velocity = 0f;
        float plain = 350f;
        float plainVelocity = 0f;
        bool passed = false;
        for (int i = 0; i < 200; ++i)
        {
            angle = Mathf.SmoothDampAngle(angle, 10f, ref velocity, 0.3f, Mathf.Infinity, 0.02f);
            plain = Mathf.SmoothDamp(plain, 370f, ref plainVelocity, 0.3f, Mathf.Infinity, 0.02f);
            passed |= angle > 370f;
            if (i == 0)
                Check.True(angle > 350f && velocity > 0f, "the first step goes up, with speed: " + angle + " at " + velocity);
        }
        Check.Near(370f, angle, 0.01f, "350 to 10 settles at 370");
        Check.Near(plain, angle, 1e-3f, "the spring's steps towards 370");
        Check.Near(plainVelocity, velocity, 1e-3f, "and its velocity");
        Check.True(!passed, "never past 370");

        angle = 10f;
        velocity = 0f;
        for (int i = 0; i < 200; ++i)
            angle = Mathf.SmoothDampAngle(angle, 350f, ref velocity, 0.3f, 1000f, 0.02f);
        Check.Near(-10f, angle, 0.01f, "10 to 350 settles at -10");
        // The speed limit reaches the spring: at 2 a second, 4 s from 350 towards 10 cover at most 8
        // of the 20, where without it the angle would have settled at 370.
        angle = 350f;
        velocity = 0f;
        for (int i = 0; i < 200; ++i)
            angle = Mathf.SmoothDampAngle(angle, 10f, ref velocity, 0.5f, 2f, 0.02f);
        Check.True(angle > 350f && angle <= 358f, "held to the speed limit: " + angle);
    }
}
