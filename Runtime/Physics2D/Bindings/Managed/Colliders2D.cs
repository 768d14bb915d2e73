namespace ZanthEngine
{
    // What the last shape building of a 2D collider came to.
    public enum ColliderErrorState2D
    {
        NoError = 0,
        NoShapeBuilt = 1,
        ShapesDropped = 2
    }

    public partial class Collider2D
    {
        // In the game object's local space.
        public Vector2 offset
        {
            get { Vector2 value; INTERNAL_get_offset(out value); return value; }
            set { INTERNAL_set_offset(ref value); }
        }

        // The box around every shape; at the Transform with no extent while the collider has none.
        public Bounds bounds
        {
            get { Bounds value; INTERNAL_get_bounds(out value); return value; }
        }

        public bool IsTouchingLayers()
        {
            return IsTouchingLayers(Physics2D.AllLayers);
        }

        public bool OverlapPoint(Vector2 point)
        {
            return INTERNAL_CALL_OverlapPoint(this, ref point);
        }

        // A ray from the collider's offset; the collider itself is never hit, a collider holding the
        // origin comes first at distance 0.
        public int Raycast(Vector2 direction, RaycastHit2D[] results, float distance = float.PositiveInfinity,
                           int layerMask = Physics2D.AllLayers, float minDepth = float.NegativeInfinity,
                           float maxDepth = float.PositiveInfinity)
        {
            return INTERNAL_CALL_Raycast(this, ref direction, results, distance, layerMask, minDepth, maxDepth);
        }
    }

    public sealed partial class BoxCollider2D
    {
        public Vector2 size
        {
            get { Vector2 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }
    }

    public sealed partial class CapsuleCollider2D
    {
        public Vector2 size
        {
            get { Vector2 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }
    }

    public sealed partial class PolygonCollider2D
    {
        // Replaces every path by one regular polygon of the given sides on the ellipse of the scale.
        public void CreatePrimitive(int sides)
        {
            Vector2 scale;
            scale.x = 1;
            scale.y = 1;
            CreatePrimitive(sides, scale);
        }

        public void CreatePrimitive(int sides, Vector2 scale)
        {
            Vector2 offset;
            offset.x = 0;
            offset.y = 0;
            CreatePrimitive(sides, scale, offset);
        }

        public void CreatePrimitive(int sides, Vector2 scale, Vector2 offset)
        {
            INTERNAL_CALL_CreatePrimitive(this, sides, ref scale, ref offset);
        }
    }
}
