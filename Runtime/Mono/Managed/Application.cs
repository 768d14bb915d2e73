// The running player as scripts see it: the bound members (its folders and settings, fixed facts of
// this player, the command line, the stack-trace settings, URLs) come from the binding manifest of
// area 41. Log entries reach scripts through CallLogCallback, which the engine calls only while a
// listener is registered.
using System;

namespace ZanthEngine
{
    // The type is the log's type number: 0 Error, 1 Assert, 2 Warning, 3 Log, 4 Exception.
    public delegate void ApplicationLogCallback(string condition, string stackTrace, int type);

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

        static void CallLogCallback(string logString, string stackTrace, int type, bool invokedOnMainThread)
        {
            if (invokedOnMainThread)
            {
                ApplicationLogCallback handler = s_LogCallbackHandler;
                if (handler != null)
                    handler(logString, stackTrace, type);
            }
            ApplicationLogCallback threaded = s_LogCallbackHandlerThreaded;
            if (threaded != null)
                threaded(logString, stackTrace, type);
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
