// Impact sounds as a game's author writes them on day one: a body plays one of its clips when it hits
// something hard enough, louder the harder the hit (collision.relativeVelocity.magnitude between a
// threshold and a full-volume speed), with a little pitch variation, never the same clip twice in a
// row, a cool-down so that a rattle does not machine-gun the sound, and a scrape loop while it
// slides along what it touches. The layers it makes sounds against and a global limit of voices
// keep a pile of crates from drowning the mix.
using System.Collections.Generic;
using ZanthEngine;

[RequireComponent(typeof(Rigidbody))]
[RequireComponent(typeof(AudioSource))]
public class DayOneImpactSounds : MonoBehaviour
{
    [Header("Impacts")]
    public AudioClip[] impactClips;
    [Tooltip("Relative speed in m/s below which a hit makes no sound.")]
    public float minimumSpeed = 1f;
    [Tooltip("Relative speed in m/s at which a hit plays at full volume.")]
    public float loudSpeed = 10f;
    [Range(0f, 1f)] public float maximumVolume = 1f;
    [Range(0f, 0.5f)] public float pitchVariation = 0.1f;
    public float cooldown = 0.1f;
    public LayerMask soundLayers = ~0;

    [Header("Scraping")]
    public AudioSource scrapeSource;
    public float scrapeMinimumSpeed = 0.5f;
    public float scrapeLoudSpeed = 5f;

    // What happened, for a debug overlay or a test.
    public int impactsPlayed;
    public int impactsTooSoft;
    public float lastImpactSpeed;
    public float lastImpactVolume;
    public float lastImpactTime = -1f;
    public Vector3 lastImpactPoint;

    // Every impact source of the scene shares this many voices.
    public static int maximumVoices = 8;
    static readonly List<float> s_VoiceEnds = new List<float>();

    AudioSource m_Source;
    float m_NextImpact;
    int m_LastClip = -1;
    readonly HashSet<Collider> m_Touching = new HashSet<Collider>();

    void Awake()
    {
        m_Source = GetComponent<AudioSource>();
        m_Source.playOnAwake = false;
    }

    // 0 at the threshold, 1 at the loud speed, in between linearly.
    public static float VolumeForSpeed(float speed, float minimum, float loud)
    {
        if (speed < minimum)
            return 0f;
        return Mathf.Clamp01(Mathf.InverseLerp(minimum, loud, speed));
    }

    bool SoundsAgainst(GameObject other)
    {
        return (soundLayers.value & (1 << other.layer)) != 0;
    }

    void OnCollisionEnter(Collision collision)
    {
        m_Touching.Add(collision.collider);
        if (!SoundsAgainst(collision.gameObject))
            return;
        float speed = collision.relativeVelocity.magnitude;
        if (speed < minimumSpeed)
        {
            ++impactsTooSoft;
            return;
        }
        if (Time.time < m_NextImpact || !TakeVoice())
            return;
        Vector3 point = collision.contacts.Length > 0 ? collision.contacts[0].point : transform.position;
        PlayImpact(speed, point);
    }

    void OnCollisionStay(Collision collision)
    {
        if (scrapeSource == null || !SoundsAgainst(collision.gameObject))
            return;
        // Sliding is the part of the relative velocity along the surface.
        Vector3 normal = collision.contacts.Length > 0 ? collision.contacts[0].normal : Vector3.up;
        Vector3 sliding = Vector3.ProjectOnPlane(collision.relativeVelocity, normal);
        float volume = VolumeForSpeed(sliding.magnitude, scrapeMinimumSpeed, scrapeLoudSpeed) * maximumVolume;
        scrapeSource.volume = Mathf.MoveTowards(scrapeSource.volume, volume, Time.deltaTime * 4f);
        if (volume > 0f && !scrapeSource.isPlaying)
        {
            scrapeSource.loop = true;
            scrapeSource.Play();
        }
    }

    void OnCollisionExit(Collision collision)
    {
        m_Touching.Remove(collision.collider);
        if (scrapeSource != null && m_Touching.Count == 0)
            scrapeSource.Stop();
    }

    void OnDisable()
    {
        m_Touching.Clear();
        if (scrapeSource != null)
            scrapeSource.Stop();
    }

    static bool TakeVoice()
    {
        float now = Time.time;
        s_VoiceEnds.RemoveAll(end => end <= now);
        return s_VoiceEnds.Count < maximumVoices;
    }

    // Any clip but the last one played, so two hits in a row never sound the same.
    int PickClip()
    {
        int count = impactClips.Length;
        if (m_LastClip < 0 || count == 1)
            return Random.Range(0, count);
        int pick = Random.Range(0, count - 1);
        return pick >= m_LastClip ? pick + 1 : pick;
    }

    void PlayImpact(float speed, Vector3 point)
    {
        if (impactClips == null || impactClips.Length == 0)
            return;
        m_LastClip = PickClip();
        AudioClip clip = impactClips[m_LastClip];
        float volume = VolumeForSpeed(speed, minimumSpeed, loudSpeed) * maximumVolume;
        m_Source.pitch = 1f + Random.Range(-pitchVariation, pitchVariation);
        m_Source.PlayOneShot(clip, volume);
        s_VoiceEnds.Add(Time.time + clip.length / Mathf.Max(m_Source.pitch, 0.01f));
        m_NextImpact = Time.time + cooldown;
        ++impactsPlayed;
        lastImpactSpeed = speed;
        lastImpactVolume = volume;
        lastImpactTime = Time.time;
        lastImpactPoint = point;
    }
}
