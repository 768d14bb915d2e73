// Scripts that drive the AnimationCurve bindings. Each method checks what it can see from managed
// code and throws on the first difference.
using System;
using System.Reflection;
using ZanthEngine;

namespace ZanthTests
{
    public static class AnimationCurveBindingChecks
    {
        static void Expect(bool condition, string what)
        {
            if (!condition)
                throw new Exception(what);
        }

        static void Release(AnimationCurve curve)
        {
            typeof(AnimationCurve).GetMethod("Cleanup", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(curve, null);
        }

        static IntPtr NativePointer(AnimationCurve curve)
        {
            return (IntPtr)typeof(AnimationCurve).GetField("m_Ptr", BindingFlags.Instance | BindingFlags.NonPublic).GetValue(curve);
        }

        // "Type: message" of what the action raises, "" when it raises nothing.
        static string RaisedBy(Action action)
        {
            try
            {
                action();
            }
            catch (TargetInvocationException e)
            {
                return e.InnerException.GetType().Name + ": " + e.InnerException.Message;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
            return "";
        }

        static string Times(Keyframe[] keys)
        {
            string text = "";
            foreach (Keyframe k in keys)
                text += (text.Length > 0 ? ", " : "") + k.time;
            return text;
        }

        // From (0, 0) to (2, 4): the line's keys slope 2 towards each other, so the curve is the
        // line (1 at 0.5); the ease's keys are flat, a Hermite S: 4 (3t² - 2t³) at t = 0.25 is 0.625.
        public static void LinearAndEaseInOutRunBetweenTheirEnds()
        {
            AnimationCurve line = AnimationCurve.Linear(0f, 0f, 2f, 4f);
            Expect(line.length == 2 && line[0].outTangent == 2f && line[1].inTangent == 2f && line[0].inTangent == 0f &&
                   line[1].outTangent == 0f, "the line's tangents");
            Expect(Math.Abs(line.Evaluate(0.5f) - 1f) < 1e-5f && Math.Abs(line.Evaluate(1f) - 2f) < 1e-5f,
                   "the line at 0.5 and 1: " + line.Evaluate(0.5f) + " " + line.Evaluate(1f));
            Expect(line.Evaluate(3f) == 4f && line.Evaluate(-1f) == 0f, "clamped past its ends");
            AnimationCurve ease = AnimationCurve.EaseInOut(0f, 0f, 2f, 4f);
            Expect(ease.length == 2 && ease[0].outTangent == 0f && ease[1].inTangent == 0f, "the ease's flat keys");
            Expect(Math.Abs(ease.Evaluate(0.5f) - 0.625f) < 1e-5f && Math.Abs(ease.Evaluate(1f) - 2f) < 1e-5f,
                   "the ease at 0.5 and 1: " + ease.Evaluate(0.5f) + " " + ease.Evaluate(1f));
            AnimationCurve point = AnimationCurve.Linear(1f, 5f, 1f, 9f);
            Expect(point.length == 1 && point[0].value == 5f, "one time makes one key");
            Expect(AnimationCurve.EaseInOut(1f, 5f, 1f, 9f).length == 1, "one time makes one eased key");
        }

        public static void KeysAreSortedAndNonFiniteOnesDropped()
        {
            AnimationCurve curve = new AnimationCurve(new Keyframe(2f, 20f), new Keyframe(1f, 10f), new Keyframe(3f, 30f));
            Expect(Times(curve.keys) == "1, 2, 3", "keys at 2, 1, 3 read back as " + Times(curve.keys));
            Expect(curve[0].value == 10f && curve[2].value == 30f, "values travel with their times");
            curve.keys = new Keyframe[] {new Keyframe(5f, 1f), new Keyframe(4f, float.NaN), new Keyframe(float.PositiveInfinity, 2f),
                                         new Keyframe(0f, 3f)};
            Expect(curve.length == 2 && Times(curve.keys) == "0, 5", "NaN and infinite keys dropped: " + Times(curve.keys));
            Keyframe[] one = new AnimationCurve(new Keyframe(7f, 70f, 0.5f, 0.25f)).keys;
            Expect(one.Length == 1 && one[0].time == 7f && one[0].value == 70f && one[0].inTangent == 0.5f &&
                   one[0].outTangent == 0.25f, "a curve of one key gives that key: " + Times(one));

            AnimationCurve empty = new AnimationCurve();
            Keyframe[] none = empty.keys;
            Expect(none != null && none.Length == 0, "an empty curve gives an empty array");
            Expect(empty.length == 0, "Init with null gives no keys");
        }

        public static void AddKeySmoothsAndRefusesATakenTime()
        {
            AnimationCurve curve = new AnimationCurve();
            Expect(curve.AddKey(1f, 5f) == 0, "AddKey into an empty curve gives 0");
            Expect(curve[0].inTangent == 0f && curve[0].outTangent == 0f, "one key keeps slopes 0");
            Expect(curve.AddKey(1f, 7f) == -1, "AddKey at a taken time gives -1");
            Expect(curve.length == 1 && curve[0].value == 5f, "a refused key changes nothing");
            Expect(curve.AddKey(new Keyframe(1f, 9f)) == -1, "AddKey of a key at a taken time gives -1");
            Expect(curve.AddKey(3f, 9f) == 1, "a later key goes after");
            Expect(curve.AddKey(new Keyframe(2f, 0f, 7f, 7f)) == 1, "a key in between goes between");
            Expect(curve[1].inTangent == 7f, "AddKey of a key leaves its slopes");
            Expect(curve.AddKey(0f, 5f) == 0, "an earlier key goes first");
            Expect(curve[1].outTangent == -2.5f, "the next key is smoothed: secants 0 and -5 average to -2.5, got " + curve[1].outTangent);
            Expect(curve[2].inTangent == 7f, "a key two away is left alone");

            AnimationCurve line = new AnimationCurve(new Keyframe(0f, 0f), new Keyframe(1f, 1f));
            Expect(line.Evaluate(0.5f) == 0.5f, "flat slopes meet at half way: " + line.Evaluate(0.5f));
            line.RemoveKey(1);
            line.RemoveKey(0);
            Expect(line.length == 0, "removing the last key leaves none");
        }

        public static void WrapModesMapBothWays()
        {
            AnimationCurve curve = new AnimationCurve();
            Expect(curve.preWrapMode == WrapMode.ClampForever && curve.postWrapMode == WrapMode.ClampForever,
                   "a new curve clamps forever at both ends");
            int[] set = {1, 2, 0, 4, 8, 3};
            int[] read = {8, 2, 0, 4, 8, 8};
            for (int i = 0; i < set.Length; ++i)
            {
                curve.preWrapMode = (WrapMode)set[i];
                curve.postWrapMode = (WrapMode)set[set.Length - 1 - i];
                Expect((int)curve.preWrapMode == read[i], "pre " + set[i] + " reads " + (int)curve.preWrapMode);
                Expect((int)curve.postWrapMode == read[set.Length - 1 - i], "post " + set[set.Length - 1 - i] + " reads " + (int)curve.postWrapMode);
            }
        }

        public static void IndicesAndReleasedCurvesRaise()
        {
            AnimationCurve curve = new AnimationCurve(new Keyframe(0f, 1f), new Keyframe(1f, 2f));
            Expect(RaisedBy(() => { Keyframe k = curve[2]; }) == "IndexOutOfRangeException: GetKey", "GetKey(2) of two keys");
            Expect(RaisedBy(() => curve.MoveKey(2, new Keyframe(5f, 5f))) == "IndexOutOfRangeException: MoveKey", "MoveKey(2)");
            Expect(RaisedBy(() => curve.RemoveKey(-1)) == "IndexOutOfRangeException: RemoveKey", "RemoveKey(-1)");
            Expect(RaisedBy(() => curve.SmoothTangents(2, 0f)) == "IndexOutOfRangeException: SmoothTangents", "SmoothTangents(2)");
            Expect(curve.MoveKey(0, new Keyframe(2f, 3f)) == 1, "MoveKey past the other key");

            Release(curve);
            Expect(NativePointer(curve) == IntPtr.Zero, "Cleanup clears the native pointer");
            Release(curve);
            Expect(RaisedBy(() => { Keyframe k = curve[-1]; }) == "IndexOutOfRangeException: GetKey", "GetKey(-1) of a released curve: " + RaisedBy(() => { Keyframe k = curve[-1]; }));
            Expect(RaisedBy(() => { Keyframe k = curve[0]; }) == "NullReferenceException: GetRef", "GetKey(0) of a released curve");
            Expect(RaisedBy(() => curve.keys = new Keyframe[0]) == "NullReferenceException: GetRef", "SetKeys of a released curve");
            Expect(RaisedBy(() => curve.Evaluate(0f)) == "NullReferenceException: GetRef", "Evaluate of a released curve");
            Expect(RaisedBy(() => { int unused = curve.length; }) == "NullReferenceException: GetRef", "length of a released curve");
            Expect(RaisedBy(() => curve.MoveKey(-1, new Keyframe(0f, 0f))) == "IndexOutOfRangeException: MoveKey", "MoveKey(-1) of a released curve");
        }
    }
}
