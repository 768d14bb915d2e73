// The streamed-sound games, played headless on the sound kit's real-time output ("nosound", whose
// mixer thread the clock paces as a sound card's, beside the stream thread that decodes ahead of
// it), where every user's machine plays them, and on the WAV output. The round games play their
// sources in rounds of 15 frames at 60 a second: Play at the round's first frame, a move of every
// source's position (timeSamples) every 0.05 s (3 frames) to one of the first 44100 frames of its
// sound, and Stop at its last frame; each says the round as it begins, so that a player that stops
// in one shows which:
//   - StreamedClipGame: a script's streamed clip, two seconds of a mono 441 Hz sine of 0.5 at
//     44100 Hz that the clip's reader writes on the kit's threads, with a position callback;
//   - MovieClipGame: the writer's "SampleMovie" (two seconds of a 660 Hz tone at 22050 Hz) playing
//     its sound through a source, the movie played from its start each round;
//   - AskingClipGame: the script's clip, whose reader also asks the audio settings and its clip in
//     every read, as a procedural sound's reader does;
//   - StreamedClipAndMovieGame: both at once in one scene;
//   - StreamedMusicGame: an Ogg Vorbis file from the test's server at "-gameUrl BASE" ("/music.ogg"),
//     streamed while it plays (WWW.GetAudioClip with stream true).
// Once its rounds are played a round game says in how many the sources still played at the round's
// last frame and were heard (what the mixer handed each source's filter sounded), and for a script's
// clip in how many its reader was called and its position callback heard the round's first move;
// the asking clip's game says what its reader's questions heard against the main thread's.
// MovieEndGame plays the movie once and says how its end met its sound's.
using System.Threading;
using ZanthEngine;

public abstract class StreamedSoundGame : ModuleGame
{
    public const int kRate = 44100;
    const int kRounds = 24;
    const int kFramesARound = 15;
    const int kFramesBetweenMoves = 3;

    AudioSource[] m_Sources;
    HeardSound[] m_Heard;
    long[] m_SoundingAtRoundStart;
    int m_Frame;
    int m_Round;
    int m_PlayingAtRoundsEnd;
    int m_RoundsHeard;

    protected virtual void BeforeRound(int round) {}
    protected virtual void AfterRound(int round) {}
    protected virtual void SayWhatWasHeard() {}

    // Where a source goes at a move: each move of a round somewhere else, within the first 44100
    // frames.
    protected static int MovedTo(int round, int move)
    {
        return (round * 7919 + move * 4410) % kRate;
    }

    protected static void StepAFrameAtATime()
    {
        Time.captureFramerate = 60;
        Application.targetFrameRate = 60;
    }

    // The writer's movie, or null once the game said it has none and finished.
    protected MovieSound MovieOrFinish()
    {
        MovieSound movie = MovieSound.Find();
        if (movie != null)
            return movie;
        Say("no movie");
        Finish();
        return null;
    }

    // The rounds begin with the next frame, over these sources.
    protected void PlayRoundsOf(params AudioSource[] sources)
    {
        m_Sources = sources;
        m_Heard = new HeardSound[sources.Length];
        m_SoundingAtRoundStart = new long[sources.Length];
        for (int i = 0; i < sources.Length; ++i)
            m_Heard[i] = sources[i].gameObject.AddComponent<HeardSound>();
    }

    void Update()
    {
        if (m_Sources == null || m_Round >= kRounds)
            return;
        int inRound = m_Frame++ % kFramesARound;
        if (inRound == 0)
        {
            Say("round " + (m_Round + 1));
            BeforeRound(m_Round);
            for (int i = 0; i < m_Sources.Length; ++i)
            {
                m_SoundingAtRoundStart[i] = m_Heard[i].SoundingFrames();
                m_Sources[i].Play();
            }
        }
        else if (inRound == kFramesARound - 1)
            EndRound();
        else if (inRound % kFramesBetweenMoves == 0)
        {
            foreach (AudioSource source in m_Sources)
                source.timeSamples = MovedTo(m_Round, inRound / kFramesBetweenMoves);
        }
    }

    void EndRound()
    {
        bool playing = true;
        foreach (AudioSource source in m_Sources)
            playing = playing && source.isPlaying;
        m_PlayingAtRoundsEnd += playing ? 1 : 0;
        foreach (AudioSource source in m_Sources)
            source.Stop();
        bool heard = true;
        for (int i = 0; i < m_Sources.Length; ++i)
            heard = heard && m_Heard[i].SoundingFrames() > m_SoundingAtRoundStart[i];
        m_RoundsHeard += heard ? 1 : 0;
        AfterRound(m_Round);
        if (++m_Round < kRounds)
            return;
        Say("rounds " + kRounds + " playing at the end of " + m_PlayingAtRoundsEnd + " heard in " + m_RoundsHeard);
        SayWhatWasHeard();
        Finish();
    }

    protected static AudioSource FlatSource(string name, AudioClip clip)
    {
        GameObject holder = new GameObject(name);
        AudioSource source = holder.AddComponent<AudioSource>();
        source.playOnAwake = false;
        source.spatialBlend = 0.0f;
        source.clip = clip;
        return source;
    }
}

// What passes a source's filter on the mixer's thread: the output frames, how many of them sound,
// the first and the last that do, and the silences between sounding frames (quiet runs longer than
// kLongestQuietInATone). The filter writes, the game reads, each word whole.
public class HeardSound : MonoBehaviour
{
    // A tone of these games is quiet (within 0.01) for a frame or two where it crosses zero; a longer
    // quiet run between sounding frames is silence the stream played where its source had nothing.
    const long kLongestQuietInATone = 64;

    long m_Frames;
    long m_Sounding;
    long m_First = -1;
    long m_Last = -1;
    long m_Silences;
    // The filter's own: quiet frames since the last sounding one.
    long m_QuietRun;

    void OnAudioFilterRead(float[] data, int channels)
    {
        long frames = Interlocked.Read(ref m_Frames);
        for (int frame = 0; frame < data.Length / channels; ++frame, ++frames)
        {
            if (System.Math.Abs(data[frame * channels]) <= 0.01f)
            {
                ++m_QuietRun;
                continue;
            }
            if (Interlocked.CompareExchange(ref m_First, frames, -1) != -1 && m_QuietRun > kLongestQuietInATone)
                Interlocked.Add(ref m_Silences, m_QuietRun);
            m_QuietRun = 0;
            Interlocked.Exchange(ref m_Last, frames);
            Interlocked.Increment(ref m_Sounding);
        }
        Interlocked.Exchange(ref m_Frames, frames);
    }

    public long SoundingFrames()
    {
        return Interlocked.Read(ref m_Sounding);
    }

    // Once the source has stopped.
    public string Said()
    {
        return "frames " + Interlocked.Read(ref m_Frames) + " first " + Interlocked.Read(ref m_First) + " last " +
               Interlocked.Read(ref m_Last) + " silences " + Interlocked.Read(ref m_Silences);
    }
}

// A script's streamed clip and what its callbacks heard on the kit's threads, where the kit runs
// one of them at a time (under the stream's decode lock); the game reads and resets the counts
// between rounds, each word whole.
public class ScriptedStream
{
    public readonly AudioClip clip;
    int m_Phase;
    int m_Reads;
    int m_ReadsAtRoundStart;
    int m_FirstMove = -1;
    int m_FirstMoveHeard;
    int m_RoundsRead;
    int m_RoundsFirstMoveHeard;

    public ScriptedStream(string name)
    {
        clip = AudioClip.Create(name, 2 * StreamedSoundGame.kRate, 1, StreamedSoundGame.kRate, true, Read, SetPosition);
    }

    void Read(float[] data)
    {
        for (int i = 0; i < data.Length; ++i)
            data[i] = 0.5f * (float)System.Math.Sin(2.0 * System.Math.PI * 441.0 * m_Phase++ / StreamedSoundGame.kRate);
        AfterRead();
        Interlocked.Increment(ref m_Reads);
    }

    protected virtual void AfterRead() {}

    void SetPosition(int position)
    {
        m_Phase = position;
        if (position == Volatile.Read(ref m_FirstMove))
            Interlocked.Exchange(ref m_FirstMoveHeard, 1);
    }

    // A round begins whose first move goes to `firstMove`.
    public void BeforeRound(int firstMove)
    {
        m_ReadsAtRoundStart = Volatile.Read(ref m_Reads);
        Interlocked.Exchange(ref m_FirstMoveHeard, 0);
        Volatile.Write(ref m_FirstMove, firstMove);
    }

    public void AfterRound()
    {
        m_RoundsRead += Volatile.Read(ref m_Reads) > m_ReadsAtRoundStart ? 1 : 0;
        m_RoundsFirstMoveHeard += Volatile.Read(ref m_FirstMoveHeard);
    }

    public string Heard()
    {
        return "clip read in " + m_RoundsRead + " first move heard in " + m_RoundsFirstMoveHeard;
    }
}

// A script's streamed clip whose reader asks in every read what a procedural sound's reader asks:
// the DSP time, the output's rate, buffer size and speaker mode, and its own clip's frequency,
// channels, samples, length and name. It counts the reads that asked, and those that heard other
// answers than the main thread heard before the clip played, or a DSP time before the last read's
// (the first of them told), and keeps the first and the last DSP time it heard, each word whole.
public class AskingStream : ScriptedStream
{
    string m_MainThreadHeard;
    int m_Asked;
    int m_Wrong;
    string m_FirstWrong;
    double m_FirstTime = -1.0;
    double m_LastTime = -1.0;

    public AskingStream(string name) : base(name) {}

    // On the main thread, before the clip plays.
    public string HearOnTheMainThread()
    {
        m_MainThreadHeard = Answers();
        return m_MainThreadHeard;
    }

    string Answers()
    {
        int block;
        int blocks;
        AudioSettings.GetDSPBufferSize(out block, out blocks);
        return "rate " + AudioSettings.outputSampleRate + " block " + block + " blocks " + blocks + " speaker " +
               AudioSettings.speakerMode + " clip " + clip.frequency + " Hz " + clip.channels + " channels " +
               clip.samples + " samples " + clip.length + " s " + clip.name;
    }

    protected override void AfterRead()
    {
        double time = AudioSettings.dspTime;
        string answers = Answers();
        double last = Volatile.Read(ref m_LastTime);
        if (answers != m_MainThreadHeard || time < last)
        {
            Interlocked.Increment(ref m_Wrong);
            Interlocked.CompareExchange(ref m_FirstWrong, answers + " at " + time + " after " + last, null);
        }
        Interlocked.CompareExchange(ref m_FirstTime, time, -1.0);
        Interlocked.Exchange(ref m_LastTime, time);
        Interlocked.Increment(ref m_Asked);
    }

    // Once the rounds are played, with the main thread's DSP time then.
    public string Asked(double now)
    {
        string said = "reader asked in " + Volatile.Read(ref m_Asked) + " reads wrong " + Volatile.Read(ref m_Wrong) +
                      " dsp time from " + Volatile.Read(ref m_FirstTime) + " to " + Volatile.Read(ref m_LastTime) +
                      " main thread at " + now;
        string wrong = Volatile.Read(ref m_FirstWrong);
        return wrong == null ? said : said + " first wrong: " + wrong;
    }
}

// The writer's "SampleMovie", not looping, and a source of its clip.
public class MovieSound
{
    public MovieTexture movie;
    public AudioSource source;

    public static MovieSound Find()
    {
        MovieTexture movie = CutSceneGame.FindSampleMovie();
        if (movie == null || movie.audioClip == null)
            return null;
        MovieSound sound = new MovieSound();
        sound.movie = movie;
        sound.movie.loop = false;
        sound.source = CutSceneGame.SourceOf(movie.audioClip);
        return sound;
    }
}

public class StreamedClipGame : StreamedSoundGame
{
    ScriptedStream m_Stream;

    void Start()
    {
        StepAFrameAtATime();
        m_Stream = new ScriptedStream("Streamed Sine");
        PlayRoundsOf(FlatSource("Streamed Clip", m_Stream.clip));
    }

    protected override void BeforeRound(int round) { m_Stream.BeforeRound(MovedTo(round, 1)); }
    protected override void AfterRound(int round) { m_Stream.AfterRound(); }
    protected override void SayWhatWasHeard() { Say(m_Stream.Heard()); }
}

public class AskingClipGame : StreamedSoundGame
{
    AskingStream m_Stream;

    void Start()
    {
        StepAFrameAtATime();
        m_Stream = new AskingStream("Asking Sine");
        Say("main thread heard " + m_Stream.HearOnTheMainThread());
        PlayRoundsOf(FlatSource("Asking Clip", m_Stream.clip));
    }

    protected override void BeforeRound(int round) { m_Stream.BeforeRound(MovedTo(round, 1)); }
    protected override void AfterRound(int round) { m_Stream.AfterRound(); }

    protected override void SayWhatWasHeard()
    {
        Say(m_Stream.Heard());
        Say(m_Stream.Asked(AudioSettings.dspTime));
    }
}

public class MovieClipGame : StreamedSoundGame
{
    MovieSound m_Movie;

    void Start()
    {
        StepAFrameAtATime();
        m_Movie = MovieOrFinish();
        if (m_Movie != null)
            PlayRoundsOf(m_Movie.source);
    }

    protected override void BeforeRound(int round) { m_Movie.movie.Play(); }
    protected override void AfterRound(int round) { m_Movie.movie.Stop(); }
}

public class StreamedClipAndMovieGame : StreamedSoundGame
{
    ScriptedStream m_Stream;
    MovieSound m_Movie;

    void Start()
    {
        StepAFrameAtATime();
        m_Movie = MovieOrFinish();
        if (m_Movie == null)
            return;
        m_Stream = new ScriptedStream("Streamed Sine");
        PlayRoundsOf(FlatSource("Streamed Clip", m_Stream.clip), m_Movie.source);
    }

    protected override void BeforeRound(int round)
    {
        m_Stream.BeforeRound(MovedTo(round, 1));
        m_Movie.movie.Play();
    }

    protected override void AfterRound(int round)
    {
        m_Stream.AfterRound();
        m_Movie.movie.Stop();
    }

    protected override void SayWhatWasHeard() { Say(m_Stream.Heard()); }
}

public class StreamedMusicGame : StreamedSoundGame
{
    System.Collections.IEnumerator Start()
    {
        StepAFrameAtATime();
        WWW download = new WWW(Application.GetValueForARGV("gameUrl") + "/music.ogg");
        while (!download.isDone)
            yield return null;
        AudioClip music = download.GetAudioClip(false, true, AudioType.OGGVORBIS);
        if (music == null)
        {
            Say("no music: " + download.error);
            Finish();
            yield break;
        }
        Say("music " + download.bytes.Length + " bytes");
        PlayRoundsOf(FlatSource("Streamed Music", music));
    }
}

// The writer's "SampleMovie" playing once with its sound through a source, from its first frame:
// every frame the game reads where the source is (timeSamples, in frames of the movie's 22050 Hz
// sound) and whether the movie plays. At the first frame the movie reads False it says where the
// source stood then and at the two frames before, whether the source still plays, and what the
// source's filter heard; it quits 10 frames later.
public class MovieEndGame : ModuleGame
{
    const int kFrameBound = 3000;
    MovieSound m_Movie;
    HeardSound m_Heard;
    int m_Frames;
    int m_EndedFrame = -1;
    int m_Before;
    int m_TwoBefore;

    void Start()
    {
        Time.captureFramerate = 60;
        Application.targetFrameRate = 60;
        m_Movie = MovieSound.Find();
        if (m_Movie == null)
        {
            Say("no movie");
            Finish();
            return;
        }
        m_Heard = m_Movie.source.gameObject.AddComponent<HeardSound>();
        m_Movie.movie.Play();
        m_Movie.source.Play();
        Say("playing movie " + m_Movie.movie.isPlaying + " source " + m_Movie.source.isPlaying);
    }

    void Update()
    {
        if (m_Movie == null)
            return;
        ++m_Frames;
        int position = m_Movie.source.timeSamples;
        if (m_EndedFrame < 0 && !m_Movie.movie.isPlaying)
        {
            m_EndedFrame = m_Frames;
            Say("ended at frame " + m_Frames + " source at " + position + " before " + m_Before + " and " + m_TwoBefore +
                " playing " + m_Movie.source.isPlaying);
            Say("heard " + m_Heard.Said());
        }
        m_TwoBefore = m_Before;
        m_Before = position;
        if ((m_EndedFrame >= 0 && m_Frames >= m_EndedFrame + 10) || GaveUp(kFrameBound, m_Frames))
            Finish();
    }
}
