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
