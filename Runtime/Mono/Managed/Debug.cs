// Logging from scripts: every entry and every exception goes through DebugLogHandler into the
// engine's log, with the object it concerns as context. The bound members come from the binding
// manifest of area 34; the drawing and breaking helpers have no work in the player.
using System;

namespace ZanthEngine
{
    // The type of a script log entry, as the native side receives it.
    public enum LogType
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4,
    }

    public sealed partial class DebugLogHandler
    {
    }

    public sealed partial class Debug
    {
        static string Text(object message)
        {
            return message != null ? message.ToString() : "Null";
        }

        public static void Log(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Log, Text(message), null);
        }

        public static void Log(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Log, Text(message), context);
        }

        public static void LogFormat(string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Log, string.Format(format, args), null);
        }

        public static void LogFormat(Object context, string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Log, string.Format(format, args), context);
        }

        public static void LogWarning(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, Text(message), null);
        }

        public static void LogWarning(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, Text(message), context);
        }

        public static void LogWarningFormat(string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, string.Format(format, args), null);
        }

        public static void LogWarningFormat(Object context, string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, string.Format(format, args), context);
        }

        public static void LogError(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Error, Text(message), null);
        }

        public static void LogError(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Error, Text(message), context);
        }

        public static void LogErrorFormat(string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Error, string.Format(format, args), null);
        }

        public static void LogErrorFormat(Object context, string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Error, string.Format(format, args), context);
        }

        public static void LogException(Exception exception)
        {
            DebugLogHandler.Internal_LogException(exception, null);
        }

        public static void LogException(Exception exception, Object context)
        {
            DebugLogHandler.Internal_LogException(exception, context);
        }

        public static void LogAssertion(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Assert, Text(message), null);
        }

        public static void LogAssertion(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Assert, Text(message), context);
        }

        public static void Assert(bool condition)
        {
            if (!condition)
                DebugLogHandler.Internal_Log(LogType.Assert, "Assertion failed", null);
        }

        public static void Assert(bool condition, Object context)
        {
            if (!condition)
                DebugLogHandler.Internal_Log(LogType.Assert, "Assertion failed", context);
        }

        public static void Assert(bool condition, object message)
        {
            if (!condition)
                DebugLogHandler.Internal_Log(LogType.Assert, Text(message), null);
        }

        public static void Assert(bool condition, object message, Object context)
        {
            if (!condition)
                DebugLogHandler.Internal_Log(LogType.Assert, Text(message), context);
        }

        public static void DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
        {
            INTERNAL_CALL_DrawLine(ref start, ref end, ref color, duration, depthTest);
        }

        public static void DrawLine(Vector3 start, Vector3 end, Color color)
        {
            DrawLine(start, end, color, 0.0f, true);
        }

        // White, for one frame, depth tested.
        public static void DrawLine(Vector3 start, Vector3 end)
        {
            DrawLine(start, end, Color.white, 0.0f, true);
        }

        public static void DrawLine(Vector3 start, Vector3 end, Color color, float duration)
        {
            DrawLine(start, end, color, duration, true);
        }

        // The line from start to start + dir.
        public static void DrawRay(Vector3 start, Vector3 dir)
        {
            DrawLine(start, start + dir, Color.white, 0.0f, true);
        }

        public static void DrawRay(Vector3 start, Vector3 dir, Color color)
        {
            DrawLine(start, start + dir, color, 0.0f, true);
        }

        public static void DrawRay(Vector3 start, Vector3 dir, Color color, float duration)
        {
            DrawLine(start, start + dir, color, duration, true);
        }

        public static void DrawRay(Vector3 start, Vector3 dir, Color color, float duration, bool depthTest)
        {
            DrawLine(start, start + dir, color, duration, depthTest);
        }
    }
}
