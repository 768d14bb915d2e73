// Native code that recurses until its thread's stack is used up (the deep-recursion tool the test
// preloads), on the thread ZANTH_OVERFLOW_THREAD names: "main" (this script's own), "script" (a
// thread this script starts) or an engine thread's kernel name. It says where at its third frame;
// the player should then end by itself: a player still playing 20 s later says so and quits.
using System;
using System.Runtime.InteropServices;
using System.Threading;
using ZanthEngine;

public class StackOverflowGame : ModuleGame
{
    const int kOverflowFrame = 3;
    const float kEndSeconds = 20.0f;

    [DllImport("__Internal")]
    static extern void ZanthRecurseForGood();

    [DllImport("__Internal")]
    static extern int ZanthRecurseOnThreadNamed(string name);

    int m_Frame;
    float m_OverflowAt = -1.0f;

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
            m_OverflowAt = Time.realtimeSinceStartup;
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
        if (m_OverflowAt >= 0.0f && Time.realtimeSinceStartup - m_OverflowAt > kEndSeconds)
        {
            Say("still playing");
            Finish();
        }
    }
}
