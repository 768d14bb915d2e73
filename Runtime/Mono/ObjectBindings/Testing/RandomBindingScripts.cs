// Scripts that drive the Random bindings through the managed class. Each method throws on the first
// difference. The expected words and values were computed outside the engine (the recurrence and the
// float conversion written out in another language).
using System;
using ZanthEngine;

namespace ZanthTests
{
    public static class RandomBindingChecks
    {
        static void Expect(bool condition, string what)
        {
            if (!condition)
                throw new Exception(what);
        }

        static uint Bits(float value)
        {
            return BitConverter.ToUInt32(BitConverter.GetBytes(value), 0);
        }

        public static void SeedReadsTheFirstWordUntilTheFirstDraw()
        {
            ZanthEngine.Random.seed = 42;
            Expect(ZanthEngine.Random.seed == 42, "seed right after set_seed(42): " + ZanthEngine.Random.seed);
            float value = ZanthEngine.Random.value;
            Expect(Bits(value) == 0x3a60d802u, "first value after seed 42: 0x" + Bits(value).ToString("x"));
            Expect(ZanthEngine.Random.seed == -1187214701, "seed after one draw: " + ZanthEngine.Random.seed);
            ZanthEngine.Random.InitState(7);
            int[] expected = {-3, -5, -4, -1, -1, -2};
            for (int i = 0; i < expected.Length; ++i)
            {
                int drawn = ZanthEngine.Random.Range(-5, 3);
                Expect(drawn == expected[i], "Range(-5, 3) draw " + i + ": " + drawn);
            }
        }

        public static void ASavedStateRepeatsTheDraws()
        {
            ZanthEngine.Random.InitState(123456789);
            float unused = ZanthEngine.Random.value;
            ZanthEngine.Random.State saved = ZanthEngine.Random.state;
            float[] first = new float[5];
            for (int i = 0; i < first.Length; ++i)
                first[i] = ZanthEngine.Random.Range(-10.0f, 10.0f);
            Quaternion q1 = ZanthEngine.Random.rotation;
            ZanthEngine.Random.InitState(99);
            ZanthEngine.Random.state = saved;
            for (int i = 0; i < first.Length; ++i)
            {
                float again = ZanthEngine.Random.Range(-10.0f, 10.0f);
                Expect(Bits(again) == Bits(first[i]), "draw " + i + " after restoring the state: " + again + " first " + first[i]);
            }
            Quaternion q2 = ZanthEngine.Random.rotation;
            Expect(q1.x == q2.x && q1.y == q2.y && q1.z == q2.z && q1.w == q2.w, "the rotation after restoring the state");
        }

        // Seed 1: the sphere point and the rotation come back through the managed structs in order.
        // Hue, saturation, value and alpha are four draws in that order, each between its limits;
        // the colour is the HSV one with high dynamic range.
        public static void ColorHSVDrawsEachLimitInOrder()
        {
            ZanthEngine.Random.InitState(99);
            ZanthEngine.Random.State saved = ZanthEngine.Random.state;
            float[] draws = new float[5];
            for (int i = 0; i < draws.Length; ++i)
                draws[i] = ZanthEngine.Random.value;
            ZanthEngine.Random.state = saved;
            Color drawn = ZanthEngine.Random.ColorHSV(0.1f, 0.2f, 0.5f, 1f, 2f, 4f, 0.3f, 0.6f);
            Color expected = Color.HSVToRGB(Mathf.Lerp(0.1f, 0.2f, draws[0]), Mathf.Lerp(0.5f, 1f, draws[1]), Mathf.Lerp(2f, 4f, draws[2]), true);
            Expect(drawn.r == expected.r && drawn.g == expected.g && drawn.b == expected.b, "the HSV colour: " + drawn + " against " + expected);
            Expect(drawn.a == Mathf.Lerp(0.3f, 0.6f, draws[3]), "alpha from the fourth draw: " + drawn.a);
            Expect(drawn.maxColorComponent >= 2f, "a value above 1 is kept: " + drawn);
            Expect(ZanthEngine.Random.value == draws[4], "four draws taken");
            for (int i = 0; i < 200; ++i)
            {
                Color c = ZanthEngine.Random.ColorHSV();
                Expect(c.r >= 0f && c.r <= 1f && c.g >= 0f && c.g <= 1f && c.b >= 0f && c.b <= 1f && c.a == 1f, "the default limits: " + c);
            }
        }

        public static void StructResultsKeepTheirComponentOrder()
        {
            ZanthEngine.Random.InitState(1);
            Vector3 p = ZanthEngine.Random.onUnitSphere;
            Expect(Math.Abs(p.x - 0.00539216213f) < 3e-7f && Math.Abs(p.y - 0.035096176f) < 3e-7f &&
                   Math.Abs(p.z - -0.999369383f) < 3e-7f, "onUnitSphere at seed 1: " + p.x + ", " + p.y + ", " + p.z);
            ZanthEngine.Random.InitState(1);
            Vector2 c = ZanthEngine.Random.insideUnitCircle;
            Expect(Math.Abs(c.x - 0.475117177f) < 3e-7f && Math.Abs(c.y - 0.000941275852f) < 3e-7f,
                   "insideUnitCircle at seed 1: " + c.x + ", " + c.y);
            ZanthEngine.Random.InitState(1);
            Quaternion q = ZanthEngine.Random.rotationUniform;
            Expect(Math.Abs(q.x - -0.98824656f) < 3e-7f && Math.Abs(q.y - -0.151833788f) < 3e-7f &&
                   Math.Abs(q.z - -0.0161133781f) < 3e-7f && Math.Abs(q.w - 0.00746106962f) < 3e-7f,
                   "rotationUniform at seed 1: " + q.x + ", " + q.y + ", " + q.z + ", " + q.w);
        }
    }
}
