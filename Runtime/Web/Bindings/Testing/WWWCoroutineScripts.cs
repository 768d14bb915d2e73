// A behaviour whose Start coroutine yields a download and notes what it saw before and after.
using System.Collections;
using ZanthEngine;

namespace ZanthTests
{
    public class DownloadYielder : MonoBehaviour
    {
        static string s_Url;
        static string s_Log = "";

        public static void Reset(string url)
        {
            s_Url = url;
            s_Log = "";
        }

        public static string Log()
        {
            return s_Log;
        }

        IEnumerator Start()
        {
            WWW download = new WWW(s_Url);
            s_Log += "waiting " + download.isDone + ";";
            yield return download;
            s_Log += "continued " + download.isDone + " " + download.text + ";";
            download.Dispose();
        }
    }
}
