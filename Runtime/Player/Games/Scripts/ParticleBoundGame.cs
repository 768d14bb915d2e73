// The particle bound game, on the writer's particle scene (sample-data-folder --particles COUNT),
// whose "Particle Fountain" the suite stores with a maximum and a rate past the bound the player
// holds them to. At its 90th frame, 1.5 s of game time in, the script says the fountain's particle
// count and maximum ("fountain"), then quits. Game time steps 1/60 s a frame.
using ZanthEngine;

public class ParticleBoundGame : ModuleGame
{
    const int kQuitFrame = 90;

    ParticleSystem m_Fountain;

    void Start()
    {
        Time.captureFramerate = 60;
        GameObject fountain = GameObject.Find("Particle Fountain");
        m_Fountain = fountain != null ? fountain.GetComponent<ParticleSystem>() : null;
        if (m_Fountain == null)
        {
            Say("no particle fountain");
            Finish();
        }
    }

    void Update()
    {
        if (m_Fountain == null || Time.frameCount < kQuitFrame)
            return;
        Say("fountain " + m_Fountain.particleCount + " " + m_Fountain.maxParticles);
        Finish();
    }
}
