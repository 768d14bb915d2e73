// The bodies without colliders game: one fixed step a frame under the default gravity, every object
// made by the script, each lane 20 units from the next along x over a floor box of its own whose
// top is y 0 (but the last lane's, which has none). Heights and speeds are said to the float's last
// digit, so that the test can hold them to the steps' single-precision arithmetic.
//   x 0: a game object with a rigid body and nothing else, dropped from y 10: it says its height
//        and vertical speed after 10, 25 and 50 steps, and its height after 100, by when it has
//        fallen through the floor.
//   x 20: the same, whose script adds a child with a box collider after 20 steps: it says its speed
//        just before and just after the child's collider came, and after 150 steps its height and
//        how many "OnCollisionEnter" it heard.
//   x 40: a cube with a box collider and a rigid body, dropped from y 10, whose collider the script
//        destroys after 20 steps: it says its speed after 22 steps and, after 100, its height and
//        how many "OnCollisionEnter" it heard.
//   x 60: a rigid body without gravity pushed by a force of 2 along x every step, and another
//        beside it (at z 5) whose velocity is set to 3 along z once: after 50 steps they say how
//        far each has gone.
//   x 80: a rigid body hinged about z to the world 1 unit to its left, let go level with the pivot:
//        it says the step at which it first passes below the pivot and, over 100 steps, its
//        largest distance from it.
using System.Globalization;
using ZanthEngine;

public class Physics3DBodiesGame : ModuleGame
{
    const int kChildStep = 20;
    const int kDestroyStep = 20;
    const int kLastStep = 150;
    static readonly Vector3 kPivot = V(79.0f, 10.0f, 0.0f);

    Rigidbody m_Dropped;
    Rigidbody m_Parent;
    ContactCounter m_ParentContacts;
    Rigidbody m_Losing;
    ContactCounter m_LosingContacts;
    Rigidbody m_Pushed;
    Rigidbody m_Thrown;
    Transform m_Hinged;
    int m_BelowStep = -1;
    float m_FarthestFromPivot;
    int m_Steps;

    // The float as it is, to its last digit.
    static string Exact(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    void Start()
    {
        Time.captureFramerate = 50;
        for (int lane = 0; lane < 4; ++lane)
            Box("Floor", V(20.0f * lane, -0.5f, 0.0f), V(4.0f, 1.0f, 12.0f), false);

        m_Dropped = Bare("Dropped", V(0.0f, 10.0f, 0.0f));

        m_Parent = Bare("Parent", V(20.0f, 10.0f, 0.0f));
        m_ParentContacts = m_Parent.gameObject.AddComponent<ContactCounter>();

        GameObject losing = Box("Losing", V(40.0f, 10.0f, 0.0f), V(1.0f, 1.0f, 1.0f), false);
        m_Losing = losing.AddComponent<Rigidbody>();
        m_Losing.drag = 0.0f;
        m_LosingContacts = losing.AddComponent<ContactCounter>();

        m_Pushed = Bare("Pushed", V(60.0f, 10.0f, 0.0f));
        m_Pushed.useGravity = false;
        m_Thrown = Bare("Thrown", V(60.0f, 10.0f, 5.0f));
        m_Thrown.useGravity = false;
        m_Thrown.velocity = V(0.0f, 0.0f, 3.0f);

        Rigidbody hinged = Bare("Hinged", Plus(kPivot, V(1.0f, 0.0f, 0.0f)));
        HingeJoint hinge = hinged.gameObject.AddComponent<HingeJoint>();
        hinge.anchor = V(-1.0f, 0.0f, 0.0f);
        hinge.axis = V(0.0f, 0.0f, 1.0f);
        m_Hinged = hinged.transform;
    }

    // A game object with a rigid body (without drag) and no collider.
    static Rigidbody Bare(string name, Vector3 position)
    {
        GameObject gameObject = new GameObject(name);
        gameObject.transform.position = position;
        Rigidbody body = gameObject.AddComponent<Rigidbody>();
        body.drag = 0.0f;
        return body;
    }

    // The k-th call comes before the k-th step: it sees the world after k - 1 steps.
    void FixedUpdate()
    {
        int done = m_Steps;
        ++m_Steps;
        if (done == 10 || done == 25 || done == 50)
            Say("dropped after " + done + " steps at " + Exact(m_Dropped.position.y) + " " + Exact(m_Dropped.velocity.y));
        if (done == 100)
            Say("dropped after a hundred steps at " + Exact(m_Dropped.position.y));

        if (done == kChildStep)
        {
            float before = m_Parent.velocity.y;
            GameObject child = new GameObject("Child");
            child.transform.parent = m_Parent.transform;
            child.transform.localPosition = V(0.0f, 0.0f, 0.0f);
            child.AddComponent<BoxCollider>();
            Say("parent speed before and after its collider " + Exact(before) + " " + Exact(m_Parent.velocity.y));
        }
        if (done == kLastStep)
            Say("parent landed at " + Exact(m_Parent.position.y) + " hearing " + m_ParentContacts.collisionEnters);

        if (done == kDestroyStep)
            Destroy(m_Losing.GetComponent<Collider>());
        if (done == kDestroyStep + 2)
            Say("losing speed after its collider went " + Exact(m_Losing.velocity.y));
        if (done == 100)
            Say("losing after a hundred steps at " + Exact(m_Losing.position.y) + " hearing " + m_LosingContacts.collisionEnters);

        if (done < 50)
            m_Pushed.AddForce(V(2.0f, 0.0f, 0.0f));
        if (done == 50)
            Say("pushed and thrown went " + Exact(m_Pushed.position.x - 60.0f) + " " + Exact(m_Thrown.position.z - 5.0f));

        WatchTheHinge(done);
        if (done == kLastStep)
            Finish();
    }

    void WatchTheHinge(int done)
    {
        if (done > 100)
            return;
        Vector3 offset = Minus(m_Hinged.position, kPivot);
        if (m_BelowStep < 0 && offset.x <= 0.0f)
            m_BelowStep = done;
        m_FarthestFromPivot = System.Math.Max(m_FarthestFromPivot, Length(offset));
        if (done == 100)
            Say("hinged below the pivot at step " + m_BelowStep + " farthest " + F(m_FarthestFromPivot));
    }
}
