// The cut-scene's game, played headless into the sound kit's WAV writer: the writer's "SampleMovie"
// (two seconds of pictures and of a mono 660 Hz tone of 0.25, stored in the shared assets, or with
// the scene under --scene-movie) played once through, its sound from its own clip through a 2D
// source. The game says what the clip reads, then plays picture and sound; at its 12th frame it
// pauses the movie, at its 30th plays it on, and when the movie has shown its last picture it says
// at which frame and whether the source still plays, and quits 20 frames later. Each frame mixes one
// block of the sound; game time steps 1/60 s a frame.
using ZanthEngine;

public class CutSceneGame : ModuleGame
{
    const int kPauseFrame = 12;
    const int kResumeFrame = 30;
    const int kFramesAfterTheEnd = 20;
    // Two seconds of movie take well under this many frames, however the clock runs.
    const int kFrameBound = 3000;

    MovieTexture m_Movie;
    AudioSource m_Source;
    int m_Frames;
    int m_EndedFrame = -1;

    void Start()
    {
        Time.captureFramerate = 60;
        foreach (Object found in Resources.FindObjectsOfTypeAll(typeof(MovieTexture)))
            if (found.name == "SampleMovie")
                m_Movie = found as MovieTexture;
        if (m_Movie == null || m_Movie.audioClip == null)
        {
            Say(m_Movie == null ? "no movie" : "no clip");
            Finish();
            return;
        }
        AudioClip clip = m_Movie.audioClip;
        Say("clip length " + F(clip.length) + " channels " + clip.channels + " frequency " + clip.frequency +
            " samples " + clip.samples);
        GameObject holder = new GameObject("Cut-scene Sound");
        m_Source = holder.AddComponent<AudioSource>();
        m_Source.playOnAwake = false;
        m_Source.spatialBlend = 0.0f;
        m_Source.clip = clip;
        m_Movie.loop = false;
        m_Movie.Play();
        m_Source.Play();
        Say("playing movie " + m_Movie.isPlaying + " source " + m_Source.isPlaying);
    }

    void Update()
    {
        if (m_Movie == null || m_Source == null)
            return;
        ++m_Frames;
        if (m_Frames == kPauseFrame)
        {
            m_Movie.Pause();
            Say("paused at frame " + m_Frames + " movie " + m_Movie.isPlaying);
        }
        else if (m_Frames == kResumeFrame)
        {
            m_Movie.Play();
            Say("resumed at frame " + m_Frames + " movie " + m_Movie.isPlaying);
        }
        else if (m_Frames > kResumeFrame && m_EndedFrame < 0 && !m_Movie.isPlaying)
        {
            m_EndedFrame = m_Frames;
            Say("ended at frame " + m_Frames + " source " + m_Source.isPlaying);
        }
        if ((m_EndedFrame >= 0 && m_Frames >= m_EndedFrame + kFramesAfterTheEnd) || GaveUp(kFrameBound, m_Frames))
            Finish();
    }
}
