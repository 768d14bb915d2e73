// A rhythm game on the audio clock as a game's author writes it on day one: the song is scheduled a
// little ahead on the DSP clock (AudioSettings.dspTime), which alone says where the music is, never
// the frame time; a metronome click is scheduled on every beat; the chart's notes (a beat and a
// lane each) are judged when their lane's key goes down, perfect within 50 ms, good within 100 ms,
// a miss once a note is 150 ms past, with a combo, a score, and a calibration offset for the
// player's audio latency.
using System;
using System.Collections.Generic;
using ZanthEngine;

[Serializable]
public class DayOneNote
{
    public float beat;
    public int lane;
    [NonSerialized] public string judgement;
    [NonSerialized] public double hitError;
}

public class DayOneRhythm : MonoBehaviour
{
    public AudioSource music;
    public AudioSource metronome;
    public AudioClip click;
    public float beatsPerMinute = 120f;
    [Tooltip("Seconds from the clip's start to its first beat.")]
    public double firstBeatOffset;
    [Tooltip("Seconds the player hears the music late; added to every judgement.")]
    public double latency;
    public double leadIn = 0.5;
    public KeyCode[] laneKeys = { KeyCode.D, KeyCode.F, KeyCode.J, KeyCode.K };
    public List<DayOneNote> chart = new List<DayOneNote>();

    public const double kPerfect = 0.05, kGood = 0.1, kMiss = 0.15;

    public int score;
    public int combo;
    public int bestCombo;
    public int perfects, goods, misses;
    public double songStart = -1.0;

    int m_NextToJudge;
    int m_NextClick;

    public double SecondsPerBeat { get { return 60.0 / beatsPerMinute; } }

    // When the beat is heard, on the DSP clock.
    public double TimeOfBeat(double beat)
    {
        return songStart + firstBeatOffset + beat * SecondsPerBeat;
    }

    // Where the song is, in beats, as the player hears it now.
    public double SongBeat
    {
        get { return songStart < 0.0 ? -1.0 : (AudioSettings.dspTime - latency - songStart - firstBeatOffset) / SecondsPerBeat; }
    }

    public void StartSong()
    {
        chart.Sort((a, b) => a.beat.CompareTo(b.beat));
        songStart = AudioSettings.dspTime + leadIn;
        music.PlayScheduled(songStart);
        m_NextToJudge = 0;
        m_NextClick = 0;
        score = combo = bestCombo = perfects = goods = misses = 0;
        foreach (DayOneNote note in chart)
            note.judgement = null;
    }

    // A restart of the sound system drops what was scheduled: the song starts again.
    void OnEnable() { AudioSettings.OnAudioConfigurationChanged += OnAudioChanged; }
    void OnDisable() { AudioSettings.OnAudioConfigurationChanged -= OnAudioChanged; }
    void OnAudioChanged(bool deviceWasChanged)
    {
        if (songStart >= 0.0)
            StartSong();
    }

    void Update()
    {
        if (songStart < 0.0)
            return;
        ScheduleClicks();
        for (int lane = 0; lane < laneKeys.Length; ++lane)
        {
            if (Input.GetKeyDown(laneKeys[lane]))
                Hit(lane, AudioSettings.dspTime);
        }
        MissLateNotes(AudioSettings.dspTime);
    }

    // Clicks go to the mixer a beat ahead, so each one starts on its sample.
    void ScheduleClicks()
    {
        if (metronome == null || click == null)
            return;
        while (TimeOfBeat(m_NextClick) < AudioSettings.dspTime + SecondsPerBeat)
        {
            double at = TimeOfBeat(m_NextClick++);
            if (at < AudioSettings.dspTime)
                continue;
            metronome.clip = click;
            metronome.PlayScheduled(at);
        }
    }

    // A key press at `now` (DSP clock) judges the earliest unjudged note of its lane in the window.
    public string Hit(int lane, double now)
    {
        for (int i = m_NextToJudge; i < chart.Count; ++i)
        {
            DayOneNote note = chart[i];
            if (note.judgement != null || note.lane != lane)
                continue;
            double error = now - latency - TimeOfBeat(note.beat);
            if (error < -kMiss)
                return null;
            if (Math.Abs(error) > kGood)
                continue;
            note.hitError = error;
            note.judgement = Math.Abs(error) <= kPerfect ? "perfect" : "good";
            if (note.judgement == "perfect")
            {
                ++perfects;
                score += 300 + 10 * combo;
            }
            else
            {
                ++goods;
                score += 100 + 5 * combo;
            }
            bestCombo = Math.Max(bestCombo, ++combo);
            AdvanceJudged();
            return note.judgement;
        }
        return null;
    }

    public void MissLateNotes(double now)
    {
        for (int i = m_NextToJudge; i < chart.Count; ++i)
        {
            DayOneNote note = chart[i];
            if (note.judgement == null && now - latency - TimeOfBeat(note.beat) > kMiss)
            {
                note.judgement = "miss";
                ++misses;
                combo = 0;
            }
        }
        AdvanceJudged();
    }

    void AdvanceJudged()
    {
        while (m_NextToJudge < chart.Count && chart[m_NextToJudge].judgement != null)
            ++m_NextToJudge;
    }

    public bool Finished { get { return songStart >= 0.0 && m_NextToJudge >= chart.Count; } }
}
