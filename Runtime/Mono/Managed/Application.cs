// The running player as scripts see it: the bound members (its folders and settings, fixed facts of
// this player, the command line, the stack-trace settings, URLs) come from the binding manifest of
// area 41. Log entries reach scripts through CallLogCallback, which the engine calls only while a
// listener is registered.
using System;

namespace ZanthEngine
{
    // An entry of the log: its text, its stack trace and its type.
    public delegate void ApplicationLogCallback(string condition, string stackTrace, LogType type);

    // The platform a player runs on, as Application.platform answers it: this player is
    // LinuxPlayer (13). 1, 2 and 13 are the standalone players, 3, 4 and 5 the web players.
    public enum RuntimePlatform
    {
        OSXEditor = 0,
        OSXPlayer = 1,
        WindowsPlayer = 2,
        OSXWebPlayer = 3,
        OSXDashboardPlayer = 4,
        WindowsWebPlayer = 5,
        WindowsEditor = 7,
        LinuxPlayer = 13,
    }

    // The answer to RequestAdvertisingIdentifierAsync; a non-empty error means the lookup failed.
    public delegate void AdvertisingIdentifierCallback(string advertisingId, bool trackingEnabled, string errorMsg);

    public sealed partial class Application
    {
        Application() {}

        static ApplicationLogCallback s_LogCallbackHandler;
        static volatile ApplicationLogCallback s_LogCallbackHandlerThreaded;

        // Entries logged on the main thread.
        public static event ApplicationLogCallback logMessageReceived
        {
            add
            {
                s_LogCallbackHandler += value;
                UpdateLogCallbackRegistration();
            }
            remove
            {
                s_LogCallbackHandler -= value;
                UpdateLogCallbackRegistration();
            }
        }

        // Entries logged on any thread.
        public static event ApplicationLogCallback logMessageReceivedThreaded
        {
            add
            {
                s_LogCallbackHandlerThreaded += value;
                UpdateLogCallbackRegistration();
            }
            remove
            {
                s_LogCallbackHandlerThreaded -= value;
                UpdateLogCallbackRegistration();
            }
        }

        static void UpdateLogCallbackRegistration()
        {
            SetLogCallbackDefined(s_LogCallbackHandler != null || s_LogCallbackHandlerThreaded != null);
        }

        // The engine hands the log's type number (0 Error, 1 Assert, 2 Warning, 3 Log, 4 Exception),
        // which LogType numbers alike.
        static void CallLogCallback(string logString, string stackTrace, int type, bool invokedOnMainThread)
        {
            LogType logType = (LogType)type;
            if (invokedOnMainThread)
            {
                ApplicationLogCallback handler = s_LogCallbackHandler;
                if (handler != null)
                    handler(logString, stackTrace, logType);
            }
            ApplicationLogCallback threaded = s_LogCallbackHandlerThreaded;
            if (threaded != null)
                threaded(logString, stackTrace, logType);
        }

        public static void CaptureScreenshot(string filename)
        {
            CaptureScreenshot(filename, 0);
        }
    }

    // Screenshots: the request is recorded and the picture taken after the frame has rendered,
    // written as a PNG file in the background (Application.CaptureScreenshot).
    public static class ScreenCapture
    {
        public static void CaptureScreenshot(string filename)
        {
            Application.CaptureScreenshot(filename, 0);
        }

        // superSize times the screen's size in each direction (0 and 1: the screen's own size).
        public static void CaptureScreenshot(string filename, int superSize)
        {
            Application.CaptureScreenshot(filename, superSize);
        }
    }

    // Calls the persistent listeners of a managed event: the native side runs each method of a
    // pinned array of method handles on the target, and logs a listener's exception without
    // stopping at it.
    public sealed partial class WeakListenerBindings
    {
        WeakListenerBindings() {}
    }
}
