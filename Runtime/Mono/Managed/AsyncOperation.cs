// The operation scripts wait on and query. Its native operation (m_Ptr, declared beside the
// coroutines, which read it where one is yielded) holds the reference the operation's creator
// handed to this object; the finalizer gives it back once the object is collected. The queries
// (isDone, progress, priority, allowSceneActivation) are generated from the binding manifest.
namespace ZanthEngine
{
    public partial class AsyncOperation : YieldInstruction
    {
        ~AsyncOperation()
        {
            InternalDestroy();
        }
    }
}
