using System;
using System.Collections.Generic;

namespace ZanthEngine
{
    public enum FocusType
    {
        Native = 0,
        Keyboard = 1,
        Passive = 2,
    }

    // Thrown by GUIUtility.ExitGUI to leave an OnGUI at once; the engine treats it as a normal end.
    public sealed class ExitGUIException : Exception
    {
    }

    public partial class GUIUtility
    {
        internal static int s_SkinMode;
        internal static int s_OriginalID;

        public static int hotControl
        {
            get { return Internal_GetHotControl(); }
            set { Internal_SetHotControl(value); }
        }

        public static float pixelsPerPoint { get { return Internal_GetPixelsPerPoint(); } }

        public static int GetControlID(FocusType focus) { return GetControlID(0, focus); }
        public static int GetControlID(int hint, FocusType focus, Rect position)
        {
            return INTERNAL_CALL_Internal_GetNextControlID2(hint, focus, ref position);
        }
        public static int GetControlID(FocusType focus, Rect position) { return GetControlID(0, focus, position); }

        public static void ExitGUI()
        {
            throw new ExitGUIException();
        }

        // What controls keep between events (a text field's editor, a slider's drag), one object of
        // its type for each control id, made on first use.
        static readonly Dictionary<int, object> s_StateObjects = new Dictionary<int, object>();

        public static object GetStateObject(Type t, int controlID)
        {
            object state;
            if (!s_StateObjects.TryGetValue(controlID, out state) || state == null || state.GetType() != t)
            {
                state = Activator.CreateInstance(t);
                s_StateObjects[controlID] = state;
            }
            return state;
        }

        // The control's state object when it has one of that type, else null.
        public static object QueryStateObject(Type t, int controlID)
        {
            object state;
            return s_StateObjects.TryGetValue(controlID, out state) && state != null && state.GetType() == t ? state : null;
        }

        // The engine's brackets around every OnGUI call: with layout, the layout event starts the
        // behaviour's layout afresh and every later event walks it.
        internal static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            s_SkinMode = skinMode;
            s_OriginalID = instanceID;
            // Every OnGUI starts with the default skin, found again when it is first asked for.
            GUI.Internal_ResetSkin();
            GUI.Internal_ClearScrollViews();
            if (useGUILayout != 0)
                GUILayoutUtility.Begin(instanceID);
            else
                GUILayoutUtility.SelectIDList(instanceID, false);
        }

        internal static GUISkin GetDefaultSkin() { return Internal_GetDefaultSkin(s_SkinMode) as GUISkin; }
        internal static GUISkin GetBuiltinSkin(int skin) { return Internal_GetBuiltinSkin(skin) as GUISkin; }

        // The layout event's end fixes the rects of everything the OnGUI laid out.
        internal static void EndGUI(int layoutType)
        {
            if (layoutType == 1 && Event.current != null && Event.current.type == EventType.Layout)
                GUILayoutUtility.Layout();
        }

        // True when the exception was the GUI's own way out, which the engine does not report.
        internal static bool EndGUIFromException(Exception exception)
        {
            if (exception == null)
                return false;
            return exception is ExitGUIException || exception.InnerException is ExitGUIException;
        }
    }

    // A slider's drag between its events: where the mouse was and the value it had at the press.
    internal sealed class SliderState
    {
        internal float dragStartPos;
        internal float dragStartValue;
        internal bool isDragging;
    }

    // A scroll view between its Begin and End calls and from one event to the next: a wheel turned
    // in one event applies to the position the next BeginScrollView returns.
    internal sealed class ScrollViewState
    {
        internal Rect position;
        internal Vector2 scrollPosition;
        internal bool apply;
    }
}
