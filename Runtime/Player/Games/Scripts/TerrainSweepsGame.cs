// The terrain sweeps' game: the writer's terrain on the bare scene (10 x 1 x 10 from (-5, -1.5, -2),
// 33 x 33 heights 0.3125 apart). The script lays a ramp along x over it: samples 0 to 20 stay at 0,
// 20 to 28 rise by an eighth of the terrain's height each, 28 on stay at the top, so that world x
// 1.25 to 3.75 climbs from y -1.5 to -0.5. Five fixed steps later, once the collider holds the
// ramp, it casts a sphere, a box and a capsule straight down onto the flat (x -3) and onto the ramp
// (x 2.5), a sphere beside the terrain and one too short of the ramp; it says each one's answer,
// distance, point and normal, and the terrain's sampled height under the point. A kinematic unit
// cube at (-3, 2, 0.5) sweeps down towards the ground and up away from it. A world-colliding
// particle of size 0.2 starts at (-1, 0, 3) falling at 5 units a second without gravity; after 50
// frames the script says where it is, how fast it moves and how old it is.
// One fixed step a frame (game time 1/50 s a frame); the game quits once it has said everything.
using ZanthEngine;

public class TerrainSweepsGame : ModuleGame
{
    const int kCastStep = 5;
    const int kParticleFrames = 50;

    Terrain m_Terrain;
    Rigidbody m_Cube;
    ParticleSystem m_Particles;
    int m_Steps;
    int m_EmittedFrame = -1;
    bool m_Cast;
    bool m_ParticleSaid;

    void Start()
    {
        Time.captureFramerate = 50;
        m_Terrain = Terrain.activeTerrain;
        if (m_Terrain == null)
        {
            Say("no terrain");
            return;
        }
        int side = m_Terrain.terrainData.heightmapResolution;
        float[,] ramp = new float[side, side];
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x)
                ramp[z, x] = x <= 20 ? 0.0f : x >= 28 ? 1.0f : (x - 20) / 8.0f;
        m_Terrain.terrainData.SetHeights(0, 0, ramp);

        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        cube.name = "Swept Cube";
        cube.transform.position = V(-3.0f, 2.0f, 0.5f);
        m_Cube = cube.AddComponent<Rigidbody>();
        m_Cube.isKinematic = true;

        GameObject holder = new GameObject("Falling Particle");
        m_Particles = holder.AddComponent<ParticleSystem>();
        m_Particles.startSpeed = 0.0f;
        m_Particles.startLifetime = 10.0f;
        m_Particles.gravityModifier = 0.0f;
        ParticleSystem.EmissionModule emission = m_Particles.emission;
        emission.enabled = false;
        ParticleSystem.CollisionModule collision = m_Particles.collision;
        collision.enabled = true;
        collision.type = ParticleSystemCollisionType.World;
        collision.mode = ParticleSystemCollisionMode.Collision3D;
        collision.bounce = new ParticleSystem.MinMaxCurve(1.0f);
        collision.dampen = new ParticleSystem.MinMaxCurve(0.0f);
        collision.lifetimeLoss = new ParticleSystem.MinMaxCurve(0.0f);
    }

    string Answer(bool hit, RaycastHit info)
    {
        if (!hit)
            return "hit 0";
        float surface = m_Terrain.transform.position.y + m_Terrain.SampleHeight(info.point);
        return "hit 1 " + F(info.distance) + " " + F(info.point) + " " + F(info.normal) + " surface " + F(surface);
    }

    void Cast()
    {
        Vector3 down = V(0.0f, -1.0f, 0.0f);
        RaycastHit info;
        foreach (float x in new float[] {-3.0f, 2.5f})
        {
            string place = x < 0.0f ? "flat" : "ramp";
            Vector3 centre = V(x, 5.0f, 3.0f);
            bool hit = Physics.CapsuleCast(centre, centre, 0.5f, down, out info, 100.0f);
            Say("sphere cast onto the " + place + " " + Answer(hit, info));
            hit = Physics.BoxCast(centre, V(0.5f, 0.25f, 0.5f), down, out info);
            Say("box cast onto the " + place + " " + Answer(hit, info));
            hit = Physics.CapsuleCast(V(x - 0.5f, 5.0f, 3.0f), V(x + 0.5f, 5.0f, 3.0f), 0.25f, down, out info, 100.0f);
            Say("capsule cast onto the " + place + " " + Answer(hit, info));
        }
        Vector3 beside = V(-8.0f, 5.0f, 3.0f);
        bool met = Physics.CapsuleCast(beside, beside, 0.5f, down, out info, 100.0f);
        Say("sphere cast beside the terrain " + Answer(met, info));
        Vector3 above = V(2.5f, 5.0f, 3.0f);
        met = Physics.CapsuleCast(above, above, 0.5f, down, out info, 5.4f);
        Say("sphere cast short of the ramp " + Answer(met, info));

        Say("cube swept down " + Answer(m_Cube.SweepTest(down, out info, 100.0f), info));
        Say("cube swept up " + Answer(m_Cube.SweepTest(V(0.0f, 1.0f, 0.0f), out info, 100.0f), info));
    }

    // The k-th call comes before the k-th step: it sees the world after k - 1 steps.
    void FixedUpdate()
    {
        int done = m_Steps;
        ++m_Steps;
        if (done == kCastStep && m_Terrain != null)
        {
            Cast();
            m_Cast = true;
        }
    }

    void Update()
    {
        if (m_Particles == null)
            return;
        if (m_EmittedFrame < 0)
        {
            m_Particles.Play(false);
            ParticleSystem.EmitParams emit = new ParticleSystem.EmitParams();
            emit.position = V(-1.0f, 0.0f, 3.0f);
            emit.velocity = V(0.0f, -5.0f, 0.0f);
            emit.startSize3D = V(0.2f, 0.2f, 0.2f);
            emit.startLifetime = 10.0f;
            m_Particles.Emit(emit, 1);
            m_EmittedFrame = Time.frameCount;
        }
        else if (!m_ParticleSaid && Time.frameCount >= m_EmittedFrame + kParticleFrames)
        {
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[2];
            int count = m_Particles.GetParticles(particles);
            if (count == 0)
                Say("particle gone");
            else
                Say("particle " + count + " at " + F(particles[0].position) + " moving " + F(particles[0].velocity) +
                    " age " + F(particles[0].startLifetime - particles[0].remainingLifetime));
            m_ParticleSaid = true;
        }
        if (m_ParticleSaid && m_Cast)
            Finish();
    }
}
