// A particle effect as a game's author writes it on day one: an explosion of three layers made in
// code, a white flash on the effect's own system, debris as a child system and glowing embers below
// the debris. The effect is played, paused, stopped and cleared from its root, as the whole effect,
// and it destroys itself once nothing of it is left: `if (!ps.IsAlive()) Destroy(gameObject)`. A
// looping one (a burning wreck) bursts again every cycle until it is put out.
using ZanthEngine;

public class DayOneExplosion : MonoBehaviour
{
    public Material particleMaterial;
    public bool looping;
    public bool playOnStart = true;
    public float cycle = 0.1f;
    public float flashLifetime = 0.2f;
    public float debrisLifetime = 0.6f;
    public float emberLifetime = 1.2f;
    public int flashCount = 20;
    public int debrisCount = 15;
    public int emberCount = 10;

    public ParticleSystem flash;
    public ParticleSystem debris;
    public ParticleSystem embers;
    public float playedAt = -1f;
    public float stoppedAt = -1f;
    // How long the effect lasted, from its play (or its stop, once put out) to the frame that found
    // it done.
    public float doneAfter = -1f;

    ParticleSystem m_Effect;

    void Start()
    {
        flash = m_Effect = gameObject.AddComponent<ParticleSystem>();
        Layer(flash, flashLifetime, flashCount, 6f, 0.4f, Color.white);
        debris = Layer(Child("Debris", transform), debrisLifetime, debrisCount, 3f, 0.2f, new Color(0.4f, 0.3f, 0.2f));
        embers = Layer(Child("Embers", debris.transform), emberLifetime, emberCount, 1f, 0.1f, new Color(1f, 0.5f, 0f));
        // A system starts as it is added: the effect waits until it is set up, then plays whole.
        m_Effect.Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear);
        if (playOnStart)
            Explode();
    }

    ParticleSystem Child(string childName, Transform parent)
    {
        GameObject child = new GameObject(childName);
        child.transform.SetParent(parent, false);
        return child.AddComponent<ParticleSystem>();
    }

    ParticleSystem Layer(ParticleSystem system, float lifetime, int count, float speed, float size, Color color)
    {
        ParticleSystem.MainModule main = system.main;
        main.duration = cycle;
        main.loop = looping;
        main.playOnAwake = false;
        main.startLifetime = lifetime;
        main.startSpeed = speed;
        main.startSize = size;
        main.startColor = color;
        main.simulationSpace = ParticleSystemSimulationSpace.World;
        ParticleSystem.EmissionModule emission = system.emission;
        emission.rateOverTime = 0f;
        emission.SetBursts(new[] { new ParticleSystem.Burst(0f, (short)count) });
        ParticleSystem.ShapeModule shape = system.shape;
        shape.shapeType = ParticleSystemShapeType.Sphere;
        shape.radius = 0.1f;
        ParticleSystemRenderer particleRenderer = system.GetComponent<ParticleSystemRenderer>();
        if (particleRenderer == null)
            particleRenderer = system.gameObject.AddComponent<ParticleSystemRenderer>();
        particleRenderer.renderMode = ParticleSystemRenderMode.Billboard;
        particleRenderer.sortMode = ParticleSystemSortMode.Distance;
        particleRenderer.sharedMaterial = particleMaterial;
        return system;
    }

    public void Explode()
    {
        m_Effect.Play();
        playedAt = Time.time;
    }

    public void TogglePause()
    {
        if (m_Effect.isPaused)
            m_Effect.Play();
        else
            m_Effect.Pause();
    }

    // Stops every layer's bursts; what is in the air burns out.
    public void PutOut()
    {
        m_Effect.Stop();
        stoppedAt = Time.time;
    }

    // Everything in the air vanishes at once.
    public void Fizzle()
    {
        m_Effect.Clear();
    }

    public string Counts()
    {
        return flash.particleCount + " " + debris.particleCount + " " + embers.particleCount;
    }

    void Update()
    {
        if (playedAt < 0f || m_Effect.IsAlive())
            return;
        doneAfter = Time.time - (stoppedAt >= 0f ? stoppedAt : playedAt);
        Debug.Log("Explosion '" + name + "' done after " + doneAfter.ToString("F2") + " s");
        Destroy(gameObject);
    }
}
