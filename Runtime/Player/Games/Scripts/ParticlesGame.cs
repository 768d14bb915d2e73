// The particles' game, drawn: both particle systems made by the script on the bare scene, drawing
// with "Sample/Particle" (the vertex colour, unlit and opaque).
//   - Counts: a particle system asked to Emit(7), one holding a burst of 12 at time 0 simulated
//     for 0.1 s from its start (no restart: a new system stands at time 0), and a legacy emitter
//     asked to Emit(5), all out of view at y -100; it says each one's particle count.
//   - A particle system without emission or start speed, simulating in its own space, turned 90
//     degrees about z and with a fifth of gravity: one red particle of size 0.5 emitted at
//     (0.5, 1.5, 0) of its space moving at (0.4, -1, 0), which is (-1.5, 0.5, 0) moving at
//     (1, 0.4, 0) in the world, then simulated 0.5 s without a restart; the system is paused
//     after it, so the particle stays where the simulation left it. It says where, in the
//     system's space.
//   - A legacy emitter in world space with an animator that leaves colours alone: one green
//     particle of size 0.5 and 10 s of life emitted at (1, 0, 0) moving at (0, -1, 0), then
//     simulated 0.5 s; it says where the particle stands and what life it has left, then stops the
//     particle there.
// Game time steps 1/50 s a frame; the game quits at its 45th frame, after the suite's picture at
// swap 30.
using ZanthEngine;

public class ParticlesGame : ModuleGame
{
    const int kQuitFrame = 45;

    static Material ParticleMaterial()
    {
        return new Material(Shader.Find("Sample/Particle"));
    }

    static ParticleSystem NewSystem(string name, Vector3 position)
    {
        GameObject holder = new GameObject(name);
        holder.transform.position = position;
        ParticleSystem system = holder.AddComponent<ParticleSystem>();
        ParticleSystemRenderer renderer = holder.GetComponent<ParticleSystemRenderer>();
        if (renderer == null)
            renderer = holder.AddComponent<ParticleSystemRenderer>();
        renderer.sharedMaterial = ParticleMaterial();
        system.startSpeed = 0.0f;
        system.startLifetime = 10.0f;
        system.gravityModifier = 0.0f;
        ParticleSystem.EmissionModule emission = system.emission;
        emission.enabled = false;
        return system;
    }

    static ParticleEmitter NewLegacyEmitter(string name, Vector3 position)
    {
        GameObject holder = new GameObject(name);
        holder.transform.position = position;
        ParticleEmitter emitter = holder.AddComponent("EllipsoidParticleEmitter") as ParticleEmitter;
        emitter.emit = false;
        emitter.useWorldSpace = true;
        ParticleAnimator animator = holder.AddComponent<ParticleAnimator>();
        animator.doesAnimateColor = false;
        holder.AddComponent<ParticleRenderer>().sharedMaterial = ParticleMaterial();
        return emitter;
    }

    void Start()
    {
        Time.captureFramerate = 50;

        ParticleSystem emitted = NewSystem("Emitted", V(-10.0f, -100.0f, 0.0f));
        emitted.Emit(7);
        ParticleSystem burst = NewSystem("Burst", V(0.0f, -100.0f, 0.0f));
        ParticleSystem.EmissionModule burstEmission = burst.emission;
        burstEmission.enabled = true;
        burstEmission.rateOverTime = new ParticleSystem.MinMaxCurve(0.0f);
        burstEmission.SetBursts(new ParticleSystem.Burst[] {new ParticleSystem.Burst(0.0f, 12, 12)});
        burst.Simulate(0.1f, true, false);
        ParticleEmitter legacyCounted = NewLegacyEmitter("Legacy Emitted", V(10.0f, -100.0f, 0.0f));
        legacyCounted.Emit(5);
        Say("counts " + emitted.particleCount + " " + burst.particleCount + " " + legacyCounted.particleCount);

        ParticleSystem moving = NewSystem("Simulated", V(0.0f, 0.0f, 0.0f));
        moving.transform.rotation = Quaternion.AngleAxis(90.0f, V(0.0f, 0.0f, 1.0f));
        moving.gravityModifier = 0.2f;
        ParticleSystem.EmitParams emit = new ParticleSystem.EmitParams();
        emit.position = V(0.5f, 1.5f, 0.0f);
        emit.velocity = V(0.4f, -1.0f, 0.0f);
        emit.startSize3D = V(0.5f, 0.5f, 0.5f);
        emit.startColor = new Color32 { r = 255, g = 0, b = 0, a = 255 };
        emit.startLifetime = 10.0f;
        moving.Emit(emit, 1);
        moving.Simulate(0.5f, false, false);
        ParticleSystem.Particle[] particles = new ParticleSystem.Particle[4];
        int count = moving.GetParticles(particles);
        Say("simulated particle " + count + " at " + F(particles[0].position));

        ParticleEmitter legacy = NewLegacyEmitter("Legacy Simulated", V(0.0f, 0.0f, 0.0f));
        legacy.Emit(V(1.0f, 0.0f, 0.0f), V(0.0f, -1.0f, 0.0f), 0.5f, 10.0f, RGBA(0.0f, 1.0f, 0.0f, 1.0f));
        legacy.Simulate(0.5f);
        Particle[] legacyParticles = legacy.particles;
        Say("legacy particle " + legacyParticles.Length + " at " + F(legacyParticles[0].position) + " life " +
            F(legacyParticles[0].energy));
        legacyParticles[0].velocity = V(0.0f, 0.0f, 0.0f);
        legacy.particles = legacyParticles;
    }

    void Update()
    {
        if (Time.frameCount >= kQuitFrame)
            Finish();
    }
}
