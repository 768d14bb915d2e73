// A car on wheel colliders as a game's author writes it on day one: the front axle steers (less at
// speed), the rear drives through a five-gear box that shifts on the wheels' rpm, a hand brake locks
// the rear, anti-roll bars push each axle's wheels towards each other's travel, traction control
// cuts the torque of a spinning wheel, downforce grows with the square of the speed, and each
// wheel's mesh follows its collider's pose.
using System;
using ZanthEngine;

[Serializable]
public class DayOneAxle
{
    public WheelCollider left;
    public WheelCollider right;
    public Transform leftMesh;
    public Transform rightMesh;
    public bool steers;
    public bool drives;
    public bool handBrake;
    public float antiRoll = 5000f;
}

[RequireComponent(typeof(Rigidbody))]
public class DayOneVehicle : MonoBehaviour
{
    public DayOneAxle[] axles = new DayOneAxle[0];
    public float maximumTorque = 400f;
    public float brakeTorque = 3000f;
    public float handBrakeTorque = 6000f;
    public float maximumSteer = 30f;
    public float steerAtTopSpeed = 10f;
    public float topSpeed = 50f;
    public float downforce = 1.5f;
    public float slipLimit = 0.4f;
    public float[] gearRatios = { 3.2f, 2.1f, 1.5f, 1.1f, 0.9f };
    public float shiftUpRpm = 2500f;
    public float shiftDownRpm = 900f;
    public Vector3 centreOfMass = new Vector3(0f, -0.4f, 0.1f);

    // What the driver asks for: set by Update from the axes, or by an AI or a test.
    [Range(-1f, 1f)] public float throttle;
    [Range(-1f, 1f)] public float steering;
    public bool handBraking;
    public bool readInput = true;

    public int gear;
    public float speed;
    public int wheelsGrounded;
    public float averageRpm;

    Rigidbody m_Body;

    void Awake()
    {
        m_Body = GetComponent<Rigidbody>();
        m_Body.centerOfMass = centreOfMass;
    }

    public float SpeedKmh { get { return speed * 3.6f; } }

    void Update()
    {
        if (readInput)
        {
            throttle = Input.GetAxis("Vertical");
            steering = Input.GetAxis("Horizontal");
            handBraking = Input.GetKey(KeyCode.Space);
        }
        foreach (DayOneAxle axle in axles)
        {
            ShowWheel(axle.left, axle.leftMesh);
            ShowWheel(axle.right, axle.rightMesh);
        }
    }

    static void ShowWheel(WheelCollider wheel, Transform mesh)
    {
        if (wheel == null || mesh == null)
            return;
        Vector3 position;
        Quaternion rotation;
        wheel.GetWorldPose(out position, out rotation);
        mesh.SetPositionAndRotation(position, rotation);
    }

    void FixedUpdate()
    {
        speed = Vector3.Dot(m_Body.velocity, transform.forward);
        float steer = steering * Mathf.Lerp(maximumSteer, steerAtTopSpeed, Mathf.Abs(speed) / topSpeed);
        // Pressing against the motion brakes; pressing with it (or from a stand) drives.
        bool braking = throttle * speed < -0.5f;
        float torque = braking ? 0f : throttle * maximumTorque * gearRatios[gear] / gearRatios[0];
        wheelsGrounded = 0;
        float rpm = 0f;
        int driven = 0;
        foreach (DayOneAxle axle in axles)
        {
            foreach (WheelCollider wheel in new[] { axle.left, axle.right })
            {
                if (axle.steers)
                    wheel.steerAngle = steer;
                if (axle.drives)
                {
                    wheel.motorTorque = TractionControl(wheel, torque);
                    rpm += wheel.rpm;
                    ++driven;
                }
                float brake = braking ? brakeTorque : 0f;
                if (axle.handBrake && handBraking)
                    brake = handBrakeTorque;
                wheel.brakeTorque = brake;
                if (wheel.isGrounded)
                    ++wheelsGrounded;
            }
            AntiRoll(axle);
        }
        averageRpm = driven > 0 ? rpm / driven : 0f;
        ShiftGears();
        m_Body.AddForce(-transform.up * downforce * speed * speed, ForceMode.Force);
    }

    float TractionControl(WheelCollider wheel, float torque)
    {
        WheelHit hit;
        if (wheel.GetGroundHit(out hit) && Mathf.Abs(hit.forwardSlip) > slipLimit)
            return torque * 0.5f;
        return torque;
    }

    // How far each wheel of the axle hangs down its travel (0 pressed up, 1 fully out), and a force
    // that evens the two out.
    void AntiRoll(DayOneAxle axle)
    {
        float leftTravel = Travel(axle.left);
        float rightTravel = Travel(axle.right);
        float force = (leftTravel - rightTravel) * axle.antiRoll;
        if (axle.left.isGrounded)
            m_Body.AddForceAtPosition(axle.left.transform.up * -force, axle.left.transform.position, ForceMode.Force);
        if (axle.right.isGrounded)
            m_Body.AddForceAtPosition(axle.right.transform.up * force, axle.right.transform.position, ForceMode.Force);
    }

    static float Travel(WheelCollider wheel)
    {
        WheelHit hit;
        if (!wheel.GetGroundHit(out hit))
            return 1f;
        float hang = -wheel.transform.InverseTransformPoint(hit.point).y - wheel.radius;
        return Mathf.Clamp01(hang / wheel.suspensionDistance);
    }

    void ShiftGears()
    {
        float engineRpm = Mathf.Abs(averageRpm) * gearRatios[gear];
        if (engineRpm > shiftUpRpm && gear < gearRatios.Length - 1)
            ++gear;
        else if (engineRpm < shiftDownRpm && gear > 0)
            --gear;
    }
}
