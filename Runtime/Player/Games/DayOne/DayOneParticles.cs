// A campfire's particle effects as a game's author writes them on day one: red flames on the
// campfire's own system, sparks (two bursts) from an embers object below it and smoke as child
// systems, all made in code; the game lights, pauses, resumes, puts out (the particles live on),
// douses (they vanish) and resets the fire through the parent, which reaches its children, and
// the script notes when the last particle of the whole fire is gone.
using System.Collections.Generic;
using ZanthEngine;

public class DayOneParticles : MonoBehaviour
{
    public Material particleMaterial;
    public float flameSpeed = 5f;
    public float flameLifetime = 0.4f;
    public float flameRate = 40f;
    public int sparksPerBurst = 30;
    public float smokeLifetime = 2f;
    public ParticleSystemStopBehavior putOutBehaviour = ParticleSystemStopBehavior.StopEmitting;

    public ParticleSystem flames;
    public ParticleSystem sparks;
    public ParticleSystem smoke;
    public bool lit;
    public bool burnedOut;
    public float burnedOutAfter = -1f;

    float m_PutOutAt = -1f;

    void Start()
    {
        // The systems emit along their forward axis: turn the fire to emit upwards.
        transform.rotation = Quaternion.Euler(-90f, 0f, 0f);

        flames = gameObject.AddComponent<ParticleSystem>();
        ParticleSystem.MainModule main = flames.main;
        main.startSpeed = flameSpeed;
        main.startLifetime = flameLifetime;
        main.startSize = 0.3f;
        main.startColor = Color.red;
        main.simulationSpace = ParticleSystemSimulationSpace.World;
        main.scalingMode = ParticleSystemScalingMode.Hierarchy;
        main.playOnAwake = false;
        ParticleSystem.EmissionModule emission = flames.emission;
        emission.rateOverTime = flameRate;
        ParticleSystem.ShapeModule shape = flames.shape;
        shape.shapeType = ParticleSystemShapeType.ConeBase;
        shape.angle = 10f;
        shape.radius = 0.2f;
        UseMaterial(flames);

        // The sparks fly from the embers, a little above the logs (the fire's z is up).
        Transform embers = new GameObject("Embers").transform;
        embers.SetParent(transform, false);
        embers.localPosition = new Vector3(0f, 0f, 0.1f);
        sparks = MakeChild("Sparks", embers);
        ParticleSystem.MainModule sparkMain = sparks.main;
        sparkMain.startSpeed = 3f;
        sparkMain.startLifetime = 1f;
        sparkMain.startSize = 0.1f;
        sparkMain.startColor = Color.yellow;
        sparkMain.gravityModifier = 0.5f;
        ParticleSystem.EmissionModule sparkEmission = sparks.emission;
        sparkEmission.rateOverTime = 0f;
        sparkEmission.SetBursts(new[] { new ParticleSystem.Burst(0f, (ushort)sparksPerBurst), new ParticleSystem.Burst(0.25f, 10, 20) });
        ParticleSystem.ShapeModule sparkShape = sparks.shape;
        sparkShape.shapeType = ParticleSystemShapeType.SphereVolume;
        sparkShape.radius = 0.1f;

        smoke = MakeChild("Smoke", transform);
        ParticleSystem.MainModule smokeMain = smoke.main;
        smokeMain.startSpeed = 1f;
        smokeMain.startLifetime = smokeLifetime;
        smokeMain.startSize = 0.5f;
        smokeMain.startColor = new ParticleSystem.MinMaxGradient(Color.grey);
        ParticleSystem.EmissionModule smokeEmission = smoke.emission;
        smokeEmission.rateOverTime = 10f;
        ParticleSystem.ShapeModule smokeShape = smoke.shape;
        smokeShape.shapeType = ParticleSystemShapeType.ConeBase;
        smokeShape.angle = 5f;
        smokeShape.radius = 0.3f;

        // Added systems start at once: the fire waits to be lit.
        flames.Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear);
        Debug.Log("Campfire ready with " + GetComponentsInChildren<ParticleSystem>().Length + " particle systems");
    }

    ParticleSystem MakeChild(string childName, Transform parent)
    {
        GameObject child = new GameObject(childName);
        child.transform.SetParent(parent, false);
        ParticleSystem system = child.AddComponent<ParticleSystem>();
        ParticleSystem.MainModule main = system.main;
        main.playOnAwake = false;
        main.simulationSpace = ParticleSystemSimulationSpace.World;
        UseMaterial(system);
        return system;
    }

    void UseMaterial(ParticleSystem system)
    {
        ParticleSystemRenderer particleRenderer = system.GetComponent<ParticleSystemRenderer>();
        if (particleRenderer == null)
            particleRenderer = system.gameObject.AddComponent<ParticleSystemRenderer>();
        particleRenderer.sharedMaterial = particleMaterial;
    }

    public void Light()
    {
        flames.Play(true);
        lit = true;
        burnedOut = false;
        m_PutOutAt = -1f;
    }

    public void TogglePause()
    {
        if (flames.isPaused)
            flames.Play(true);
        else
            flames.Pause(true);
    }

    public void PutOut()
    {
        flames.Stop(true, putOutBehaviour);
        lit = false;
        m_PutOutAt = Time.time;
    }

    public void Douse()
    {
        flames.Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear);
        lit = false;
        m_PutOutAt = -1f;
    }

    public void ResetFire()
    {
        flames.Clear(true);
    }

    public int TotalParticles()
    {
        int total = 0;
        foreach (ParticleSystem system in GetComponentsInChildren<ParticleSystem>())
            total += system.particleCount;
        return total;
    }

    // What the fire is set to, as the debug overlay shows it.
    public string Describe()
    {
        ParticleSystem.MainModule main = flames.main;
        ParticleSystem.Burst[] bursts = new ParticleSystem.Burst[sparks.emission.burstCount];
        sparks.emission.GetBursts(bursts);
        List<string> burstText = new List<string>();
        foreach (ParticleSystem.Burst burst in bursts)
            burstText.Add(burst.time + "s:" + burst.minCount + "-" + burst.maxCount);
        return "flames " + main.startSpeed.mode + " " + main.startSpeed.constantMax + " " + main.startColor.mode + " " +
               main.startColor.colorMax + " size " + main.startSize.constantMax + " " + main.simulationSpace + " " +
               main.scalingMode + " " + flames.shape.shapeType + " rate " + flames.emission.rateOverTime.constantMax +
               " sparks " + string.Join(" ", burstText.ToArray());
    }

    void Update()
    {
        if (m_PutOutAt < 0f || burnedOut || flames.IsAlive(true))
            return;
        burnedOut = true;
        burnedOutAfter = Time.time - m_PutOutAt;
        Debug.Log("Campfire burned out " + burnedOutAfter.ToString("F2") + " s after it was put out");
    }
}
