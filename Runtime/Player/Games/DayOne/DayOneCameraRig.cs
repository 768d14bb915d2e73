// A third-person camera rig as a game's author writes it on day one: the camera follows its target
// from behind and above, eases into place with SmoothDamp and turns to look at the target's head.
// The mouse's x axis orbits it about the target while the right button is held.
using ZanthEngine;

public class DayOneCameraRig : MonoBehaviour
{
    public Transform target;
    [Header("Placement")]
    [Tooltip("How far behind the target the camera stays.")]
    public float distance = 6f;
    [Range(0f, 10f)] public float height = 3f;
    public float lookHeight = 1.5f;

    [Header("Easing")]
    [Range(0.01f, 2f)] public float smoothTime = 0.3f;
    public float turnSpeed = 8f;
    public float maxSpeed = Mathf.Infinity;

    [Space]
    public float orbitSpeed = 120f;
    [Range(-80f, 80f)] public float minPitch = -20f;
    [Range(-80f, 80f)] public float maxPitch = 60f;

    Vector3 m_Velocity;
    float m_Yaw;
    float m_Pitch;

    public Vector3 velocity { get { return m_Velocity; } }

    // Where the camera wants to be: behind the target along its own forward, turned by the orbit.
    public Vector3 DesiredPosition()
    {
        Quaternion orbit = Quaternion.Euler(m_Pitch, m_Yaw, 0f);
        Vector3 behind = orbit * (-target.forward * distance);
        return target.position + behind + Vector3.up * height;
    }

    void Start()
    {
        if (target == null)
        {
            GameObject player = GameObject.FindWithTag("Player");
            if (player != null)
                target = player.transform;
        }
        if (target != null)
            SnapToTarget();
    }

    // Places the camera at once, as after a cut.
    public void SnapToTarget()
    {
        transform.position = DesiredPosition();
        transform.LookAt(target.position + Vector3.up * lookHeight);
        m_Velocity = Vector3.zero;
    }

    void Update()
    {
        if (Input.GetMouseButton(1))
        {
            m_Yaw = Mathf.Repeat(m_Yaw + Input.GetAxis("Mouse X") * orbitSpeed * Time.deltaTime, 360f);
            m_Pitch = Mathf.Clamp(m_Pitch - Input.GetAxis("Mouse Y") * orbitSpeed * Time.deltaTime, minPitch, maxPitch);
        }
    }

    void LateUpdate()
    {
        if (target == null)
            return;
        transform.position = Vector3.SmoothDamp(transform.position, DesiredPosition(), ref m_Velocity, smoothTime, maxSpeed);
        Vector3 toHead = target.position + Vector3.up * lookHeight - transform.position;
        if (toHead.sqrMagnitude > 0.0001f)
        {
            Quaternion look = Quaternion.LookRotation(toHead.normalized, Vector3.up);
            transform.rotation = Quaternion.Slerp(transform.rotation, look, 1f - Mathf.Exp(-turnSpeed * Time.deltaTime));
        }
    }

    // How far the camera still has to go, for a debug overlay.
    public float Lag()
    {
        return target != null ? Vector3.Distance(transform.position, DesiredPosition()) : 0f;
    }

    void OnDrawGizmos()
    {
        if (target == null)
            return;
        Debug.DrawLine(transform.position, target.position + Vector3.up * lookHeight, Color.yellow);
        Debug.DrawRay(target.position, target.forward * 2f, Color.blue);
        Debug.DrawRay(target.position, target.right, Color.red);
    }
}
