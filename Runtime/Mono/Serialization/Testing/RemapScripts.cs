// The script classes of the reference remapping tests.
using System;
using System.Collections.Generic;
using ZanthEngine;

#pragma warning disable 169, 414, 649, 67
namespace FieldScripts
{
    [Serializable] public class RemapHolder { public TextAsset text; public int count; }
    [Serializable] public struct RemapPair { public int before; public TextAsset text; }
    [Serializable] public struct RemapValues { public int a; public Vector3 v; }
    [Serializable] public class RemapValuesClass { public int a; public string s; }

    public class RemapFields : MonoBehaviour
    {
        public int number;
        public TextAsset text;
        public string label;
        public TextAsset[] texts;
        public List<TextAsset> list;
        public RemapHolder holder;
        public RemapPair pair;
        public RemapValues values;
        public RemapValuesClass valuesClass;
        public RemapHolder[] holders;
        public List<RemapPair> pairs;
    }

    // The remapping benchmark's object: 20 scalars and 4 references.
    public class RemapBench : MonoBehaviour
    {
        public int a; public int b; public int c; public int d; public int e;
        public float f; public float g; public float h; public float i; public float j;
        public int k; public int l; public int m; public int n; public int o;
        public float p; public float q; public float r; public float s; public float t;
        public TextAsset r0; public TextAsset r1; public TextAsset r2; public TextAsset r3;
    }

    public class RemapOnlyValues : MonoBehaviour
    {
        public int a;
        public string s;
        public Vector3 v;
    }

    public class RemapReceiver : MonoBehaviour, ISerializationCallbackReceiver
    {
        public TextAsset text;
        public void OnBeforeSerialize() { CallLog.entries.Add("before:" + ((object)text == null ? "null" : "set")); }
        public void OnAfterDeserialize() { CallLog.entries.Add("after:" + ((object)text == null ? "null" : "set")); }
    }

    // Styles of the test's GUI interface: a set one, an array with a null element, a null one.
    public class RemapStyles : MonoBehaviour
    {
        public PlainStyle style;
        public PlainStyle[] styles;
        public PlainStyle missing;
        public int after;
    }
}
