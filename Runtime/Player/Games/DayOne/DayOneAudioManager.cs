// An audio manager as a game's author writes it on day one: one persistent manager that plays
// effects at points in the world, fades the music between tracks in real time (so a paused game
// still fades), and sets the mixer's exposed volumes in decibels from linear sliders.
using System.Collections;
using System.Collections.Generic;
using ZanthEngine;
using ZanthEngine.Audio;

public class DayOneAudioManager : MonoBehaviour
{
    public static DayOneAudioManager instance;

    public AudioMixer mixer;
    public AudioSource music;
    public AudioSource effects;
    [Range(0f, 1f)] public float musicVolume = 0.8f;
    [Range(0f, 1f)] public float effectsVolume = 1f;
    public float fadeSeconds = 1f;
    public List<AudioClip> tracks = new List<AudioClip>();

    int m_Track = -1;

    void Awake()
    {
        if (instance != null && instance != this)
        {
            Destroy(gameObject);
            return;
        }
        instance = this;
        DontDestroyOnLoad(gameObject);
    }

    // A linear volume of 0..1 as the mixer's decibels (-80 for silence).
    public static float ToDecibels(float linear)
    {
        return linear > 0.0001f ? 20f * Mathf.Log10(linear) : -80f;
    }

    public void ApplyVolumes()
    {
        if (mixer == null)
            return;
        mixer.SetFloat("MusicVolume", ToDecibels(musicVolume));
        mixer.SetFloat("EffectsVolume", ToDecibels(effectsVolume));
    }

    public void PlayAt(AudioClip clip, Vector3 where)
    {
        AudioSource.PlayClipAtPoint(clip, where, effectsVolume);
    }

    public void PlayEffect(AudioClip clip)
    {
        if (effects != null)
            effects.PlayOneShot(clip, effectsVolume);
    }

    public void NextTrack()
    {
        if (tracks.Count == 0)
            return;
        m_Track = (m_Track + 1) % tracks.Count;
        StartCoroutine(CrossFadeTo(tracks[m_Track]));
    }

    IEnumerator CrossFadeTo(AudioClip clip)
    {
        float start = music.volume;
        for (float t = 0f; t < fadeSeconds; t += Time.unscaledDeltaTime)
        {
            music.volume = Mathf.Lerp(start, 0f, t / fadeSeconds);
            yield return null;
        }
        music.clip = clip;
        music.Play();
        yield return new WaitForSecondsRealtime(0.1f);
        for (float t = 0f; t < fadeSeconds; t += Time.unscaledDeltaTime)
        {
            music.volume = Mathf.SmoothStep(0f, musicVolume, t / fadeSeconds);
            yield return null;
        }
        music.volume = musicVolume;
    }
}
