// Scripts of the animation playable benchmarks: loops over the playables' scripting calls, and over
// two calls the benchmark program registers itself (a playable's destruction, and an anchor that
// reads a controller parameter by id with the same handle check).
using System.Runtime.CompilerServices;
using ZanthEngine;
using ZanthEngine.Experimental.Director;

namespace ZanthTests
{
    public static class AnimationPlayableBench
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void BenchDestroy(ref AnimationClipPlayable handle);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float BenchGetFloatID(ref AnimatorControllerPlayable handle, int id);

        public static void CreateAndDestroyClips(AnimationClip clip, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                AnimationClipPlayable playable = AnimationClipPlayable.Create(clip);
                BenchDestroy(ref playable);
            }
        }

        public static float GetFloats(AnimatorControllerPlayable playable, int id, int count)
        {
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += playable.GetFloat(id);
            return sum;
        }

        public static float GetFloatsHandWritten(AnimatorControllerPlayable playable, int id, int count)
        {
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += BenchGetFloatID(ref playable, id);
            return sum;
        }
    }
}
