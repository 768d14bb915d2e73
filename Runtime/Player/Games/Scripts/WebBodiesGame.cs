// The web bodies game: bodies that decode to far more than they weigh on the wire, fetched with
// buffer handlers from the test's server at "-gameUrl BASE" (no slash at its end), one after
// another in the order "-gameFetch" lists them (comma-separated). Each text the server sends is
// kPattern repeated. For each it says the response code and whether the request failed, then:
//   "bomb":  gigabytes of zeros, compressed twice: the error, the bytes the handler holds and its
//            text;
//   "fits":  a text that a string holds: the text's length and how many of its units differ from
//            the pattern's;
//   "large": a text that no string of the game's heap holds: the bytes received and the text's
//            length.
// "www-bomb" fetches "/bomb" with the legacy WWW instead and says its size, its bytes and bytes
// downloaded, how far the player's resident memory grew (its peak after the download less what it
// held before, in KiB, from /proc/self/status) and its error.
using System.Collections;
using System.IO;
using ZanthEngine;
using ZanthEngine.Networking;

public class WebBodiesGame : ModuleGame
{
    const string kPattern = "abcdefghijklmnopqrstuvwxyz\u00e9";

    string m_Base;

    void Start()
    {
        m_Base = Application.GetValueForARGV("gameUrl");
        StartCoroutine(Play(Application.GetValueForARGV("gameFetch").Split(',')));
    }

    static int UnitsOffPattern(string text)
    {
        int wrong = 0;
        for (int i = 0; i < text.Length; ++i)
            wrong += text[i] == kPattern[i % kPattern.Length] ? 0 : 1;
        return wrong;
    }

    // A "VmRSS" or "VmHWM" line of the process's status, in KiB.
    static long StatusKiB(string name)
    {
        foreach (string line in File.ReadAllLines("/proc/self/status"))
        {
            if (line.StartsWith(name + ":"))
                return long.Parse(line.Substring(name.Length + 1).Trim().Split(' ')[0]);
        }
        return -1;
    }

    IEnumerator PlayWWW(string fetch)
    {
        long before = StatusKiB("VmRSS");
        WWW www = new WWW(m_Base + "/" + fetch.Substring(4));
        yield return www;
        long peak = StatusKiB("VmHWM");
        Say(fetch + " size " + www.size + " bytes " + www.bytes.Length + " downloaded " + www.bytesDownloaded + " grew " +
            (peak - before) + " error \"" + www.error + "\"");
        www.Dispose();
    }

    IEnumerator Play(string[] fetches)
    {
        foreach (string fetch in fetches)
        {
            if (fetch.StartsWith("www-"))
            {
                yield return StartCoroutine(PlayWWW(fetch));
                continue;
            }
            ZanthWebRequest request = new ZanthWebRequest(m_Base + "/" + fetch, ZanthWebRequest.kHttpVerbGET,
                                                          new DownloadHandlerBuffer(), null);
            for (request.Send(); !request.isDone;)
                yield return null;
            string outcome = fetch + " " + request.responseCode + " failed " + (request.isError ? 1 : 0);
            string text = request.downloadHandler.text;
            if (fetch == "bomb")
                Say(outcome + " error \"" + request.error + "\" data " + request.downloadHandler.data.Length + " text \"" + text + "\"");
            else if (fetch == "fits")
                Say(outcome + " text " + text.Length + " wrong " + UnitsOffPattern(text));
            else
                Say(outcome + " received " + request.downloadedBytes + " text " + text.Length);
            request.Dispose();
        }
        Finish();
    }
}
