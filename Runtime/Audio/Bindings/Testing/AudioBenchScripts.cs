using System.Runtime.CompilerServices;
using ZanthEngine;

namespace ZanthTests
{
    // The binding benchmarks' loops: through the engine's audio natives, and through the anchor's
    // internal calls of the same shapes.
    public static class AudioBenchCalls
    {
        public static bool Volumes(AudioSource source, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
            {
                source.volume = 0.5f;
                sum += source.volume;
            }
            return sum > 0.0f;
        }

        public static bool ReadSamples(AudioClip clip, float[] samples)
        {
            return clip.GetData(samples, 0);
        }
    }

    public static class AudioBenchAnchor
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float GetVolume(AudioSource source);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetVolume(AudioSource source, float value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool ConvertSamples(AudioClip clip, float[] samples);

        public static bool Volumes(AudioSource source, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
            {
                SetVolume(source, 0.5f);
                sum += GetVolume(source);
            }
            return sum > 0.0f;
        }

        public static bool ReadSamples(AudioClip clip, float[] samples)
        {
            return ConvertSamples(clip, samples);
        }
    }
}
