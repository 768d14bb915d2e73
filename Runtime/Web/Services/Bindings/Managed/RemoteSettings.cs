// Settings delivered by the configuration service ("prefs"). Updated runs on the main thread after
// each delivered set replaced the one before. The getters are bound in area 84.
namespace ZanthEngine
{
    public sealed partial class RemoteSettings
    {
        public delegate void UpdatedEventHandler();

        public static event UpdatedEventHandler Updated;

        public static int GetInt(string key) { return GetInt(key, 0); }
        public static float GetFloat(string key) { return GetFloat(key, 0.0f); }
        public static string GetString(string key) { return GetString(key, ""); }
        public static bool GetBool(string key) { return GetBool(key, false); }

        // Called by the engine, by name.
        internal static void CallOnUpdate()
        {
            UpdatedEventHandler handler = Updated;
            if (handler != null)
                handler();
        }
    }
}
