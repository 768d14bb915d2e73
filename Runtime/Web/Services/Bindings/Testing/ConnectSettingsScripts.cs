// Scripts of the connect settings' script tests: they read the remote settings, count the Updated
// notices and the thread they came on, reach the connect and ads settings, and send analytics.
using System;
using System.Threading;
using ZanthEngine;
using ZanthEngine.Analytics;
using ZanthEngine.Connect;

namespace ZanthTests
{
    public static class ConnectSettingsCalls
    {
        static int s_Updates;
        static int s_SubscribedThread = -1;
        static int s_UpdateThread = -2;

        // The event is the runtime's for the whole program: a test that subscribes again starts
        // from no updates, with one subscription.
        public static void Subscribe()
        {
            s_Updates = 0;
            s_UpdateThread = -2;
            s_SubscribedThread = Thread.CurrentThread.ManagedThreadId;
            RemoteSettings.Updated -= OnUpdated;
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

        // The defaults of a key no setting has, both ways.
        public static string BoolDefaults()
        {
            return RemoteSettings.GetBool("absent", true) + " " + RemoteSettings.GetBool("absent", false);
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

    // The analytics handler and custom event data of area 82.
    public static class AnalyticsCalls
    {
        static string Raised(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (NullReferenceException exception)
            {
                return exception.Message;
            }
        }

        // "<send result> <second add of x>".
        public static string SendScore()
        {
            ZanthAnalyticsHandler handler = new ZanthAnalyticsHandler();
            CustomEventData data = new CustomEventData("score");
            data.AddInt32("x", 1);
            data.AddString("hello", "abc");
            string again = data.AddInt32("x", 2).ToString();
            int result = handler.SendCustomEvent(data);
            data.Dispose();
            handler.Dispose();
            return result + " " + again;
        }

        // Two purchases, through the store service and not: each send's result.
        public static string Transactions()
        {
            ZanthAnalyticsHandler handler = new ZanthAnalyticsHandler();
            string text = handler.Transaction("gem", 0.5, "EUR", "r", "s", true) + " " +
                          handler.Transaction("gem", 0.5, "EUR", "r", "s", false);
            handler.Dispose();
            return text;
        }

        // Each check's message, in order, separated by "|"; then what an unbound or live handler answers.
        public static string NullChecks()
        {
            ZanthAnalyticsHandler handler = new ZanthAnalyticsHandler();
            CustomEventData destroyed = new CustomEventData("gone");
            destroyed.Dispose();
            string[] messages = {
                Raised(() => handler.SetUserId(null)),
                Raised(() => handler.SendCustomEventName(null)),
                Raised(() => handler.Transaction(null, 1.0, "EUR")),
                Raised(() => handler.Transaction("p", 1.0, null)),
                Raised(() => handler.Transaction("p", 1.0, "EUR", null, null, false)),
                Raised(() => handler.SendCustomEvent(null)),
                Raised(() => handler.SendCustomEvent(destroyed)),
                Raised(() => destroyed.AddInt32("x", 1)),
                handler.Transaction("p", 1.0, "").ToString(),
                handler.SendCustomEventName("n").ToString(),
                handler.FlushEvents().ToString(),
            };
            handler.Dispose();
            return string.Join("|", messages);
        }

        // Fails the same way on every call, as a faulty Update would.
        public static string ThrowTheSameFailure()
        {
            throw new InvalidOperationException("the same failure");
        }

        public static string WidenedValues()
        {
            ZanthAnalyticsHandler handler = new ZanthAnalyticsHandler();
            CustomEventData data = new CustomEventData("widened");
            data.AddSByte("sb", -1);
            data.AddByte("b", 255);
            data.AddChar("c", 'A');
            data.AddInt16("s", -2);
            data.AddUInt16("us", 65535);
            data.AddInt64("l", -1);
            data.AddUInt64("ul", 18446744073709551615);
            data.AddBool("t", true);
            data.AddDouble("d", 0.25);
            int result = handler.SendCustomEvent(data);
            handler.Dispose();
            data.Dispose();
            return result.ToString();
        }
    }
}
