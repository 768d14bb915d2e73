// What the culling-group tests' scripts do with the events their groups receive: write them into a
// log the tests read back, and dispose or disable groups from inside the handler.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using ZanthEngine;

namespace ZanthTests
{
    public static class CullingGroupProbe
    {
        static readonly List<string> s_Events = new List<string>();
        // The tests' groups stay alive while the tests use them.
        static readonly List<CullingGroup> s_Groups = new List<CullingGroup>();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void DisposeNative(IntPtr group);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void DisableNative(IntPtr group);

        static string Describe(string name, CullingGroupEvent e)
        {
            return name + ":" + e.index + ":" + (e.wasVisible ? "v" : "i") + e.previousDistance + ">" +
                   (e.isVisible ? "v" : "i") + e.currentDistance;
        }

        public static void Record(CullingGroup group, string name)
        {
            s_Groups.Add(group);
            group.onStateChanged = e => s_Events.Add(Describe(name, e));
        }

        // The first event disposes `victim` (which may be the group itself); later events are logged.
        public static void DisposeOnEvent(CullingGroup group, string name, IntPtr victim)
        {
            s_Groups.Add(group);
            bool done = false;
            group.onStateChanged = e =>
            {
                s_Events.Add(Describe(name, e));
                if (done)
                    return;
                done = true;
                DisposeNative(victim);
            };
        }

        public static void DisableOnEvent(CullingGroup group, string name, IntPtr victim)
        {
            s_Groups.Add(group);
            group.onStateChanged = e =>
            {
                s_Events.Add(Describe(name, e));
                DisableNative(victim);
            };
        }

        public static string TakeEvents()
        {
            string text = string.Join(",", s_Events.ToArray());
            s_Events.Clear();
            return text;
        }

        public static void Forget()
        {
            s_Groups.Clear();
        }
    }
}
