// The script classes of the script field serialization tests.
using System;
using System.Collections.Generic;
using ZanthEngine;

#pragma warning disable 169, 414, 649, 67
namespace FieldScripts
{
    public delegate void Handler();
    public enum ByteEnum : byte { A, B }
    public enum IntEnum { A, B, C }
    public enum WideEnum : long { A }

    [Serializable] public class Plain { public int a = 7; public int notStored; }
    [Serializable] public struct Pair { public int x; public float y; }
    public class NotSerializable { public int a; }
    [Serializable] public abstract class AbstractThing { public int a; }
    public abstract class AbstractBehaviour : MonoBehaviour {}

    public class RulesBase : MonoBehaviour
    {
        public int baseFirst;
        private int basePrivate;
        [SerializeField] private int baseMarked;
    }

    [SerializePrivateVariables]
    public class Rules : RulesBase
    {
        public int own;
        private int ownPrivate;
        public static int isStatic;
        public const int isConst = 3;
        public readonly int isReadOnly;
        [NonSerialized] public int notSerialized;
        public Dictionary<int, int> dictionary;
        public Handler handler;
        public event Handler happened;
        public Rules selfBehaviour;
        public List<int> intList;
        public int[][] jagged;
        public List<int[]> listOfArrays;
        public System.Collections.ObjectModel.Collection<int> otherGeneric;
        public System.Collections.ArrayList corlibClass;
        public object anything;
        public NotSerializable notSerializable;
        public AbstractThing abstractThing;
        public AbstractBehaviour abstractBehaviour;
        public Plain plain;
        public Pair pair;
        public bool flag;
        public char letter;
        public IntEnum intEnum;
        public WideEnum wideEnum;
        public ByteEnum[] byteEnums;
    }

    [Serializable] public class SelfHolder { public SelfHolder self; public int value; }
    public class HoldsSelf : MonoBehaviour { public SelfHolder holder; }

    // bool, int, byte, string, then a long after a bool: the alignment case.
    public class Golden : MonoBehaviour
    {
        public bool b;
        public int i;
        public byte y;
        public string s;
        public bool b2;
        public long l;
        public short sh;
        public double d;
        public char c;
        public float f;
    }

    public class Arrays : MonoBehaviour
    {
        public bool[] bools;
        public int[] ints;
        public string[] strings;
        public List<float> floats;
        public Pair[] pairs;
        public Plain[] plains;
        public ushort[] shorts;

        public void Fill()
        {
            ints = new int[] { 1, 2, 3 };
            floats = new List<float>(8);
            floats.Add(0.5f); floats.Add(1.5f); floats.Add(2.5f);
            pairs = new Pair[2];
            pairs[0].x = 10; pairs[0].y = 0.25f; pairs[1].x = 11; pairs[1].y = 0.75f;
            plains = new Plain[2];
            plains[1] = new Plain(); plains[1].a = 42;
            shorts = new ushort[] { 1, 2, 3 };
            strings = new string[] { "hi", "" };
        }
        public int FloatsCapacity() { return floats == null ? -1 : floats.Capacity; }
        public int FloatsCount() { return floats == null ? -1 : floats.Count; }
    }

    public class MathFields : MonoBehaviour
    {
        public Vector3 v3;
        public Vector2 v2;
        public Quaternion q;
        public Rect r;
        public Bounds bounds;
        public Color color;
        public Color32 color32;
        public LayerMask mask;
        public Matrix4x4 m;
        public Vector3[] points;

        public void Fill()
        {
            m.m03 = 10; m.m13 = 20; m.m23 = 30; m.m00 = 1; m.m11 = 1; m.m22 = 1; m.m33 = 1;
            color32.r = 0x11; color32.g = 0x22; color32.b = 0x33; color32.a = 0x44;
        }
    }

    public class Nested : MonoBehaviour
    {
        public Plain plain;
        public Pair pair;
        public int after;
    }

    // A scene's behaviour with the events its script declares between two stored numbers: the
    // engine's event, one of a type the script derives (a class), one of a generic event type
    // itself, and one the script makes in its declaration.
    [Serializable] public class ScoreEvent : ZanthEngine.Events.ZanthEvent<int> {}
    public class EventHolder : MonoBehaviour
    {
        public int before;
        public ZanthEngine.Events.ZanthEvent onOpened;
        public ScoreEvent onScored;
        public ZanthEngine.Events.ZanthEvent<int> onHit;
        public ZanthEngine.Events.ZanthEvent onMade = new ZanthEngine.Events.ZanthEvent();
        public int after;

        public void Listen()
        {
            onOpened.AddListener(() => {});
            onScored.AddListener(x => {});
            onMade.AddListener(() => {});
        }
    }

    public class References : MonoBehaviour
    {
        public TextAsset text;
        public TextAsset[] texts;
    }

    public class Scalars : MonoBehaviour
    {
        public int a; public int b; public int c; public int d; public int e;
        public float f; public float g; public float h; public float i; public float j;
        public int k; public int l; public int m; public int n; public int o;
        public float p; public float q; public float r; public float s; public float t;
    }

    public class FloatBlock : MonoBehaviour { public float[] values; }

    [Serializable] public class EmptyThing {}
    public class Empties : MonoBehaviour { public EmptyThing[] empties; }

    public static class CallLog
    {
        public static List<string> entries = new List<string>();
        public static void Clear() { entries.Clear(); }
        public static string Joined() { return string.Join(",", entries.ToArray()); }
    }

    [Serializable]
    public class InnerReceiver : ISerializationCallbackReceiver
    {
        public int value;
        public void OnBeforeSerialize() { CallLog.entries.Add("inner.before"); }
        public void OnAfterDeserialize() { CallLog.entries.Add("inner.after:" + value); }
    }

    public class ReceiverBase : MonoBehaviour { public int baseValue; }

    public class Receiver : ReceiverBase, ISerializationCallbackReceiver
    {
        public InnerReceiver inner;
        public int own;
        public void OnBeforeSerialize() { CallLog.entries.Add("outer.before:" + baseValue); baseValue = 5; }
        public void OnAfterDeserialize() { CallLog.entries.Add("outer.after:" + own); }
    }

    // A composition cycle: A holds B holds A, neither an engine object.
    [Serializable] public class CycleA { public CycleB b; public int a; }
    [Serializable] public class CycleB { public CycleA a; public int b; }
    public class Cycle : MonoBehaviour { public CycleA start; }

    // Type trees: every single-field category, in declaration order.
    public class TreeScalars : MonoBehaviour
    {
        public bool flag; public byte b; public sbyte sb; public short sh; public ushort us; public char letter;
        public int i; public uint ui; public long l; public ulong ul; public float f; public double d;
        public ByteEnum byteEnum; public IntEnum intEnum; public string s;
    }

    // A stand-in for the engine's texture class, which the engine assembly does not have yet: a
    // reference's stored form names only the referenced class.
    public class Texture2D : MonoBehaviour {}

    public class TreeMath : MonoBehaviour
    {
        public Vector2 v2; public Vector3 v3; public Vector4 v4; public Quaternion q; public Rect r;
        public Color c; public Color32 c32; public LayerMask mask; public Bounds bounds; public Matrix4x4 m;
        public TextAsset text; public Texture2D texture;
    }

    [Serializable] public class OnlyX { public int x; }
    public class TreeArrays : MonoBehaviour
    {
        public int[] ints; public List<int> intList; public byte[] bytes; public bool[] bools; public sbyte[] sbytes;
        public short[] shorts; public char[] chars; public string[] strings; public Vector3[] points;
        public TextAsset[] texts; public OnlyX[] xs; public List<Pair> pairs;
        public void Fill() { xs = new OnlyX[] { new OnlyX(), null, new OnlyX() }; ints = new int[] { 1, 2 }; }
    }

    public class TreeNested : MonoBehaviour, ISerializationCallbackReceiver
    {
        public Plain plain; public Pair pair; public Plain[] plains;
        public int PlainA() { return plain == null ? -1 : plain.a; }
        public void OnBeforeSerialize() { CallLog.entries.Add("before"); }
        public void OnAfterDeserialize() { CallLog.entries.Add("after"); }
    }

    // A class name longer than a reference type name can hold.
    public class Naaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa : MonoBehaviour {}

    // Checked reads: data of the first layout read into the second (reordered, removed, added,
    // retyped and renamed fields).
    public class SafeV1 : MonoBehaviour
    {
        public int removed; public int a; public float f; public string s; public Vector2 v; public int oldName;
        public int kept; public Plain plain;
    }
    public class SafeV2 : MonoBehaviour
    {
        public string s; public float f; public int a; public Vector3 v; public int added = 9; public int renamed;
        public int kept; public Plain plain;
    }

    // Checked reads through a read plan: numbers of every width and type in a row, the small ones
    // last (a stored field aligned after it ends what a plan can place).
    public class PlanNumbers : MonoBehaviour
    {
        public int i; public IntEnum e; public uint u; public float f; public long l; public ulong ul; public double d;
        public int last; public short sh; public ushort us; public char letter; public byte by; public sbyte sb;
    }

    // One field per requested basic type, named after it.
    public class Targets : MonoBehaviour
    {
        public sbyte tSInt8; public byte tUInt8; public short tSInt16; public ushort tUInt16; public int tInt;
        public uint tUInt; public long tSInt64; public ulong tUInt64; public float tFloat; public double tDouble;
        public bool tBool; public string tString; public Vector3 tVector; public Color32 tColor; public LayerMask tMask;
        public TextAsset tText; public Matrix4x4 tMatrix;
    }

    public class SafeNestedArrays : MonoBehaviour
    {
        public Plain[] plains; public Pair[] pairs; public Plain[] grown; public Plain[] nullPlains;
        public List<Plain> plainList; public Plain[] sizeless;
        public void Fill()
        {
            plains = new Plain[2]; plains[0] = new Plain(); plains[0].a = 1; plains[0].notStored = 5;
            pairs = new Pair[2]; pairs[0].x = 1; pairs[0].y = 0.5f; pairs[1].x = 2; pairs[1].y = 1.5f;
            grown = new Plain[1]; grown[0] = new Plain(); grown[0].notStored = 5;
        }
        public int ListCount() { return plainList == null ? -1 : plainList.Count; }
        public int ListFirstA() { return plainList[0].a; }
    }

    public class SafeArrays : MonoBehaviour
    {
        public int[] ints; public int[] emptyInts; public short[] shorts; public int[] fromFloats; public string[] strings;
        public string[] nullStrings; public List<float> floats; public Vector3[] points; public Color32[] colours;
        public int[] fromSingle;
        public void Fill()
        {
            emptyInts = new int[0]; fromSingle = new int[] { 1, 2 };
            strings = new string[] { "keep" };
        }
        public int FloatsCount() { return floats == null ? -1 : floats.Count; }
    }

    // Engine value types in fields (null unless a test sets them), then a trailing marker.
    public class EngineValues : MonoBehaviour
    {
        public int before = 0;
        public AnimationCurve curve;
        public RectOffset offset;
        public GUIStyle style;
        public int after = 0;
    }

    public class EngineValueArrays : MonoBehaviour
    {
        public AnimationCurve[] curves;
        public RectOffset[] offsets;
        public GUIStyle[] styles;
    }

    public class CurveField : MonoBehaviour
    {
        public AnimationCurve curve;
    }

    public class GradientField : MonoBehaviour
    {
        public int before = 0;
        public Gradient gradient;
        public int after = 0;
    }

    // Stand-ins for the GUI module's style class, which the tests hand out through their own GUI
    // interface: one that counts its after-deserialize calls, one without that method, and one whose
    // constructor leaves the native address null.
    [System.Runtime.InteropServices.StructLayout(System.Runtime.InteropServices.LayoutKind.Sequential)]
    public class CountingStyle
    {
        internal IntPtr m_Ptr;
        public int afterDeserializeCalls;
        public CountingStyle() { Init(); }
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        extern void Init();
        internal void InternalOnAfterDeserialize() { afterDeserializeCalls++; }
    }

    [System.Runtime.InteropServices.StructLayout(System.Runtime.InteropServices.LayoutKind.Sequential)]
    public class PlainStyle
    {
        internal IntPtr m_Ptr;
        public PlainStyle() { Init(); }
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        extern void Init();
    }

    [System.Runtime.InteropServices.StructLayout(System.Runtime.InteropServices.LayoutKind.Sequential)]
    public class BrokenStyle
    {
        internal IntPtr m_Ptr;
    }

    public class StandInStyles : MonoBehaviour
    {
        public CountingStyle counting;
        public CountingStyle[] countingArray;
    }

    public class PlainStyles : MonoBehaviour
    {
        public PlainStyle plain;
    }

    // No field at all: too small to hold a native address.
    public class TinyStyle {}

    public class BrokenStyles : MonoBehaviour
    {
        public BrokenStyle broken;
        public int after = 0;
    }

    public class TinyStyles : MonoBehaviour
    {
        public TinyStyle tiny;
        public int after = 0;
    }
}
