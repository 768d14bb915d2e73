// Planes and the plane and bounds routines scripts run on arrays of them (area 11). A plane is its
// normal and distance, 16 bytes, the layout the engine's culling uses: a point is on the positive
// side when normal . point + distance is positive.
namespace ZanthEngine
{
    public struct Plane
    {
        Vector3 m_Normal;
        float m_Distance;

        public Plane(Vector3 inNormal, float d)
        {
            m_Normal = inNormal;
            m_Distance = d;
        }

        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }

        public float GetDistanceToPoint(Vector3 point)
        {
            return m_Normal.x * point.x + m_Normal.y * point.y + m_Normal.z * point.z + m_Distance;
        }
    }

    public sealed partial class GeometryUtility
    {
        GeometryUtility() {}

        // Left, right, bottom, top, near and far, facing into the frustum of a world-to-clip matrix.
        public static Plane[] CalculateFrustumPlanes(Matrix4x4 worldToProjectionMatrix)
        {
            Plane[] planes = new Plane[6];
            INTERNAL_CALL_Internal_ExtractPlanes(planes, ref worldToProjectionMatrix);
            return planes;
        }

        // Writes six planes into the given array; null or fewer than six elements raise.
        public static void CalculateFrustumPlanes(Matrix4x4 worldToProjectionMatrix, Plane[] planes)
        {
            INTERNAL_CALL_Internal_ExtractPlanes(planes, ref worldToProjectionMatrix);
        }

        public static bool TestPlanesAABB(Plane[] planes, Bounds bounds)
        {
            return INTERNAL_CALL_TestPlanesAABB(planes, ref bounds);
        }

        public static Bounds CalculateBounds(Vector3[] positions, Matrix4x4 transform)
        {
            Bounds value;
            INTERNAL_CALL_CalculateBounds(positions, ref transform, out value);
            return value;
        }
    }
}
