// The operation scripts wait on and query. Its native operation (m_Ptr, declared beside the
// coroutines, which read it where one is yielded) holds the reference the operation's creator
// handed to this object; the finalizer gives it back once the object is collected. The queries
// (isDone, progress, priority, allowSceneActivation) are generated from the binding manifest.
using System;
using System.Collections.Generic;

namespace ZanthEngine
{
    public partial class AsyncOperation : YieldInstruction
    {
        ~AsyncOperation()
        {
            InternalDestroy();
        }

        // Called with the operation once it is done: at once when it already is, else by a check
        // that runs once a frame, among the behaviours' updates, from the first frame that sees it
        // done. The native operation keeps its one completion callback for a coroutine that yields
        // it, so the two never compete. An operation without a native one counts as done.
        public event Action<AsyncOperation> completed
        {
            add
            {
                if (IsDoneForCompletion())
                {
                    value(this);
                    return;
                }
                m_Completed += value;
                AsyncOperationCompletion.Watch(this);
            }
            remove
            {
                m_Completed -= value;
            }
        }

        bool IsDoneForCompletion()
        {
            return m_Ptr == IntPtr.Zero || isDone;
        }

        // Calls the handlers once the operation is done, each once: a handler added from another
        // handler is called at once, as for any operation already done.
        internal bool CallCompletedIfDone()
        {
            if (!IsDoneForCompletion())
                return false;
            Action<AsyncOperation> handlers = m_Completed;
            m_Completed = null;
            if (handlers != null)
                handlers(this);
            return true;
        }
    }

    // The once-a-frame check of the operations that have completed handlers: a hidden behaviour
    // that lives across scene loads, made when the first handler is added to an operation not yet
    // done. It keeps the operations it watches alive until they are done.
    internal sealed class AsyncOperationCompletion : MonoBehaviour
    {
        static readonly List<AsyncOperation> s_Watched = new List<AsyncOperation>();
        static AsyncOperationCompletion s_Check;

        internal static void Watch(AsyncOperation operation)
        {
            if (!s_Watched.Contains(operation))
                s_Watched.Add(operation);
            if (s_Check != null)
                return;
            GameObject holder = new GameObject("AsyncOperation completion");
            holder.hideFlags = HideFlags.HideAndDontSave;
            DontDestroyOnLoad(holder);
            s_Check = holder.AddComponent<AsyncOperationCompletion>();
        }

        // An operation leaves the list before its handlers run, so a handler that raises loses
        // nothing but the rest of this frame's calls, which come next frame.
        void Update()
        {
            for (int i = 0; i < s_Watched.Count;)
            {
                AsyncOperation operation = s_Watched[i];
                if (operation.m_Ptr != IntPtr.Zero && !operation.isDone)
                {
                    ++i;
                    continue;
                }
                s_Watched.RemoveAt(i);
                operation.CallCompletedIfDone();
            }
        }
    }
}
