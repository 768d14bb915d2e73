// Scripts of the Animator's parameter benchmarks: loops of SetFloat by hash and by name, and of two
// calls the benchmark program registers itself with the same signatures (the anchors).
using System.Runtime.CompilerServices;
using ZanthEngine;

namespace ZanthTests
{
    public static class AnimatorParameterBench
    {
        // Sixteen ASCII characters; a literal, so the loops allocate nothing.
        const string kName = "LocomotionSpeedX";

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void BenchSetFloatID(Animator animator, int id, float value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void BenchSetFloatString(Animator animator, string name, float value);

        public static void SetFloatsByID(Animator animator, int id, int count)
        {
            for (int i = 0; i < count; ++i)
                animator.SetFloat(id, i);
        }

        public static void SetFloatsByIDHandWritten(Animator animator, int id, int count)
        {
            for (int i = 0; i < count; ++i)
                BenchSetFloatID(animator, id, i);
        }

        public static void SetFloatsByName(Animator animator, int count)
        {
            for (int i = 0; i < count; ++i)
                animator.SetFloat(kName, i);
        }

        public static void SetFloatsByNameHandWritten(Animator animator, int count)
        {
            for (int i = 0; i < count; ++i)
                BenchSetFloatString(animator, kName, i);
        }
    }
}
