// The mesh casts' game: the writer's mesh-collider scene on the bare scene (SampleDataFolder.h),
// whose terrace carries a concave mesh collider with a lower level at y 0 over world x 38 to 40 and
// an upper one at y 1 over x 40 to 42 (both z -1 to 1), and a floor the script adds, a box collider
// whose top lies at y 0 over x 49 to 51. After one fixed step the script casts a box of half size
// (0.25, 0.125, 0.25) a unit straight down from 5 mm over each (a box cast, the same box 4 mm long, and
// the box resting on it, cast for the closest hit and for every hit), the same box as a kinematic
// body's sweep 5 mm over the lower level, and a ball of radius 0.25 from half a millimetre over the
// floor; it says each one's answer, its distance in millimetres, its point, its normal and what it
// met, and quits. The scene's falling boxes land away from these casts (at x 39 and 41, z 0, a
// quarter unit across).
using ZanthEngine;

public class MeshCastsGame : ModuleGame
{
    const int kCastStep = 1;
    // Sizes a float holds exactly, so that the box resting on a face touches it and no more.
    static readonly Vector3 kHalf = V(0.25f, 0.125f, 0.25f);
    static readonly Vector3 kDown = V(0.0f, -1.0f, 0.0f);
    static readonly Quaternion kUnturned = Quaternion.AngleAxis(0.0f, kDown);

    Rigidbody m_Swept;
    int m_Steps;
    bool m_Cast;

    void Start()
    {
        Time.captureFramerate = 50;
        Box("Cast Floor", V(50.0f, -0.5f, 0.0f), V(2.0f, 1.0f, 2.0f), false);
        // A kinematic body 5 mm over the lower level, beside where the box casts go.
        GameObject swept = Box("Swept Box", V(38.5f, 0.13f, -0.5f), V(0.5f, 0.25f, 0.5f), false);
        m_Swept = swept.AddComponent<Rigidbody>();
        m_Swept.isKinematic = true;
    }

    static string Answer(bool hit, RaycastHit info)
    {
        if (!hit)
            return "hit 0";
        string met = info.collider != null ? info.collider.name : "nothing";
        return "hit 1 mm " + F(info.distance * 1000.0f) + " point " + F(info.point) + " normal " + F(info.normal) +
               " on " + met;
    }

    // The box's bottom 5 mm over the surface at height top, and resting on it.
    void BoxCasts(string place, float x, float top)
    {
        Vector3 centre = V(x, top + 0.13f, 0.5f);
        Vector3 touching = V(x, top + 0.125f, 0.5f);
        RaycastHit info;
        bool hit = Physics.BoxCast(centre, kHalf, kDown, out info, kUnturned, 1.0f);
        Say("box cast 5 mm over the " + place + " " + Answer(hit, info));
        bool shortOne = Physics.BoxCast(centre, kHalf, kDown, out info, kUnturned, 0.004f);
        Say("box cast 4 mm long 5 mm over the " + place + " " + Answer(shortOne, info));
        bool fromContact = Physics.BoxCast(touching, kHalf, kDown, out info, kUnturned, 1.0f);
        Say("box cast in contact with the " + place + " " + Answer(fromContact, info));
        RaycastHit[] all = Physics.BoxCastAll(touching, kHalf, kDown, kUnturned, 1.0f);
        Say("box cast all in contact with the " + place + " hits " + all.Length +
            (all.Length > 0 ? " first " + Answer(true, all[0]) : ""));
    }

    void Cast()
    {
        BoxCasts("lower level", 38.5f, 0.0f);
        BoxCasts("upper level", 41.5f, 1.0f);
        BoxCasts("floor", 50.0f, 0.0f);

        RaycastHit info;
        Say("box swept 5 mm over the lower level " + Answer(m_Swept.SweepTest(kDown, out info, 1.0f), info));

        Vector3 ball = V(50.0f, 0.2505f, -0.5f);
        bool met = Physics.CapsuleCast(ball, ball, 0.25f, kDown, out info, 1.0f);
        Say("ball cast half a mm over the floor " + Answer(met, info));
    }

    // The k-th call comes before the k-th step: it sees the world after k - 1 steps.
    void FixedUpdate()
    {
        int done = m_Steps;
        ++m_Steps;
        if (done == kCastStep)
        {
            Cast();
            m_Cast = true;
        }
    }

    void Update()
    {
        if (m_Cast)
            Finish();
    }
}
