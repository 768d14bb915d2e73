// Native code that faults with the signal ZANTH_FAULT_SIGNAL names (the native-faults tool the test
// preloads: "SIGILL" an illegal instruction, "SIGFPE" an integer division by zero, "SIGBUS" a read
// past a mapped file's end) on the thread ZANTH_FAULT_THREAD names: "main" (this script's own),
// "script" (a thread this script starts) or an engine thread's kernel name. First the script's own
// faults, the same division and a read through null, which the runtime makes into its exceptions:
// it says each one it caught. It says where the native fault goes at its third frame; the player
// should then end by itself: one still playing 1,200 frames later (20 s at 60 frames a second)
// says so and quits.
using System;
using System.Runtime.InteropServices;
using System.Threading;
using ZanthEngine;

public class NativeFaultGame : ModuleGame
{
    const int kFaultFrame = 3;
    const int kFramesToEnd = 1200;

    [DllImport("__Internal")]
    static extern int ZanthFault(string signal);

    [DllImport("__Internal")]
    static extern int ZanthFaultOnThreadNamed(string signal, string name);

    class Holder
    {
        public int value = 7;
    }

    static Holder s_Nothing = null;
    static int s_Zero = 0;
    static string s_Signal;
    int m_Frame;

    static void FaultOnThisThread()
    {
        ZanthFault(s_Signal);
    }

    void Start()
    {
        try { Say("divided " + (7 / s_Zero)); }
        catch (DivideByZeroException) { Say("caught DivideByZeroException"); }
        try { Say("read " + s_Nothing.value); }
        catch (NullReferenceException) { Say("caught NullReferenceException"); }
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == kFaultFrame)
        {
            s_Signal = Environment.GetEnvironmentVariable("ZANTH_FAULT_SIGNAL") ?? "SIGILL";
            string thread = Environment.GetEnvironmentVariable("ZANTH_FAULT_THREAD") ?? "main";
            Say(s_Signal + " on " + thread);
            if (thread == "main")
                FaultOnThisThread();
            else if (thread == "script")
                new Thread(FaultOnThisThread).Start();
            else if (ZanthFaultOnThreadNamed(s_Signal, thread) == 0)
            {
                Say("no thread " + thread);
                Finish();
            }
        }
        if (m_Frame == kFaultFrame + kFramesToEnd)
        {
            Say("still playing");
            Finish();
        }
    }
}
