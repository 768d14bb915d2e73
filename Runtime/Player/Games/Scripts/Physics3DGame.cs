// The 3D physics game: one fixed step a frame, every scene object made by the script, each test
// 20 units from the next along x so that none touches another.
//   x 0: a unit cube with a rigid body dropped from y 5 onto a static floor box whose top is y 0.5;
//        it says its height and vertical speed after 10 steps and, after 150, its height and how
//        many "OnCollisionEnter" its game object heard.
//   x 20: a ray from (20, 0.5, -10) along +z towards a static box 2 units a side at (20, 0, 0).
//   x 40: a small sphere dropped from y 6 through a trigger box 2 units a side at (40, 3, 0), with no
//        floor below; after 100 steps it says the enters and exits the trigger heard.
//   x 60: a character controller (height 2, radius 0.3, skin 0.08) walked with a simple move of no
//        speed every frame from y 3 onto a floor box whose top is y 0.5; after 100 steps it says its
//        height and whether it is grounded.
//   x 80: a sphere of radius 0.1 and mass 1, without drag, hinged about z to the world at
//        (79, 0, 0) and let go level with the pivot; it says the step at which it first passes
//        below the pivot and, over 100 steps, how high it rose on the far side.
//   x 100: a unit cube with a fixed joint to the world at (100, 3, 1.5), auto-configured: it says the
//        joint's connected anchor as soon as the joint is added, then the drag and angular drag its
//        body reads back after each is set to a negative and to an infinite value in turn.
//   x 120: a unit cube at (120, 3, 1.5) with a hinge joint to the world, auto-configured: it says
//        the joint's anchor and connected anchor as soon as the joint is added.
//   x 140: two cubes without colliders under one root, combined by static batching, one of them
//        then given a box collider by the script (which the player warns about, once).
//   x 160: a ramp of two triangles, a concave mesh collider on a mesh the script builds, at
//        (160, 1, 0), rising from y -1 to 1 along x over x -2 to 2 and z -2 to 2 of its own; rays
//        straight down with the default, endless distance, one from (161, 10, 1.5) onto its second
//        triangle and one from (161, 10, 2.5), beside it.
using ZanthEngine;

public class ContactCounter : MonoBehaviour
{
    public int collisionEnters;
    public int triggerEnters;
    public int triggerExits;

    void OnCollisionEnter(Collision collision)
    {
        ++collisionEnters;
    }

    void OnTriggerEnter(Collider other)
    {
        ++triggerEnters;
    }

    void OnTriggerExit(Collider other)
    {
        ++triggerExits;
    }
}

public class Physics3DGame : ModuleGame
{
    const int kDropReportSteps = 10;
    const int kRestReportSteps = 150;
    const int kTriggerReportSteps = 100;
    const int kCharacterReportSteps = 100;
    const int kPendulumSteps = 100;
    static readonly Vector3 kPivot = V(79.0f, 0.0f, 0.0f);

    Rigidbody m_Dropped;
    ContactCounter m_DroppedContacts;
    ContactCounter m_TriggerContacts;
    CharacterController m_Character;
    Transform m_Pendulum;
    int m_PendulumBelowStep = -1;
    float m_PendulumFarHeight = -1.0f;
    int m_Steps;

    void Start()
    {
        Time.captureFramerate = 50;

        Box("Floor", V(0.0f, 0.0f, 0.0f), V(4.0f, 1.0f, 4.0f), false);
        GameObject dropped = Box("Dropped", V(0.0f, 5.0f, 0.0f), V(1.0f, 1.0f, 1.0f), false);
        m_Dropped = dropped.AddComponent<Rigidbody>();
        m_Dropped.drag = 0.0f;
        m_Dropped.angularDrag = 0.0f;
        m_DroppedContacts = dropped.AddComponent<ContactCounter>();

        Box("Ray Target", V(20.0f, 0.0f, 0.0f), V(2.0f, 2.0f, 2.0f), false);
        RaycastHit hit;
        if (Physics.Raycast(V(20.0f, 0.5f, -10.0f), V(0.0f, 0.0f, 1.0f), out hit, 100.0f))
            Say("ray hit " + F(hit.distance) + " " + F(hit.point) + " " + F(hit.normal));
        else
            Say("ray missed");

        GameObject trigger = Box("Trigger", V(40.0f, 3.0f, 0.0f), V(2.0f, 2.0f, 2.0f), false);
        trigger.GetComponent<Collider>().isTrigger = true;
        GameObject falling = GameObject.CreatePrimitive(PrimitiveType.Sphere);
        falling.transform.position = V(40.0f, 6.0f, 0.0f);
        falling.transform.localScale = V(0.5f, 0.5f, 0.5f);
        falling.AddComponent<Rigidbody>();
        m_TriggerContacts = trigger.AddComponent<ContactCounter>();

        Box("Character Floor", V(60.0f, 0.0f, 0.0f), V(4.0f, 1.0f, 4.0f), false);
        GameObject character = new GameObject("Character");
        character.transform.position = V(60.0f, 3.0f, 0.0f);
        m_Character = character.AddComponent<CharacterController>();
        m_Character.height = 2.0f;
        m_Character.radius = 0.3f;
        m_Character.skinWidth = 0.08f;

        GameObject bob = GameObject.CreatePrimitive(PrimitiveType.Sphere);
        bob.name = "Pendulum";
        bob.transform.position = Plus(kPivot, V(1.0f, 0.0f, 0.0f));
        bob.transform.localScale = V(0.2f, 0.2f, 0.2f);
        Rigidbody bobBody = bob.AddComponent<Rigidbody>();
        bobBody.mass = 1.0f;
        bobBody.drag = 0.0f;
        bobBody.angularDrag = 0.0f;
        HingeJoint hinge = bob.AddComponent<HingeJoint>();
        hinge.anchor = V(-5.0f, 0.0f, 0.0f);
        hinge.axis = V(0.0f, 0.0f, 1.0f);
        m_Pendulum = bob.transform;

        GameObject anchored = Box("Anchored", V(100.0f, 3.0f, 1.5f), V(1.0f, 1.0f, 1.0f), false);
        Rigidbody anchoredBody = anchored.AddComponent<Rigidbody>();
        FixedJoint fixedJoint = anchored.AddComponent<FixedJoint>();
        Say("fixed joint connected anchor " + F(fixedJoint.connectedAnchor));
        anchoredBody.drag = -1.0f;
        anchoredBody.angularDrag = float.PositiveInfinity;
        string first = F(anchoredBody.drag) + " " + F(anchoredBody.angularDrag);
        anchoredBody.drag = float.PositiveInfinity;
        anchoredBody.angularDrag = -2.5f;
        Say("drags read back " + first + " " + F(anchoredBody.drag) + " " + F(anchoredBody.angularDrag));

        GameObject hinged = Box("Hinged", V(120.0f, 3.0f, 1.5f), V(1.0f, 1.0f, 1.0f), false);
        HingeJoint hingeJoint = hinged.AddComponent<HingeJoint>();
        Say("hinge joint anchors " + F(hingeJoint.anchor) + " " + F(hingeJoint.connectedAnchor));

        GameObject batchRoot = new GameObject("Batch Root");
        batchRoot.transform.position = V(140.0f, 0.0f, 0.0f);
        GameObject batched = null;
        for (int i = 0; i < 2; ++i)
        {
            batched = GameObject.CreatePrimitive(PrimitiveType.Cube);
            batched.name = "Batched " + i;
            Object.DestroyImmediate(batched.GetComponent<Collider>());
            batched.transform.parent = batchRoot.transform;
            batched.transform.position = V(140.0f + 2.0f * i, 0.0f, 0.0f);
        }
        StaticBatchingUtility.Combine(batchRoot);
        batched.AddComponent<BoxCollider>();

        MeshRamp("Ramp", V(160.0f, 1.0f, 0.0f));
        RaycastHit rampHit;
        if (Physics.Raycast(V(161.0f, 10.0f, 1.5f), V(0.0f, -1.0f, 0.0f), out rampHit))
            Say("mesh ray hit " + F(rampHit.distance) + " " + F(rampHit.point) + " " + F(rampHit.normal) + " " +
                rampHit.triangleIndex);
        else
            Say("mesh ray missed");
        Say("mesh ray beside " + (Physics.Raycast(V(161.0f, 10.0f, 2.5f), V(0.0f, -1.0f, 0.0f)) ? 1 : 0));
    }

    // Two triangles facing up, first the one where x >= z, then the one where x < z.
    static void MeshRamp(string name, Vector3 position)
    {
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { V(-2.0f, -1.0f, -2.0f), V(2.0f, 1.0f, -2.0f), V(2.0f, 1.0f, 2.0f),
                                        V(-2.0f, -1.0f, 2.0f) };
        mesh.triangles = new int[] { 0, 2, 1, 0, 3, 2 };
        GameObject ramp = new GameObject(name);
        ramp.transform.position = position;
        ramp.AddComponent<MeshCollider>().sharedMesh = mesh;
    }

    void Update()
    {
        if (m_Steps <= kCharacterReportSteps)
            m_Character.SimpleMove(V(0.0f, 0.0f, 0.0f));
    }

    // The k-th call comes before the k-th step: it sees the world after k - 1 steps.
    void FixedUpdate()
    {
        int done = m_Steps;
        ++m_Steps;
        if (done == kDropReportSteps)
            Say("dropped after " + done + " steps " + F(m_Dropped.position.y) + " " + F(m_Dropped.velocity.y));
        if (done == kRestReportSteps)
            Say("rested after " + done + " steps " + F(m_Dropped.position.y) + " " + m_DroppedContacts.collisionEnters);
        if (done == kTriggerReportSteps)
            Say("trigger after " + done + " steps " + m_TriggerContacts.triggerEnters + " " + m_TriggerContacts.triggerExits);
        if (done == kCharacterReportSteps)
            Say("character after " + done + " steps " + F(m_Character.transform.position.y) + " " +
                (m_Character.isGrounded ? 1 : 0));
        WatchThePendulum(done);
        if (done == kRestReportSteps)
            Finish();
    }

    void WatchThePendulum(int done)
    {
        if (done > kPendulumSteps)
            return;
        Vector3 offset = Minus(m_Pendulum.position, kPivot);
        if (m_PendulumBelowStep < 0 && offset.x <= 0.0f)
            m_PendulumBelowStep = done;
        if (m_PendulumBelowStep >= 0 && offset.x < 0.0f)
            m_PendulumFarHeight = System.Math.Max(m_PendulumFarHeight, offset.y);
        if (done == kPendulumSteps)
            Say("pendulum below the pivot at step " + m_PendulumBelowStep + " far side up to " + F(m_PendulumFarHeight) +
                " length " + F(Length(offset)));
    }
}
