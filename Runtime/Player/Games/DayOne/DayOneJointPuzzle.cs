// A physics puzzle with joints as a game's author writes it on day one: a lamp hangs on a spring
// from a hook, and the player hangs crates under it until the spring has stretched down to the
// marker; then the gate's hinge motor swings it open to its limit, and the fan, a blade on a
// motorised hinge, spins up to show the way out. The spring is Hooke's: a lamp of m kg on a spring of
// strength k hangs m g / k below its rest length, so the marker sits where the right weight hangs.
using System.Collections.Generic;
using ZanthEngine;

public class DayOneJointPuzzle : MonoBehaviour
{
    [Header("Spring scale")]
    [Tooltip("A kinematic body the spring hangs from.")]
    public Rigidbody hook;
    public Rigidbody lamp;
    public float springStrength = 100f;
    public float springDamper = 10f;
    public float restLength = 0f;

    [Header("Goal")]
    [Tooltip("How far past its rest length the spring must stretch.")]
    public float targetStretch = 0.29f;
    public float stretchTolerance = 0.01f;
    [Tooltip("The lamp must hang this still (m/s), this long (s), for the scale to count.")]
    public float settledSpeed = 0.01f;
    public float settledTime = 0.5f;

    [Header("Gate")]
    public HingeJoint gate;
    public float gateOpenAngle = 90f;
    public float gateSpeed = 90f;
    public float gateForce = 50f;

    [Header("Fan")]
    public HingeJoint fan;
    [Tooltip("Degrees per second.")]
    public float fanSpeed = 720f;
    public float fanForce = 100f;
    [Tooltip("Radians per second a blade may spin at; 0 keeps the physics default.")]
    public float fanMaxSpin = 0f;

    // What happened, for the HUD or a test.
    public bool solved;
    public int cratesHung;
    public float solvedAtTime = -1f;
    public readonly List<float> crateMasses = new List<float>();

    SpringJoint m_Spring;
    float m_SettledFor;

    void Start()
    {
        m_Spring = lamp.gameObject.AddComponent<SpringJoint>();
        m_Spring.connectedBody = hook;
        m_Spring.autoConfigureConnectedAnchor = false;
        m_Spring.anchor = Vector3.zero;
        m_Spring.connectedAnchor = Vector3.zero;
        m_Spring.spring = springStrength;
        m_Spring.damper = springDamper;
        m_Spring.minDistance = restLength;
        m_Spring.maxDistance = restLength;

        if (gate != null)
        {
            JointLimits limits = gate.limits;
            limits.min = 0f;
            limits.max = gateOpenAngle;
            gate.limits = limits;
            gate.useLimits = true;
        }
        if (fan != null && fanMaxSpin > 0f)
            fan.GetComponent<Rigidbody>().maxAngularVelocity = fanMaxSpin;
    }

    // How far past its rest length the spring is stretched now.
    public float Stretch()
    {
        return Vector3.Distance(hook.position, lamp.position) - restLength;
    }

    // Where Hooke puts the lamp with what hangs on it now.
    public float ExpectedStretch()
    {
        return lamp.mass * Physics.gravity.magnitude / springStrength;
    }

    public void HangCrate(float mass)
    {
        crateMasses.Add(mass);
        ++cratesHung;
        lamp.mass += mass;
        lamp.WakeUp();
    }

    public void TakeCrateOff()
    {
        if (crateMasses.Count == 0)
            return;
        float mass = crateMasses[crateMasses.Count - 1];
        crateMasses.RemoveAt(crateMasses.Count - 1);
        lamp.mass -= mass;
        lamp.WakeUp();
    }

    void FixedUpdate()
    {
        if (solved)
            return;
        // Still for a moment is not settled: a swing stands still at each end.
        bool still = lamp.velocity.magnitude < settledSpeed;
        m_SettledFor = still ? m_SettledFor + Time.fixedDeltaTime : 0f;
        if (m_SettledFor >= settledTime && Mathf.Abs(Stretch() - targetStretch) <= stretchTolerance)
            Solve();
    }

    void Solve()
    {
        solved = true;
        solvedAtTime = Time.time;
        Drive(gate, gateSpeed, gateForce);
        Drive(fan, fanSpeed, fanForce);
        Debug.Log("Puzzle solved with " + cratesHung + " crates: the lamp hangs " + Stretch().ToString("F3") + " m down");
    }

    static void Drive(HingeJoint hinge, float speed, float force)
    {
        if (hinge == null)
            return;
        JointMotor motor = hinge.motor;
        motor.targetVelocity = speed;
        motor.force = force;
        motor.freeSpin = false;
        hinge.motor = motor;
        hinge.useMotor = true;
    }
}
