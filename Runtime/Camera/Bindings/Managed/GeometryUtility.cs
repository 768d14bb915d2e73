// Planes and the plane and bounds routines scripts run on arrays of them (area 11). A plane is its
// normal and distance, 16 bytes, the layout the engine's culling uses: a point is on the positive
// side when normal . point + distance is positive.
namespace ZanthEngine
{
    public struct Plane
    {
        Vector3 m_Normal;
        float m_Distance;

        // The normal is kept as given, as the culling code's planes are: a unit normal makes
        // GetDistanceToPoint a distance.
        public Plane(Vector3 inNormal, float d)
        {
            m_Normal = inNormal;
            m_Distance = d;
        }

        // The plane through the point, facing along the normal, which is normalised.
        public Plane(Vector3 inNormal, Vector3 inPoint)
        {
            m_Normal = Vector3.Normalize(inNormal);
            m_Distance = -Vector3.Dot(m_Normal, inPoint);
        }

        // The plane through three points, its normal (b - a) x (c - a) normalised.
        public Plane(Vector3 a, Vector3 b, Vector3 c)
        {
            m_Normal = Vector3.Normalize(Vector3.Cross(b - a, c - a));
            m_Distance = -Vector3.Dot(m_Normal, a);
        }

        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }

        public void SetNormalAndPosition(Vector3 inNormal, Vector3 inPoint)
        {
            this = new Plane(inNormal, inPoint);
        }

        public void Set3Points(Vector3 a, Vector3 b, Vector3 c)
        {
            this = new Plane(a, b, c);
        }

        public Plane flipped { get { return new Plane(-m_Normal, -m_Distance); } }

        public void Flip()
        {
            this = flipped;
        }

        public float GetDistanceToPoint(Vector3 point)
        {
            return m_Normal.x * point.x + m_Normal.y * point.y + m_Normal.z * point.z + m_Distance;
        }

        // A point on the plane is on neither side: GetSide is false for it.
        public bool GetSide(Vector3 point)
        {
            return GetDistanceToPoint(point) > 0f;
        }

        public bool SameSide(Vector3 inPt0, Vector3 inPt1)
        {
            float d0 = GetDistanceToPoint(inPt0);
            float d1 = GetDistanceToPoint(inPt1);
            return (d0 > 0f && d1 > 0f) || (d0 <= 0f && d1 <= 0f);
        }

        public Vector3 ClosestPointOnPlane(Vector3 point)
        {
            return point - m_Normal * GetDistanceToPoint(point);
        }

        // enter is where the ray's line crosses the plane, in multiples of the ray's direction (so
        // ray.GetPoint(enter) is the crossing): true only ahead of the origin. A ray running along
        // the plane gives false and 0; one pointing away gives false and the negative crossing
        // behind it.
        public bool Raycast(Ray ray, out float enter)
        {
            float along = Vector3.Dot(ray.direction, m_Normal);
            float toPlane = -Vector3.Dot(ray.origin, m_Normal) - m_Distance;
            if (Mathf.Approximately(along, 0f))
            {
                enter = 0f;
                return false;
            }
            enter = toPlane / along;
            return enter > 0f;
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
