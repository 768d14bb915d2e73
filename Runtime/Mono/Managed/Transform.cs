// Transform: where a game object is and which game object it hangs below. The engine keeps the pose
// and the tree; every member here reads or changes them through the bindings of area 29, whose
// natives take angles in radians and an explicit up vector. Every bound member takes the transform
// as its first argument, so a property here and the bound accessor of the same name do not clash.
// Values cross by address, so reading or writing a position allocates nothing.
using System;
using System.Collections;

namespace ZanthEngine
{
    // What Translate and Rotate measure against: the world's axes, or the transform's own.
    public enum Space
    {
        World = 0,
        Self = 1,
    }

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

        // Degrees, each in 0..360 as eulerAngles reads them, so that a script compares either with
        // the same limits (the native answers -180..180).
        public Vector3 localEulerAngles
        {
            get
            {
                Vector3 value;
                INTERNAL_CALL_GetLocalEulerAngles(this, kScriptRotationOrder, out value);
                return Quaternion.MakePositive(value);
            }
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

        // Degrees of the world rotation, in the order of Quaternion.Euler.
        public Vector3 eulerAngles
        {
            get { return rotation.eulerAngles; }
            set { rotation = Quaternion.Euler(value); }
        }

        // The transform's own axes in the world: blue (z), red (x) and green (y). Setting forward
        // turns the transform to look along it with the world's up; setting right or up turns it by
        // the shortest arc from that axis.
        public Vector3 forward
        {
            get { return rotation * Vector3.forward; }
            set { rotation = Quaternion.LookRotation(value); }
        }

        public Vector3 right
        {
            get { return rotation * Vector3.right; }
            set { rotation = Quaternion.FromToRotation(Vector3.right, value); }
        }

        public Vector3 up
        {
            get { return rotation * Vector3.up; }
            set { rotation = Quaternion.FromToRotation(Vector3.up, value); }
        }

        // Both set as the position and rotation setters set them, each with its change message.
        public void SetPositionAndRotation(Vector3 position, Quaternion rotation)
        {
            this.position = position;
            this.rotation = rotation;
        }

        // Moves by translation along the transform's own axes (Space.Self, scale left out) or the
        // world's.
        public void Translate(Vector3 translation)
        {
            Translate(translation, Space.Self);
        }

        public void Translate(Vector3 translation, Space relativeTo)
        {
            if (relativeTo == Space.World)
                position += translation;
            else
                position += TransformDirection(translation);
        }

        public void Translate(float x, float y, float z)
        {
            Translate(new Vector3(x, y, z), Space.Self);
        }

        public void Translate(float x, float y, float z, Space relativeTo)
        {
            Translate(new Vector3(x, y, z), relativeTo);
        }

        // Along relativeTo's axes; the world's when it is null.
        public void Translate(Vector3 translation, Transform relativeTo)
        {
            if (relativeTo != null)
                position += relativeTo.TransformDirection(translation);
            else
                position += translation;
        }

        public void Translate(float x, float y, float z, Transform relativeTo)
        {
            Translate(new Vector3(x, y, z), relativeTo);
        }

        // Turns by Euler angles in degrees (z, then x, then y) about the transform's own axes
        // (Space.Self) or the world's.
        public void Rotate(Vector3 eulers)
        {
            Rotate(eulers, Space.Self);
        }

        public void Rotate(Vector3 eulers, Space relativeTo)
        {
            Quaternion turn = Quaternion.Euler(eulers);
            if (relativeTo == Space.Self)
            {
                localRotation = localRotation * turn;
            }
            else
            {
                rotation = turn * rotation;
            }
        }

        public void Rotate(float xAngle, float yAngle, float zAngle)
        {
            Rotate(new Vector3(xAngle, yAngle, zAngle), Space.Self);
        }

        public void Rotate(float xAngle, float yAngle, float zAngle, Space relativeTo)
        {
            Rotate(new Vector3(xAngle, yAngle, zAngle), relativeTo);
        }

        // Turns by angle degrees about an axis through the transform's own position, the axis given
        // in the transform's own space (Space.Self) or the world's.
        public void Rotate(Vector3 axis, float angle)
        {
            Rotate(axis, angle, Space.Self);
        }

        public void Rotate(Vector3 axis, float angle, Space relativeTo)
        {
            Vector3 worldAxis = relativeTo == Space.Self ? TransformDirection(axis) : axis;
            INTERNAL_CALL_RotateAroundInternal(this, ref worldAxis, angle * Mathf.Deg2Rad);
        }

        // Orbits by angle degrees about the world axis through point: the position swings round
        // the point and the rotation turns with it.
        public void RotateAround(Vector3 point, Vector3 axis, float angle)
        {
            Quaternion turn = Quaternion.AngleAxis(angle, axis);
            position = point + turn * (position - point);
            INTERNAL_CALL_RotateAroundInternal(this, ref axis, angle * Mathf.Deg2Rad);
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
