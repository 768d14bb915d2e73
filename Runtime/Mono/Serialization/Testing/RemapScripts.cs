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
}
