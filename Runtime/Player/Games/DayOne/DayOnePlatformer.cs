// A platformer's player as a game's author writes it on day one: run with the horizontal axis,
// jump when grounded (a short ray down against the ground layers), a dash with a cool-down, coyote
// time and gravity of its own on a kinematic-free rigid body, and a respawn below the level.
using System.Collections;
using ZanthEngine;

[RequireComponent(typeof(Rigidbody))]
public class DayOnePlatformer : MonoBehaviour
{
    [Header("Running")]
    public float runSpeed = 6f;
    [Range(0f, 1f)] public float airControl = 0.5f;

    [Header("Jumping")]
    public float jumpHeight = 2f;
    public float coyoteTime = 0.1f;
    public LayerMask groundLayers = ~0;
    public float groundProbe = 0.6f;

    [Header("Dashing")]
    public float dashSpeed = 14f;
    public float dashTime = 0.15f;
    public float dashCooldown = 0.6f;

    [Space(10)]
    public float fallLimit = -20f;
    public Vector3 respawnPoint = new Vector3(0f, 2f, 0f);

    public bool grounded;
    public bool dashing;
    public int jumps;
    public int dashes;

    Rigidbody m_Body;
    float m_LastGrounded = -10f;
    float m_NextDash;
    int m_Facing = 1;

    void Awake()
    {
        m_Body = GetComponent<Rigidbody>();
    }

    bool ProbeGround()
    {
        RaycastHit hit;
        return Physics.Raycast(transform.position, Vector3.down, out hit, groundProbe, groundLayers) && hit.normal.y > 0.7f;
    }

    public void Jump()
    {
        if (Time.time - m_LastGrounded > coyoteTime)
            return;
        Vector3 v = m_Body.velocity;
        v.y = Mathf.Sqrt(2f * jumpHeight * Mathf.Abs(Physics.gravity.y));
        m_Body.velocity = v;
        m_LastGrounded = -10f;
        ++jumps;
    }

    public void Dash()
    {
        if (dashing || Time.time < m_NextDash)
            return;
        StartCoroutine(DashRoutine());
    }

    IEnumerator DashRoutine()
    {
        dashing = true;
        ++dashes;
        m_NextDash = Time.time + dashCooldown;
        float end = Time.time + dashTime;
        while (Time.time < end)
        {
            m_Body.velocity = new Vector3(m_Facing * dashSpeed, 0f, 0f);
            yield return new WaitForFixedUpdate();
        }
        dashing = false;
    }

    void Update()
    {
        if (Input.GetButtonDown("Jump"))
            Jump();
        if (Input.GetKeyDown(KeyCode.LeftShift))
            Dash();
        if (transform.position.y < fallLimit)
        {
            transform.position = respawnPoint;
            m_Body.velocity = Vector3.zero;
        }
    }

    void FixedUpdate()
    {
        grounded = ProbeGround();
        if (grounded)
            m_LastGrounded = Time.time;
        if (dashing)
            return;
        float input = Input.GetAxis("Horizontal");
        if (Mathf.Abs(input) > 0.01f)
            m_Facing = (int)Mathf.Sign(input);
        Vector3 v = m_Body.velocity;
        float target = input * runSpeed;
        float control = grounded ? 1f : airControl;
        v.x = Mathf.MoveTowards(v.x, target, runSpeed * 10f * control * Time.fixedDeltaTime);
        m_Body.velocity = v;
    }

    void OnCollisionEnter(Collision collision)
    {
        if (collision.relativeVelocity.magnitude > 15f)
            Debug.Log("Hard landing: " + collision.relativeVelocity.magnitude.ToString("F1"));
    }
}
