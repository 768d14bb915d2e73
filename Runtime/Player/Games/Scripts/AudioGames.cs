// The audio games, played headless into the sound kit's WAV writer (the suite's tests read its
// file). The player mixes one block of 1024 frames at 44100 Hz a frame, so a game's sound is laid
// out by its frame count alone. Each game makes its clips from script and quits once what it plays
// has had its time:
//   - AudioToneGame: two 3D sources with a logarithmic roll-off from 1 unit into "SampleMixer"'s
//     "Music" group, heard by the listener ("Main Camera" at (0, 0, -5) looking along +z), each a
//     second of a stereo clip with the same sine of 0.8 on both sides: a 441 Hz one at volume 0.5
//     from (3, 2, -1), to the listener's right and above it, and an 882 Hz one at volume 1 from
//     (-4, 0, -2), to its left;
//   - AudioLowPassGame: one mono clip of a 4410 Hz sine of 0.5, a second long, played at once by two
//     2D sources, one panned fully left as it is and one fully right through a low-pass filter of
//     1000 Hz at resonance 1;
//   - AudioReverbGame: a 441 Hz sine of 0.5 on both sides, half a second long, from a 2D source
//     inside a reverb zone at the listener with the user's room: full room level, no early
//     reflections, the late reverb at 0 mB decaying over 1 s, with a high-frequency ratio of 2,
//     which leaves its high frequencies undamped;
//   - AudioSnapshotGame: a square of 0.5 (50 frames a half period) on both sides, a second long,
//     into the "Music" group, with game time at 1/20 s a frame; at its third frame the game takes
//     the mixer to its snapshot "Quiet" over half a second.
//   - AudioCutBankGame: the sample's clip "SampleTone", which the shared assets preload on the
//     loading thread from a bank the suite cuts short; the game says the clip's load state and
//     plays it from a 2D source.
//   - AudioOutputDataGame: three 2D sources start the same stereo sine of 0.5, ten periods to a
//     block (44100 * 10 / 1024 Hz), at once; one is read as soon as it plays, before any block is
//     mixed, and every source and the listener are first read at the second frame, once one block
//     has played. The game says the loudest sample of each read and the spectrum's peak.
//   - AudioDownloadGame: three clips downloaded through WWW from the test's server, of which only
//     one holds a sound the kit opens; the three play at once from 2D sources.
using ZanthEngine;
using ZanthEngine.Audio;

public abstract class AudioGame : ModuleGame
{
    protected const int kRate = 44100;

    int m_Frames;

    // How many frames (blocks) the game lets play before it quits.
    protected abstract int FramesToPlay { get; }

    protected virtual void OnFrame(int frame) {}

    void Update()
    {
        ++m_Frames;
        OnFrame(m_Frames);
        if (m_Frames >= FramesToPlay)
            Finish();
    }

    // A clip of `frames` frames whose every channel holds a sine of the amplitude and frequency
    // from its first frame, or with `square` a square of the amplitude, 50 frames a half period.
    protected static AudioClip MakeClip(string name, int frames, int channels, float amplitude, float frequency, bool square)
    {
        AudioClip clip = AudioClip.Create(name, frames, channels, kRate, false);
        float[] samples = new float[frames * channels];
        for (int frame = 0; frame < frames; ++frame)
        {
            float value = square ? ((frame / 50) % 2 == 0 ? amplitude : -amplitude)
                                 : amplitude * (float)System.Math.Sin(2.0 * System.Math.PI * frequency * frame / kRate);
            for (int channel = 0; channel < channels; ++channel)
                samples[frame * channels + channel] = value;
        }
        if (!clip.SetData(samples, 0))
            Say("cannot fill " + name);
        return clip;
    }

    protected static AudioSource MakeSource(string name, Vector3 position, AudioClip clip)
    {
        GameObject holder = new GameObject(name);
        holder.transform.position = position;
        AudioSource source = holder.AddComponent<AudioSource>();
        source.playOnAwake = false;
        source.dopplerLevel = 0.0f;
        source.spatialBlend = 0.0f;
        source.clip = clip;
        return source;
    }

    // The sample mixer's group of that name, which the shared assets preload.
    protected static AudioMixerGroup MixerGroup(string name)
    {
        foreach (Object found in Resources.FindObjectsOfTypeAll(typeof(AudioMixerGroup)))
        {
            AudioMixerGroup group = found as AudioMixerGroup;
            if (group != null && group.name == name)
                return group;
        }
        Say("no mixer group " + name);
        return null;
    }
}

public class AudioToneGame : AudioGame
{
    protected override int FramesToPlay { get { return 50; } }

    static AudioSource PlayTone(string name, float frequency, Vector3 position, float volume)
    {
        AudioClip clip = MakeClip(name, kRate, 2, 0.8f, frequency, false);
        AudioSource source = MakeSource(name + " Source", position, clip);
        source.spatialBlend = 1.0f;
        source.rolloffMode = AudioRolloffMode.Logarithmic;
        source.minDistance = 1.0f;
        source.maxDistance = 500.0f;
        source.volume = volume;
        source.outputAudioMixerGroup = MixerGroup("Music");
        source.Play();
        return source;
    }

    void Start()
    {
        AudioSource right = PlayTone("Right Tone", 441.0f, V(3.0f, 2.0f, -1.0f), 0.5f);
        AudioSource left = PlayTone("Left Tone", 882.0f, V(-4.0f, 0.0f, -2.0f), 1.0f);
        Say("tones playing " + right.isPlaying + " " + left.isPlaying);
    }
}

public class AudioLowPassGame : AudioGame
{
    protected override int FramesToPlay { get { return 50; } }

    void Start()
    {
        AudioClip clip = MakeClip("High Tone", kRate, 1, 0.5f, 4410.0f, false);
        AudioSource plain = MakeSource("Plain Source", V(0.0f, 0.0f, 0.0f), clip);
        plain.panStereo = -1.0f;
        AudioSource filtered = MakeSource("Filtered Source", V(0.0f, 0.0f, 0.0f), clip);
        filtered.panStereo = 1.0f;
        AudioLowPassFilter filter = filtered.gameObject.AddComponent<AudioLowPassFilter>();
        filter.cutoffFrequency = 1000.0f;
        filter.lowpassResonanceQ = 1.0f;
        plain.Play();
        filtered.Play();
        Say("cutoff " + F(filter.cutoffFrequency));
    }
}

public class AudioReverbGame : AudioGame
{
    protected override int FramesToPlay { get { return 90; } }

    void Start()
    {
        GameObject room = new GameObject("Reverb Room");
        room.transform.position = V(0.0f, 0.0f, -5.0f);
        AudioReverbZone zone = room.AddComponent<AudioReverbZone>();
        zone.minDistance = 10.0f;
        zone.maxDistance = 20.0f;
        zone.reverbPreset = AudioReverbPreset.User;
        zone.room = 0;
        zone.roomHF = 0;
        zone.roomLF = 0;
        zone.reflections = -10000;
        zone.reverb = 0;
        zone.reverbDelay = 0.011f;
        zone.decayTime = 1.0f;
        zone.decayHFRatio = 2.0f;
        zone.diffusion = 100.0f;
        zone.density = 100.0f;

        AudioClip clip = MakeClip("Short Tone", kRate / 2, 2, 0.5f, 441.0f, false);
        AudioSource source = MakeSource("Dry Source", V(0.0f, 0.0f, 0.0f), clip);
        source.Play();
        Say("decay " + F(zone.decayTime) + " room " + zone.room);
    }
}

public class AudioSnapshotGame : AudioGame
{
    const int kTransitionFrame = 3;
    const float kTransitionSeconds = 0.5f;

    protected override int FramesToPlay { get { return 50; } }

    AudioMixerSnapshot m_Quiet;

    void Start()
    {
        Time.captureFramerate = 20;
        AudioClip clip = MakeClip("Square", kRate, 2, 0.5f, 0.0f, true);
        AudioSource source = MakeSource("Music Source", V(0.0f, 0.0f, 0.0f), clip);
        AudioMixerGroup music = MixerGroup("Music");
        source.outputAudioMixerGroup = music;
        m_Quiet = music != null ? music.audioMixer.FindSnapshot("Quiet") : null;
        source.Play();
    }

    protected override void OnFrame(int frame)
    {
        if (frame != kTransitionFrame || m_Quiet == null)
            return;
        m_Quiet.TransitionTo(kTransitionSeconds);
        Say("to " + m_Quiet.name + " over " + F(kTransitionSeconds));
    }
}

public class AudioCutBankGame : AudioGame
{
    protected override int FramesToPlay { get { return 10; } }

    void Start()
    {
        AudioClip tone = null;
        foreach (Object found in Resources.FindObjectsOfTypeAll(typeof(AudioClip)))
        {
            if (found.name == "SampleTone")
                tone = found as AudioClip;
        }
        if (tone == null)
        {
            Say("no tone");
            return;
        }
        Say("tone load state " + (int)tone.loadState);
        AudioSource source = MakeSource("Tone Source", V(0.0f, 0.0f, -1.0f), tone);
        source.Play();
        Say("tone playing " + source.isPlaying);
    }
}

public class AudioOutputDataGame : AudioGame
{
    const int kBlock = 1024;
    const int kSpectrumBins = kBlock / 2;

    protected override int FramesToPlay { get { return 4; } }

    AudioSource m_Early;
    AudioSource m_Late;
    AudioSource m_Spectral;

    static float Loudest(float[] samples)
    {
        float loudest = 0.0f;
        foreach (float sample in samples)
            loudest = System.Math.Max(loudest, System.Math.Abs(sample));
        return loudest;
    }

    static string LoudestOf(AudioSource source)
    {
        float[] samples = new float[kBlock];
        source.GetOutputData(samples, 0);
        return F(Loudest(samples));
    }

    void Start()
    {
        AudioClip clip = MakeClip("Block Tone", kRate, 2, 0.5f, kRate * 10.0f / kBlock, false);
        m_Early = MakeSource("Early Source", V(0.0f, 0.0f, 0.0f), clip);
        m_Late = MakeSource("Late Source", V(0.0f, 0.0f, 0.0f), clip);
        m_Spectral = MakeSource("Spectral Source", V(0.0f, 0.0f, 0.0f), clip);
        m_Early.Play();
        m_Late.Play();
        m_Spectral.Play();
        Say("before the first block " + LoudestOf(m_Early) + " playing " + m_Early.isPlaying);
    }

    protected override void OnFrame(int frame)
    {
        if (frame != 2)
            return;
        Say("first reads after a block " + LoudestOf(m_Late) + " " + LoudestOf(m_Early));
        float[] heard = new float[kBlock];
        AudioListener.GetOutputData(heard, 0);
        Say("listener first read " + F(Loudest(heard)));
        float[] spectrum = new float[kSpectrumBins];
        m_Spectral.GetSpectrumData(spectrum, 0, FFTWindow.Rectangular);
        int peak = 0;
        for (int i = 1; i < spectrum.Length; ++i)
        {
            if (spectrum[i] > spectrum[peak])
                peak = i;
        }
        Say("spectrum first read peak " + peak + " " + F(spectrum[peak]));
    }
}

// The audio download game: fetches three clips from the test's server at "-gameUrl BASE" (no slash
// at its end) through WWW, each made once its download is done as a clip loaded whole:
// "/tone.ogg", a second of a mono 441 Hz sine; "/codebook.ogg", the same with a codebook of 2^20
// entries in its setup header; "/noise.ogg", 4000 bytes of noise. It asks each clip whether it is
// loaded in each of kAskedFrames frames and says in how many it was and its length in frames; then
// it plays the three at once from 2D sources, says which play, and quits kPlayedFrames frames on.
public class AudioDownloadGame : ModuleGame
{
    const int kAskedFrames = 10;
    const int kPlayedFrames = 30;

    System.Collections.IEnumerator Start()
    {
        string baseUrl = Application.GetValueForARGV("gameUrl");
        string[] names = { "tone", "codebook", "noise" };
        AudioSource[] sources = new AudioSource[names.Length];
        for (int i = 0; i < names.Length; ++i)
        {
            WWW download = new WWW(baseUrl + "/" + names[i] + ".ogg");
            while (!download.isDone)
                yield return null;
            AudioClip clip = download.GetAudioClip(false, false);
            int loaded = 0;
            for (int frame = 0; frame < kAskedFrames; ++frame)
            {
                loaded += clip.loadState == AudioDataLoadState.Loaded ? 1 : 0;
                yield return null;
            }
            Say(names[i] + " clip loaded in " + loaded + " of " + kAskedFrames + " frames, " + clip.samples + " frames");
            GameObject holder = new GameObject(names[i] + " Source");
            sources[i] = holder.AddComponent<AudioSource>();
            sources[i].playOnAwake = false;
            sources[i].clip = clip;
        }
        foreach (AudioSource source in sources)
            source.Play();
        Say("playing " + sources[0].isPlaying + " " + sources[1].isPlaying + " " + sources[2].isPlaying);
        for (int frame = 0; frame < kPlayedFrames; ++frame)
            yield return null;
        Finish();
    }
}
