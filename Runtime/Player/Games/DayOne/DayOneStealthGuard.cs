// A stealth guard as a game's author writes it on day one: it walks its waypoints, turning towards
// each at a fixed rate; it sees the player inside its view cone when nothing solid stands between
// them (trigger volumes such as sound zones never block sight), hears the noise triggers near it,
// grows suspicious and chases what it saw, and looks left and right where it lost it. Its view cone
// and hearing range are drawn as gizmos. A ceiling camera over the top-down 2D map of the same level
// sweeps from side to side and checks its sight along the 2D walls.
using System.Collections.Generic;
using ZanthEngine;

public enum DayOneStealthState { Patrolling, Suspicious, Chasing, Searching }

public class DayOneStealthGuard : MonoBehaviour
{
    public Transform player;
    public List<Transform> waypoints = new List<Transform>();
    public float viewDistance = 12f;
    public float viewHalfAngle = 45f;
    public float hearingRadius = 4f;
    public float walkSpeed = 2f;
    public float turnSpeed = 120f;
    public float suspicionPerSecond = 2f;
    public LayerMask sightMask = ~0;
    public LayerMask noiseMask = ~0;

    public DayOneStealthState state = DayOneStealthState.Patrolling;
    public float suspicion;
    public Vector3 lastSeen;
    public int noisesHeard;

    int m_Waypoint;
    float m_Yaw;
    float m_YawVelocity;
    float m_SearchTime;

    void Start()
    {
        m_Yaw = transform.eulerAngles.y;
    }

    Vector3 Eye { get { return transform.position + Vector3.up * 1.6f; } }

    // The player is seen inside the cone when the first solid thing along the line is the player.
    public bool CanSee(Transform target)
    {
        if (target == null)
            return false;
        Vector3 toTarget = target.position - Eye;
        if (toTarget.magnitude > viewDistance || Vector3.Angle(transform.forward, toTarget) > viewHalfAngle)
            return false;
        RaycastHit hit;
        if (!Physics.Raycast(Eye, toTarget.normalized, out hit, viewDistance, sightMask, QueryTriggerInteraction.Ignore))
            return false;
        return hit.collider.transform == target || hit.collider.transform.IsChildOf(target);
    }

    // Noise makers are trigger volumes: only a query that collides with triggers finds them.
    public int NoisesInRange()
    {
        return Physics.OverlapSphere(transform.position, hearingRadius, noiseMask, QueryTriggerInteraction.Collide).Length;
    }

    void Update()
    {
        float dt = Time.deltaTime;
        bool sees = CanSee(player);
        int noises = NoisesInRange();
        noisesHeard += noises;
        if (sees)
        {
            lastSeen = player.position;
            suspicion = Mathf.Min(1f, suspicion + suspicionPerSecond * dt);
            state = suspicion >= 1f ? DayOneStealthState.Chasing : DayOneStealthState.Suspicious;
        }
        else if (state == DayOneStealthState.Chasing || state == DayOneStealthState.Suspicious)
        {
            state = DayOneStealthState.Searching;
            m_SearchTime = 0f;
        }

        switch (state)
        {
            case DayOneStealthState.Patrolling:
                if (noises > 0)
                    state = DayOneStealthState.Suspicious;
                else if (waypoints.Count > 0)
                    WalkTowards(waypoints[m_Waypoint].position, walkSpeed, dt);
                break;
            case DayOneStealthState.Suspicious:
            case DayOneStealthState.Chasing:
                WalkTowards(lastSeen, state == DayOneStealthState.Chasing ? walkSpeed * 2f : 0f, dt);
                break;
            case DayOneStealthState.Searching:
                m_SearchTime += dt;
                float look = Mathf.LerpAngle(m_Yaw - 60f, m_Yaw + 60f, Mathf.PingPong(m_SearchTime, 1f));
                transform.rotation = Quaternion.Euler(0f, Mathf.SmoothDampAngle(transform.eulerAngles.y, look, ref m_YawVelocity, 0.2f), 0f);
                suspicion = Mathf.Max(0f, suspicion - 0.25f * dt);
                if (m_SearchTime > 4f)
                    state = DayOneStealthState.Patrolling;
                break;
        }
    }

    void WalkTowards(Vector3 point, float speed, float dt)
    {
        Vector3 flat = point - transform.position;
        flat.y = 0f;
        if (flat.magnitude < 0.2f)
        {
            if (state == DayOneStealthState.Patrolling && waypoints.Count > 0)
                m_Waypoint = (m_Waypoint + 1) % waypoints.Count;
            return;
        }
        float wanted = Mathf.Atan2(flat.x, flat.z) * Mathf.Rad2Deg;
        m_Yaw = Mathf.MoveTowardsAngle(m_Yaw, wanted, turnSpeed * dt);
        transform.rotation = Quaternion.Euler(0f, m_Yaw, 0f);
        if (Mathf.Abs(Mathf.DeltaAngle(m_Yaw, wanted)) < 30f)
            transform.position += transform.forward * speed * dt;
    }

    void OnDrawGizmosSelected()
    {
        Gizmos.color = state == DayOneStealthState.Chasing ? Color.red : Color.yellow;
        Gizmos.DrawRay(Eye, Quaternion.Euler(0f, -viewHalfAngle, 0f) * transform.forward * viewDistance);
        Gizmos.DrawRay(Eye, Quaternion.Euler(0f, viewHalfAngle, 0f) * transform.forward * viewDistance);
        Gizmos.DrawRay(new Ray(Eye, transform.forward * viewDistance));
        Gizmos.DrawWireSphere(transform.position, hearingRadius);
    }
}

// The ceiling camera over the top-down map: it sweeps between two angles about its own z and sees a
// target inside its cone when no wall of the 2D map stands in the way.
public class DayOneSecurityCamera2D : MonoBehaviour
{
    public Transform target;
    public float leftAngle = -40f;
    public float rightAngle = 40f;
    public float sweepSeconds = 3f;
    public float range = 8f;
    public float halfCone = 20f;
    public LayerMask wallMask = ~0;
    public bool seesTarget;

    void Update()
    {
        float angle = Mathf.LerpAngle(leftAngle, rightAngle, Mathf.PingPong(Time.time / sweepSeconds, 1f));
        transform.rotation = Quaternion.Euler(0f, 0f, angle);
        seesTarget = Sees(target);
    }

    public bool Sees(Transform who)
    {
        if (who == null)
            return false;
        Vector2 toTarget = who.position - transform.position;
        if (toTarget.magnitude > range || Vector2.Angle(transform.up, toTarget) > halfCone)
            return false;
        RaycastHit2D hit = Physics2D.Raycast(transform.position, toTarget.normalized, toTarget.magnitude, wallMask);
        return !hit || hit.collider.transform == who;
    }
}
