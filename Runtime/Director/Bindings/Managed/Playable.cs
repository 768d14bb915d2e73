using System;

namespace ZanthEngine.Experimental.Director
{
    // A handle to a native playable: the graph's node and the node version it was made for. A
    // default value names nothing and was never created; the null handle has no node.
    public partial struct Playable
    {
        internal IntPtr node;
        internal int version;
    }
}
