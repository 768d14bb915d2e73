// Coroutines as scripts see them: the handle of a running coroutine, the values a coroutine yields
// to wait, the trampolines native code steps enumerators and calls methods by name through, and the
// coroutine members of MonoBehaviour. Native code reads the first field of Coroutine and
// WaitForSeconds directly, so nothing may come before those fields.
using System;
using System.Collections;
using System.Reflection;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    // A running coroutine. Only the engine makes one (its constructor is private and never runs):
    // m_Ptr holds the native record, which lives on after the coroutine ends for as long as this
    // object does, so that yielding a finished coroutine continues at once.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Coroutine : YieldInstruction
    {
        internal IntPtr m_Ptr;

        private Coroutine() {}

        // Runs on the collector's finalizer thread; the engine hands the release to the main thread.
        // ReleaseCoroutine is bound through the binding manifest of area 1.
        ~Coroutine()
        {
            ReleaseCoroutine();
        }
    }

    // Resumes the coroutine once this many seconds of game time have passed, in a later frame.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class WaitForSeconds : YieldInstruction
    {
        internal float m_Seconds;

        public WaitForSeconds(float seconds)
        {
            m_Seconds = seconds;
        }
    }

    // Resumes the coroutine at the end of the next fixed step.
    public sealed partial class WaitForFixedUpdate : YieldInstruction
    {
        public WaitForFixedUpdate() {}
    }

    // Resumes the coroutine at the end of the current frame, after the cameras rendered.
    public sealed partial class WaitForEndOfFrame : YieldInstruction
    {
        public WaitForEndOfFrame() {}
    }

    // The waits written in managed code: each is an IEnumerator, which a coroutine that yields it
    // runs as a nested coroutine, one step a frame, until its MoveNext answers false; so they are
    // never kinds of WaitForSeconds, which waits on game time.
    public abstract class CustomYieldInstruction : IEnumerator
    {
        // Asked once a frame; the coroutine goes on in the frame it first answers false.
        public abstract bool keepWaiting { get; }

        public object Current
        {
            get { return null; }
        }

        public bool MoveNext()
        {
            return keepWaiting;
        }

        public virtual void Reset() {}
    }

    // Resumes once this many seconds of real time have passed, whatever the time scale or a fixed
    // frame rate (Time.captureFramerate) make of game time. The seconds count from the first frame
    // the coroutine waits on it; once it has let the coroutine go it counts again, so one instance
    // can be yielded again.
    public class WaitForSecondsRealtime : CustomYieldInstruction
    {
        float m_WaitUntil = -1f;

        public WaitForSecondsRealtime(float time)
        {
            waitTime = time;
        }

        public float waitTime { get; set; }

        public override bool keepWaiting
        {
            get
            {
                if (m_WaitUntil < 0f)
                    m_WaitUntil = Time.realtimeSinceStartup + waitTime;
                if (Time.realtimeSinceStartup < m_WaitUntil)
                    return true;
                Reset();
                return false;
            }
        }

        public override void Reset()
        {
            m_WaitUntil = -1f;
        }
    }

    // Resumes in the first frame the predicate answers true, asked once a frame (at the first
    // yield too, so a predicate already true resumes in the next frame).
    public sealed class WaitUntil : CustomYieldInstruction
    {
        readonly Func<bool> m_Predicate;

        public WaitUntil(Func<bool> predicate)
        {
            m_Predicate = predicate;
        }

        public override bool keepWaiting
        {
            get { return !m_Predicate(); }
        }
    }

    // Resumes in the first frame the predicate answers false.
    public sealed class WaitWhile : CustomYieldInstruction
    {
        readonly Func<bool> m_Predicate;

        public WaitWhile(Func<bool> predicate)
        {
            m_Predicate = predicate;
        }

        public override bool keepWaiting
        {
            get { return m_Predicate(); }
        }
    }

    // An operation a coroutine may wait on: m_Ptr holds the native operation (zero for none), which
    // native code reads as the object's first field, where a coroutine yields it and where its
    // natives find it. Every field of the class is declared here, after it: the compiler keeps no
    // order between the fields of two parts of a class.
    [StructLayout(LayoutKind.Sequential)]
    public partial class AsyncOperation
    {
        internal IntPtr m_Ptr;
        // The handlers of completed (AsyncOperation.cs).
        System.Action<AsyncOperation> m_Completed;
    }

    // The managed side of two native calls: one step of a coroutine, and a call by name with the
    // runtime's own argument conversion.
    internal static class SetupCoroutine
    {
        // The result of MoveNext goes to a native boolean, so that no boxed value is made per step.
        static unsafe void InvokeMoveNext(IEnumerator enumerator, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            *(bool*)returnValueAddress.ToPointer() = enumerator.MoveNext();
        }

        // Calls the instance method of that name (public or not) with one argument, or none when the
        // argument is null.
        static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] arguments = variable != null ? new object[] { variable } : null;
            const BindingFlags flags = BindingFlags.InvokeMethod | BindingFlags.Instance | BindingFlags.Public |
                                       BindingFlags.NonPublic;
            return behaviour.GetType().InvokeMember(name, flags, null, behaviour, arguments, null, null, null);
        }
    }

    // The overloads scripts call; the bound starts and stops come from the binding manifest of area 28.
    public partial class MonoBehaviour
    {
        public Coroutine StartCoroutine(IEnumerator routine)
        {
            return StartCoroutine_Auto_Internal(routine);
        }

        public Coroutine StartCoroutine(string methodName)
        {
            return StartCoroutine(methodName, null);
        }

        public void StopCoroutine(IEnumerator routine)
        {
            StopCoroutineViaEnumerator_Auto(routine);
        }

        public void StopCoroutine(Coroutine routine)
        {
            StopCoroutine_Auto(routine);
        }
    }
}
