namespace ZanthEngine
{
    // A 3D collider: its shape takes part in the physics world on its rigid body, or on its own as
    // static geometry.
    public partial class Collider : Component
    {
        public Bounds bounds { get { Bounds value; INTERNAL_get_bounds(out value); return value; } }

        // The point of the collider's world bounds nearest to position (position itself inside).
        public Vector3 ClosestPointOnBounds(Vector3 position)
        {
            Vector3 value;
            INTERNAL_CALL_ClosestPointOnBounds(this, ref position, out value);
            return value;
        }
    }

    public partial class BoxCollider : Collider
    {
        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }
        public Vector3 size
        {
            get { Vector3 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }
    }

    public partial class SphereCollider : Collider
    {
        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }
    }

    // A collider cut from a mesh: its convex hull, or its triangles on static geometry and
    // kinematic bodies.
    public partial class MeshCollider : Collider {}

    // A capsule along one local axis: 0 x, 1 y, 2 z.
    public partial class CapsuleCollider : Collider
    {
        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }
    }

    // The rigid body a collider reports as attached; its members come with the rigid body's bindings.
    public partial class Rigidbody : Component {}
}
