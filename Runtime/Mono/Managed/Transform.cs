// Transform: where a game object is and which game object it hangs below. The engine keeps the pose
// and the tree; every member here reads or changes them through the bindings of area 29, whose
// natives take angles in radians and an explicit up vector. Values cross by address, so reading
// or writing a position allocates nothing. The bound members named get_/set_ (root, childCount,
// hasChanged, the hierarchy's capacity and count) are called as methods.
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
            get { Vector3 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }

        public Vector3 localPosition
        {
            get { Vector3 value; INTERNAL_get_localPosition(out value); return value; }
            set { INTERNAL_set_localPosition(ref value); }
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
            get { Quaternion value; INTERNAL_get_rotation(out value); return value; }
            set { INTERNAL_set_rotation(ref value); }
        }

        public Quaternion localRotation
        {
            get { Quaternion value; INTERNAL_get_localRotation(out value); return value; }
            set { INTERNAL_set_localRotation(ref value); }
        }

        public Vector3 localScale
        {
            get { Vector3 value; INTERNAL_get_localScale(out value); return value; }
            set { INTERNAL_set_localScale(ref value); }
        }

        public Vector3 lossyScale
        {
            get { Vector3 value; INTERNAL_get_lossyScale(out value); return value; }
        }

        public Matrix4x4 worldToLocalMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_worldToLocalMatrix(out value); return value; }
        }

        public Matrix4x4 localToWorldMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_localToWorldMatrix(out value); return value; }
        }

        // Setting keeps the world pose; null makes a root.
        public Transform parent
        {
            get { return get_parentInternal(); }
            set { set_parentInternal(value); }
        }

        public void SetParent(Transform parent)
        {
            SetParent(parent, true);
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
                int count = m_Outer.get_childCount();
                return ++m_Current < count;
            }

            public void Reset()
            {
                m_Current = -1;
            }
        }
    }
}
