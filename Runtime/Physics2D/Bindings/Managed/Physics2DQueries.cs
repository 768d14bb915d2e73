namespace ZanthEngine
{
    // Which extent of a capsule's size is its length: any value but Vertical lies down.
    public enum Capsule2DDirection
    {
        Vertical = 0,
        Horizontal = 1
    }

    // The 2D scene queries. Depths bound the z of each collider's Transform; the single forms
    // leave the hit empty (no collider) when nothing is met; the All forms return every result,
    // an empty array rather than null; the NonAlloc forms fill the given array from its start and
    // return how many they wrote.
    public partial class Physics2D
    {
        public const int IgnoreRaycastLayer = 1 << 2;
        public const int DefaultRaycastLayers = ~IgnoreRaycastLayer;
        public const int AllLayers = ~0;
        const float Far = float.PositiveInfinity;
        const float Low = float.NegativeInfinity;
        const float High = float.PositiveInfinity;

        public static RaycastHit2D Linecast(Vector2 start, Vector2 end, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_Linecast(ref start, ref end, layerMask, minDepth, maxDepth, out hit);
            return hit;
        }
        public static RaycastHit2D[] LinecastAll(Vector2 start, Vector2 end, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_LinecastAll(ref start, ref end, layerMask, minDepth, maxDepth);
        }
        public static int LinecastNonAlloc(Vector2 start, Vector2 end, RaycastHit2D[] results, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_LinecastNonAlloc(ref start, ref end, results, layerMask, minDepth, maxDepth);
        }

        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance = Far, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, distance, layerMask, minDepth, maxDepth, out hit);
            return hit;
        }
        public static RaycastHit2D[] RaycastAll(Vector2 origin, Vector2 direction, float distance = Far, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_RaycastAll(ref origin, ref direction, distance, layerMask, minDepth, maxDepth);
        }
        public static int RaycastNonAlloc(Vector2 origin, Vector2 direction, RaycastHit2D[] results, float distance = Far, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_RaycastNonAlloc(ref origin, ref direction, results, distance, layerMask, minDepth, maxDepth);
        }

        public static RaycastHit2D CircleCast(Vector2 origin, float radius, Vector2 direction, float distance = Far, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_CircleCast(ref origin, radius, ref direction, distance, layerMask, minDepth, maxDepth, out hit);
            return hit;
        }
        public static RaycastHit2D[] CircleCastAll(Vector2 origin, float radius, Vector2 direction, float distance = Far, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_CircleCastAll(ref origin, radius, ref direction, distance, layerMask, minDepth, maxDepth);
        }
        public static int CircleCastNonAlloc(Vector2 origin, float radius, Vector2 direction, RaycastHit2D[] results, float distance = Far, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_CircleCastNonAlloc(ref origin, radius, ref direction, results, distance, layerMask, minDepth, maxDepth);
        }

        public static RaycastHit2D BoxCast(Vector2 origin, Vector2 size, float angle, Vector2 direction, float distance = Far, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_BoxCast(ref origin, ref size, angle, ref direction, distance, layerMask, minDepth, maxDepth, out hit);
            return hit;
        }
        public static RaycastHit2D[] BoxCastAll(Vector2 origin, Vector2 size, float angle, Vector2 direction, float distance = Far, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_BoxCastAll(ref origin, ref size, angle, ref direction, distance, layerMask, minDepth, maxDepth);
        }
        public static int BoxCastNonAlloc(Vector2 origin, Vector2 size, float angle, Vector2 direction, RaycastHit2D[] results, float distance = Far, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_BoxCastNonAlloc(ref origin, ref size, angle, ref direction, results, distance, layerMask, minDepth, maxDepth);
        }

        public static RaycastHit2D CapsuleCast(Vector2 origin, Vector2 size, Capsule2DDirection capsuleDirection, float angle, Vector2 direction, float distance = Far, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_CapsuleCast(ref origin, ref size, capsuleDirection, angle, ref direction, distance, layerMask, minDepth, maxDepth, out hit);
            return hit;
        }
        public static RaycastHit2D[] CapsuleCastAll(Vector2 origin, Vector2 size, Capsule2DDirection capsuleDirection, float angle, Vector2 direction, float distance = Far, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_CapsuleCastAll(ref origin, ref size, capsuleDirection, angle, ref direction, distance, layerMask, minDepth, maxDepth);
        }
        public static int CapsuleCastNonAlloc(Vector2 origin, Vector2 size, Capsule2DDirection capsuleDirection, float angle, Vector2 direction, RaycastHit2D[] results, float distance = Far, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_CapsuleCastNonAlloc(ref origin, ref size, capsuleDirection, angle, ref direction, results, distance, layerMask, minDepth, maxDepth);
        }

        public static RaycastHit2D GetRayIntersection(Ray ray, float distance = Far, int layerMask = DefaultRaycastLayers)
        {
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_GetRayIntersection(ref ray, distance, layerMask, out hit);
            return hit;
        }
        public static RaycastHit2D[] GetRayIntersectionAll(Ray ray, float distance = Far, int layerMask = DefaultRaycastLayers)
        {
            return INTERNAL_CALL_GetRayIntersectionAll(ref ray, distance, layerMask);
        }
        public static int GetRayIntersectionNonAlloc(Ray ray, RaycastHit2D[] results, float distance = Far, int layerMask = DefaultRaycastLayers)
        {
            return INTERNAL_CALL_GetRayIntersectionNonAlloc(ref ray, results, distance, layerMask);
        }

        public static Collider2D OverlapPoint(Vector2 point, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_OverlapPoint(ref point, layerMask, minDepth, maxDepth);
        }
        public static Collider2D[] OverlapPointAll(Vector2 point, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_OverlapPointAll(ref point, layerMask, minDepth, maxDepth);
        }
        public static int OverlapPointNonAlloc(Vector2 point, Collider2D[] results, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_OverlapPointNonAlloc(ref point, results, layerMask, minDepth, maxDepth);
        }

        public static Collider2D OverlapCircle(Vector2 point, float radius, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_OverlapCircle(ref point, radius, layerMask, minDepth, maxDepth);
        }
        public static Collider2D[] OverlapCircleAll(Vector2 point, float radius, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_OverlapCircleAll(ref point, radius, layerMask, minDepth, maxDepth);
        }
        public static int OverlapCircleNonAlloc(Vector2 point, float radius, Collider2D[] results, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_OverlapCircleNonAlloc(ref point, radius, results, layerMask, minDepth, maxDepth);
        }

        public static Collider2D OverlapBox(Vector2 point, Vector2 size, float angle, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_OverlapBox(ref point, ref size, angle, layerMask, minDepth, maxDepth);
        }
        public static Collider2D[] OverlapBoxAll(Vector2 point, Vector2 size, float angle, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_OverlapBoxAll(ref point, ref size, angle, layerMask, minDepth, maxDepth);
        }
        public static int OverlapBoxNonAlloc(Vector2 point, Vector2 size, float angle, Collider2D[] results, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_OverlapBoxNonAlloc(ref point, ref size, angle, results, layerMask, minDepth, maxDepth);
        }

        public static Collider2D OverlapArea(Vector2 pointA, Vector2 pointB, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_OverlapArea(ref pointA, ref pointB, layerMask, minDepth, maxDepth);
        }
        public static Collider2D[] OverlapAreaAll(Vector2 pointA, Vector2 pointB, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_OverlapAreaAll(ref pointA, ref pointB, layerMask, minDepth, maxDepth);
        }
        public static int OverlapAreaNonAlloc(Vector2 pointA, Vector2 pointB, Collider2D[] results, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_OverlapAreaNonAlloc(ref pointA, ref pointB, results, layerMask, minDepth, maxDepth);
        }

        public static Collider2D OverlapCapsule(Vector2 point, Vector2 size, Capsule2DDirection direction, float angle, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_OverlapCapsule(ref point, ref size, direction, angle, layerMask, minDepth, maxDepth);
        }
        public static Collider2D[] OverlapCapsuleAll(Vector2 point, Vector2 size, Capsule2DDirection direction, float angle, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_OverlapCapsuleAll(ref point, ref size, direction, angle, layerMask, minDepth, maxDepth);
        }
        public static int OverlapCapsuleNonAlloc(Vector2 point, Vector2 size, Capsule2DDirection direction, float angle, Collider2D[] results, int layerMask = DefaultRaycastLayers, float minDepth = Low, float maxDepth = High)
        {
            return INTERNAL_CALL_OverlapCapsuleNonAlloc(ref point, ref size, direction, angle, results, layerMask, minDepth, maxDepth);
        }
    }

    public partial class Collider2D
    {
        // This collider's shapes moved along the direction; neither this collider nor, with
        // ignoreSiblingColliders, any collider on its body is hit.
        public int Cast(Vector2 direction, RaycastHit2D[] results, float distance = float.PositiveInfinity, bool ignoreSiblingColliders = true)
        {
            return INTERNAL_CALL_Cast(this, ref direction, results, distance, ignoreSiblingColliders);
        }
    }
}
