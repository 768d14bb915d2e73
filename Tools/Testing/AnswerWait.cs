// Test support: the C# test scripts' one wait for an answer, as AnswerWait.h is the programs'. Until
// asks its condition again and again, a millisecond apart, and gives up only after the tree's answer
// time (two minutes), a bound that ends a hang; it takes no deadline of its own. A script that must
// show that nothing comes waits for the sign that the code has reached the point where it would act,
// which its test reads, or counts the code's steps. Compiled into each test-script assembly that
// waits.
using System;
using System.Threading;

namespace ZanthTesting
{
    public static class AnswerWait
    {
        public const int kAnswerMs = 120000;

        // True once the condition holds; false when it still does not after kAnswerMs.
        public static bool Until(Func<bool> condition)
        {
            DateTime giveUp = DateTime.UtcNow.AddMilliseconds(kAnswerMs);
            while (!condition())
            {
                if (DateTime.UtcNow >= giveUp)
                    return condition();
                Thread.Sleep(1);
            }
            return true;
        }
    }
}
