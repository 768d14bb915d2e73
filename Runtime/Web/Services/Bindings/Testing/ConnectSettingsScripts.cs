// Scripts of the connect settings' script tests: they read the remote settings, count the Updated
// notices and the thread they came on, and reach the connect and ads settings.
using System.Threading;
using ZanthEngine;
using ZanthEngine.Connect;

namespace ZanthTests
{
    public static class ConnectSettingsCalls
    {
        static int s_Updates;
        static int s_SubscribedThread = -1;
        static int s_UpdateThread = -2;

        public static void Subscribe()
        {
            s_SubscribedThread = Thread.CurrentThread.ManagedThreadId;
            RemoteSettings.Updated += OnUpdated;
        }

        static void OnUpdated()
        {
            s_Updates++;
            s_UpdateThread = Thread.CurrentThread.ManagedThreadId;
        }

        // "<a> <updates> <same thread>".
        public static string Report()
        {
            return RemoteSettings.GetInt("a", 0) + " " + s_Updates + " " + (s_UpdateThread == s_SubscribedThread);
        }

        public static string GameIdOfLinux()
        {
            return ZanthAdsSettings.GetGameId(13);
        }

        public static string EventUrlRoundTrip()
        {
            ZanthConnectSettings.testEventUrl = "http://127.0.0.1/events";
            string read = ZanthConnectSettings.testEventUrl;
            return read + " " + ZanthConnectSettings.enabled;
        }
    }
}
