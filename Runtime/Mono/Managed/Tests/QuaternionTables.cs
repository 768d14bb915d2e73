// The quaternion's managed products and comparisons; the members over natives (Euler, eulerAngles,
// ToAngleAxis, RotateTowards) are held by the bindings' tests, which run in the engine's runtime.
using System;
using ZanthEngine;

public static class QuaternionTables
{
    const float kHalfRoot2 = 0.70710678f;

    static Quaternion AboutX90 { get { return new Quaternion(kHalfRoot2, 0f, 0f, kHalfRoot2); } }
    static Quaternion AboutY90 { get { return new Quaternion(0f, kHalfRoot2, 0f, kHalfRoot2); } }
    static Quaternion AboutZ90 { get { return new Quaternion(0f, 0f, kHalfRoot2, kHalfRoot2); } }

    // 90 degrees about z after 90 about x: (0.5, 0.5, 0.5, 0.5) by the Hamilton product; y goes to z
    // under the x turn and stays there under the z turn.
    public static void TheProductAppliesTheRightFactorFirst()
    {
        Check.Near(new Quaternion(0.5f, 0.5f, 0.5f, 0.5f), AboutZ90 * AboutX90, 1e-6f, "z after x");
        Check.Near(new Quaternion(0.5f, -0.5f, 0.5f, 0.5f), AboutX90 * AboutZ90, 1e-6f, "x after z");
        Check.Near(new Vector3(0f, 0f, 1f), (AboutZ90 * AboutX90) * Vector3.up, 1e-6f, "up under z after x");
        Check.Near(new Vector3(-1f, 0f, 0f), (AboutX90 * AboutZ90) * Vector3.up, 1e-6f, "up under x after z");
        Check.Near(AboutY90, Quaternion.identity * AboutY90, 0f, "identity on the left");
        Check.Near(AboutY90, AboutY90 * Quaternion.identity, 0f, "identity on the right");
        // 90 about y, then 90 about z: (-0.5, 0.5, 0.5, 0.5); x is the one term -lhs.z rhs.y.
        Check.Near(new Quaternion(-0.5f, 0.5f, 0.5f, 0.5f), AboutZ90 * AboutY90, 1e-6f, "z after y");
        Check.Near(new Vector3(0f, 0f, -1f), (AboutZ90 * AboutY90) * Vector3.right, 1e-6f, "right under z after y");
    }

    // The Hamilton product with every component of both factors non-zero, so that each of its
    // sixteen terms counts, in both orders (worked out by hand, exact in floats):
    //   (1, 2, 3, 4)(5, 6, 7, 8): x 4*5 + 1*8 + 2*7 - 3*6 = 24, y 4*6 + 2*8 + 3*5 - 1*7 = 48,
    //   z 4*7 + 3*8 + 1*6 - 2*5 = 48, w 4*8 - 1*5 - 2*6 - 3*7 = -6;
    //   (5, 6, 7, 8)(1, 2, 3, 4): x 8 + 20 + 18 - 14 = 32, y 16 + 24 + 7 - 15 = 32, z 24 + 28 + 10 - 6 = 56, w -6.
    public static void EveryTermOfTheProductCounts()
    {
        Quaternion a = new Quaternion(1f, 2f, 3f, 4f), b = new Quaternion(5f, 6f, 7f, 8f);
        Check.Near(new Quaternion(24f, 48f, 48f, -6f), a * b, 0f, "a * b");
        Check.Near(new Quaternion(32f, 32f, 56f, -6f), b * a, 0f, "b * a");
    }

    // For unit rotations of every direction the product turns a vector as its two factors do one
    // after the other (the vector turn is the engine's rotation matrix, written apart from the product).
    public static void TheProductOfRandomRotationsTurnsAsItsFactorsInTurn()
    {
        System.Random random = new System.Random(296);
        for (int i = 0; i < 200; ++i)
        {
            Quaternion a = RandomRotation(random), b = RandomRotation(random);
            Vector3 v = new Vector3((float)random.NextDouble() * 2f - 1f, (float)random.NextDouble() * 2f - 1f,
                                    (float)random.NextDouble() * 2f - 1f);
            Check.Near(a * (b * v), (a * b) * v, 1e-5f, "rotation pair " + i);
        }
    }

    static Quaternion RandomRotation(System.Random random)
    {
        Quaternion q = new Quaternion((float)random.NextDouble() * 2f - 1f, (float)random.NextDouble() * 2f - 1f,
                                      (float)random.NextDouble() * 2f - 1f, (float)random.NextDouble() * 2f - 1f);
        return Quaternion.Normalize(q);
    }

    // Turns of 90 degrees by the right-hand rule about each axis, as the engine's transforms turn.
    public static void AVectorTurnsAsTheEngineTurnsIt()
    {
        Check.Near(new Vector3(0f, 0f, -1f), AboutY90 * Vector3.right, 1e-6f, "right about y");
        Check.Near(new Vector3(1f, 0f, 0f), AboutY90 * Vector3.forward, 1e-6f, "forward about y");
        Check.Near(new Vector3(0f, 0f, 1f), AboutX90 * Vector3.up, 1e-6f, "up about x");
        Check.Near(new Vector3(0f, 1f, 0f), AboutZ90 * Vector3.right, 1e-6f, "right about z");
        Check.Near(new Vector3(1f, 2f, 3f), Quaternion.identity * new Vector3(1f, 2f, 3f), 0f, "the identity");
    }

    public static void EqualityIsTheSameRotationWithinTheDotProduct()
    {
        Quaternion q = AboutY90;
        Quaternion close = new Quaternion(0f, 0.7072f, 0f, 0.707f);
        Check.True(q == Quaternion.Normalize(close), "a hundredth of a degree apart");
        Check.True(q != Quaternion.Normalize(new Quaternion(0f, 0.72f, 0f, 0.69f)), "two degrees apart");
        Check.True(q != new Quaternion(-q.x, -q.y, -q.z, -q.w), "the negated quaternion compares unequal");
        Check.True(!q.Equals(Quaternion.Normalize(close)), "Equals is exact");
        for (int i = 0; i < 4; ++i)
        {
            Quaternion off = q;
            off[i] += 0.5f;
            Check.True(!off.Equals(q), "Equals with component " + i + " off");
        }
        Check.Exact(0.70710678f, Quaternion.Dot(q, Quaternion.identity), "Dot with the identity");
    }

    public static void AngleIsTheShorterTurnInDegrees()
    {
        Check.Near(90f, Quaternion.Angle(Quaternion.identity, AboutZ90), 1e-3f, "identity to 90 about z");
        Check.Exact(0f, Quaternion.Angle(AboutZ90, AboutZ90), "to itself");
        Check.Exact(0f, Quaternion.Angle(AboutZ90, new Quaternion(0f, 0f, -kHalfRoot2, -kHalfRoot2)), "to its negation");
        Check.Near(120f, Quaternion.Angle(AboutZ90 * AboutX90, Quaternion.identity), 1e-3f, "the product's 120 degrees");
    }

    public static void NormalizeIsTheEnginesSafeNormalisation()
    {
        Check.Near(new Quaternion(0f, 0f, 0f, 1f), Quaternion.Normalize(new Quaternion(0f, 0f, 0f, 2f)), 0f, "(0, 0, 0, 2)");
        Check.Near(Quaternion.identity, Quaternion.Normalize(new Quaternion(0f, 0f, 0.000009f, 0f)), 0f, "shorter than 0.00001");
        Check.Near(new Quaternion(0f, 0f, 1f, 0f), Quaternion.Normalize(new Quaternion(0f, 0f, 0.00002f, 0f)), 1e-6f, "just longer");
        Quaternion q = new Quaternion(0f, 3f, 0f, 4f);
        q.Normalize();
        Check.Near(new Quaternion(0f, 0.6f, 0f, 0.8f), q, 1e-7f, "in place");
        Check.Near(new Quaternion(0f, 0.6f, 0f, 0.8f), new Quaternion(0f, 3f, 0f, 4f).normalized, 1e-7f, "normalized");
    }

    public static void IndexerReadsAndWritesEachComponentOnly()
    {
        Quaternion q = new Quaternion(1f, 2f, 3f, 4f);
        Check.Exact(4f, q[3], "q[3]");
        q[0] = 7f;
        Check.Exact(7f, q.x, "q[0] = 7");
        Check.Raises<IndexOutOfRangeException>(() => { float f = q[4]; }, "q[4]");
    }
}
