using System;

namespace ZanthEngine
{
    // What a character controller's last move touched.
    [Flags]
    public enum CollisionFlags
    {
        None = 0,
        Sides = 1,
        Above = 2,
        Below = 4,
        CollidedSides = 1,
        CollidedAbove = 2,
        CollidedBelow = 4,
    }

    // A capsule moved by explicit displacement: it slides along walls, climbs steps and walks slopes
    // up to its limits.
    public partial class CharacterController : Collider
    {
        public CollisionFlags Move(Vector3 motion)
        {
            return INTERNAL_CALL_Move(this, ref motion);
        }

        // Walks at speed (its y is ignored) under gravity; whether the controller then stands on
        // something.
        public bool SimpleMove(Vector3 speed)
        {
            return INTERNAL_CALL_SimpleMove(this, ref speed);
        }

        public Vector3 velocity { get { Vector3 value; INTERNAL_get_velocity(out value); return value; } }

        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }
    }

    // One collider a character controller's move touched, handed to "OnControllerColliderHit". The
    // engine fills the fields itself, at the offsets the runtime reports for them.
    public class ControllerColliderHit
    {
        internal CharacterController m_Controller;
        internal Collider m_Collider;
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal Vector3 m_MoveDirection;
        internal float m_MoveLength;
        internal int m_Push;

        public CharacterController controller { get { return m_Controller; } }
        public Collider collider { get { return m_Collider; } }
        public Rigidbody rigidbody { get { return m_Collider != null ? m_Collider.attachedRigidbody : null; } }
        public GameObject gameObject { get { return m_Collider != null ? m_Collider.gameObject : null; } }
        public Transform transform { get { return m_Collider != null ? m_Collider.transform : null; } }
        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public Vector3 moveDirection { get { return m_MoveDirection; } }
        public float moveLength { get { return m_MoveLength; } }
    }
}
