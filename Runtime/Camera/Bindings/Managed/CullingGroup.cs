// The script side of a culling group: the native group reports its spheres' visibility and distance
// band changes through SendEvents, one call with every change; each change reaches onStateChanged.
// The native group is made, fed and disposed through the bindings (area 10). A group must be
// disposed from the main thread; one the collector finds undisposed is reported and disposed later.
using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    public struct CullingGroupEvent
    {
        const byte kIsVisibleMask = 1 << 7;
        const byte kDistanceMask = (1 << 7) - 1;

        // Written by the native side: the sphere index, the state last reported and the new one.
#pragma warning disable 649
        int m_Index;
        byte m_PrevState;
        byte m_ThisState;
#pragma warning restore 649

        public int index { get { return m_Index; } }
        public bool isVisible { get { return (m_ThisState & kIsVisibleMask) != 0; } }
        public bool wasVisible { get { return (m_PrevState & kIsVisibleMask) != 0; } }
        public bool hasBecomeVisible { get { return isVisible && !wasVisible; } }
        public bool hasBecomeInvisible { get { return !isVisible && wasVisible; } }
        public int currentDistance { get { return m_ThisState & kDistanceMask; } }
        public int previousDistance { get { return m_PrevState & kDistanceMask; } }
    }

    // A sphere of the array the group reads at every culling, 16 bytes: position, then radius.
    [StructLayout(LayoutKind.Sequential)]
    public struct BoundingSphere
    {
        public Vector3 position;
        public float radius;

        public BoundingSphere(Vector3 pos, float rad)
        {
            position = pos;
            radius = rad;
        }
    }

    internal enum CullingQueryOptions
    {
        Normal = 0,
        IgnoreVisibility = 1,
        IgnoreDistance = 2,
    }

    // The native group's pointer is the first field, where the natives read it: the layout keeps it
    // ahead of the handler, which an automatic layout could move in front.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class CullingGroup : IDisposable
    {
        internal IntPtr m_Ptr;

        public CullingGroup()
        {
            Init();
        }

        ~CullingGroup()
        {
            if (m_Ptr != IntPtr.Zero)
                FinalizerFailure();
        }

        public void SetDistanceReferencePoint(Vector3 point)
        {
            INTERNAL_CALL_SetDistanceReferencePoint(this, ref point);
        }

        public int QueryIndices(bool visible, int[] result, int firstIndex)
        {
            return QueryIndices(visible, 0, CullingQueryOptions.IgnoreDistance, result, firstIndex);
        }

        public int QueryIndices(int distanceIndex, int[] result, int firstIndex)
        {
            return QueryIndices(false, distanceIndex, CullingQueryOptions.IgnoreVisibility, result, firstIndex);
        }

        public int QueryIndices(bool visible, int distanceIndex, int[] result, int firstIndex)
        {
            return QueryIndices(visible, distanceIndex, CullingQueryOptions.Normal, result, firstIndex);
        }

        public delegate void StateChanged(CullingGroupEvent sphere);

        StateChanged m_OnStateChanged;

        public StateChanged onStateChanged
        {
            get { return m_OnStateChanged; }
            set { m_OnStateChanged = value; }
        }

        unsafe void SendEvents(IntPtr eventsPointer, int count)
        {
            CullingGroupEvent* events = (CullingGroupEvent*)eventsPointer.ToPointer();
            if (m_OnStateChanged == null)
                return;
            for (int i = 0; i < count; ++i)
                m_OnStateChanged(events[i]);
        }
    }
}
