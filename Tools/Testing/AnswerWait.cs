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

        // The process's mark of a wait that ran out the answer time, which the test program's main
        // reads when the case ends (the case's later cases are then skipped) and clears when the next
        // one starts.
        const string kRanOutVariable = "ZANTH_ANSWER_TIME_RAN_OUT";

        // True once the condition holds; false when it still does not after kAnswerMs, and at once
        // in a case that has run out its answer time already: each later wait would wait out an
        // answer time of its own.
        public static bool Until(Func<bool> condition)
        {
            DateTime giveUp = DateTime.UtcNow.AddMilliseconds(kAnswerMs);
            while (!condition())
            {
                if (Environment.GetEnvironmentVariable(kRanOutVariable) != null)
                    return condition();
                if (DateTime.UtcNow >= giveUp)
                {
                    bool answered = condition();
                    if (!answered)
                        Environment.SetEnvironmentVariable(kRanOutVariable, "1");
                    return answered;
                }
                Thread.Sleep(1);
            }
            return true;
        }
    }
}
