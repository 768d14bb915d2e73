// The managed side of every engine object. Its first field holds the address of the native object
// (zero once that object is destroyed); native code finds the field's offset when the assembly
// loads, so nothing here may come before it. A wrapper whose native object is gone compares equal
// to null, so scripts test a destroyed object exactly as a missing one. The members that reach the
// engine come from the binding manifest of area 23.
using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    // Bits of an object's hide flags (the low 7 bits are kept).
    [Flags]
    public enum HideFlags
    {
        None = 0,
        HideInHierarchy = 1,
        HideInInspector = 2,
        DontSaveInEditor = 4,
        NotEditable = 8,
        DontSaveInBuild = 16,
        DontUnloadUnusedAsset = 32,
        DontSave = 52,
        HideAndDontSave = 61,
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial class Object
    {
        internal IntPtr m_CachedPtr;

        // Where the native object keeps its instance id: asked of the engine once, on first use.
        static int s_OffsetOfInstanceIDInCPlusPlusObject = -1;

        public string name
        {
            get { return get_name(this); }
            set { set_name(this, value); }
        }

        public HideFlags hideFlags
        {
            get { return get_hideFlags(this); }
            set { set_hideFlags(this, value); }
        }

        // 0 once the native object is gone.
        public int GetInstanceID()
        {
            if (m_CachedPtr == IntPtr.Zero)
                return 0;
            if (s_OffsetOfInstanceIDInCPlusPlusObject == -1)
                s_OffsetOfInstanceIDInCPlusPlusObject = GetOffsetOfInstanceIDInCPlusPlusObject();
            return Marshal.ReadInt32(m_CachedPtr, s_OffsetOfInstanceIDInCPlusPlusObject);
        }

        public override int GetHashCode()
        {
            return m_CachedPtr.GetHashCode();
        }

        public override bool Equals(object other)
        {
            Object that = other as Object;
            if ((object)that == null && other != null)
                return false;
            return CompareBaseObjects(this, that);
        }

        public static bool operator ==(Object x, Object y)
        {
            return CompareBaseObjects(x, y);
        }

        public static bool operator !=(Object x, Object y)
        {
            return !CompareBaseObjects(x, y);
        }

        public static implicit operator bool(Object exists)
        {
            return !CompareBaseObjects(exists, null);
        }

        // A reference without a native object counts as null on either side.
        static bool CompareBaseObjects(Object lhs, Object rhs)
        {
            bool lhsNull = (object)lhs == null || lhs.m_CachedPtr == IntPtr.Zero;
            bool rhsNull = (object)rhs == null || rhs.m_CachedPtr == IntPtr.Zero;
            if (lhsNull || rhsNull)
                return lhsNull && rhsNull;
            return (object)lhs == (object)rhs;
        }

        public static void Destroy(Object obj)
        {
            Destroy(obj, 0.0f);
        }

        public static void DestroyObject(Object obj)
        {
            DestroyObject(obj, 0.0f);
        }

        public static void DestroyImmediate(Object obj)
        {
            DestroyImmediate(obj, false);
        }

        public static Object Instantiate(Object original)
        {
            return Internal_CloneSingle(original);
        }

        public static Object Instantiate(Object original, Transform parent)
        {
            return Instantiate(original, parent, false);
        }

        public static Object Instantiate(Object original, Transform parent, bool worldPositionStays)
        {
            return Internal_CloneSingleWithParent(original, parent, worldPositionStays);
        }

        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation)
        {
            return INTERNAL_CALL_Internal_InstantiateSingle(original, ref position, ref rotation);
        }

        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation, Transform parent)
        {
            if ((object)parent == null)
                return INTERNAL_CALL_Internal_InstantiateSingle(original, ref position, ref rotation);
            return INTERNAL_CALL_Internal_InstantiateSingleWithParent(original, parent, ref position, ref rotation);
        }

        public static T Instantiate<T>(T original) where T : Object
        {
            return (T)Internal_CloneSingle(original);
        }

        // The clone as the original's own type: a prefab's game object clones to a GameObject, a
        // component to the same component of the cloned game object.
        public static T Instantiate<T>(T original, Vector3 position, Quaternion rotation) where T : Object
        {
            return (T)Instantiate((Object)original, position, rotation);
        }

        public static T Instantiate<T>(T original, Vector3 position, Quaternion rotation, Transform parent) where T : Object
        {
            return (T)Instantiate((Object)original, position, rotation, parent);
        }

        public static T Instantiate<T>(T original, Transform parent) where T : Object
        {
            return (T)Instantiate((Object)original, parent, false);
        }

        public static T Instantiate<T>(T original, Transform parent, bool worldPositionStays) where T : Object
        {
            return (T)Instantiate((Object)original, parent, worldPositionStays);
        }

        public static T FindObjectOfType<T>() where T : Object
        {
            Object[] found = FindObjectsOfType(typeof(T));
            return found != null && found.Length > 0 ? (T)found[0] : null;
        }

        // Every loaded object of the type, as an array of the type.
        public static T[] FindObjectsOfType<T>() where T : Object
        {
            return ArrayOf<T>(FindObjectsOfType(typeof(T)));
        }

        // The objects a search for T answered, as an array of T (empty for none); the natives hand
        // back plain object arrays.
        internal static T[] ArrayOf<T>(Object[] found) where T : Object
        {
            if (found == null)
                return new T[0];
            T[] result = new T[found.Length];
            for (int i = 0; i < found.Length; ++i)
                result[i] = (T)found[i];
            return result;
        }

        public static Object FindObjectOfType(Type type)
        {
            Object[] found = FindObjectsOfType(type);
            return found != null && found.Length > 0 ? found[0] : null;
        }
    }
}
