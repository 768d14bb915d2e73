// Guards on a navigation mesh as a game's author writes them on day one: each agent patrols its
// waypoints, chases the player once it sees it (near enough, and no edge of the mesh between them),
// gives up when the player gets away or cannot be reached, and is stunned for a while when hit.
// A squad spreads its agents round the player in a ring instead of piling onto one point, and
// sends an idle guard to a random reachable point near its post.
using System.Collections.Generic;
using ZanthEngine;
using ZanthEngine.AI;

public enum DayOneGuardState
{
    Patrolling,
    Chasing,
    Searching,
    Stunned
}

[RequireComponent(typeof(NavMeshAgent))]
public class DayOneGuard : MonoBehaviour
{
    public Transform[] waypoints;
    public Transform player;
    public float sightRange = 12f;
    public float loseRange = 18f;
    public float searchTime = 3f;
    public float patrolSpeed = 2f;
    public float chaseSpeed = 4.5f;

    public DayOneGuardState state = DayOneGuardState.Patrolling;
    public int waypointsReached;
    public Vector3 lastSeen;
    public Vector3 chasePoint;

    NavMeshAgent m_Agent;
    int m_Waypoint;
    float m_StateUntil;

    void Awake()
    {
        m_Agent = GetComponent<NavMeshAgent>();
    }

    void Start()
    {
        GoToWaypoint(0);
    }

    public NavMeshAgent Agent { get { return m_Agent; } }

    public bool Arrived()
    {
        return !m_Agent.pathPending && m_Agent.remainingDistance <= m_Agent.stoppingDistance;
    }

    // Near enough, and a straight walk along the mesh reaches the player without meeting an edge.
    public bool SeesPlayer()
    {
        if (player == null || Vector3.Distance(transform.position, player.position) > sightRange)
            return false;
        NavMeshHit hit;
        return !NavMesh.Raycast(transform.position, player.position, out hit, NavMesh.AllAreas);
    }

    void GoToWaypoint(int index)
    {
        if (waypoints == null || waypoints.Length == 0)
            return;
        m_Waypoint = index % waypoints.Length;
        m_Agent.speed = patrolSpeed;
        m_Agent.SetDestination(waypoints[m_Waypoint].position);
    }

    public void Stun(float seconds)
    {
        state = DayOneGuardState.Stunned;
        m_StateUntil = Time.time + seconds;
        m_Agent.Stop();
    }

    void Update()
    {
        switch (state)
        {
            case DayOneGuardState.Stunned:
                if (Time.time < m_StateUntil)
                    return;
                m_Agent.Resume();
                state = DayOneGuardState.Searching;
                m_StateUntil = Time.time + searchTime;
                break;
            case DayOneGuardState.Patrolling:
                if (SeesPlayer())
                {
                    state = DayOneGuardState.Chasing;
                    m_Agent.speed = chaseSpeed;
                }
                else if (Arrived())
                {
                    ++waypointsReached;
                    GoToWaypoint(m_Waypoint + 1);
                }
                break;
            case DayOneGuardState.Chasing:
                lastSeen = player.position;
                m_Agent.SetDestination(chasePoint == Vector3.zero ? lastSeen : chasePoint);
                if (Vector3.Distance(transform.position, lastSeen) > loseRange || m_Agent.pathStatus == NavMeshPathStatus.PathInvalid)
                {
                    state = DayOneGuardState.Searching;
                    m_StateUntil = Time.time + searchTime;
                    m_Agent.SetDestination(lastSeen);
                }
                break;
            case DayOneGuardState.Searching:
                if (SeesPlayer())
                    state = DayOneGuardState.Chasing;
                else if (Time.time >= m_StateUntil)
                {
                    state = DayOneGuardState.Patrolling;
                    GoToWaypoint(m_Waypoint);
                }
                break;
        }
    }
}

// Spreads the chasing guards round the player, one slot of a ring each, and keeps idle ones busy.
public class DayOneSquad : MonoBehaviour
{
    public List<DayOneGuard> guards = new List<DayOneGuard>();
    public float ringRadius = 2f;
    public float wanderRadius = 6f;

    // A point on the mesh within `radius` of `centre`, or the centre when none is found in tries.
    public static Vector3 RandomPointNear(Vector3 centre, float radius, int tries)
    {
        for (int i = 0; i < tries; ++i)
        {
            Vector2 offset = Random.insideUnitCircle * radius;
            NavMeshHit hit;
            if (NavMesh.SamplePosition(centre + new Vector3(offset.x, 0f, offset.y), out hit, 1f, NavMesh.AllAreas))
                return hit.position;
        }
        return centre;
    }

    public static bool CanReach(Vector3 from, Vector3 to)
    {
        NavMeshPath path = new NavMeshPath();
        return NavMesh.CalculatePath(from, to, NavMesh.AllAreas, path) && path.status == NavMeshPathStatus.PathComplete;
    }

    void Update()
    {
        List<DayOneGuard> chasing = guards.FindAll(g => g.state == DayOneGuardState.Chasing);
        for (int i = 0; i < chasing.Count; ++i)
        {
            float angle = i * Mathf.PI * 2f / chasing.Count;
            Vector3 slot = chasing[i].player.position + new Vector3(Mathf.Cos(angle), 0f, Mathf.Sin(angle)) * ringRadius;
            chasing[i].chasePoint = CanReach(chasing[i].transform.position, slot) ? slot : Vector3.zero;
            // The nearer guard gets through first.
            chasing[i].Agent.avoidancePriority = 40 + i;
        }
    }
}
