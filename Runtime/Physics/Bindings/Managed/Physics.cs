using System.Runtime.InteropServices;

namespace ZanthEngine
{
    // Which trigger colliders a query hits: the project setting, none or all.
    public enum QueryTriggerMode
    {
        UseGlobal = 0,
        Ignore = 1,
        Collide = 2,
    }

    // QueryTriggerMode under the name games write it by, with the same numbers. Every query that
    // takes a QueryTriggerMode has an overload that takes this instead, with no default value, so
    // that a call without the argument still means the QueryTriggerMode form.
    public enum QueryTriggerInteraction
    {
        UseGlobal = 0,
        Ignore = 1,
        Collide = 2,
    }

    // How a force or torque reaches a rigid body.
    public enum ForceMode
    {
        Force = 0,
        Impulse = 1,
        VelocityChange = 2,
        Acceleration = 5,
    }

    // The axes a rigid body keeps still.
    [System.Flags]
    public enum RigidbodyConstraints
    {
        None = 0,
        FreezePositionX = 2,
        FreezePositionY = 4,
        FreezePositionZ = 8,
        FreezeRotationX = 16,
        FreezeRotationY = 32,
        FreezeRotationZ = 64,
        FreezePosition = 14,
        FreezeRotation = 112,
        FreezeAll = 126,
    }

    public enum RigidbodyInterpolation
    {
        None = 0,
        Interpolate = 1,
        Extrapolate = 2,
    }

    public enum CollisionDetectionMode
    {
        Discrete = 0,
        Continuous = 1,
        ContinuousDynamic = 2,
    }

    // One hit of a ray, cast or sweep; the same layout as the engine's record.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct RaycastHit
    {
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal int m_FaceID;
        internal float m_Distance;
        internal Vector2 m_UV;
        internal Collider m_Collider;

        public Vector3 point { get { return m_Point; } set { m_Point = value; } }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        // The hit triangle of a mesh collider, -1 on every other shape.
        public int triangleIndex { get { return m_FaceID; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
        // Ray hits: where in its triangle the hit lies; (0, 0) for casts and sweeps.
        public Vector2 barycentricCoordinate { get { return m_UV; } set { m_UV = value; } }
        public Collider collider { get { return m_Collider; } }
        public Rigidbody rigidbody { get { return m_Collider != null ? m_Collider.attachedRigidbody : null; } }
        // Where a ray hit lies in the hit mesh's first (or second) texture coordinates, or on a
        // terrain across its size; (0, 0) on every other shape.
        public Vector2 textureCoord { get { return CalculateTexCoord(0); } }
        public Vector2 textureCoord2 { get { return CalculateTexCoord(1); } }

        Vector2 CalculateTexCoord(int textureCoord)
        {
            Vector2 result;
            INTERNAL_CALL_CalculateRaycastTexCoord(out result, m_Collider, ref m_UV, ref m_Point, m_FaceID, textureCoord);
            return result;
        }
    }

    // The physics settings: gravity and the thresholds the bodies start with, the solver's default
    // iteration counts, what queries hit, which layers collide, and the scene queries (the bound
    // members of area 67). Directions need not be unit length; one of length 1e-5 or less hits
    // nothing. Rays and casts skip layer 2 unless asked; overlaps take every layer.
    public partial class Physics
    {
        public const int IgnoreRaycastLayer = 1 << 2;
        public const int DefaultRaycastLayers = ~IgnoreRaycastLayer;
        public const int AllLayers = ~0;

        public static Vector3 gravity
        {
            get { Vector3 value; INTERNAL_get_gravity(out value); return value; }
            set { INTERNAL_set_gravity(ref value); }
        }

        static Quaternion Unturned()
        {
            Quaternion q;
            q.x = 0.0f;
            q.y = 0.0f;
            q.z = 0.0f;
            q.w = 1.0f;
            return q;
        }

        // ---- Rays ----

        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo,
                                   float maxDistance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers,
                                   QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, out hitInfo, maxDistance, layerMask, queryTriggerMode);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo, float maxDistance,
                                   int layerMask, QueryTriggerInteraction queryTriggerInteraction)
        {
            return Raycast(origin, direction, out hitInfo, maxDistance,
                           layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = float.PositiveInfinity,
                                   int layerMask = DefaultRaycastLayers,
                                   QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_Internal_RaycastTest(ref origin, ref direction, maxDistance, layerMask, queryTriggerMode);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                                   QueryTriggerInteraction queryTriggerInteraction)
        {
            return Raycast(origin, direction, maxDistance, layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static bool Raycast(Ray ray, out RaycastHit hitInfo, float maxDistance = float.PositiveInfinity,
                                   int layerMask = DefaultRaycastLayers,
                                   QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return Raycast(ray.origin, ray.direction, out hitInfo, maxDistance, layerMask, queryTriggerMode);
        }

        public static bool Raycast(Ray ray, out RaycastHit hitInfo, float maxDistance, int layerMask,
                                   QueryTriggerInteraction queryTriggerInteraction)
        {
            return Raycast(ray, out hitInfo, maxDistance, layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static RaycastHit[] RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = float.PositiveInfinity,
                                              int layerMask = DefaultRaycastLayers,
                                              QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_RaycastAll(ref origin, ref direction, maxDistance, layerMask, queryTriggerMode);
        }

        public static RaycastHit[] RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                                              QueryTriggerInteraction queryTriggerInteraction)
        {
            return RaycastAll(origin, direction, maxDistance, layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static RaycastHit[] RaycastAll(Ray ray, float maxDistance = float.PositiveInfinity,
                                              int layerMask = DefaultRaycastLayers,
                                              QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return RaycastAll(ray.origin, ray.direction, maxDistance, layerMask, queryTriggerMode);
        }

        public static RaycastHit[] RaycastAll(Ray ray, float maxDistance, int layerMask,
                                              QueryTriggerInteraction queryTriggerInteraction)
        {
            return RaycastAll(ray, maxDistance, layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static int RaycastNonAlloc(Vector3 origin, Vector3 direction, RaycastHit[] results,
                                          float maxDistance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers,
                                          QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_RaycastNonAlloc(ref origin, ref direction, results, maxDistance, layerMask, queryTriggerMode);
        }

        public static int RaycastNonAlloc(Vector3 origin, Vector3 direction, RaycastHit[] results, float maxDistance,
                                          int layerMask, QueryTriggerInteraction queryTriggerInteraction)
        {
            return RaycastNonAlloc(origin, direction, results, maxDistance,
                                   layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static int RaycastNonAlloc(Ray ray, RaycastHit[] results, float maxDistance = float.PositiveInfinity,
                                          int layerMask = DefaultRaycastLayers,
                                          QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return RaycastNonAlloc(ray.origin, ray.direction, results, maxDistance, layerMask, queryTriggerMode);
        }

        public static int RaycastNonAlloc(Ray ray, RaycastHit[] results, float maxDistance, int layerMask,
                                          QueryTriggerInteraction queryTriggerInteraction)
        {
            return RaycastNonAlloc(ray, results, maxDistance, layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        // ---- Casts ----

        public static bool CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction, out RaycastHit hitInfo,
                                       float maxDistance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers,
                                       QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_Internal_CapsuleCast(ref point1, ref point2, radius, ref direction, out hitInfo, maxDistance,
                                                      layerMask, queryTriggerMode);
        }

        public static bool CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction,
                                       out RaycastHit hitInfo, float maxDistance, int layerMask,
                                       QueryTriggerInteraction queryTriggerInteraction)
        {
            return CapsuleCast(point1, point2, radius, direction, out hitInfo, maxDistance,
                               layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static RaycastHit[] CapsuleCastAll(Vector3 point1, Vector3 point2, float radius, Vector3 direction,
                                                  float maxDistance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers,
                                                  QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_CapsuleCastAll(ref point1, ref point2, radius, ref direction, maxDistance, layerMask,
                                                queryTriggerMode);
        }

        public static RaycastHit[] CapsuleCastAll(Vector3 point1, Vector3 point2, float radius, Vector3 direction,
                                                  float maxDistance, int layerMask,
                                                  QueryTriggerInteraction queryTriggerInteraction)
        {
            return CapsuleCastAll(point1, point2, radius, direction, maxDistance,
                                  layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static int CapsuleCastNonAlloc(Vector3 point1, Vector3 point2, float radius, Vector3 direction,
                                              RaycastHit[] results, float maxDistance = float.PositiveInfinity,
                                              int layerMask = DefaultRaycastLayers,
                                              QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_CapsuleCastNonAlloc(ref point1, ref point2, radius, ref direction, results, maxDistance,
                                                     layerMask, queryTriggerMode);
        }

        public static int CapsuleCastNonAlloc(Vector3 point1, Vector3 point2, float radius, Vector3 direction,
                                              RaycastHit[] results, float maxDistance, int layerMask,
                                              QueryTriggerInteraction queryTriggerInteraction)
        {
            return CapsuleCastNonAlloc(point1, point2, radius, direction, results, maxDistance,
                                       layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        // A sphere swept from origin is a capsule whose two points are the same.
        public static bool SphereCast(Vector3 origin, float radius, Vector3 direction, out RaycastHit hitInfo,
                                      float maxDistance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers,
                                      QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_Internal_CapsuleCast(ref origin, ref origin, radius, ref direction, out hitInfo, maxDistance,
                                                      layerMask, queryTriggerMode);
        }

        public static bool SphereCast(Vector3 origin, float radius, Vector3 direction, out RaycastHit hitInfo,
                                      float maxDistance, int layerMask, QueryTriggerInteraction queryTriggerInteraction)
        {
            return SphereCast(origin, radius, direction, out hitInfo, maxDistance,
                              layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static bool SphereCast(Ray ray, float radius, float maxDistance = float.PositiveInfinity,
                                      int layerMask = DefaultRaycastLayers,
                                      QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            RaycastHit hitInfo;
            return SphereCast(ray.origin, radius, ray.direction, out hitInfo, maxDistance, layerMask, queryTriggerMode);
        }

        public static bool SphereCast(Ray ray, float radius, float maxDistance, int layerMask,
                                      QueryTriggerInteraction queryTriggerInteraction)
        {
            return SphereCast(ray, radius, maxDistance, layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static bool SphereCast(Ray ray, float radius, out RaycastHit hitInfo, float maxDistance = float.PositiveInfinity,
                                      int layerMask = DefaultRaycastLayers,
                                      QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return SphereCast(ray.origin, radius, ray.direction, out hitInfo, maxDistance, layerMask, queryTriggerMode);
        }

        public static bool SphereCast(Ray ray, float radius, out RaycastHit hitInfo, float maxDistance, int layerMask,
                                      QueryTriggerInteraction queryTriggerInteraction)
        {
            return SphereCast(ray, radius, out hitInfo, maxDistance,
                              layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static RaycastHit[] SphereCastAll(Vector3 origin, float radius, Vector3 direction,
                                                 float maxDistance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers,
                                                 QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return CapsuleCastAll(origin, origin, radius, direction, maxDistance, layerMask, queryTriggerMode);
        }

        public static RaycastHit[] SphereCastAll(Vector3 origin, float radius, Vector3 direction, float maxDistance,
                                                 int layerMask, QueryTriggerInteraction queryTriggerInteraction)
        {
            return SphereCastAll(origin, radius, direction, maxDistance,
                                 layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static RaycastHit[] SphereCastAll(Ray ray, float radius, float maxDistance = float.PositiveInfinity,
                                                 int layerMask = DefaultRaycastLayers,
                                                 QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return CapsuleCastAll(ray.origin, ray.origin, radius, ray.direction, maxDistance, layerMask, queryTriggerMode);
        }

        public static RaycastHit[] SphereCastAll(Ray ray, float radius, float maxDistance, int layerMask,
                                                 QueryTriggerInteraction queryTriggerInteraction)
        {
            return SphereCastAll(ray, radius, maxDistance, layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static int SphereCastNonAlloc(Vector3 origin, float radius, Vector3 direction, RaycastHit[] results,
                                             float maxDistance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers,
                                             QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return CapsuleCastNonAlloc(origin, origin, radius, direction, results, maxDistance, layerMask, queryTriggerMode);
        }

        public static int SphereCastNonAlloc(Vector3 origin, float radius, Vector3 direction, RaycastHit[] results,
                                             float maxDistance, int layerMask,
                                             QueryTriggerInteraction queryTriggerInteraction)
        {
            return SphereCastNonAlloc(origin, radius, direction, results, maxDistance,
                                      layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static bool BoxCast(Vector3 center, Vector3 halfExtents, Vector3 direction, out RaycastHit hitInfo,
                                   Quaternion orientation, float maxDistance = float.PositiveInfinity,
                                   int layerMask = DefaultRaycastLayers,
                                   QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_Internal_BoxCast(ref center, ref halfExtents, ref orientation, ref direction, out hitInfo,
                                                  maxDistance, layerMask, queryTriggerMode);
        }

        public static bool BoxCast(Vector3 center, Vector3 halfExtents, Vector3 direction, out RaycastHit hitInfo,
                                   Quaternion orientation, float maxDistance, int layerMask,
                                   QueryTriggerInteraction queryTriggerInteraction)
        {
            return BoxCast(center, halfExtents, direction, out hitInfo, orientation, maxDistance,
                           layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static bool BoxCast(Vector3 center, Vector3 halfExtents, Vector3 direction, out RaycastHit hitInfo)
        {
            return BoxCast(center, halfExtents, direction, out hitInfo, Unturned());
        }

        public static RaycastHit[] BoxCastAll(Vector3 center, Vector3 halfExtents, Vector3 direction, Quaternion orientation,
                                              float maxDistance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers,
                                              QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_BoxCastAll(ref center, ref halfExtents, ref direction, ref orientation, maxDistance,
                                            layerMask, queryTriggerMode);
        }

        public static RaycastHit[] BoxCastAll(Vector3 center, Vector3 halfExtents, Vector3 direction,
                                              Quaternion orientation, float maxDistance, int layerMask,
                                              QueryTriggerInteraction queryTriggerInteraction)
        {
            return BoxCastAll(center, halfExtents, direction, orientation, maxDistance,
                              layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static RaycastHit[] BoxCastAll(Vector3 center, Vector3 halfExtents, Vector3 direction)
        {
            return BoxCastAll(center, halfExtents, direction, Unturned());
        }

        public static int BoxCastNonAlloc(Vector3 center, Vector3 halfExtents, Vector3 direction, RaycastHit[] results,
                                          Quaternion orientation, float maxDistance = float.PositiveInfinity,
                                          int layerMask = DefaultRaycastLayers,
                                          QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_BoxCastNonAlloc(ref center, ref halfExtents, ref direction, results, ref orientation,
                                                 maxDistance, layerMask, queryTriggerMode);
        }

        public static int BoxCastNonAlloc(Vector3 center, Vector3 halfExtents, Vector3 direction, RaycastHit[] results,
                                          Quaternion orientation, float maxDistance, int layerMask,
                                          QueryTriggerInteraction queryTriggerInteraction)
        {
            return BoxCastNonAlloc(center, halfExtents, direction, results, orientation, maxDistance,
                                   layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static int BoxCastNonAlloc(Vector3 center, Vector3 halfExtents, Vector3 direction, RaycastHit[] results)
        {
            return BoxCastNonAlloc(center, halfExtents, direction, results, Unturned());
        }

        // ---- Overlaps and checks ----

        // Every collider touching the sphere, one element per touched shape, in a new array.
        public static Collider[] OverlapSphere(Vector3 position, float radius, int layerMask = AllLayers,
                                               QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_OverlapSphere(ref position, radius, layerMask, queryTriggerMode);
        }

        public static Collider[] OverlapSphere(Vector3 position, float radius, int layerMask,
                                               QueryTriggerInteraction queryTriggerInteraction)
        {
            return OverlapSphere(position, radius, layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static Collider[] OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation,
                                            int layerMask = AllLayers,
                                            QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_OverlapBox(ref center, ref halfExtents, ref orientation, layerMask, queryTriggerMode);
        }

        public static Collider[] OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation, int layerMask,
                                            QueryTriggerInteraction queryTriggerInteraction)
        {
            return OverlapBox(center, halfExtents, orientation, layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static Collider[] OverlapBox(Vector3 center, Vector3 halfExtents)
        {
            return OverlapBox(center, halfExtents, Unturned());
        }

        public static int OverlapSphereNonAlloc(Vector3 position, float radius, Collider[] results, int layerMask = AllLayers,
                                                QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_OverlapSphereNonAlloc(ref position, radius, results, layerMask, queryTriggerMode);
        }

        public static int OverlapSphereNonAlloc(Vector3 position, float radius, Collider[] results, int layerMask,
                                                QueryTriggerInteraction queryTriggerInteraction)
        {
            return OverlapSphereNonAlloc(position, radius, results,
                                         layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static int OverlapBoxNonAlloc(Vector3 center, Vector3 halfExtents, Collider[] results, Quaternion orientation,
                                             int layerMask = AllLayers,
                                             QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_OverlapBoxNonAlloc(ref center, ref halfExtents, results, ref orientation, layerMask,
                                                    queryTriggerMode);
        }

        public static int OverlapBoxNonAlloc(Vector3 center, Vector3 halfExtents, Collider[] results,
                                             Quaternion orientation, int layerMask,
                                             QueryTriggerInteraction queryTriggerInteraction)
        {
            return OverlapBoxNonAlloc(center, halfExtents, results, orientation,
                                      layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static int OverlapBoxNonAlloc(Vector3 center, Vector3 halfExtents, Collider[] results)
        {
            return OverlapBoxNonAlloc(center, halfExtents, results, Unturned());
        }

        public static Collider[] OverlapCapsule(Vector3 point0, Vector3 point1, float radius, int layerMask = AllLayers,
                                                QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_OverlapCapsule(ref point0, ref point1, radius, layerMask, queryTriggerMode);
        }

        public static Collider[] OverlapCapsule(Vector3 point0, Vector3 point1, float radius, int layerMask,
                                                QueryTriggerInteraction queryTriggerInteraction)
        {
            return OverlapCapsule(point0, point1, radius, layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static int OverlapCapsuleNonAlloc(Vector3 point0, Vector3 point1, float radius, Collider[] results,
                                                 int layerMask = AllLayers,
                                                 QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_OverlapCapsuleNonAlloc(ref point0, ref point1, radius, results, layerMask, queryTriggerMode);
        }

        public static int OverlapCapsuleNonAlloc(Vector3 point0, Vector3 point1, float radius, Collider[] results,
                                                 int layerMask, QueryTriggerInteraction queryTriggerInteraction)
        {
            return OverlapCapsuleNonAlloc(point0, point1, radius, results,
                                          layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static bool CheckSphere(Vector3 position, float radius, int layerMask = DefaultRaycastLayers,
                                       QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_CheckSphere(ref position, radius, layerMask, queryTriggerMode);
        }

        public static bool CheckSphere(Vector3 position, float radius, int layerMask,
                                       QueryTriggerInteraction queryTriggerInteraction)
        {
            return CheckSphere(position, radius, layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static bool CheckBox(Vector3 center, Vector3 halfExtents, Quaternion orientation,
                                    int layerMask = DefaultRaycastLayers,
                                    QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_CheckBox(ref center, ref halfExtents, ref orientation, layerMask, queryTriggerMode);
        }

        public static bool CheckBox(Vector3 center, Vector3 halfExtents, Quaternion orientation, int layerMask,
                                    QueryTriggerInteraction queryTriggerInteraction)
        {
            return CheckBox(center, halfExtents, orientation, layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }

        public static bool CheckBox(Vector3 center, Vector3 halfExtents)
        {
            return CheckBox(center, halfExtents, Unturned());
        }

        public static bool CheckCapsule(Vector3 start, Vector3 end, float radius, int layerMask = DefaultRaycastLayers,
                                        QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_CheckCapsule(ref start, ref end, radius, layerMask, queryTriggerMode);
        }

        public static bool CheckCapsule(Vector3 start, Vector3 end, float radius, int layerMask,
                                        QueryTriggerInteraction queryTriggerInteraction)
        {
            return CheckCapsule(start, end, radius, layerMask, (QueryTriggerMode)queryTriggerInteraction);
        }
    }

    public partial class Rigidbody
    {
        // World space; setting either velocity wakes the body and drops its frozen components.
        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }
        // Radians per second, world space.
        public Vector3 angularVelocity
        {
            get { Vector3 value; INTERNAL_get_angularVelocity(out value); return value; }
            set { INTERNAL_set_angularVelocity(ref value); }
        }
        // Mass, centre of mass and inertia from the density and the shapes; the stored mass stays.
        public void SetDensity(float density)
        {
            INTERNAL_CALL_SetDensity(this, density);
        }

        public Vector3 centerOfMass
        {
            get { Vector3 value; INTERNAL_get_centerOfMass(out value); return value; }
            set { INTERNAL_set_centerOfMass(ref value); }
        }
        public Vector3 worldCenterOfMass
        {
            get { Vector3 value; INTERNAL_get_worldCenterOfMass(out value); return value; }
        }
        public Quaternion inertiaTensorRotation
        {
            get { Quaternion value; INTERNAL_get_inertiaTensorRotation(out value); return value; }
            set { INTERNAL_set_inertiaTensorRotation(ref value); }
        }
        // Every component above 2^-23, else refused with an error.
        public Vector3 inertiaTensor
        {
            get { Vector3 value; INTERNAL_get_inertiaTensor(out value); return value; }
            set { INTERNAL_set_inertiaTensor(ref value); }
        }
        public Vector3 position
        {
            get { Vector3 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }
        public Quaternion rotation
        {
            get { Quaternion value; INTERNAL_get_rotation(out value); return value; }
            set { INTERNAL_set_rotation(ref value); }
        }

        public void AddForce(Vector3 force, ForceMode mode = ForceMode.Force)
        {
            INTERNAL_CALL_AddForce(this, ref force, mode);
        }
        public void AddRelativeForce(Vector3 force, ForceMode mode = ForceMode.Force)
        {
            INTERNAL_CALL_AddRelativeForce(this, ref force, mode);
        }
        public void AddTorque(Vector3 torque, ForceMode mode = ForceMode.Force)
        {
            INTERNAL_CALL_AddTorque(this, ref torque, mode);
        }
        public void AddRelativeTorque(Vector3 torque, ForceMode mode = ForceMode.Force)
        {
            INTERNAL_CALL_AddRelativeTorque(this, ref torque, mode);
        }
        public void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode = ForceMode.Force)
        {
            INTERNAL_CALL_AddForceAtPosition(this, ref force, ref position, mode);
        }
        public void AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius,
                                      float upwardsModifier = 0.0f, ForceMode mode = ForceMode.Force)
        {
            INTERNAL_CALL_AddExplosionForce(this, explosionForce, ref explosionPosition, explosionRadius, upwardsModifier, mode);
        }
        public Vector3 ClosestPointOnBounds(Vector3 position)
        {
            Vector3 value;
            INTERNAL_CALL_ClosestPointOnBounds(this, ref position, out value);
            return value;
        }
        public Vector3 GetRelativePointVelocity(Vector3 relativePoint)
        {
            Vector3 value;
            INTERNAL_CALL_GetRelativePointVelocity(this, ref relativePoint, out value);
            return value;
        }
        public Vector3 GetPointVelocity(Vector3 worldPoint)
        {
            Vector3 value;
            INTERNAL_CALL_GetPointVelocity(this, ref worldPoint, out value);
            return value;
        }
        public void MovePosition(Vector3 position)
        {
            INTERNAL_CALL_MovePosition(this, ref position);
        }
        public void MoveRotation(Quaternion rot)
        {
            INTERNAL_CALL_MoveRotation(this, ref rot);
        }
        public void Sleep()
        {
            INTERNAL_CALL_Sleep(this);
        }
        public bool IsSleeping()
        {
            return INTERNAL_CALL_IsSleeping(this);
        }
        public void WakeUp()
        {
            INTERNAL_CALL_WakeUp(this);
        }
        public void ResetCenterOfMass()
        {
            INTERNAL_CALL_ResetCenterOfMass(this);
        }
        public void ResetInertiaTensor()
        {
            INTERNAL_CALL_ResetInertiaTensor(this);
        }

        // Every shape of the body swept along the direction; the closest hit of another collider.
        public bool SweepTest(Vector3 direction, out RaycastHit hitInfo, float maxDistance = float.PositiveInfinity,
                              QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_SweepTest(this, ref direction, out hitInfo, maxDistance, queryTriggerMode);
        }

        public bool SweepTest(Vector3 direction, out RaycastHit hitInfo, float maxDistance,
                              QueryTriggerInteraction queryTriggerInteraction)
        {
            return SweepTest(direction, out hitInfo, maxDistance, (QueryTriggerMode)queryTriggerInteraction);
        }

        // Every shape of the body swept along the direction; the body's own colliders never count.
        public RaycastHit[] SweepTestAll(Vector3 direction, float maxDistance = float.PositiveInfinity,
                                         QueryTriggerMode queryTriggerMode = QueryTriggerMode.UseGlobal)
        {
            return INTERNAL_CALL_SweepTestAll(this, ref direction, maxDistance, queryTriggerMode);
        }

        public RaycastHit[] SweepTestAll(Vector3 direction, float maxDistance,
                                         QueryTriggerInteraction queryTriggerInteraction)
        {
            return SweepTestAll(direction, maxDistance, (QueryTriggerMode)queryTriggerInteraction);
        }
    }

    public partial class Collider
    {
        // The ray against this collider alone.
        public bool Raycast(Ray ray, out RaycastHit hitInfo, float maxDistance)
        {
            return INTERNAL_CALL_Internal_Raycast(this, ref ray, out hitInfo, maxDistance);
        }
    }

    // One contact of a collision as the receiving side sees it: the point, the normal pointing
    // away from the other collider, the two colliders' instance ids and how far apart they are.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct ContactPoint
    {
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal int m_ThisColliderInstanceID;
        internal int m_OtherColliderInstanceID;
        internal float m_Separation;

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public Collider thisCollider { get { return ColliderFromInstanceId(m_ThisColliderInstanceID); } }
        public Collider otherCollider { get { return ColliderFromInstanceId(m_OtherColliderInstanceID); } }
        public float separation { get { return m_Separation; } }
    }

    // What a collision message hands the receiving side: the other body and collider, the impulse,
    // the velocity of the other side relative to this one, and the contacts. The engine fills the
    // fields when it makes the object for one delivery.
    public sealed partial class Collision
    {
        internal Vector3 m_Impulse;
        internal Vector3 m_RelativeVelocity;
        internal Rigidbody m_Rigidbody;
        internal Collider m_Collider;
        internal ContactPoint[] m_Contacts;

        public Vector3 impulse { get { return m_Impulse; } }
        public Vector3 relativeVelocity { get { return m_RelativeVelocity; } }
        public Rigidbody rigidbody { get { return m_Rigidbody; } }
        public Collider collider { get { return m_Collider; } }
        public Transform transform { get { return m_Rigidbody != null ? m_Rigidbody.transform : (m_Collider != null ? m_Collider.transform : null); } }
        public GameObject gameObject { get { return m_Rigidbody != null ? m_Rigidbody.gameObject : (m_Collider != null ? m_Collider.gameObject : null); } }
        public ContactPoint[] contacts { get { return m_Contacts; } }
    }
}
