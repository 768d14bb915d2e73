// The loaded navigation mesh as scripts query it: nearest points, edges and rays over the mesh,
// paths, the project's area costs and names, the crowd-wide settings and the mesh as triangles.
// The bound members come from the binding manifest of area 71.
using System.Runtime.InteropServices;

namespace ZanthEngine.AI
{
    // The answer of a query; shared with native code field for field (nine 32-bit words).
    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshHit
    {
        private Vector3 m_Position;
        private Vector3 m_Normal;
        private float m_Distance;
        private int m_Mask;
        private int m_Hit;

        public Vector3 position { get { return m_Position; } }
        public Vector3 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
        public int mask { get { return m_Mask; } }
        public bool hit { get { return m_Hit != 0; } }
    }

    // The mesh as triangles; native code fills the three arrays in this order.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class NavMeshTriangulation
    {
        public Vector3[] vertices;
        public int[] indices;
        public int[] areas;
    }

    public sealed partial class NavMesh
    {
        public const int AllAreas = -1;

        private NavMesh()
        {
        }

        public static bool Raycast(Vector3 sourcePosition, Vector3 targetPosition, out NavMeshHit hit, int areaMask)
        {
            return INTERNAL_CALL_Raycast(ref sourcePosition, ref targetPosition, out hit, areaMask);
        }

        public static bool CalculatePath(Vector3 sourcePosition, Vector3 targetPosition, int areaMask, NavMeshPath path)
        {
            return INTERNAL_CALL_CalculatePathInternal(ref sourcePosition, ref targetPosition, areaMask, path);
        }

        public static bool FindClosestEdge(Vector3 sourcePosition, out NavMeshHit hit, int areaMask)
        {
            return INTERNAL_CALL_FindClosestEdge(ref sourcePosition, out hit, areaMask);
        }

        public static bool SamplePosition(Vector3 sourcePosition, out NavMeshHit hit, float maxDistance, int areaMask)
        {
            return INTERNAL_CALL_SamplePosition(ref sourcePosition, out hit, maxDistance, areaMask);
        }

        public static NavMeshTriangulation CalculateTriangulation()
        {
            return TriangulateInternal();
        }

        public static float avoidancePredictionTime
        {
            get { return GetAvoidancePredictionTime(); }
            set { SetAvoidancePredictionTime(value); }
        }

        public static int pathfindingIterationsPerFrame
        {
            get { return GetPathfindingIterationsPerFrame(); }
            set { SetPathfindingIterationsPerFrame(value); }
        }
    }
}
