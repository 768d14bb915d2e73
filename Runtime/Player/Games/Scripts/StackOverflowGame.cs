// Native code that recurses until its thread's stack is used up (the deep-recursion tool the test
// preloads), on the thread ZANTH_OVERFLOW_THREAD names: "main" (this script's own), "script" (a
// thread this script starts) or an engine thread's kernel name. It says where at its third frame;
// the player should then end by itself: one still playing 1,200 frames later (20 s at 60 frames a
// second) says so and quits.
using System;
using System.Runtime.InteropServices;
using System.Threading;
using ZanthEngine;

public class StackOverflowGame : ModuleGame
{
    const int kOverflowFrame = 3;
    const int kFramesToEnd = 1200;

    [DllImport("__Internal")]
    static extern void ZanthRecurseForGood();

    [DllImport("__Internal")]
    static extern int ZanthRecurseOnThreadNamed(string name);

    int m_Frame;

    static void RecurseOnThisThread()
    {
        ZanthRecurseForGood();
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == kOverflowFrame)
        {
            string thread = Environment.GetEnvironmentVariable("ZANTH_OVERFLOW_THREAD") ?? "main";
            Say("overflow on " + thread);
            if (thread == "main")
                ZanthRecurseForGood();
            else if (thread == "script")
                new Thread(RecurseOnThisThread).Start();
            else if (ZanthRecurseOnThreadNamed(thread) == 0)
            {
                Say("no thread " + thread);
                Finish();
            }
        }
        if (m_Frame == kOverflowFrame + kFramesToEnd)
        {
            Say("still playing");
            Finish();
        }
    }
}
