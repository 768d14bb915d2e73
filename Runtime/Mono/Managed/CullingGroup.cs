// The script side of a culling group: the native group reports its spheres' visibility and distance
// band changes through SendEvents, one call with every change; each change reaches onStateChanged.
// The native group is made, fed and disposed through the bindings.
using System;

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

    public sealed partial class CullingGroup
    {
        internal IntPtr m_Ptr;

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
