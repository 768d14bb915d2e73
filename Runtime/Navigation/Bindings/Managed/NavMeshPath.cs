// A path over the navigation mesh that scripts calculate and hand to agents. The managed object
// owns one native path record: its first field holds the native address from the constructor
// until the record is destroyed (by the finalizer), and native code finds it there, so nothing may
// come before it. The bound members come from the binding manifest of area 71.
using System;
using System.Runtime.InteropServices;

namespace ZanthEngine.AI
{
    public enum NavMeshPathStatus
    {
        PathComplete = 0,
        PathPartial = 1,
        PathInvalid = 2,
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class NavMeshPath
    {
        internal IntPtr m_Ptr;
        internal Vector3[] m_corners;

        ~NavMeshPath()
        {
            DestroyNavMeshPath();
        }

        // The corners of the path from its start to its end, in a new array each time.
        public Vector3[] corners
        {
            get
            {
                m_corners = CalculateCornersInternal();
                return m_corners;
            }
        }

        public void ClearCorners()
        {
            ClearCornersInternal();
            m_corners = null;
        }
    }
}
