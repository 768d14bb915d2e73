// Scripts that drive the AsyncOperation bindings: they read and set an operation's properties, give
// its reference back by hand, and make wrappers nothing keeps, for the collector to finalize.
using System;
using System.Globalization;
using System.Reflection;
using System.Threading;
using ZanthEngine;

namespace ZanthTests
{
    public static class AsyncOperationChecks
    {
        static string Try(Func<string> read)
        {
            try
            {
                return read();
            }
            catch (NullReferenceException e)
            {
                return "NullReferenceException:" + e.Message;
            }
        }

        // isDone|progress|priority|allowSceneActivation.
        public static string Describe(AsyncOperation operation)
        {
            return Try(() => operation.isDone.ToString()) + "|" +
                   Try(() => operation.progress.ToString("R", CultureInfo.InvariantCulture)) + "|" +
                   Try(() => operation.priority.ToString(CultureInfo.InvariantCulture)) + "|" +
                   Try(() => operation.allowSceneActivation.ToString());
        }

        // The priority read back after the write.
        public static string SetPriority(AsyncOperation operation, int value)
        {
            return Try(() => {
                operation.priority = value;
                return operation.priority.ToString(CultureInfo.InvariantCulture);
            });
        }

        // The flag read back after the write.
        public static string SetAllowSceneActivation(AsyncOperation operation, bool value)
        {
            return Try(() => {
                operation.allowSceneActivation = value;
                return operation.allowSceneActivation.ToString();
            });
        }

        // What the finalizer calls, `times` times over.
        public static void Destroy(AsyncOperation operation, int times)
        {
            MethodInfo destroy =
                typeof(AsyncOperation).GetMethod("InternalDestroy", BindingFlags.Instance | BindingFlags.NonPublic);
            for (int i = 0; i < times; ++i)
                destroy.Invoke(operation, null);
        }

        // A wrapper without a native operation.
        public static AsyncOperation Empty()
        {
            return new AsyncOperation();
        }

        static AsyncOperation Wrap(long operation)
        {
            AsyncOperation wrapper = new AsyncOperation();
            typeof(AsyncOperation)
                .GetField("m_Ptr", BindingFlags.Instance | BindingFlags.NonPublic)
                .SetValue(wrapper, new IntPtr(operation));
            return wrapper;
        }

        // `count` wrappers of the operation, made on a thread of their own: once it ended no stack
        // holds them (the collector scans stacks conservatively).
        public static void WrapAndForget(long operation, int count)
        {
            Thread maker = new Thread(() => {
                for (int i = 0; i < count; ++i)
                    Wrap(operation);
            });
            maker.Start();
            maker.Join();
        }

        public static void CollectAndFinalize()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }

        static readonly System.Text.StringBuilder s_Completions = new System.Text.StringBuilder();
        static Action<AsyncOperation> s_Removable;

        static void Complete(string name, AsyncOperation expected, AsyncOperation operation)
        {
            if (s_Completions.Length > 0)
                s_Completions.Append('|');
            s_Completions.Append(name).Append(operation == expected ? " same" : " other").Append(" done ")
                .Append(Try(() => operation.isDone.ToString()));
        }

        // Adds a completed handler that writes its name, whether it was handed this operation and
        // whether the operation was done; with `nested`, the handler adds another ("name inner").
        public static void Listen(AsyncOperation operation, string name, bool nested)
        {
            operation.completed += done => {
                Complete(name, operation, done);
                if (nested)
                    done.completed += inner => Complete(name + " inner", operation, inner);
            };
        }

        // A handler that the test may take away again with Unlisten.
        public static void ListenRemovably(AsyncOperation operation, string name)
        {
            s_Removable = done => Complete(name, operation, done);
            operation.completed += s_Removable;
        }

        public static void Unlisten(AsyncOperation operation)
        {
            operation.completed -= s_Removable;
            s_Removable = null;
        }

        // The handlers' calls since the last call, split by "|".
        public static string TakeCompletions()
        {
            string calls = s_Completions.ToString();
            s_Completions.Length = 0;
            return calls;
        }
    }
}
