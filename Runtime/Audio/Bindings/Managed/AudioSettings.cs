namespace ZanthEngine
{
    // The speaker layouts of the output, in the numbering the sound system uses.
    public enum AudioSpeakerMode
    {
        Raw = 0,
        Mono = 1,
        Stereo = 2,
        Quad = 3,
        Surround = 4,
        Mode5point1 = 5,
        Mode7point1 = 6,
        Prologic = 7,
    }

    // The output configuration scripts read and apply; five ints in this order, as the engine
    // keeps them.
    public struct AudioConfiguration
    {
        public AudioSpeakerMode speakerMode;
        public int dspBufferSize;
        public int sampleRate;
        public int numRealVoices;
        public int numVirtualVoices;
    }

    public sealed partial class AudioSettings
    {
        public delegate void AudioConfigurationChangeHandler(bool deviceWasChanged);

        // Raised after every restart of the sound system and every change of its output device
        // (deviceWasChanged then true). A handler that answers each change with Reset makes a chain
        // that the engine stops after two nested deliveries.
        public static event AudioConfigurationChangeHandler OnAudioConfigurationChanged;

        static partial void DeliverAudioConfigurationChanged(bool deviceWasChanged)
        {
            AudioConfigurationChangeHandler handler = OnAudioConfigurationChanged;
            if (handler != null)
                handler(deviceWasChanged);
        }

        public static AudioConfiguration GetConfiguration()
        {
            AudioConfiguration configuration;
            INTERNAL_CALL_GetConfiguration(out configuration);
            return configuration;
        }

        // Restarts the sound system with the configuration; false when it does not run.
        public static bool Reset(AudioConfiguration config)
        {
            return INTERNAL_CALL_Reset(ref config);
        }
    }
}
