// Scripts that drive the Application, WeakListenerBindings and PlayerPrefs bindings. The native
// tests set up the command line, the log and the preferences folder and check what the engine saw.
using System;
using System.Runtime.InteropServices;
using ZanthEngine;

namespace ZanthTests
{
    public static class ApplicationBindingChecks
    {
        static void Expect(bool condition, string what)
        {
            if (!condition)
                throw new Exception(what);
        }

        // The answers this player gives without asking anything.
        public static void FixedFactsOfThePlayer()
        {
            Expect((int)Application.platform == 13 && Application.platform == RuntimePlatform.LinuxPlayer, "platform " + Application.platform);
            Expect(!Application.isWebPlayer, "not a web player");
            Expect(!Application.isEditor, "not the editor");
            Expect(!Application.webSecurityEnabled, "no web security");
            Expect(Application.webSecurityHostUrl == "", "no web security host");
            Expect(Application.streamedBytes == 0, "no streamed bytes");
            Expect(Application.internetReachability == 2, "reachability " + Application.internetReachability);
            Expect(Application.installerName == "", "no installer");
            Expect(Application.sandboxType == 0, "no sandbox");
            Expect(Application.installMode == 0, "no install mode");
            int language = Application.systemLanguage;
            Expect(language >= 0 && language <= 42, "language " + language);
        }

        // The settings' strings and flag, in one text: company|product|cloud|URL|src|bundle|version|analytics.
        public static string SettingsFacts()
        {
            return string.Join("|", new string[] { Application.companyName, Application.productName,
                                                   Application.cloudProjectId, Application.absoluteURL,
                                                   Application.srcValue, Application.bundleIdentifier,
                                                   Application.version,
                                                   Application.submitAnalytics ? "analytics" : "none" });
        }

        public static string Folders()
        {
            return Application.dataPath + "|" + Application.streamingAssetsPath;
        }

        public static string EngineFacts()
        {
            return Application.zanthVersion + "|" + (Application.isPlaying ? "playing" : "stopped");
        }

        // For each index: can it be loaded, and its stream progress; then the progress of any name.
        public static string StreamedLevels(int first, int second, int third, int fourth)
        {
            int[] indices = new int[] { first, second, third, fourth };
            string text = "";
            foreach (int index in indices)
                text += (Application.CanStreamedLevelBeLoaded(index) ? "y" : "n") +
                        Application.GetStreamProgressForLevel(index).ToString("R") + ",";
            return text + Application.GetStreamProgressForLevelByName("NoSuchScene").ToString("R");
        }

        public static string LoadingPriorities(int first, int second, int third)
        {
            int[] values = new int[] { first, second, third };
            string text = Application.isLoadingLevel ? "loading" : "idle";
            foreach (int value in values)
            {
                Application.backgroundLoadingPriority = value;
                text += "," + Application.backgroundLoadingPriority;
            }
            return text;
        }

        public static string ValueForARGV(string name)
        {
            return Application.GetValueForARGV(name);
        }

        public static bool HasARGV(string name)
        {
            return Application.HasARGV(name);
        }

        public static int[] CommandLineModes()
        {
            return new int[] { Application.isBatchmode ? 1 : 0, Application.isTestRun ? 1 : 0,
                               Application.isHumanControllingUs ? 1 : 0 };
        }

        public static void SetStackTraceLogType(int logType, int stackTraceType)
        {
            Application.SetStackTraceLogType(logType, stackTraceType);
        }

        public static int GetStackTraceLogType(int logType)
        {
            return Application.GetStackTraceLogType(logType);
        }

        public static void SetLogStackTraceLogType(int stackTraceType)
        {
            Application.stackTraceLogType = stackTraceType;
        }

        public static int GetLogStackTraceLogType()
        {
            return Application.stackTraceLogType;
        }

        public static void SetLogCallbackDefined(bool defined)
        {
            Application.SetLogCallbackDefined(defined);
        }

        public static void ExternalCall(string script)
        {
            Application.Internal_ExternalCall(script);
        }

        public static void Unload()
        {
            Application.Unload();
        }

        // What the log handlers received, one "type|on main thread|message|stack trace" line each.
        static string s_Received = "";

        static void OnMainThreadMessage(string condition, string stackTrace, LogType type)
        {
            s_Received += type + "|main|" + condition + "|" + stackTrace + "\n";
        }

        static void OnAnyThreadMessage(string condition, string stackTrace, LogType type)
        {
            s_Received += type + "|any|" + condition + "|" + stackTrace + "\n";
        }

        public static void ListenToTheLog()
        {
            s_Received = "";
            Application.logMessageReceived += OnMainThreadMessage;
            Application.logMessageReceivedThreaded += OnAnyThreadMessage;
        }

        public static string StopListeningToTheLog()
        {
            Application.logMessageReceived -= OnMainThreadMessage;
            Application.logMessageReceivedThreaded -= OnAnyThreadMessage;
            return s_Received;
        }
    }

    // Three listeners of which the second throws; each run is recorded in order.
    public sealed class ApplicationEventListeners
    {
        public string calls = "";

        public void First(int value) { calls += "first " + value + ";"; }
        public void Second(int value) { calls += "second " + value + ";"; throw new InvalidOperationException("second listener failed"); }
        public void Third(int value) { calls += "third " + value + ";"; }

        static IntPtr Handle(string name)
        {
            return typeof(ApplicationEventListeners).GetMethod(name).MethodHandle.Value;
        }

        // The methods First, a null handle, Second and Third, pinned and invoked with 7; the calls
        // that ran. A null target runs nothing.
        public static string InvokeAll(bool withTarget)
        {
            IntPtr[] methods = { Handle("First"), IntPtr.Zero, Handle("Second"), Handle("Third") };
            GCHandle pinned = GCHandle.Alloc(methods);
            ApplicationEventListeners listeners = new ApplicationEventListeners();
            try
            {
                WeakListenerBindings.InvokeCallbacks(withTarget ? listeners : null, GCHandle.ToIntPtr(pinned),
                                                     new object[] { 7 });
            }
            finally
            {
                pinned.Free();
            }
            return listeners.calls;
        }
    }

    public static class PlayerPrefsChecks
    {
        public static bool SetInt(string key, int value) { return PlayerPrefs.TrySetInt(key, value); }
        public static bool SetFloat(string key, float value) { return PlayerPrefs.TrySetFloat(key, value); }
        public static bool SetString(string key, string value) { return PlayerPrefs.TrySetSetString(key, value); }
        public static int GetInt(string key, int defaultValue) { return PlayerPrefs.GetInt(key, defaultValue); }
        public static float GetFloat(string key, float defaultValue) { return PlayerPrefs.GetFloat(key, defaultValue); }
        public static string GetString(string key, string defaultValue) { return PlayerPrefs.GetString(key, defaultValue); }
        public static bool HasKey(string key) { return PlayerPrefs.HasKey(key); }
        public static void DeleteKey(string key) { PlayerPrefs.DeleteKey(key); }
        public static void DeleteAll() { PlayerPrefs.DeleteAll(); }
        public static void Save() { PlayerPrefs.Save(); }

        // The managed setters and their one-argument getters.
        public static string SetThroughTheClassMembers()
        {
            PlayerPrefs.SetInt("lives", 3);
            PlayerPrefs.SetFloat("volume", 0.25f);
            PlayerPrefs.SetString("name", "Ada");
            return PlayerPrefs.GetInt("lives") + "," + PlayerPrefs.GetFloat("volume").ToString("R") + "," +
                   PlayerPrefs.GetString("name") + "," + PlayerPrefs.GetInt("volume") + "," +
                   PlayerPrefs.GetString("missing");
        }
    }

    // The members that reach the player's services, the scene checks, crashes, the advertising
    // identifier and the user's authorization.
    public static class ApplicationServiceChecks
    {
        // folders|target frame rate|background, after storing the given target and flag.
        public static string StoreAndRead(int targetFrameRate, bool runInBackground)
        {
            Application.targetFrameRate = targetFrameRate;
            Application.runInBackground = runInBackground;
            return Application.persistentDataPath + "|" + Application.temporaryCachePath + "|" +
                   Application.targetFrameRate + "|" + (Application.runInBackground ? "background" : "foreground");
        }

        public static void Quit() { Application.Quit(); }
        public static void CancelQuit() { Application.CancelQuit(); }
        public static void CaptureScreenshot(string filename, int superSize) { Application.CaptureScreenshot(filename, superSize); }

        // One letter per name of the '|'-separated list: y when it can be loaded, n when not.
        public static string LevelsByName(string names)
        {
            string text = "";
            foreach (string name in names.Split('|'))
                text += Application.CanStreamedLevelBeLoadedByName(name) ? "y" : "n";
            return text;
        }

        public static void DontDestroyOnLoad(ZanthEngine.Object target) { Application.DontDestroyOnLoad(target); }
        public static void ForceCrash(int mode) { Application.ForceCrash(mode); }

        static string s_Advertising;
        public static bool RequestAdvertisingIdentifier()
        {
            s_Advertising = "unanswered";
            return Application.RequestAdvertisingIdentifierAsync(
                (string id, bool tracking, string error) => { s_Advertising = id + "|" + tracking + "|" + error; });
        }
        public static string AdvertisingAnswer() { return s_Advertising; }

        // Whether each of the modes 0 to 3 is granted, then the pending mode.
        public static string Authorization()
        {
            string text = "";
            for (int mode = 0; mode < 4; ++mode)
                text += Application.HasUserAuthorization(mode) ? "y" : "n";
            return text + "|" + Application.GetUserAuthorizationRequestMode_Internal();
        }
        public static void Reply(bool reply) { Application.ReplyToUserAuthorizationRequest(reply, false); }

        // The operation a request answers, kept so that later calls can ask it again.
        static AsyncOperation s_Request;
        public static bool Request(int mode)
        {
            s_Request = Application.RequestUserAuthorization(mode);
            return s_Request != null;
        }
        public static bool IsRequestDone() { return s_Request.isDone; }
        public static void ForgetRequest() { s_Request = null; }
    }
}
