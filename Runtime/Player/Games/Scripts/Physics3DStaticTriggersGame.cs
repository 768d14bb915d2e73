// The static triggers game: one fixed step of 0.02 s a frame, and triggers and colliders without a
// rigid body met by movers that are not dynamic, in three lanes along z:
//   z 0: a character controller "Collector" (height 2, radius 0.3) at x 0, y 1, moved with Move by
//        0.05 along x 180 times, to x 9, through sphere triggers of radius 0.5 at y 1: "Coin1" at
//        x 1.5, "Coin2" at x 3.5, which destroys itself on the first enter it hears, "Coin3" at
//        x 5.5 and "Token" at x 7, the last one on a kinematic rigid body;
//   z 20: a kinematic rigid body "Pusher" with a unit box collider at x 0, y 1, moved with
//        MovePosition by 0.05 along x the same 180 steps, through unit box triggers "Gate1" at x 2
//        and "Gate2" at x 6 and through "Wall" at x 4, which is no trigger (0.5 thick, 2 high and
//        8 deep, from z 18 to 26); at z 24 a rigid body "Thrown" without gravity is sent along x at
//        2 units a second from x 0 against the same wall;
//   z 40: a unit box "Sleeper" with a rigid body lying on a floor, put to sleep, and a static trigger
//        box "Zone" (2 a side, bottom at y 0.6) moved with its transform from x 10 onto it at step
//        30 and away again at step 60; at z 46 a rigid body "Sensor" without gravity whose unit box
//        collider is a trigger, put to sleep, and a static unit box "Crate" moved from x 10 onto it
//        and away at the same steps.
// Every named object counts the trigger enters, trigger exits and collision enters it hears by the
// other collider's name; the game says the counts after step 180.
using System.Collections.Generic;
using ZanthEngine;

public class HeardByName : MonoBehaviour
{
    public bool destroyOnEnter;
    Dictionary<string, int> m_Heard = new Dictionary<string, int>();

    public int Heard(string what, string name)
    {
        int count;
        return m_Heard.TryGetValue(what + " " + name, out count) ? count : 0;
    }

    void Count(string what, string name)
    {
        string key = what + " " + name;
        m_Heard[key] = Heard(what, name) + 1;
    }

    void OnTriggerEnter(Collider other)
    {
        Count("enter", other.name);
        if (!destroyOnEnter)
            return;
        Debug.Log("game: " + name + " heard " + other.name + " and goes");
        Destroy(gameObject);
    }

    void OnTriggerExit(Collider other)
    {
        Count("exit", other.name);
    }

    void OnCollisionEnter(Collision collision)
    {
        Count("hit", collision.collider.name);
    }
}

public class Physics3DStaticTriggersGame : ModuleGame
{
    const float kStride = 0.05f;
    const int kStrides = 180;
    const int kArriveStep = 30;
    const int kLeaveStep = 60;
    static readonly string[] kCoins = { "Coin1", "Coin2", "Coin3", "Token" };

    HeardByName m_Collector;
    HeardByName[] m_Coins = new HeardByName[4];
    HeardByName m_Pusher;
    HeardByName[] m_Gates = new HeardByName[2];
    HeardByName m_Wall;
    HeardByName m_Thrown;
    HeardByName m_Sleeper;
    HeardByName m_Zone;
    HeardByName m_Sensor;
    HeardByName m_Crate;
    CharacterController m_Walker;
    Rigidbody m_Kinematic;
    int m_Steps;

    void Start()
    {
        Time.captureFramerate = 50;

        GameObject collector = new GameObject("Collector");
        collector.transform.position = V(0.0f, 1.0f, 0.0f);
        m_Walker = collector.AddComponent<CharacterController>();
        m_Walker.height = 2.0f;
        m_Walker.radius = 0.3f;
        m_Collector = collector.AddComponent<HeardByName>();
        for (int i = 0; i < 4; ++i)
        {
            GameObject coin = new GameObject(kCoins[i]);
            coin.transform.position = V(1.5f + 2.0f * i, 1.0f, 0.0f);
            SphereCollider sphere = coin.AddComponent<SphereCollider>();
            sphere.radius = 0.5f;
            sphere.isTrigger = true;
            if (i == 3)
                coin.AddComponent<Rigidbody>().isKinematic = true;
            m_Coins[i] = coin.AddComponent<HeardByName>();
        }
        m_Coins[1].destroyOnEnter = true;

        GameObject pusher = Box("Pusher", V(0.0f, 1.0f, 20.0f), V(1.0f, 1.0f, 1.0f), false);
        m_Kinematic = pusher.AddComponent<Rigidbody>();
        m_Kinematic.isKinematic = true;
        m_Pusher = pusher.AddComponent<HeardByName>();
        for (int i = 0; i < 2; ++i)
        {
            GameObject gate = Box("Gate" + (i + 1), V(2.0f + 4.0f * i, 1.0f, 20.0f), V(1.0f, 1.0f, 1.0f), false);
            gate.GetComponent<Collider>().isTrigger = true;
            m_Gates[i] = gate.AddComponent<HeardByName>();
        }
        m_Wall = Box("Wall", V(4.0f, 1.0f, 22.0f), V(0.5f, 2.0f, 8.0f), false).AddComponent<HeardByName>();
        GameObject thrown = Box("Thrown", V(0.0f, 1.0f, 24.0f), V(1.0f, 1.0f, 1.0f), false);
        Rigidbody thrownBody = thrown.AddComponent<Rigidbody>();
        thrownBody.useGravity = false;
        thrownBody.velocity = V(2.0f, 0.0f, 0.0f);
        m_Thrown = thrown.AddComponent<HeardByName>();

        Box("Floor", V(5.0f, -0.5f, 40.0f), V(30.0f, 1.0f, 4.0f), false);
        GameObject sleeper = Box("Sleeper", V(0.0f, 0.5f, 40.0f), V(1.0f, 1.0f, 1.0f), false);
        sleeper.AddComponent<Rigidbody>();
        m_Sleeper = sleeper.AddComponent<HeardByName>();
        GameObject zone = Box("Zone", V(10.0f, 1.6f, 40.0f), V(2.0f, 2.0f, 2.0f), false);
        zone.GetComponent<Collider>().isTrigger = true;
        m_Zone = zone.AddComponent<HeardByName>();
        GameObject sensor = Box("Sensor", V(0.0f, 1.0f, 46.0f), V(1.0f, 1.0f, 1.0f), false);
        sensor.GetComponent<Collider>().isTrigger = true;
        sensor.AddComponent<Rigidbody>().useGravity = false;
        m_Sensor = sensor.AddComponent<HeardByName>();
        m_Crate = Box("Crate", V(10.0f, 1.0f, 46.0f), V(1.0f, 1.0f, 1.0f), false).AddComponent<HeardByName>();
    }

    static void SayHeard(HeardByName listener, string other)
    {
        Say(listener.name + " heard " + other + " " + listener.Heard("enter", other) + " " + listener.Heard("exit", other) +
            " hit " + listener.Heard("hit", other));
    }

    static int Flag(bool value)
    {
        return value ? 1 : 0;
    }

    // The k-th call comes before the k-th step: it sees the world after k - 1 steps.
    void FixedUpdate()
    {
        int done = m_Steps;
        ++m_Steps;
        Rigidbody sleeper = m_Sleeper.GetComponent<Rigidbody>();
        Rigidbody sensor = m_Sensor.GetComponent<Rigidbody>();
        if (done == 0)
        {
            sleeper.Sleep();
            sensor.Sleep();
        }
        if (done < kStrides)
        {
            m_Walker.Move(V(kStride, 0.0f, 0.0f));
            Vector3 at = m_Kinematic.position;
            m_Kinematic.MovePosition(V(at.x + kStride, at.y, at.z));
        }
        if (done == kArriveStep || done == kLeaveStep)
        {
            float x = done == kArriveStep ? 0.0f : 10.0f;
            Say("at step " + done + " asleep " + Flag(sleeper.IsSleeping()) + " " + Flag(sensor.IsSleeping()) +
                " heard " + m_Zone.Heard("enter", "Sleeper") + " " + m_Sensor.Heard("enter", "Crate"));
            m_Zone.transform.position = V(x, 1.6f, 40.0f);
            m_Crate.transform.position = V(x + 0.5f, 1.0f, 46.0f);
        }
        if (done == kArriveStep + 1)
        {
            Say("after the arrival asleep " + Flag(sleeper.IsSleeping()) + " " + Flag(sensor.IsSleeping()) + " heard " +
                m_Zone.Heard("enter", "Sleeper") + " " + m_Sensor.Heard("enter", "Crate"));
        }
        if (done != kStrides)
            return;
        // The second coin is gone: only the collector tells what it heard of it.
        for (int i = 0; i < 4; ++i)
        {
            SayHeard(m_Collector, kCoins[i]);
            if (i != 1)
                SayHeard(m_Coins[i], "Collector");
        }
        Say("collector at x " + F(m_Walker.transform.position.x));
        foreach (HeardByName gate in m_Gates)
        {
            SayHeard(m_Pusher, gate.name);
            SayHeard(gate, "Pusher");
        }
        SayHeard(m_Pusher, "Wall");
        SayHeard(m_Wall, "Pusher");
        SayHeard(m_Wall, "Thrown");
        SayHeard(m_Thrown, "Wall");
        Say("pusher at x " + F(m_Kinematic.position.x));
        SayHeard(m_Zone, "Sleeper");
        SayHeard(m_Sleeper, "Zone");
        SayHeard(m_Sensor, "Crate");
        SayHeard(m_Crate, "Sensor");
        Finish();
    }
}
