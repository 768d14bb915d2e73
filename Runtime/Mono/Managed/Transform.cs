// Transform: where a game object is and which game object it hangs below. The engine keeps the pose
// and the tree; every member here reads or changes them through the bindings of area 29, whose
// natives take angles in radians and an explicit up vector. Every bound member takes the transform
// as its first argument, so a property here and the bound accessor of the same name do not clash.
// Values cross by address, so reading or writing a position allocates nothing.
using System;
using System.Collections;

namespace ZanthEngine
{
    public partial class Transform : Component, IEnumerable
    {
        // The rotation order of the scripting API: z first, then x, then y.
        const int kScriptRotationOrder = 4;

        public Vector3 position
        {
            get { Vector3 value; INTERNAL_get_position(this, out value); return value; }
            set { INTERNAL_set_position(this, ref value); }
        }

        public Vector3 localPosition
        {
            get { Vector3 value; INTERNAL_get_localPosition(this, out value); return value; }
            set { INTERNAL_set_localPosition(this, ref value); }
        }

        // Degrees.
        public Vector3 localEulerAngles
        {
            get { Vector3 value; INTERNAL_CALL_GetLocalEulerAngles(this, kScriptRotationOrder, out value); return value; }
            set { INTERNAL_CALL_SetLocalEulerAngles(this, ref value, kScriptRotationOrder); }
        }

        // Degrees, in one of the six rotation orders (0 x first, then y, then z; 4 the order above).
        public Vector3 GetLocalEulerAngles(int order)
        {
            Vector3 value;
            INTERNAL_CALL_GetLocalEulerAngles(this, order, out value);
            return value;
        }

        public void SetLocalEulerAngles(Vector3 euler, int order)
        {
            INTERNAL_CALL_SetLocalEulerAngles(this, ref euler, order);
        }

        public Quaternion rotation
        {
            get { Quaternion value; INTERNAL_get_rotation(this, out value); return value; }
            set { INTERNAL_set_rotation(this, ref value); }
        }

        public Quaternion localRotation
        {
            get { Quaternion value; INTERNAL_get_localRotation(this, out value); return value; }
            set { INTERNAL_set_localRotation(this, ref value); }
        }

        public Vector3 localScale
        {
            get { Vector3 value; INTERNAL_get_localScale(this, out value); return value; }
            set { INTERNAL_set_localScale(this, ref value); }
        }

        public Vector3 lossyScale
        {
            get { Vector3 value; INTERNAL_get_lossyScale(this, out value); return value; }
        }

        public Matrix4x4 worldToLocalMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_worldToLocalMatrix(this, out value); return value; }
        }

        public Matrix4x4 localToWorldMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_localToWorldMatrix(this, out value); return value; }
        }

        // Setting keeps the world pose; null makes a root.
        public Transform parent
        {
            get { return get_parentInternal(this); }
            set { set_parentInternal(this, value); }
        }

        public void SetParent(Transform parent)
        {
            SetParent(this, parent, true);
        }

        // worldPositionStays keeps the world pose; otherwise the local pose stays and the transform
        // moves with its new parent.
        public void SetParent(Transform parent, bool worldPositionStays)
        {
            SetParent(this, parent, worldPositionStays);
        }

        public Transform root
        {
            get { return get_root(this); }
        }

        public int childCount
        {
            get { return get_childCount(this); }
        }

        public int GetChildCount()
        {
            return GetChildCount(this);
        }

        // ZanthException "Transform child out of bounds" outside 0 .. childCount - 1.
        public Transform GetChild(int index)
        {
            return GetChild(this, index);
        }

        // Every child becomes a root that keeps its world pose.
        public void DetachChildren()
        {
            DetachChildren(this);
        }

        public void SetAsFirstSibling()
        {
            SetAsFirstSibling(this);
        }

        public void SetAsLastSibling()
        {
            SetAsLastSibling(this);
        }

        // A negative index, or one past the last, means the last place.
        public void SetSiblingIndex(int index)
        {
            SetSiblingIndex(this, index);
        }

        public int GetSiblingIndex()
        {
            return GetSiblingIndex(this);
        }

        // A "/"-separated path below this transform ("..": the parent); inactive children count.
        public Transform Find(string name)
        {
            return Find(this, name);
        }

        // True for this transform and for every transform below parent.
        public bool IsChildOf(Transform parent)
        {
            return IsChildOf(this, parent);
        }

        // Set by every change of position, rotation or scale of the transform or an ancestor; cleared
        // only by scripts, one transform at a time.
        public bool hasChanged
        {
            get { return get_hasChanged(this); }
            set { set_hasChanged(this, value); }
        }

        // The transforms the storage of this transform's whole tree can hold without growing; a value
        // below hierarchyCount is raised to it, with a warning.
        public int hierarchyCapacity
        {
            get { return get_hierarchyCapacity(this); }
            set { set_hierarchyCapacity(this, value); }
        }

        public int hierarchyCount
        {
            get { return get_hierarchyCount(this); }
        }

        // Radians, about an axis in world space through the transform's own position.
        public void RotateAround(Vector3 axis, float angle)
        {
            INTERNAL_CALL_RotateAround(this, ref axis, angle);
        }

        // The same rotation under its second name.
        public void RotateAroundInternal(Vector3 axis, float angle)
        {
            INTERNAL_CALL_RotateAroundInternal(this, ref axis, angle);
        }

        // Radians, about an axis in the parent's space.
        public void RotateAroundLocal(Vector3 axis, float angle)
        {
            INTERNAL_CALL_RotateAroundLocal(this, ref axis, angle);
        }

        public void LookAt(Vector3 worldPosition, Vector3 worldUp)
        {
            INTERNAL_CALL_LookAt(this, ref worldPosition, ref worldUp);
        }

        public void LookAt(Vector3 worldPosition)
        {
            LookAt(worldPosition, WorldUp());
        }

        public void LookAt(Transform target, Vector3 worldUp)
        {
            if (target != null)
                LookAt(target.position, worldUp);
        }

        public void LookAt(Transform target)
        {
            if (target != null)
                LookAt(target.position, WorldUp());
        }

        public Vector3 TransformDirection(Vector3 direction)
        {
            Vector3 value;
            INTERNAL_CALL_TransformDirection(this, ref direction, out value);
            return value;
        }

        public Vector3 InverseTransformDirection(Vector3 direction)
        {
            Vector3 value;
            INTERNAL_CALL_InverseTransformDirection(this, ref direction, out value);
            return value;
        }

        public Vector3 TransformVector(Vector3 vector)
        {
            Vector3 value;
            INTERNAL_CALL_TransformVector(this, ref vector, out value);
            return value;
        }

        public Vector3 InverseTransformVector(Vector3 vector)
        {
            Vector3 value;
            INTERNAL_CALL_InverseTransformVector(this, ref vector, out value);
            return value;
        }

        public Vector3 TransformPoint(Vector3 point)
        {
            Vector3 value;
            INTERNAL_CALL_TransformPoint(this, ref point, out value);
            return value;
        }

        public Vector3 InverseTransformPoint(Vector3 point)
        {
            Vector3 value;
            INTERNAL_CALL_InverseTransformPoint(this, ref point, out value);
            return value;
        }

        public Transform FindChild(string name)
        {
            return Find(name);
        }

        // The children in sibling order, read one at a time: the list may change while it is walked.
        public IEnumerator GetEnumerator()
        {
            return new ChildEnumerator(this);
        }

        static Vector3 WorldUp()
        {
            Vector3 up;
            up.x = 0.0f;
            up.y = 1.0f;
            up.z = 0.0f;
            return up;
        }

        sealed class ChildEnumerator : IEnumerator
        {
            readonly Transform m_Outer;
            int m_Current = -1;

            internal ChildEnumerator(Transform outer)
            {
                m_Outer = outer;
            }

            public object Current
            {
                get { return m_Outer.GetChild(m_Current); }
            }

            public bool MoveNext()
            {
                int count = m_Outer.childCount;
                return ++m_Current < count;
            }

            public void Reset()
            {
                m_Current = -1;
            }
        }
    }
}
