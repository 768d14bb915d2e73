namespace ZanthEngine.Audio
{
    public partial class AudioMixerGroup : Object {}
}

namespace ZanthEngine
{
    // How a source's volume falls with distance.
    public enum AudioRolloffMode
    {
        Logarithmic = 0,
        Linear = 1,
        Custom = 2,
    }

    // The distance curves a source holds.
    public enum AudioSourceCurveType
    {
        CustomRolloff = 0,
        SpatialBlend = 1,
        ReverbZoneMix = 2,
        Spread = 3,
    }

    public sealed partial class AudioSource : AudioBehaviour
    {
        public void Play()
        {
            Play(0);
        }

        public void Pause()
        {
            INTERNAL_CALL_Pause(this);
        }

        public void UnPause()
        {
            INTERNAL_CALL_UnPause(this);
        }

        public void PlayOneShot(AudioClip clip)
        {
            PlayOneShot(clip, 1.0f);
        }

        public static void PlayClipAtPoint(AudioClip clip, Vector3 position)
        {
            PlayClipAtPoint(clip, position, 1.0f);
        }

        // A fully spatial source of its own at the point, destroyed once the clip has played: after
        // its length in game time (the time scale counted at the call, at least 0.01, so that a
        // paused game still ends the sound).
        public static void PlayClipAtPoint(AudioClip clip, Vector3 position, float volume)
        {
            GameObject holder = new GameObject("One shot audio");
            holder.transform.position = position;
            AudioSource source = holder.AddComponent<AudioSource>();
            source.clip = clip;
            source.spatialBlend = 1.0f;
            source.volume = volume;
            source.Play();
            float length = clip != null ? clip.length : 0.0f;
            Destroy(holder, length * Mathf.Max(Time.timeScale, 0.01f));
        }

        public void GetOutputData(float[] samples, int channel)
        {
            GetOutputDataHelper(samples, channel);
        }

        public void GetSpectrumData(float[] samples, int channel, FFTWindow window)
        {
            GetSpectrumDataHelper(samples, channel, window);
        }
    }
}
