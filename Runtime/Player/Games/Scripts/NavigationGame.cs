// The navigation game, on the bare scene with the writer's navigation (its baked data only the
// writer makes): "SampleNavMesh", flat ground at y -0.5 from -8 to 8 on x and z; "Agent" at
// (-2, 0, -2), its base point on the ground; "Carve Box", a carving obstacle at (3, 0, 3) with half
// sizes (0.5, 0.5, 1.5). One frame of 0.02 s a frame:
//   - the agent is sent to (-0.8, -0.5, -0.4), 2 units away along (0.6, 0, 0.8), at the start; the
//     game says its path's corners and remaining distance once the path is there, and the frame
//     and place at which it first stands still within 0.05 of its destination;
//   - a path is asked from (1.5, -0.5, 3) to (4.5, -0.5, 3), across the box's place, at the first
//     frame (before the box has carved) and at the fifth: the game says its corner count, its
//     length, and the farthest any corner lies from the line z = 3 and from x = 3.
using ZanthEngine;
using ZanthEngine.AI;

public class NavigationGame : ModuleGame
{
    const int kQuitFrame = 120;
    static readonly Vector3 kDestination = V(-0.8f, -0.5f, -0.4f);
    static readonly Vector3 kPathStart = V(1.5f, -0.5f, 3.0f);
    static readonly Vector3 kPathEnd = V(4.5f, -0.5f, 3.0f);

    NavMeshAgent m_Agent;
    bool m_PathSaid;
    bool m_ArrivalSaid;
    int m_Frames;

    void Start()
    {
        Time.captureFramerate = 50;
        m_Agent = GameObject.Find("Agent").GetComponent<NavMeshAgent>();
        Say("agent sent " + (m_Agent.SetDestination(kDestination) ? 1 : 0) + " speed " + F(m_Agent.speed));
    }

    void SayThePath(string when)
    {
        NavMeshPath path = new NavMeshPath();
        bool found = NavMesh.CalculatePath(kPathStart, kPathEnd, NavMesh.AllAreas, path);
        Vector3[] corners = path.corners;
        float length = 0.0f;
        float offLine = 0.0f;
        float offCentre = 0.0f;
        for (int i = 0; i < corners.Length; ++i)
        {
            if (i > 0)
                length += Length(Minus(corners[i], corners[i - 1]));
            offLine = System.Math.Max(offLine, System.Math.Abs(corners[i].z - 3.0f));
            if (i > 0 && i + 1 < corners.Length)
                offCentre = System.Math.Max(offCentre, System.Math.Abs(corners[i].x - 3.0f));
        }
        Say("path " + when + " found " + (found ? 1 : 0) + " corners " + corners.Length + " length " + F(length) +
            " off the line " + F(offLine) + " inner corners off the middle " + F(offCentre));
    }

    void LateUpdate()
    {
        ++m_Frames;
        if (m_Frames == 1)
            SayThePath("before carving");
        if (m_Frames == 5)
            SayThePath("after carving");
        if (!m_PathSaid && !m_Agent.pathPending && m_Agent.hasPath)
        {
            m_PathSaid = true;
            NavMeshPath path = new NavMeshPath();
            m_Agent.CopyPathTo(path);
            Say("agent path at frame " + m_Frames + " corners " + path.corners.Length + " remaining " +
                F(m_Agent.remainingDistance));
        }
        Vector3 at = m_Agent.transform.position;
        Vector3 toGo = Minus(at, V(kDestination.x, 0.0f, kDestination.z));
        if (!m_ArrivalSaid && Length(toGo) < 0.05f && Length(m_Agent.velocity) < 0.01f)
        {
            m_ArrivalSaid = true;
            Say("agent arrived at frame " + m_Frames + " at " + F(at));
        }
        if (m_Frames == kQuitFrame)
        {
            if (!m_ArrivalSaid)
                Say("agent stopped short at " + F(at));
            Finish();
        }
    }
}
