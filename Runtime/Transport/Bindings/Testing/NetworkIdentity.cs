// The managed networking layer's per-frame entry as the transport's tests see it: a stand-in of
// ZanthEngine.Networking.dll whose static update only counts its calls.
namespace ZanthEngine.Networking
{
    public static class NetworkIdentity
    {
        public static int Calls;

        public static void ZNetStaticUpdate()
        {
            ++Calls;
        }

        public static int TakeCalls()
        {
            int calls = Calls;
            Calls = 0;
            return calls;
        }
    }
}
