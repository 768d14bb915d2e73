// The trigger passes game: one fixed step a frame, a trigger box 2 units a side with a rigid body
// without gravity and with every axis frozen in each lane, its bottom at y 0, lanes 20 units apart
// along z, and one mover per lane walked along x straight through its trigger and, once outside,
// back through it again, at 2 units a second (0.04 a step):
//   z 0: a character controller (height 2, radius 0.3), moved with Move every step;
//   z 20: a kinematic rigid body with a unit box collider, moved with MovePosition every step;
//   z 40: a rigid body without gravity with a unit box collider, its velocity set to 2 along x and
//         then to -2 for the way back;
//   z 60: a character controller like the first, walking with Move (pressing down as well) on a
//         floor box whose top is y 0, where the trigger's bottom face lies.
// Each mover starts at x -4 with the trigger at x 0: it is inside after about 70 steps and out past
// the far face after about 140; it turns at x 4 (step 200) and is back at x -4 at step 400. Each
// lane's trigger counts the enters and exits of its mover apart from those of anything else, and
// says them once the way there is done and once the way back is done.
using ZanthEngine;

public class TriggerPassCounter : MonoBehaviour
{
    public Collider mover;
    public int moverEnters;
    public int moverExits;
    public int otherEnters;
    public int otherExits;

    void OnTriggerEnter(Collider other)
    {
        if (other == mover)
            ++moverEnters;
        else
            ++otherEnters;
    }

    void OnTriggerExit(Collider other)
    {
        if (other == mover)
            ++moverExits;
        else
            ++otherExits;
    }
}

public class Physics3DTriggersGame : ModuleGame
{
    const float kSpeed = 2.0f;
    const float kStep = 0.02f;
    const int kTurnStep = 200;
    const int kBackStep = 400;
    static readonly string[] kLanes = { "controller", "kinematic", "dynamic", "floor walker" };

    TriggerPassCounter[] m_Counters = new TriggerPassCounter[4];
    CharacterController m_Walker;
    CharacterController m_FloorWalker;
    Rigidbody m_Kinematic;
    Rigidbody m_Dynamic;
    int m_Steps;

    void Start()
    {
        Time.captureFramerate = 50;
        for (int lane = 0; lane < 4; ++lane)
            m_Counters[lane] = FrozenTrigger(20.0f * lane);
        Box("Floor", V(0.0f, -0.5f, 60.0f), V(20.0f, 1.0f, 4.0f), false);

        m_Walker = Walker(0.0f);
        m_FloorWalker = Walker(60.0f);

        GameObject carried = Box("Kinematic", V(-4.0f, 1.0f, 20.0f), V(1.0f, 1.0f, 1.0f), false);
        m_Kinematic = carried.AddComponent<Rigidbody>();
        m_Kinematic.isKinematic = true;

        GameObject thrown = Box("Dynamic", V(-4.0f, 1.0f, 40.0f), V(1.0f, 1.0f, 1.0f), false);
        m_Dynamic = thrown.AddComponent<Rigidbody>();
        m_Dynamic.useGravity = false;
        m_Dynamic.drag = 0.0f;
        m_Dynamic.velocity = V(kSpeed, 0.0f, 0.0f);

        m_Counters[0].mover = m_Walker;
        m_Counters[1].mover = carried.GetComponent<Collider>();
        m_Counters[2].mover = thrown.GetComponent<Collider>();
        m_Counters[3].mover = m_FloorWalker;
    }

    static TriggerPassCounter FrozenTrigger(float z)
    {
        GameObject trigger = Box("Trigger", V(0.0f, 1.0f, z), V(2.0f, 2.0f, 2.0f), false);
        trigger.GetComponent<Collider>().isTrigger = true;
        Rigidbody body = trigger.AddComponent<Rigidbody>();
        body.useGravity = false;
        body.constraints = RigidbodyConstraints.FreezeAll;
        return trigger.AddComponent<TriggerPassCounter>();
    }

    static CharacterController Walker(float z)
    {
        GameObject walker = new GameObject("Walker");
        walker.transform.position = V(-4.0f, 1.1f, z);
        CharacterController controller = walker.AddComponent<CharacterController>();
        controller.height = 2.0f;
        controller.radius = 0.3f;
        return controller;
    }

    // The k-th call comes before the k-th step: it sees the world after k - 1 steps.
    void FixedUpdate()
    {
        int done = m_Steps;
        ++m_Steps;
        if (done < kBackStep)
        {
            // Along +x until the turn, then back.
            float along = (done < kTurnStep ? 1.0f : -1.0f) * kSpeed * kStep;
            m_Walker.Move(V(along, 0.0f, 0.0f));
            // The floor walker presses down as well, so that it walks on the floor.
            m_FloorWalker.Move(V(along, -0.05f, 0.0f));
            Vector3 at = m_Kinematic.position;
            m_Kinematic.MovePosition(V(at.x + along, at.y, at.z));
        }
        if (done == kTurnStep)
            m_Dynamic.velocity = V(-kSpeed, 0.0f, 0.0f);
        if (done == kBackStep)
            m_Dynamic.velocity = V(0.0f, 0.0f, 0.0f);
        if (done == kTurnStep || done == kBackStep)
        {
            string way = done == kTurnStep ? "there" : "back";
            for (int lane = 0; lane < 4; ++lane)
            {
                TriggerPassCounter counter = m_Counters[lane];
                Say(kLanes[lane] + " " + way + " mover " + counter.moverEnters + " " + counter.moverExits + " others " +
                    counter.otherEnters + " " + counter.otherExits);
            }
            Say(way + " at x " + F(m_Walker.transform.position.x) + " " + F(m_Kinematic.position.x) + " " +
                F(m_Dynamic.position.x) + " " + F(m_FloorWalker.transform.position.x));
        }
        if (done == kBackStep)
            Finish();
    }
}
