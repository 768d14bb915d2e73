// The waits written in managed code, yielded by a behaviour's coroutines as a game yields them: each
// coroutine writes down the frame (counted from its start) at which it goes on, for the test to read
// with TakeLog. The real clock the real-time wait reads is the test's own.
using System;
using System.Collections;
using System.Text;
using ZanthEngine;

namespace ZanthTests
{
    public class CoroutineWaiter : MonoBehaviour
    {
        static readonly StringBuilder s_Log = new StringBuilder();
        int m_StartFrame;

        // What the coroutines wrote since the last call, entries split by "|".
        public static string TakeLog()
        {
            string log = s_Log.ToString();
            s_Log.Length = 0;
            return log;
        }

        void Write(string what)
        {
            if (s_Log.Length > 0)
                s_Log.Append('|');
            s_Log.Append(what).Append('@').Append(Time.frameCount - m_StartFrame);
        }

        // One WaitForSecondsRealtime, kept and yielded twice.
        public void StartRealtimeTwice(float seconds)
        {
            m_StartFrame = Time.frameCount;
            StartCoroutine(YieldTwice(new WaitForSecondsRealtime(seconds)));
        }

        IEnumerator YieldTwice(object wait)
        {
            Write("first");
            yield return wait;
            Write("second");
            yield return wait;
            Write("done");
        }

        // WaitWhile over a predicate that answers true for its first `trueCalls` calls, or WaitUntil
        // over one that answers false for as many.
        public void StartPredicateWait(bool until, int calls)
        {
            m_StartFrame = Time.frameCount;
            int asked = 0;
            Func<bool> predicate = () => ++asked <= calls;
            object wait = until ? (object)new WaitUntil(() => !predicate()) : new WaitWhile(predicate);
            StartCoroutine(PredicateWait(wait, () => asked));
        }

        IEnumerator PredicateWait(object wait, Func<int> asked)
        {
            yield return wait;
            Write("resumed after " + asked() + " calls");
        }
    }
}
