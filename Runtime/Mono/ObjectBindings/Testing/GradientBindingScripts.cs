// Scripts that drive the Gradient bindings. Each method checks what it can see from managed code
// and throws on the first difference; the log side is checked by the native test around the call.
using System;
using System.Reflection;
using ZanthEngine;

namespace ZanthTests
{
    public static class GradientBindingChecks
    {
        static void Expect(bool condition, string what)
        {
            if (!condition)
                throw new Exception(what);
        }

        static string Describe(Color c)
        {
            return "(" + c.r.ToString("R") + ", " + c.g.ToString("R") + ", " + c.b.ToString("R") + ", " + c.a.ToString("R") + ")";
        }

        static void ExpectColor(Color actual, float r, float g, float b, float a, string what)
        {
            Expect(actual.r == r && actual.g == g && actual.b == b && actual.a == a,
                   what + ": expected (" + r.ToString("R") + ", " + g.ToString("R") + ", " + b.ToString("R") + ", " + a.ToString("R") + "), got " + Describe(actual));
        }

        static Color MakeColor(float r, float g, float b, float a)
        {
            Color c;
            c.r = r;
            c.g = g;
            c.b = b;
            c.a = a;
            return c;
        }

        static void Release(Gradient gradient)
        {
            typeof(Gradient).GetMethod("Cleanup", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(gradient, null);
        }

        // The message of the exception the action raises, "" when it raises none.
        static string RaisedBy(Action action, out Type type)
        {
            type = null;
            try
            {
                action();
            }
            catch (Exception e)
            {
                type = e.GetType();
                return e.Message;
            }
            return "";
        }

        public static Gradient NewGradient()
        {
            return new Gradient();
        }

        // "colour keys, alpha keys, evaluated colour" as the bindings read the gradient.
        public static string DescribeKeys(Gradient gradient)
        {
            return gradient.colorKeys.Length + " " + gradient.alphaKeys.Length + " " + Describe(gradient.Evaluate(0.5f));
        }

        public static void NewGradientIsOpaqueWhiteWithTwoKeysOfEachKind()
        {
            Gradient gradient = new Gradient();
            foreach (float t in new float[] { -1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 3.0f })
                ExpectColor(gradient.Evaluate(t), 1.0f, 1.0f, 1.0f, 1.0f, "new gradient at " + t);
            Expect(gradient.mode == GradientMode.Blend, "new gradient blends");
            GradientColorKey[] colors = gradient.colorKeys;
            Expect(colors.Length == 2, "two colour keys, got " + colors.Length);
            ExpectColor(colors[0].color, 1.0f, 1.0f, 1.0f, 1.0f, "colour key 0");
            ExpectColor(colors[1].color, 1.0f, 1.0f, 1.0f, 1.0f, "colour key 1");
            Expect(colors[0].time == 0.0f && colors[1].time == 1.0f, "colour key times 0 and 1");
            GradientAlphaKey[] alphas = gradient.alphaKeys;
            Expect(alphas.Length == 2, "two alpha keys, got " + alphas.Length);
            Expect(alphas[0].alpha == 1.0f && alphas[1].alpha == 1.0f, "opaque alpha keys");
            Expect(alphas[0].time == 0.0f && alphas[1].time == 1.0f, "alpha key times 0 and 1");
        }

        public static void FixedModePicksTheFirstKeyNotBeforeTheScaledTime()
        {
            Gradient gradient = new Gradient();
            gradient.mode = GradientMode.Fixed;
            gradient.colorKeys = new GradientColorKey[] {
                new GradientColorKey(MakeColor(1, 0, 0, 1), 0.0f), new GradientColorKey(MakeColor(0, 0, 1, 1), 1.0f) };
            // 0 * 65535 + 0.5 lies after key 0's time 0.
            ExpectColor(gradient.Evaluate(0.0f), 0, 0, 1, 1, "fixed red-blue at 0");
            ExpectColor(gradient.Evaluate(1.0f), 0, 0, 1, 1, "fixed red-blue at 1");

            // A key at 0.5 is stored at 32768 = 0.5 * 65535 + 0.5: evaluating at 0.5 still picks it.
            gradient.colorKeys = new GradientColorKey[] {
                new GradientColorKey(MakeColor(1, 0, 0, 1), 0.5f), new GradientColorKey(MakeColor(0, 1, 0, 1), 1.0f) };
            ExpectColor(gradient.Evaluate(0.25f), 1, 0, 0, 1, "fixed at 0.25");
            ExpectColor(gradient.Evaluate(0.5f), 1, 0, 0, 1, "fixed at the key's own time");
            ExpectColor(gradient.Evaluate(0.5f + 1.0f / 65535.0f), 0, 1, 0, 1, "fixed one step after the key");
            // Any mode other than blend holds the keys.
            gradient.mode = (GradientMode)7;
            Expect((int)gradient.mode == 7, "the mode is stored unchanged");
            ExpectColor(gradient.Evaluate(0.25f), 1, 0, 0, 1, "mode 7 at 0.25");
        }

        public static void BlendReachesTheLastKeyOnlyTo255Of256()
        {
            Gradient gradient = new Gradient();
            gradient.colorKeys = new GradientColorKey[] {
                new GradientColorKey(MakeColor(0, 0, 0, 1), 0.0f), new GradientColorKey(MakeColor(1, 1, 1, 1), 1.0f) };
            gradient.alphaKeys = new GradientAlphaKey[] { new GradientAlphaKey(0.0f, 0.0f), new GradientAlphaKey(1.0f, 1.0f) };
            ExpectColor(gradient.Evaluate(0.0f), 0, 0, 0, 0, "blend at 0");
            float top = 254.0f / 255.0f;
            ExpectColor(gradient.Evaluate(1.0f), top, top, top, top, "blend at 1");
            // Halfway: w = int(32768 / 65535 * 255) = 127, 0 + floor((255 * 127 + 128) / 256) = 127.
            float half = 127.0f / 255.0f;
            ExpectColor(gradient.Evaluate(0.5f), half, half, half, half, "blend at 0.5");
        }

        public static void ATimeThatIsNotANumberEvaluatesAsZero()
        {
            Gradient gradient = new Gradient();
            gradient.colorKeys = new GradientColorKey[] {
                new GradientColorKey(MakeColor(1, 0, 0, 1), 0.0f), new GradientColorKey(MakeColor(0, 0, 1, 1), 1.0f) };
            gradient.alphaKeys = new GradientAlphaKey[] { new GradientAlphaKey(0.2f, 0.0f), new GradientAlphaKey(0.6f, 1.0f) };
            float startAlpha = 51.0f / 255.0f;
            ExpectColor(gradient.Evaluate(float.NaN), 1, 0, 0, startAlpha, "blend at NaN");
            gradient.mode = GradientMode.Fixed;
            ExpectColor(gradient.Evaluate(float.NaN), 0, 0, 1, 153.0f / 255.0f, "fixed at NaN");
        }

        public static void KeysReadBackAsStoredBytesAndSteps()
        {
            Gradient gradient = new Gradient();
            // Unsorted, with a colour alpha that the colour keys never report.
            gradient.colorKeys = new GradientColorKey[] {
                new GradientColorKey(MakeColor(0.2f, 0.4f, 0.6f, 0.3f), 0.75f),
                new GradientColorKey(MakeColor(1.0f, 0.0f, 0.5f, 0.0f), 0.25f) };
            GradientColorKey[] colors = gradient.colorKeys;
            Expect(colors.Length == 2, "two colour keys, got " + colors.Length);
            // 0.5 * 255 + 0.5 = 128; 0.25 * 65535 + 0.5 = 16384.25 -> 16384; 0.75 -> 49151.75 -> 49151.
            ExpectColor(colors[0].color, 1.0f, 0.0f, 128.0f / 255.0f, 1.0f, "sorted colour key 0");
            Expect(colors[0].time == 16384.0f / 65535.0f, "colour key 0 time, got " + colors[0].time.ToString("R"));
            ExpectColor(colors[1].color, 51.0f / 255.0f, 102.0f / 255.0f, 153.0f / 255.0f, 1.0f, "sorted colour key 1");
            Expect(colors[1].time == 49151.0f / 65535.0f, "colour key 1 time, got " + colors[1].time.ToString("R"));

            gradient.alphaKeys = new GradientAlphaKey[] { new GradientAlphaKey(0.8f, 1.0f), new GradientAlphaKey(0.2f, 0.0f) };
            GradientAlphaKey[] alphas = gradient.alphaKeys;
            Expect(alphas.Length == 2, "two alpha keys, got " + alphas.Length);
            Expect(alphas[0].alpha == 51.0f / 255.0f && alphas[0].time == 0.0f, "alpha key 0");
            Expect(alphas[1].alpha == 204.0f / 255.0f && alphas[1].time == 1.0f, "alpha key 1");
            // The colour keys kept their colours while the alpha keys changed.
            ExpectColor(gradient.colorKeys[1].color, 51.0f / 255.0f, 102.0f / 255.0f, 153.0f / 255.0f, 1.0f, "colour after alpha");
        }

        public static void ASingleKeyBecomesTwoKeysOfItsColourAtBothEnds()
        {
            Gradient gradient = new Gradient();
            gradient.colorKeys = new GradientColorKey[] { new GradientColorKey(MakeColor(0.2f, 0.4f, 0.6f, 1.0f), 0.7f) };
            GradientColorKey[] colors = gradient.colorKeys;
            Expect(colors.Length == 2, "two colour keys, got " + colors.Length);
            Expect(colors[0].time == 0.0f && colors[1].time == 1.0f, "times 0 and 1");
            foreach (GradientColorKey key in colors)
                ExpectColor(key.color, 0.2f, 0.4f, 0.6f, 1.0f, "key colour");
            foreach (float t in new float[] { 0.0f, 0.3f, 0.7f, 1.0f })
                ExpectColor(gradient.Evaluate(t), 0.2f, 0.4f, 0.6f, 1.0f, "single key at " + t);

            // No keys at all keep two made from the current first key.
            gradient.colorKeys = new GradientColorKey[0];
            Expect(gradient.colorKeys.Length == 2, "an empty array leaves two keys");
            ExpectColor(gradient.Evaluate(0.5f), 0.2f, 0.4f, 0.6f, 1.0f, "after an empty array");
        }

        // The native test counts the log entries: one per refused array, none for the alpha array of
        // a SetKeys whose colour array was refused.
        public static void RefusedKeyArraysChangeNothingAndRaiseNothing()
        {
            Gradient gradient = new Gradient();
            gradient.colorKeys = new GradientColorKey[] {
                new GradientColorKey(MakeColor(1, 0, 0, 1), 0.0f), new GradientColorKey(MakeColor(0, 1, 0, 1), 1.0f) };
            GradientColorKey[] nine = new GradientColorKey[9];
            GradientAlphaKey[] nineAlphas = new GradientAlphaKey[9];
            gradient.colorKeys = nine;
            gradient.colorKeys = null;
            gradient.alphaKeys = nineAlphas;
            gradient.alphaKeys = null;
            gradient.SetKeys(null, nineAlphas);
            gradient.SetKeys(new GradientColorKey[1], null);
            Expect(gradient.colorKeys.Length == 2, "colour keys kept");
            ExpectColor(gradient.Evaluate(0.0f), 1, 0, 0, 1, "keys kept");
            ExpectColor(gradient.Evaluate(1.0f), 1.0f / 255.0f, 254.0f / 255.0f, 0, 1, "keys kept at 1");

            // A released gradient hears about its keys first and raises nothing.
            Release(gradient);
            gradient.colorKeys = nine;
            gradient.alphaKeys = null;
            gradient.SetKeys(nine, null);
        }

        public static void AReleasedGradientRaisesGetRef()
        {
            Gradient gradient = new Gradient();
            Release(gradient);
            // Releasing again does nothing.
            Release(gradient);
            GradientColorKey[] colors = new GradientColorKey[] { new GradientColorKey(MakeColor(1, 0, 0, 1), 0.0f) };
            GradientAlphaKey[] alphas = new GradientAlphaKey[] { new GradientAlphaKey(1.0f, 0.0f) };
            Action[] calls = new Action[] {
                () => { GradientMode unused = gradient.mode; },
                () => gradient.mode = GradientMode.Fixed,
                () => { GradientColorKey[] unused = gradient.colorKeys; },
                () => gradient.colorKeys = colors,
                () => { GradientAlphaKey[] unused = gradient.alphaKeys; },
                () => gradient.alphaKeys = alphas,
                () => gradient.SetKeys(colors, alphas),
                () => gradient.Evaluate(0.5f),
            };
            for (int i = 0; i < calls.Length; ++i)
            {
                Type type;
                string message = RaisedBy(calls[i], out type);
                Expect(type == typeof(NullReferenceException) && message == "GetRef",
                       "call " + i + " raised " + (type == null ? "nothing" : type.FullName) + " \"" + message + "\"");
            }

            // A null handle reaches the evaluation only through reflection; it raises the same.
            MethodInfo evaluate = typeof(Gradient).GetMethod("INTERNAL_CALL_Evaluate", BindingFlags.Static | BindingFlags.NonPublic);
            Expect(evaluate != null, "the evaluation binding exists");
            bool raised = false;
            try
            {
                evaluate.Invoke(null, new object[] { null, 0.5f, null });
            }
            catch (TargetInvocationException e)
            {
                raised = true;
                Expect(e.InnerException is NullReferenceException && e.InnerException.Message == "GetRef",
                       "a null handle raised " + e.InnerException.GetType().FullName + " \"" + e.InnerException.Message + "\"");
            }
            Expect(raised, "a null handle raised nothing");
        }
    }

    // A holder of a gradient field between two ints, whose transfers the native test drives.
    public class GradientHolder
    {
        public int before = 3;
        public Gradient gradient = new Gradient();
        public int after = 4;
    }
}
