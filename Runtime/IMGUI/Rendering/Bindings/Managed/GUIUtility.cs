using System;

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

        // The engine's brackets around every OnGUI call.
        internal static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            s_SkinMode = skinMode;
            s_OriginalID = instanceID;
            // Every OnGUI starts with the default skin, found again when it is first asked for.
            GUI.Internal_ResetSkin();
        }

        internal static GUISkin GetDefaultSkin() { return Internal_GetDefaultSkin(s_SkinMode) as GUISkin; }
        internal static GUISkin GetBuiltinSkin(int skin) { return Internal_GetBuiltinSkin(skin) as GUISkin; }

        internal static void EndGUI(int layoutType)
        {
        }

        // True when the exception was the GUI's own way out, which the engine does not report.
        internal static bool EndGUIFromException(Exception exception)
        {
            if (exception == null)
                return false;
            return exception is ExitGUIException || exception.InnerException is ExitGUIException;
        }
    }
}
