using System;
using System.Globalization;
using System.Runtime.CompilerServices;
using ZanthEngine;

namespace ZanthTests
{
    public enum EventKind { First = 0, Second = 1, Seventh = 7 }

    // Handlers of every parameter kind an animation event may call; each reports to the journal.
    public class EventReceiver : MonoBehaviour
    {
        void NoArgument() { Journal.Record("NoArgument"); }
        void TakesFloat(float value) { Journal.Record("float " + value.ToString(CultureInfo.InvariantCulture)); }
        void TakesInt(int value) { Journal.Record("int " + value); }
        void TakesString(string value) { Journal.Record("string " + value); }
        void TakesEnum(EventKind value) { Journal.Record("enum " + (int)value); }
        void TakesTwo(int a, int b) { Journal.Record("two"); }
        void TakesDouble(double value) { Journal.Record("double"); }
        // Reference comparisons and the type's name: the object bindings are not installed here.
        void TakesGameObject(GameObject value) { Journal.Record("object " + ((object)value == null ? "null" : value.GetType().Name)); }
        void TakesEvent(AnimationEvent value)
        {
            int source = value.isFiredByAnimator ? 2 : value.isFiredByLegacy ? 1 : 0;
            Journal.Record("event " + value.functionName + " source " + source + " int " + value.intParameter + " data " +
                           value.stringParameter);
        }
        static AnimationState s_LastState;
        void TakesLegacyEvent(AnimationEvent value)
        {
            AnimationState state = value.animationState;
            string seen = state == null ? "null" : (object)state == (object)s_LastState ? "same" : "new";
            s_LastState = state;
            Journal.Record("legacy " + value.isFiredByLegacy + " state " + seen);
        }
        // Records, then lets the test act inside the handler (a legacy state changes its speed).
        void SignalsInt(int value)
        {
            Journal.Record("int " + value);
            Journal.Signal("int " + value);
        }
        void Throws() { throw new System.InvalidOperationException("from the handler"); }
        // The test destroys this behaviour at once when signalled.
        void DestroysItself()
        {
            Journal.Signal("destroy");
            Journal.Record("after destroy");
        }
    }

    // A second behaviour with one of the names, so that an event reaches both.
    public class SecondReceiver : MonoBehaviour
    {
        void TakesTwo(int a, int b) { Journal.Record("second two"); }
        void NoArgument() { Journal.Record("second NoArgument"); }
    }

    public static class EventFactory
    {
        public static AnimationEvent Make(float time, string name, int value, string data)
        {
            AnimationEvent e = new AnimationEvent();
            e.time = time;
            e.functionName = name;
            e.intParameter = value;
            e.stringParameter = data;
            e.floatParameter = 0.25f;
            e.messageOptions = 1;
            return e;
        }
        public static string Describe(AnimationEvent e)
        {
            return e.time.ToString(CultureInfo.InvariantCulture) + " " + e.functionName + " " + e.intParameter + " " +
                   e.stringParameter + " " + e.floatParameter.ToString(CultureInfo.InvariantCulture) + " " +
                   e.messageOptions + " " + ((object)e.objectReferenceParameter == null ? "null" : e.objectReferenceParameter.GetType().Name);
        }
    }

    // Animatable fields of a script: floats, a boolean, a nested colour and an object reference.
    public class BoundFields : MonoBehaviour
    {
        public float speed = 1.5f;
        public bool flag;
        public Color tint;
        public GameObject target;
    }

    // A behaviour class no script object stands for.
    public class NeverScripted : MonoBehaviour
    {
        public float value;
    }

    // The clip's natives under names of the tests' own, and calls that report what they raised.
    // The legacy state's natives, called through test-named internal calls.
    // The component's state look-up by index, as a script calls it; an exception comes back as its
    // type and message.
    public static class AnimationNatives
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AnimationState GetStateAtIndex(Animation animation, int index);

        public static string StateAt(Animation animation, int index)
        {
            try
            {
                AnimationState state = GetStateAtIndex(animation, index);
                return state == null ? "null" : "state";
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ": " + e.Message;
            }
        }
    }

    public static class StateNatives
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetWeight(AnimationState state);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetSpeed(AnimationState state, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetSpeed(AnimationState state);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetNormalizedSpeed(AnimationState state, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetNormalizedTime(AnimationState state);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetNormalizedTime(AnimationState state, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetLength(AnimationState state);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetLayer(AnimationState state, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetName(AnimationState state);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetName(AnimationState state, string value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AnimationClip GetClip(AnimationState state);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddMixingTransform(AnimationState state, Transform mix, bool recursive);

        static string Text(float value) { return value.ToString(CultureInfo.InvariantCulture); }

        public static string Drive(AnimationState state)
        {
            SetNormalizedTime(state, 0.5f);
            string seen = Text(GetNormalizedTime(state)) + " " + Text(GetLength(state));
            SetNormalizedSpeed(state, -1.0f);
            seen += " " + Text(GetSpeed(state));
            SetLayer(state, 3);
            SetName(state, "Renamed");
            seen += " " + GetName(state) + " " + (GetClip(state) == null ? "no clip" : "clip");
            return seen;
        }

        public static string MixNull(AnimationState state)
        {
            return ClipNatives.Raised(() => AddMixingTransform(state, null, true));
        }

        public static string WeightOf(AnimationState state)
        {
            return ClipNatives.Raised(() => GetWeight(state));
        }
    }

    public static class ClipNatives
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetEvents(AnimationClip clip, AnimationEvent[] events);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AnimationEvent[] GetEvents(AnimationClip clip);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddEvent(AnimationClip clip, AnimationEvent e);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetCurve(AnimationClip clip, string path, Type type, string property, AnimationCurve curve);

        internal static string Raised(Action call)
        {
            try
            {
                call();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        static AnimationEvent Named(float time, string name)
        {
            AnimationEvent e = new AnimationEvent();
            e.time = time;
            e.functionName = name;
            return e;
        }

        // Events set out of order come back sorted; an added event goes before equal times.
        public static string SetAddAndGet(AnimationClip clip, ZanthEngine.Object target)
        {
            SetEvents(clip, new AnimationEvent[] { Named(2.0f, "late"), Named(0.5f, "early"), Named(1.0f, "middle") });
            AnimationEvent added = Named(1.0f, "added");
            added.objectReferenceParameter = target;
            added.stringParameter = "text";
            AddEvent(clip, added);
            AnimationEvent[] events = GetEvents(clip);
            string names = "";
            foreach (AnimationEvent e in events)
                names += e.functionName + (e.objectReferenceParameter == null ? "" : "+object") + " ";
            return names + events[1].stringParameter;
        }

        public static string SetWithThirdNull(AnimationClip clip)
        {
            return Raised(() => SetEvents(clip, new AnimationEvent[] { Named(0.0f, "a"), Named(1.0f, "b"), null }));
        }

        public static string Clear(AnimationClip clip)
        {
            SetEvents(clip, null);
            AnimationEvent[] events = GetEvents(clip);
            return events == null ? "null" : events.Length.ToString();
        }

        public static string AddNull(AnimationClip clip) { return Raised(() => AddEvent(clip, null)); }
        public static string GetOnNull() { return Raised(() => GetEvents(null)); }
        public static string CurveWithoutType(AnimationClip clip)
        {
            return Raised(() => SetCurve(clip, "", null, "m_LocalPosition.x", null));
        }
        public static string CurveOfUnknownScript(AnimationClip clip)
        {
            Type script = typeof(NeverScripted);
            Action call = () => SetCurve(clip, "Child", script, "value", null);
            return Raised(call);
        }
        public static string CurveOnTransform(AnimationClip clip)
        {
            return Raised(() => SetCurve(clip, "Child", typeof(Transform), "m_LocalPosition.y",
                                         new AnimationCurve(new Keyframe(0.0f, 1.0f), new Keyframe(2.0f, 3.0f))));
        }
    }
}
