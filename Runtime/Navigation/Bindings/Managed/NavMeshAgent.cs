// The navigation agent component as scripts see it: destination, motion, steering parameters, its
// path and the queries from its position, its own area costs, off-mesh links and whether it stands
// on the mesh. The bound members come from the binding manifest of area 71.
using System.Runtime.InteropServices;

namespace ZanthEngine.AI
{
    // 0 turns avoidance off; the others name the crowd's four avoidance presets.
    public enum ObstacleAvoidanceType
    {
        NoObstacleAvoidance = 0,
        LowQualityObstacleAvoidance = 1,
        MedQualityObstacleAvoidance = 2,
        GoodQualityObstacleAvoidance = 3,
        HighQualityObstacleAvoidance = 4,
    }

    public enum OffMeshLinkType
    {
        LinkTypeManual = 0,
        LinkTypeDropDown = 1,
        LinkTypeJumpAcross = 2,
    }

    // The off-mesh connection an agent crosses or will cross next; shared with native code field for
    // field (ten 32-bit words).
    [StructLayout(LayoutKind.Sequential)]
    public partial struct OffMeshLinkData
    {
        private int m_Valid;
        private int m_Activated;
        private int m_InstanceID;
        private OffMeshLinkType m_LinkType;
        private Vector3 m_StartPos;
        private Vector3 m_EndPos;

        public bool valid { get { return m_Valid != 0; } }
        public bool activated { get { return m_Activated != 0; } }
        public OffMeshLinkType linkType { get { return m_LinkType; } }
        public Vector3 startPos { get { return m_StartPos; } }
        public Vector3 endPos { get { return m_EndPos; } }
    }

    public sealed partial class NavMeshAgent : Behaviour
    {
        // False when no point of the mesh lies near the target.
        public bool SetDestination(Vector3 target)
        {
            return INTERNAL_CALL_SetDestination(this, ref target);
        }

        public Vector3 destination
        {
            get { Vector3 value; INTERNAL_get_destination(out value); return value; }
            set { INTERNAL_set_destination(ref value); }
        }

        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }

        public Vector3 nextPosition
        {
            get { Vector3 value; INTERNAL_get_nextPosition(out value); return value; }
            set { INTERNAL_set_nextPosition(ref value); }
        }

        public Vector3 steeringTarget { get { Vector3 value; INTERNAL_get_steeringTarget(out value); return value; } }

        public Vector3 desiredVelocity { get { Vector3 value; INTERNAL_get_desiredVelocity(out value); return value; } }

        public OffMeshLinkData currentOffMeshLinkData { get { return GetCurrentOffMeshLinkDataInternal(); } }

        public OffMeshLinkData nextOffMeshLinkData { get { return GetNextOffMeshLinkDataInternal(); } }

        public Vector3 pathEndPosition { get { Vector3 value; INTERNAL_get_pathEndPosition(out value); return value; } }

        // False when the agent could not be placed on the mesh at the new position.
        public bool Warp(Vector3 newPosition)
        {
            return INTERNAL_CALL_Warp(this, ref newPosition);
        }

        public void Move(Vector3 offset)
        {
            INTERNAL_CALL_Move(this, ref offset);
        }

        public void Stop()
        {
            StopInternal();
        }

        public bool Raycast(Vector3 targetPosition, out NavMeshHit hit)
        {
            return INTERNAL_CALL_Raycast(this, ref targetPosition, out hit);
        }

        public bool CalculatePath(Vector3 targetPosition, NavMeshPath path)
        {
            return INTERNAL_CALL_CalculatePathInternal(this, ref targetPosition, path);
        }
    }
}
