// The web requests game: one request after another against the test's server at "-gameUrl BASE"
// (no slash at its end), and one to "-gameClosedUrl URL", where nothing answers. For each it says
// the response code, whether the request failed, and what the handlers hold:
//   "get":        GET /text with a buffer handler;
//   "see other":  POST of "abcdef" to /see-other, which answers 303 towards /landing;
//   "temporary":  PUT of "ghijkl" to /keep, which answers 307 towards /kept;
//   "bytes":      GET /bytes with a buffer handler, the body's size, how many of its bytes differ
//                 from their index (mod 256) and the "Content-Type" it came with;
//   "upload":     POST to /upload of 1000 bytes, byte i being i mod 256, with the content type
//                 "application/x-game-upload", and the bytes the request says it sent;
//   "missing":    GET /missing, which answers 404 with a page;
//   "closed":     GET of the closed URL, and the request's error.
using System.Collections;
using System.Globalization;
using ZanthEngine;
using ZanthEngine.Networking;

public class WebRequestsGame : ModuleGame
{
    string m_Base;

    void Start()
    {
        m_Base = Application.GetValueForARGV("gameUrl");
        StartCoroutine(Play());
    }

    static byte[] Text(string text)
    {
        return System.Text.Encoding.UTF8.GetBytes(text);
    }

    static string Outcome(ZanthWebRequest request)
    {
        return request.responseCode + " failed " + (request.isError ? 1 : 0);
    }


    IEnumerator Play()
    {
        ZanthWebRequest get = new ZanthWebRequest(m_Base + "/text", ZanthWebRequest.kHttpVerbGET, new DownloadHandlerBuffer(), null);
        for (get.Send(); !get.isDone;)
            yield return null;
        Say("get " + Outcome(get) + " bytes " + get.downloadedBytes + " text \"" + get.downloadHandler.text + "\"");

        ZanthWebRequest seeOther = new ZanthWebRequest(m_Base + "/see-other", ZanthWebRequest.kHttpVerbPOST,
                                                       new DownloadHandlerBuffer(), new UploadHandlerRaw(Text("abcdef")));
        for (seeOther.Send(); !seeOther.isDone;)
            yield return null;
        Say("see other " + Outcome(seeOther) + " text \"" + seeOther.downloadHandler.text + "\"");

        ZanthWebRequest temporary = new ZanthWebRequest(m_Base + "/keep", ZanthWebRequest.kHttpVerbPUT,
                                                        new DownloadHandlerBuffer(), new UploadHandlerRaw(Text("ghijkl")));
        for (temporary.Send(); !temporary.isDone;)
            yield return null;
        Say("temporary " + Outcome(temporary) + " text \"" + temporary.downloadHandler.text + "\"");

        ZanthWebRequest bytes = new ZanthWebRequest(m_Base + "/bytes", ZanthWebRequest.kHttpVerbGET, new DownloadHandlerBuffer(), null);
        for (bytes.Send(); !bytes.isDone;)
            yield return null;
        byte[] body = bytes.downloadHandler.data;
        int wrong = 0;
        for (int i = 0; i < body.Length; ++i)
            wrong += body[i] == (byte)(i % 256) ? 0 : 1;
        Say("bytes " + Outcome(bytes) + " size " + body.Length + " wrong " + wrong + " type " + bytes.GetResponseHeader("Content-Type"));

        byte[] payload = new byte[1000];
        for (int i = 0; i < payload.Length; ++i)
            payload[i] = (byte)(i % 256);
        UploadHandlerRaw upload = new UploadHandlerRaw(payload);
        upload.contentType = "application/x-game-upload";
        ZanthWebRequest uploading = new ZanthWebRequest(m_Base + "/upload", ZanthWebRequest.kHttpVerbPOST, new DownloadHandlerBuffer(), upload);
        for (uploading.Send(); !uploading.isDone;)
            yield return null;
        Say("upload " + Outcome(uploading) + " sent " + uploading.uploadedBytes + " progress " +
            uploading.uploadProgress.ToString("F2", CultureInfo.InvariantCulture) + " text \"" + uploading.downloadHandler.text + "\"");

        ZanthWebRequest missing = new ZanthWebRequest(m_Base + "/missing", ZanthWebRequest.kHttpVerbGET, new DownloadHandlerBuffer(), null);
        for (missing.Send(); !missing.isDone;)
            yield return null;
        Say("missing " + Outcome(missing) + " text \"" + missing.downloadHandler.text + "\"");

        ZanthWebRequest closed = new ZanthWebRequest(Application.GetValueForARGV("gameClosedUrl"), ZanthWebRequest.kHttpVerbGET,
                                                     new DownloadHandlerBuffer(), null);
        for (closed.Send(); !closed.isDone;)
            yield return null;
        Say("closed " + Outcome(closed) + " error \"" + closed.error + "\"");

        Finish();
    }
}
