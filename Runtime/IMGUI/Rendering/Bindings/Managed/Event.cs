using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    public enum EventType
    {
        MouseDown = 0,
        MouseUp = 1,
        MouseMove = 2,
        MouseDrag = 3,
        KeyDown = 4,
        KeyUp = 5,
        ScrollWheel = 6,
        Repaint = 7,
        Layout = 8,
        DragUpdated = 9,
        DragPerform = 10,
        Ignore = 11,
        Used = 12,
        ValidateCommand = 13,
        ExecuteCommand = 14,
        ContextClick = 15,
    }

    [Flags]
    public enum EventModifiers
    {
        None = 0,
        Shift = 1,
        Control = 2,
        Alt = 4,
        Command = 8,
        Numeric = 16,
        CapsLock = 32,
        FunctionKey = 64,
    }

    // One GUI event over its native record. Event.current is the record of the display whose
    // OnGUI runs: the engine makes the master event current for that display before every pass and
    // copies the pass's event into it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Event
    {
        internal IntPtr m_Ptr;
        bool m_OwnsRecord;

        static Event s_Current;
        static Event s_MasterEvent;

        public Event() { Init(0); m_OwnsRecord = true; }
        public Event(int displayIndex) { Init(displayIndex); m_OwnsRecord = true; }
        public Event(Event other)
        {
            if (other == null)
                throw new ArgumentException("Event to copy from is null.");
            InitCopy(other);
            m_OwnsRecord = true;
        }
        Event(IntPtr record) { InitPtr(record); }

        ~Event()
        {
            if (m_OwnsRecord)
                Cleanup();
        }

        public static Event current
        {
            get { return s_Current; }
            set
            {
                s_Current = value ?? s_MasterEvent;
                if (s_Current != null)
                    Internal_SetNativeEvent(s_Current.m_Ptr);
            }
        }

        static void Internal_MakeMasterEventCurrent(int displayIndex)
        {
            if (s_MasterEvent == null)
                s_MasterEvent = new Event(displayIndex);
            s_MasterEvent.displayIndex = displayIndex;
            s_Current = s_MasterEvent;
            Internal_SetNativeEvent(s_MasterEvent.m_Ptr);
        }

        public Vector2 mousePosition
        {
            get { Vector2 value; Internal_GetMousePosition(out value); return value; }
            set { INTERNAL_CALL_Internal_SetMousePosition(this, ref value); }
        }

        public Vector2 delta
        {
            get { Vector2 value; Internal_GetMouseDelta(out value); return value; }
            set { INTERNAL_CALL_Internal_SetMouseDelta(this, ref value); }
        }

        public bool shift { get { return (modifiers & EventModifiers.Shift) != 0; } }
        public bool control { get { return (modifiers & EventModifiers.Control) != 0; } }
        public bool alt { get { return (modifiers & EventModifiers.Alt) != 0; } }
        public bool isMouse
        {
            get
            {
                EventType t = type;
                return t == EventType.MouseMove || t == EventType.MouseDown || t == EventType.MouseUp || t == EventType.MouseDrag;
            }
        }
        public bool isKey { get { EventType t = type; return t == EventType.KeyDown || t == EventType.KeyUp; } }

        public void Use() { Internal_Use(); }
    }
}
