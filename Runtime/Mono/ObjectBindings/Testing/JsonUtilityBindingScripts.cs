// Scripts that turn objects into JSON text and back through the managed JsonUtility.
using System;
using System.Collections.Generic;
using ZanthEngine;

#pragma warning disable 649
namespace ZanthTests
{
    [Serializable] public class JsonUtilityOne { public int a = 1; }
    [Serializable] public class JsonUtilityTwo { public int a = 1; public int b = 2; }
    [Serializable] public class JsonUtilityEmpty {}
    [Serializable] public abstract class JsonUtilityAbstract { public int a; }
    [Serializable] public class JsonUtilityItem { public int id; public string name = "item"; }
    [Serializable] public class JsonUtilityBench { public float[] values; public List<JsonUtilityItem> items; }
    [Serializable] public class JsonUtilityDouble { public double d = 7; }
    public class JsonUtilityBehaviour : MonoBehaviour { public int score = 3; }

    public static class JsonUtilityChecks
    {
        static string Describe(Exception e)
        {
            ArgumentNullException missing = e as ArgumentNullException;
            return e.GetType().Name + ": " + (missing != null ? missing.ParamName : e.Message);
        }

        static Type TypeOfKind(int kind)
        {
            switch (kind)
            {
                case 1: return typeof(JsonUtilityOne);
                case 2: return typeof(JsonUtilityAbstract);
                case 3: return typeof(Transform);
                case 4: return typeof(JsonUtilityBehaviour);
                default: return null;
            }
        }

        static object ObjectOfKind(int kind)
        {
            switch (kind)
            {
                case 1: return new JsonUtilityTwo();
                case 2: return new GameObject("json").transform;
                case 3: return new GameObject("json").AddComponent<JsonUtilityBehaviour>();
                case 4: return new JsonUtilityEmpty();
                default: return null;
            }
        }

        static string Fields(object o)
        {
            if (o == null)
                return "null";
            JsonUtilityOne one = o as JsonUtilityOne;
            if (one != null)
                return "a=" + one.a;
            JsonUtilityTwo two = o as JsonUtilityTwo;
            if (two != null)
                return "a=" + two.a + " b=" + two.b;
            JsonUtilityBehaviour behaviour = o as JsonUtilityBehaviour;
            if (behaviour != null)
                return "score=" + behaviour.score;
            return o.GetType().Name;
        }

        public static string FromJsonOutcome(string json, int typeKind)
        {
            try { return Fields(JsonUtility.FromJson(json, TypeOfKind(typeKind))); }
            catch (Exception e) { return Describe(e); }
        }

        public static string FromJsonOverwriteOutcome(string json, int objectKind)
        {
            object o = ObjectOfKind(objectKind);
            try
            {
                JsonUtility.FromJsonOverwrite(json, o);
                return Fields(o);
            }
            catch (Exception e) { return Describe(e) + " / " + Fields(o); }
        }

        public static string ToJsonOutcome(int objectKind, bool pretty)
        {
            try { return JsonUtility.ToJson(ObjectOfKind(objectKind), pretty); }
            catch (Exception e) { return Describe(e); }
        }

        // The bits of the double a script reads from the text {"d": number}.
        public static string DoubleBitsFromJson(string number)
        {
            JsonUtilityDouble read = JsonUtility.FromJson<JsonUtilityDouble>("{\"d\":" + number + "}");
            return BitConverter.DoubleToInt64Bits(read.d).ToString();
        }

        public static string GenericFromJson()
        {
            return Fields(JsonUtility.FromJson<JsonUtilityOne>("{\"a\":5}")) + " " + JsonUtility.ToJson(new JsonUtilityOne());
        }

        public static JsonUtilityBench MakeBench()
        {
            JsonUtilityBench bench = new JsonUtilityBench();
            bench.values = new float[10000];
            for (int i = 0; i < bench.values.Length; ++i)
                bench.values[i] = i * 0.25f;
            bench.items = new List<JsonUtilityItem>();
            for (int i = 0; i < 100; ++i)
            {
                JsonUtilityItem item = new JsonUtilityItem();
                item.id = i;
                bench.items.Add(item);
            }
            return bench;
        }
    }
}
