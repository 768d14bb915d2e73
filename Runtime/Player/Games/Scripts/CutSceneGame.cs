// The cut-scene's game, played headless into the sound kit's WAV writer: the writer's "SampleMovie"
// (two seconds of pictures and of a mono 660 Hz tone of 0.25, stored in the shared assets, or with
// the scene under --scene-movie) played once through, its sound from its own clip through a 2D
// source. The game says what the clip reads, then plays picture and sound; at its 12th frame it
// pauses the movie, at its 30th plays it on, and when the movie has shown its last picture it says
// at which frame and whether the source still plays, and quits 20 frames later. Each frame mixes one
// block of the sound; game time steps 1/60 s a frame. The tone game below plays the same movie looping.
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
        m_Movie = FindSampleMovie();
        if (m_Movie == null || m_Movie.audioClip == null)
        {
            Say(m_Movie == null ? "no movie" : "no clip");
            Finish();
            return;
        }
        AudioClip clip = m_Movie.audioClip;
        Say("clip length " + F(clip.length) + " channels " + clip.channels + " frequency " + clip.frequency +
            " samples " + clip.samples);
        m_Source = SourceOf(clip);
        m_Movie.loop = false;
        m_Movie.Play();
        m_Source.Play();
        Say("playing movie " + m_Movie.isPlaying + " source " + m_Source.isPlaying);
    }

    // The writer's "SampleMovie", or null.
    public static MovieTexture FindSampleMovie()
    {
        MovieTexture movie = null;
        foreach (Object found in Resources.FindObjectsOfTypeAll(typeof(MovieTexture)))
            if (found.name == "SampleMovie")
                movie = found as MovieTexture;
        return movie;
    }

    // A 2D source of the clip on an object of its own, not yet playing.
    public static AudioSource SourceOf(AudioClip clip)
    {
        GameObject holder = new GameObject("Cut-scene Sound");
        AudioSource source = holder.AddComponent<AudioSource>();
        source.playOnAwake = false;
        source.spatialBlend = 0.0f;
        source.clip = clip;
        return source;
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

// The cut-scene's movie looping with its tone through a 2D source, heard for kFrames frames (one kit
// block each) without a pause, so that its first loop's sound plays whole before the next loop's
// follows it. The game says how many frames it heard and whether the movie still plays, and quits.
public class MovieToneGame : ModuleGame
{
    const int kFrames = 150;

    MovieTexture m_Movie;
    int m_Frames;

    void Start()
    {
        Time.captureFramerate = 60;
        m_Movie = CutSceneGame.FindSampleMovie();
        if (m_Movie == null || m_Movie.audioClip == null)
        {
            Say(m_Movie == null ? "no movie" : "no clip");
            Finish();
            return;
        }
        AudioSource source = CutSceneGame.SourceOf(m_Movie.audioClip);
        m_Movie.loop = true;
        m_Movie.Play();
        source.Play();
        Say("playing movie " + m_Movie.isPlaying + " source " + source.isPlaying);
    }

    void Update()
    {
        if (m_Movie == null || ++m_Frames < kFrames)
            return;
        Say("heard " + m_Frames + " frames, movie playing " + m_Movie.isPlaying);
        m_Movie = null;
        Finish();
    }
}
