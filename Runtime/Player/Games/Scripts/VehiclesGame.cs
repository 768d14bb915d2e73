// The wheels' game: a car the script builds on a static ground box (200 x 1 x 200, top at y 0): a
// body of mass 1000 with a 2 x 0.5 x 4 box collider at (0, 1.2, 0) and four wheel colliders of the
// default settings (radius 0.5, mass 20, suspension 0.3 with spring 35000, damper 4500, target
// 0.5) on children at (+-1, -0.4, 1.5) in front and (+-1, -0.4, -2.5) behind, so that the wheels
// hang onto the ground and the front pair stands nearer the body's centre. One fixed step
// a frame. After 50 steps at rest it says, for each wheel, whether it is grounded, its sprung mass
// and the suspension force of its ground hit; then every wheel drives with a motor torque of 200
// for 100 steps, and it says the body's speed along +z, how far it went and the mean wheel rpm.
using ZanthEngine;

public class VehiclesGame : ModuleGame
{
    const int kSettleSteps = 50;
    const int kDriveSteps = 100;
    const float kMotorTorque = 200.0f;

    readonly WheelCollider[] m_Wheels = new WheelCollider[4];
    Rigidbody m_Body;
    float m_StartZ;
    int m_Steps;

    void Start()
    {
        Time.captureFramerate = 50;
        Box("Ground", V(0.0f, -0.5f, 0.0f), V(200.0f, 1.0f, 200.0f), false);

        GameObject car = new GameObject("Car");
        car.transform.position = V(0.0f, 1.2f, 0.0f);
        BoxCollider shell = car.AddComponent<BoxCollider>();
        shell.size = V(2.0f, 0.5f, 4.0f);
        m_Body = car.AddComponent<Rigidbody>();
        m_Body.mass = 1000.0f;
        float[] xs = {-1.0f, 1.0f, -1.0f, 1.0f};
        float[] zs = {1.5f, 1.5f, -2.5f, -2.5f};
        for (int i = 0; i < 4; ++i)
        {
            GameObject wheel = new GameObject("Wheel " + i);
            wheel.transform.parent = car.transform;
            wheel.transform.localPosition = V(xs[i], -0.4f, zs[i]);
            m_Wheels[i] = wheel.AddComponent<WheelCollider>();
        }
    }

    // The k-th call comes before the k-th step: it sees the world after k - 1 steps.
    void FixedUpdate()
    {
        int done = m_Steps;
        ++m_Steps;
        if (done == kSettleSteps)
        {
            for (int i = 0; i < 4; ++i)
            {
                WheelHit hit;
                bool touching = m_Wheels[i].GetGroundHit(out hit);
                Say("wheel " + i + " at rest " + (m_Wheels[i].isGrounded ? 1 : 0) + " " + F(m_Wheels[i].sprungMass) + " " +
                    F(touching ? hit.force : -1.0f));
                m_Wheels[i].motorTorque = kMotorTorque;
            }
            m_StartZ = m_Body.position.z;
        }
        if (done == kSettleSteps + kDriveSteps)
        {
            float rpm = 0.0f;
            for (int i = 0; i < 4; ++i)
                rpm += m_Wheels[i].rpm / 4.0f;
            Say("drove after " + kDriveSteps + " steps " + F(m_Body.velocity.z) + " " + F(m_Body.position.z - m_StartZ) + " " +
                F(rpm));
            Finish();
        }
    }
}
