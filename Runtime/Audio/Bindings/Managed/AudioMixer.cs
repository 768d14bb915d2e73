namespace ZanthEngine.Audio
{
    // Which clock a mixer's snapshot transitions follow: the scaled frame time or the unscaled one.
    public enum AudioMixerUpdateMode
    {
        Normal = 0,
        UnscaledTime = 1,
    }

    public partial class AudioMixer : Object {}

    public partial class AudioMixerSnapshot : Object {}
}
