// The 2D physics game: one fixed step a frame, every body and collider made by the script, each
// test 20 units from the next along x.
//   x -20: a unit box with a Rigidbody2D let go at y 10 over nothing; it says its height and
//          vertical speed after 10 steps.
//   x 0:   a unit box dropped from y 3 onto a static ground box (10 x 1 at y -2, top at -1.5); after
//          200 steps it says its height, whether it sleeps and how many "OnCollisionEnter2D" it heard.
//   x 20:  a 2D ray from (20, 5) straight down towards a static box 2 units a side at (20, 0).
//   x 40:  a 0.2 box of mass 2 without drag, hinged to the world at (39, 0) and let go level with
//          the pivot; it says the step at which it first passes below the pivot and, over 100 steps,
//          how high it rose on the far side.
//   x 60:  a unit box of mass 2 without gravity, in a 10 x 10 trigger box turned 90 degrees about z
//          and used by an area effector pushing with 2 units of force at 30 degrees to its own x
//          axis, with a drag of 1; after 50 steps it says its velocity.
using ZanthEngine;

public class ContactCounter2D : MonoBehaviour
{
    public int collisionEnters;

    void OnCollisionEnter2D(Collision2D collision)
    {
        ++collisionEnters;
    }
}

public class Physics2DGame : ModuleGame
{
    const int kFallReportSteps = 10;
    const int kRestReportSteps = 200;
    const int kPendulumSteps = 100;
    const int kEffectorSteps = 50;
    static readonly Vector2 kPivot = new Vector2 { x = 39.0f, y = 0.0f };

    Rigidbody2D m_Falling;
    Rigidbody2D m_Resting;
    ContactCounter2D m_RestingContacts;
    Transform m_Pendulum;
    Rigidbody2D m_Pushed;
    int m_PendulumBelowStep = -1;
    float m_PendulumFarHeight = -1.0f;
    int m_Steps;

    static Vector2 V2(float x, float y)
    {
        return new Vector2 { x = x, y = y };
    }

    static GameObject Box2D(string name, float x, float y, float width, float height)
    {
        GameObject box = new GameObject(name);
        box.transform.position = V(x, y, 0.0f);
        BoxCollider2D collider = box.AddComponent<BoxCollider2D>();
        collider.size = V2(width, height);
        return box;
    }

    static Rigidbody2D Body(GameObject box, float mass)
    {
        Rigidbody2D body = box.AddComponent<Rigidbody2D>();
        body.mass = mass;
        body.drag = 0.0f;
        body.angularDrag = 0.0f;
        return body;
    }

    void Start()
    {
        Time.captureFramerate = 50;

        m_Falling = Body(Box2D("Falling", -20.0f, 10.0f, 1.0f, 1.0f), 1.0f);

        Box2D("Ground", 0.0f, -2.0f, 10.0f, 1.0f);
        GameObject resting = Box2D("Resting", 0.0f, 3.0f, 1.0f, 1.0f);
        m_Resting = Body(resting, 1.0f);
        m_RestingContacts = resting.AddComponent<ContactCounter2D>();

        Box2D("Ray Target", 20.0f, 0.0f, 2.0f, 2.0f);
        RaycastHit2D hit = Physics2D.Raycast(V2(20.0f, 5.0f), V2(0.0f, -1.0f));
        if (hit.collider != null)
            Say("ray hit " + F(hit.distance) + " " + F(hit.point.x) + " " + F(hit.point.y) + " " + F(hit.normal.x) + " " +
                F(hit.normal.y));
        else
            Say("ray missed");

        GameObject bob = Box2D("Pendulum", 40.0f, 0.0f, 0.2f, 0.2f);
        Body(bob, 2.0f);
        HingeJoint2D hinge = bob.AddComponent<HingeJoint2D>();
        hinge.anchor = V2(-1.0f, 0.0f);
        m_Pendulum = bob.transform;

        GameObject area = Box2D("Area", 60.0f, 0.0f, 10.0f, 10.0f);
        area.transform.rotation = Quaternion.AngleAxis(90.0f, V(0.0f, 0.0f, 1.0f));
        BoxCollider2D areaCollider = area.GetComponent<BoxCollider2D>();
        areaCollider.isTrigger = true;
        areaCollider.usedByEffector = true;
        AreaEffector2D effector = area.AddComponent<AreaEffector2D>();
        effector.useGlobalAngle = false;
        effector.forceAngle = 30.0f;
        effector.forceMagnitude = 2.0f;
        effector.forceVariation = 0.0f;
        effector.drag = 1.0f;
        m_Pushed = Body(Box2D("Pushed", 60.0f, 0.0f, 1.0f, 1.0f), 2.0f);
        m_Pushed.gravityScale = 0.0f;
    }

    // The k-th call comes before the k-th step: it sees the world after k - 1 steps.
    void FixedUpdate()
    {
        int done = m_Steps;
        ++m_Steps;
        if (done == kFallReportSteps)
            Say("fell after " + done + " steps " + F(m_Falling.position.y) + " " + F(m_Falling.velocity.y));
        if (done == kEffectorSteps)
            Say("pushed after " + done + " steps " + F(m_Pushed.velocity.x) + " " + F(m_Pushed.velocity.y));
        WatchThePendulum(done);
        if (done == kRestReportSteps)
        {
            Say("rested after " + done + " steps " + F(m_Resting.position.y) + " " + (m_Resting.IsSleeping() ? 1 : 0) + " " +
                m_RestingContacts.collisionEnters);
            Finish();
        }
    }

    void WatchThePendulum(int done)
    {
        if (done > kPendulumSteps)
            return;
        float dx = m_Pendulum.position.x - kPivot.x;
        float dy = m_Pendulum.position.y - kPivot.y;
        if (m_PendulumBelowStep < 0 && dx <= 0.0f)
            m_PendulumBelowStep = done;
        if (m_PendulumBelowStep >= 0 && dx < 0.0f)
            m_PendulumFarHeight = System.Math.Max(m_PendulumFarHeight, dy);
        if (done == kPendulumSteps)
            Say("pendulum below the pivot at step " + m_PendulumBelowStep + " far side up to " + F(m_PendulumFarHeight) +
                " length " + F((float)System.Math.Sqrt(dx * dx + dy * dy)));
    }
}
