namespace ZanthEngine
{
    // When a listener or source tracks its velocity: chosen by the engine, in the fixed step or
    // every frame.
    public enum AudioVelocityUpdateMode
    {
        Auto = 0,
        Fixed = 1,
        Dynamic = 2,
    }

    // The window of a spectrum query.
    public enum FFTWindow
    {
        Rectangular = 0,
        Triangle = 1,
        Hamming = 2,
        Hanning = 3,
        Blackman = 4,
        BlackmanHarris = 5,
    }

    public partial class AudioBehaviour : Behaviour {}

    public sealed partial class AudioListener : Behaviour
    {
        public static void GetOutputData(float[] samples, int channel)
        {
            GetOutputDataHelper(samples, channel);
        }

        public static void GetSpectrumData(float[] samples, int channel, FFTWindow window)
        {
            GetSpectrumDataHelper(samples, channel, window);
        }
    }
}
