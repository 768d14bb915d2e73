// Events a game declares in its scripts: a field of ZanthEvent (or of ZanthEvent<T0> to
// ZanthEvent<T0, T1, T2, T3>, or of a class a script derives from one) that other scripts add
// listeners to at run time and the owner invokes. The listeners live in managed memory only; none is
// stored with the field, which the serializer treats as any serializable class without stored fields
// of its own. Main thread, like every script.
//
// The rules a game can rely on:
// - Listeners run in the order they were added. The same listener added twice runs twice, and each
//   RemoveListener takes back one add: the latest of the equal ones (the same method on the same
//   target), so that a script that adds in OnEnable and removes in OnDisable stays balanced. Removing a
//   listener that is not there does nothing; a null listener runs nothing (the loop skips a null
//   target).
// - One Invoke calls the listeners it found when it began: one added during the call runs from the
//   next Invoke on, and one removed (or cleared by RemoveAllListeners) during the call still gets
//   this call if its turn had not come yet. An Invoke from inside a listener is a call of its own,
//   with the listeners of that moment.
// - Each listener runs through the engine's listener loop (WeakListenerBindings.InvokeCallbacks),
//   which the stored listeners of the engine's events run through too: a listener that throws is
//   logged with the "Error Invoking ZanthEvent" prefix and the others still run. Handing a run-time
//   listener's exception on to the invoking script instead would let one broken listener silence the
//   rest, so run-time listeners keep the stored ones' rule.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace ZanthEngine.Events
{
    public delegate void ZanthAction();
    public delegate void ZanthAction<T0>(T0 arg0);
    public delegate void ZanthAction<T0, T1>(T0 arg0, T1 arg1);
    public delegate void ZanthAction<T0, T1, T2>(T0 arg0, T1 arg1, T2 arg2);
    public delegate void ZanthAction<T0, T1, T2, T3>(T0 arg0, T1 arg1, T2 arg2, T3 arg3);

    // The run-time listeners of one event, shared by the event classes of every arity.
    internal sealed class ZanthEventListeners
    {
        readonly List<Delegate> m_Listeners = new List<Delegate>();
        // The listeners as the next Invoke takes them; never changed once made, so that a call in
        // progress keeps its own even when the list changes under it.
        Delegate[] m_Snapshot;

        internal void Add(Delegate listener)
        {
            m_Listeners.Add(listener);
            m_Snapshot = null;
        }

        internal void Remove(Delegate listener)
        {
            int index = m_Listeners.LastIndexOf(listener);
            if (index < 0)
                return;
            m_Listeners.RemoveAt(index);
            m_Snapshot = null;
        }

        internal void Clear()
        {
            m_Listeners.Clear();
            m_Snapshot = null;
        }

        // Each listener's Invoke method through the engine's loop, with the delegate as its target.
        internal void Invoke(IntPtr invokeMethods, object[] arguments)
        {
            Delegate[] listeners = m_Snapshot ?? (m_Snapshot = m_Listeners.ToArray());
            for (int i = 0; i < listeners.Length; ++i)
                WeakListenerBindings.InvokeCallbacks(listeners[i], invokeMethods, arguments);
        }

        // The engine's loop takes the methods to run as a handle to an array of method handles; an
        // event class keeps one such array, of its delegate type's Invoke, for the whole run.
        internal static IntPtr InvokeMethodsOf(Type delegateType)
        {
            IntPtr[] methods = { delegateType.GetMethod("Invoke").MethodHandle.Value };
            return GCHandle.ToIntPtr(GCHandle.Alloc(methods));
        }
    }

    [Serializable]
    public class ZanthEvent
    {
        static readonly IntPtr s_InvokeMethods = ZanthEventListeners.InvokeMethodsOf(typeof(ZanthAction));
        static readonly object[] s_NoArguments = new object[0];
        [NonSerialized] ZanthEventListeners m_Calls;

        ZanthEventListeners Calls { get { return m_Calls ?? (m_Calls = new ZanthEventListeners()); } }

        public void AddListener(ZanthAction call) { Calls.Add(call); }
        public void RemoveListener(ZanthAction call) { Calls.Remove(call); }
        public void RemoveAllListeners() { Calls.Clear(); }

        public void Invoke()
        {
            Calls.Invoke(s_InvokeMethods, s_NoArguments);
        }
    }

    [Serializable]
    public class ZanthEvent<T0>
    {
        static readonly IntPtr s_InvokeMethods = ZanthEventListeners.InvokeMethodsOf(typeof(ZanthAction<T0>));
        [NonSerialized] ZanthEventListeners m_Calls;

        ZanthEventListeners Calls { get { return m_Calls ?? (m_Calls = new ZanthEventListeners()); } }

        public void AddListener(ZanthAction<T0> call) { Calls.Add(call); }
        public void RemoveListener(ZanthAction<T0> call) { Calls.Remove(call); }
        public void RemoveAllListeners() { Calls.Clear(); }

        public void Invoke(T0 arg0)
        {
            Calls.Invoke(s_InvokeMethods, new object[] { arg0 });
        }
    }

    [Serializable]
    public class ZanthEvent<T0, T1>
    {
        static readonly IntPtr s_InvokeMethods = ZanthEventListeners.InvokeMethodsOf(typeof(ZanthAction<T0, T1>));
        [NonSerialized] ZanthEventListeners m_Calls;

        ZanthEventListeners Calls { get { return m_Calls ?? (m_Calls = new ZanthEventListeners()); } }

        public void AddListener(ZanthAction<T0, T1> call) { Calls.Add(call); }
        public void RemoveListener(ZanthAction<T0, T1> call) { Calls.Remove(call); }
        public void RemoveAllListeners() { Calls.Clear(); }

        public void Invoke(T0 arg0, T1 arg1)
        {
            Calls.Invoke(s_InvokeMethods, new object[] { arg0, arg1 });
        }
    }

    [Serializable]
    public class ZanthEvent<T0, T1, T2>
    {
        static readonly IntPtr s_InvokeMethods = ZanthEventListeners.InvokeMethodsOf(typeof(ZanthAction<T0, T1, T2>));
        [NonSerialized] ZanthEventListeners m_Calls;

        ZanthEventListeners Calls { get { return m_Calls ?? (m_Calls = new ZanthEventListeners()); } }

        public void AddListener(ZanthAction<T0, T1, T2> call) { Calls.Add(call); }
        public void RemoveListener(ZanthAction<T0, T1, T2> call) { Calls.Remove(call); }
        public void RemoveAllListeners() { Calls.Clear(); }

        public void Invoke(T0 arg0, T1 arg1, T2 arg2)
        {
            Calls.Invoke(s_InvokeMethods, new object[] { arg0, arg1, arg2 });
        }
    }

    [Serializable]
    public class ZanthEvent<T0, T1, T2, T3>
    {
        static readonly IntPtr s_InvokeMethods = ZanthEventListeners.InvokeMethodsOf(typeof(ZanthAction<T0, T1, T2, T3>));
        [NonSerialized] ZanthEventListeners m_Calls;

        ZanthEventListeners Calls { get { return m_Calls ?? (m_Calls = new ZanthEventListeners()); } }

        public void AddListener(ZanthAction<T0, T1, T2, T3> call) { Calls.Add(call); }
        public void RemoveListener(ZanthAction<T0, T1, T2, T3> call) { Calls.Remove(call); }
        public void RemoveAllListeners() { Calls.Clear(); }

        public void Invoke(T0 arg0, T1 arg1, T2 arg2, T3 arg3)
        {
            Calls.Invoke(s_InvokeMethods, new object[] { arg0, arg1, arg2, arg3 });
        }
    }
}
