// Script behaviours of the coroutine tests: each coroutine writes what it does into the tests'
// journal, between the player-loop positions the tests' frame observer writes there, so that a test
// reads exactly in which pass every step ran.
using System;
using System.Collections;
using ZanthEngine;

namespace ZanthTests
{
    // Update starts the coroutine `routine` names, once, on its first call; the per-frame methods
    // record themselves so the resume points show between them.
    public class CoroutineYielder : MonoBehaviour
    {
        public static string routine;
        public static object yielded;
        public static Coroutine started;
        public static Coroutine awaited;
        public static IEnumerator enumerator;
        public static float seconds;
        public static bool recordFixedUpdate;
        int m_Updates;

        public static void Reset()
        {
            routine = null;
            yielded = null;
            started = null;
            awaited = null;
            enumerator = null;
            seconds = 0.0f;
            recordFixedUpdate = false;
            namedNests = false;
        }

        public static void Configure(string name, float waitSeconds, bool fixedUpdates)
        {
            routine = name;
            seconds = waitSeconds;
            recordFixedUpdate = fixedUpdates;
        }

        public static void SetYielded(object value)
        {
            yielded = value;
        }

        public static void SetAwaited(Coroutine value)
        {
            awaited = value;
        }

        public static object Started()
        {
            return started;
        }

        void Update()
        {
            Journal.Record("Update");
            if (m_Updates++ == 0 && routine != null)
                started = StartCoroutine(Pick(routine));
        }

        void LateUpdate()
        {
            Journal.Record("LateUpdate");
        }

        void FixedUpdate()
        {
            if (recordFixedUpdate)
                Journal.Record("FixedUpdate");
        }

        public IEnumerator Pick(string name)
        {
            switch (name)
            {
                case "Null": return YieldValue(null);
                case "ZeroSeconds": return YieldValue(new WaitForSeconds(0.0f));
                case "Seconds": return YieldValue(new WaitForSeconds(seconds));
                case "NaNSeconds": return YieldValue(new WaitForSeconds(float.NaN));
                case "FixedUpdate": return YieldValue(new WaitForFixedUpdate());
                case "EndOfFrame": return YieldValue(new WaitForEndOfFrame());
                case "Yielded": return YieldValue(yielded);
                case "Awaited": return YieldValue(awaited);
                case "Nested": return YieldValue(Child("child", 1));
                case "NestedNow": return YieldValue(Child("child", 0));
                case "NestedThrowsFirst": return YieldValue(Throwing("child", 0));
                case "NestedThrowsLater": return YieldValue(Throwing("child", 1));
                case "Custom": return YieldValue(new CoroutineCountingEnumerator(2));
                case "Empty": return Finishing();
                case "ThrowsFirst": return Throwing("self", 0);
                case "Frames": return Frames("frames", 3);
                case "ThrowingCurrent": return new ThrowingCurrentEnumerator();
            }
            return null;
        }

        public IEnumerator YieldValue(object value)
        {
            Journal.Record("before");
            yield return value;
            Journal.Record("after");
        }

        public IEnumerator Child(string name, int frames)
        {
            Journal.Record(name + "-begin");
            for (int i = 0; i < frames; ++i)
                yield return null;
            Journal.Record(name + "-end");
        }

        public IEnumerator Throwing(string name, int frames)
        {
            Journal.Record(name + "-begin");
            for (int i = 0; i < frames; ++i)
                yield return null;
            throw new InvalidOperationException(name + " threw");
        }

        public IEnumerator Finishing()
        {
            Journal.Record("finished");
            yield break;
        }

        public IEnumerator Frames(string name, int frames)
        {
            for (int i = 0; i < frames; ++i)
            {
                Journal.Record(name + i);
                yield return null;
            }
            Journal.Record(name + "-end");
        }

        // Stops every coroutine of the behaviour, itself included, in the step the wait resumes.
        public IEnumerator WaitThenStopAll(object operation)
        {
            yield return operation;
            StopAllCoroutines();
            Journal.Record("stopped");
            yield return null;
            Journal.Record("never");
        }

        public IEnumerator Wait(string name, float waitSeconds)
        {
            Journal.Record(name + "-waits");
            yield return new WaitForSeconds(waitSeconds);
            Journal.Record(name + "-resumed");
        }

        public IEnumerator WaitOn(string name, Coroutine other)
        {
            Journal.Record(name + "-waits");
            yield return other;
            Journal.Record(name + "-resumed");
        }

        // Started by name: not a coroutine at all.
        public void PlainMethod()
        {
            Journal.Record("plain");
        }

        public static bool namedNests;

        public static void SetNamedNests(bool nests)
        {
            namedNests = nests;
        }

        // Waits a second, or on a nested child while namedNests is set.
        public IEnumerator Named()
        {
            Journal.Record("named");
            if (namedNests)
                yield return Child("inner", 2);
            else
                yield return new WaitForSeconds(1.0f);
            Journal.Record("named-end");
        }

        public IEnumerator NamedWithArgument(int value)
        {
            Journal.Record("argument=" + value);
            yield return null;
            Journal.Record("argument-end");
        }

        // Starts it and keeps no reference to the handle, so the collector may finalize it. The
        // start runs `depth` calls deep, so that no stale copy of the handle is left in the stack
        // region the collection itself later uses (the collector scans stacks conservatively).
        public void StartAndForget(IEnumerator routine, int depth)
        {
            if (depth > 0)
            {
                StartAndForget(routine, depth - 1);
                return;
            }
            StartCoroutine(routine);
        }

        public static void CollectAndFinalize()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }

        public Coroutine StartRoutine(IEnumerator routine)
        {
            return StartCoroutine(routine);
        }

        public Coroutine StartNamed(string name, object value)
        {
            return StartCoroutine(name, value);
        }

        public void StopNamed(string name)
        {
            StopCoroutine(name);
        }

        public void StopRoutine(IEnumerator routine)
        {
            StopCoroutine(routine);
        }

        public void StopHandle(Coroutine routine)
        {
            StopCoroutine(routine);
        }

        public void StopAll()
        {
            StopAllCoroutines();
        }
    }

    // An IEnumerator that is no compiler-made iterator: yields `count` nulls.
    public class CoroutineCountingEnumerator : IEnumerator
    {
        int m_Left;

        public CoroutineCountingEnumerator(int count)
        {
            m_Left = count;
        }

        public bool MoveNext()
        {
            Journal.Record("custom" + m_Left);
            return m_Left-- > 0;
        }

        public object Current
        {
            get { return null; }
        }

        public void Reset() {}
    }

    // An enumerator whose Current throws: the coroutine ends at its first step.
    public class ThrowingCurrentEnumerator : IEnumerator
    {
        public bool MoveNext()
        {
            Journal.Record("moved");
            return true;
        }

        public object Current
        {
            get { throw new InvalidOperationException("no current"); }
        }

        public void Reset() {}
    }

    // The coroutine benchmark's enumerators and its anchor.
    public static class CoroutineBench
    {
        public static IEnumerator Loop()
        {
            while (true)
                yield return null;
        }

        public static void Empty() {}
    }
}
