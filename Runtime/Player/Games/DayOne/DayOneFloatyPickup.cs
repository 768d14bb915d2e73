// A floaty pickup as a game's author writes it on day one: a coin that pops out of a broken crate,
// drifts off and floats down slowly under a drag (part of gravity taken off by a lift), spinning
// as it goes and slowing its spin by an angular drag, and that a collector picks up when it
// touches it. The coin keeps what it has done for the HUD: how fast it moved and how far it went
// in the first second after the pop, and in the next.
using ZanthEngine;

[RequireComponent(typeof(Rigidbody))]
public class DayOneFloatyPickup : MonoBehaviour
{
    [Header("Float")]
    public float drag = 2f;
    public float angularDrag = 1f;
    [Tooltip("The share of gravity the coin's lift takes off.")]
    [Range(0f, 1f)] public float lift = 0.6f;

    [Header("Pop")]
    public Vector3 popVelocity = new Vector3(10f, 0f, 0f);
    [Tooltip("Radians per second about the coin's up axis.")]
    public float spinSpeed = 5f;

    public int value = 10;

    // What happened, for the HUD or a test.
    public bool popped;
    public int stepsSincePop;
    public Vector3 velocityAfterASecond;
    public float spinAfterASecond;
    public float distanceInTheFirstSecond;
    public float distanceInTheNextSecond;
    public bool collected;

    Rigidbody m_Body;
    Vector3 m_PoppedAt;
    Vector3 m_AfterASecond;

    void Awake()
    {
        m_Body = GetComponent<Rigidbody>();
    }

    public void Pop()
    {
        m_Body.drag = drag;
        m_Body.angularDrag = angularDrag;
        m_Body.velocity = popVelocity;
        m_Body.angularVelocity = transform.up * spinSpeed;
        m_PoppedAt = m_Body.position;
        popped = true;
        stepsSincePop = 0;
    }

    void FixedUpdate()
    {
        if (!popped)
            return;
        // The lift pushes in every step; the steps counted are those already taken since the pop.
        m_Body.AddForce(-Physics.gravity * lift, ForceMode.Acceleration);
        float seconds = stepsSincePop * Time.fixedDeltaTime;
        if (stepsSincePop > 0 && Mathf.Approximately(seconds, 1f))
        {
            velocityAfterASecond = m_Body.velocity;
            spinAfterASecond = m_Body.angularVelocity.magnitude;
            m_AfterASecond = m_Body.position;
            distanceInTheFirstSecond = Vector3.Distance(m_PoppedAt, m_AfterASecond);
        }
        else if (stepsSincePop > 0 && Mathf.Approximately(seconds, 2f))
            distanceInTheNextSecond = Vector3.Distance(m_AfterASecond, m_Body.position);
        ++stepsSincePop;
    }

    void OnTriggerEnter(Collider other)
    {
        DayOnePickupCollector collector = other.GetComponentInParent<DayOnePickupCollector>();
        if (collected || collector == null)
            return;
        collected = true;
        collector.Collect(this);
        Destroy(gameObject);
    }
}

// Whatever picks coins up: the player, or a magnet.
public class DayOnePickupCollector : MonoBehaviour
{
    public int score;
    public int coins;

    public void Collect(DayOneFloatyPickup pickup)
    {
        score += pickup.value;
        ++coins;
    }
}
