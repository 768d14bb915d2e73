using System.Runtime.InteropServices;

namespace ZanthEngine
{
    // The 2D physics components as scripts see them; their members come with the 2D bindings.
    public partial class Rigidbody2D : Component {}
    public partial class Collider2D : Behaviour {}
    public sealed partial class BoxCollider2D : Collider2D {}
    public sealed partial class CircleCollider2D : Collider2D {}
    public sealed partial class CapsuleCollider2D : Collider2D {}
    public sealed partial class EdgeCollider2D : Collider2D {}
    public sealed partial class PolygonCollider2D : Collider2D {}

    // What a collision message tells its receiver about the other side. The engine fills a new one
    // for every receiving method, finding the fields by name: renaming one silently empties it.
    public sealed partial class Collision2D
    {
        internal Rigidbody2D m_Rigidbody;
        internal Collider2D m_Collider;
        internal ContactPoint2D[] m_Contacts;
        internal Vector2 m_RelativeVelocity;
        internal bool m_Enabled;

        // The other side's body; null when its collider has none.
        public Rigidbody2D rigidbody { get { return m_Rigidbody; } }
        public Collider2D collider { get { return m_Collider; } }
        public ContactPoint2D[] contacts { get { return m_Contacts; } }
        // The receiver's velocity relative to the other side's at the first contact point.
        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
        // False while a collider kept the contact switched off.
        public bool enabled { get { return m_Enabled; } }
        public GameObject gameObject { get { return m_Rigidbody != null ? m_Rigidbody.gameObject : m_Collider.gameObject; } }
        public Transform transform { get { return m_Rigidbody != null ? m_Rigidbody.transform : m_Collider.transform; } }
    }

    // One contact point of a collision, in world space; the normal points from the other side
    // towards the receiver.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct ContactPoint2D
    {
        internal Vector2 m_Point;
        internal Vector2 m_Normal;
        internal Collider2D m_Collider;
        internal Collider2D m_OtherCollider;

        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        // The other side's collider.
        public Collider2D collider { get { return m_Collider; } }
        // The receiver's own collider.
        public Collider2D otherCollider { get { return m_OtherCollider; } }
    }

    // One hit of a 2D ray, line or shape query.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct RaycastHit2D
    {
        internal Vector2 m_Centroid;
        internal Vector2 m_Point;
        internal Vector2 m_Normal;
        internal float m_Distance;
        internal float m_Fraction;
        internal Collider2D m_Collider;

        // Where the cast shape's centre is when it touches; the hit point for rays and lines.
        public Vector2 centroid { get { return m_Centroid; } }
        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
        public float fraction { get { return m_Fraction; } }
        public Collider2D collider { get { return m_Collider; } }

        // A hit reads true when it has a collider, so that a query's answer can be tested as
        // `if (hit)`; a collider destroyed since reads as none.
        public static implicit operator bool(RaycastHit2D hit) { return hit.m_Collider != null; }
    }
}
