using System.Globalization;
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
}
