// The script classes of the JSON script field tests.
using System;
using System.Collections.Generic;
using ZanthEngine;

#pragma warning disable 169, 414, 649
namespace FieldScripts
{
    [Serializable] public class JsonInner { public int x = 3; public string label = "in"; }
    [Serializable] public struct JsonPoint { public int px; public float py; }

    [Serializable] public class JsonBase { public int baseValue = 1; }
    [Serializable] public class JsonInnerArrays { public int[] values = { 1, 2 }; }

    // Every shape of a written member, in declaration order after the base class's.
    [Serializable] public class JsonShapes : JsonBase
    {
        public string text;
        public bool flag = true;
        public char letter = 'A';
        public int[] numbers;
        public List<int> list;
        public JsonInner inner;
        public Rect rect;
        public LayerMask mask;
        public bool[] flags = { true, false };
        public double half = 0.5;
        public long big = -5;
        public Color32 tint;
    }

    // One field of each reading rule, each set by the constructor to something a read could change.
    [Serializable] public class JsonOverwrite
    {
        public int number = 4;
        public string text = "kept";
        public Vector3 point;
        public int[] numbers = { 1, 2 };
        public bool[] flags = { true };
        public char[] letters = { 'a' };
        public Vector2[] points = new Vector2[1];
        public List<float> floatList;
        public string[] texts = { "a", "b" };
        public JsonInner[] inners = { new JsonInner() };
        public List<JsonInner> innerList;
        public JsonInner inner;
        public JsonPoint pair;
        public JsonPoint[] pairs = { new JsonPoint() };
        public JsonInnerArrays holder = new JsonInnerArrays();

        public JsonOverwrite() { point.x = 1; point.y = 2; point.z = 3; points[0].x = 1; }
    }

    [Serializable] public class JsonScalars
    {
        public float f = 9;
        public double d = 9;
        public int i = 9;
        public bool b = true;
        public string s = "unchanged";
        public LayerMask mask;
        public long l = 77;
    }

    [Serializable] public class JsonReferences
    {
        public TextAsset text;
        public TextAsset[] texts;
    }
}

namespace FieldScripts
{
    // The JSON benchmarks' data: a float[10,000] and 100 nested objects.
    [Serializable] public class JsonBenchItem { public int id; public float weight; public Vector3 position; }
    [Serializable] public class JsonBench { public float[] values; public JsonBenchItem[] nested; }
}
