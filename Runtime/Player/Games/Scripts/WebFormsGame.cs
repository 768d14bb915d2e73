// The web forms game, headless: a leaderboard's client against the test's server at
// "-gameUrl BASE". It posts forms with WWW, then uses each shortcut of the web request, one request
// after another, and says what each answer gave it:
//   "www form":      WWW of a form of three text fields (url-encoded) to /scores, with the status
//                    line, the rank header (looked up in lower case) and the type of the answer;
//   "www multipart": WWW of a form with a text field and a replay of 300 bytes (byte i is i mod
//                    256) as "run 1.bin", "application/x-replay", to /replays;
//   "www empty":     WWW of a form without fields, which has nothing to post;
//   "www refused":   WWW of /refused, whose answer has a header line the HTTP library refuses, with
//                    its error and the bytes it got;
//   "get":           Get of /board with an escaped query, the board's text;
//   "post text":     Post of the text "player=cy&score=700" to /scores;
//   "post form":     Post of the multipart form again, to /replays;
//   "post fields":   Post of the fields player "dee" and score "650" to /scores;
//   "post empty":    Post of a form without fields to /scores, which the server refuses with 400;
//   "put bytes":     Put of the bytes 1, 2, 3 to /replays/1;  "put text": Put of "Ann Ö" to /names/ann;
//   "delete":        Delete of /scores/ann, answered 204;
//   "head":          Head of /board and the length it announces;
//   "timeout":       Get of /never, which the server never answers, with a timeout of 1 s;
//   "escape":        the escapes of a name, and the name read back from them.
using System.Collections;
using System.Collections.Generic;
using ZanthEngine;
using ZanthEngine.Networking;

public class WebFormsGame : ModuleGame
{
    // The whole game's patience, counted from its test's first wait: the tree's answer time.
    const float kPatienceSeconds = 120.0f;
    const string kName = "Zo\u00eb & Bo";

    string m_Base;

    void Start()
    {
        m_Base = Application.GetValueForARGV("gameUrl");
        StartCoroutine(Play());
    }

    static WWWForm ScoreForm()
    {
        WWWForm form = new WWWForm();
        form.AddField("player", kName);
        form.AddField("score", 1200);
        form.AddField("note", "a+b=c/d?");
        return form;
    }

    static WWWForm ReplayForm()
    {
        byte[] replay = new byte[300];
        for (int i = 0; i < replay.Length; ++i)
            replay[i] = (byte)(i % 256);
        WWWForm form = new WWWForm();
        form.AddField("player", "ann");
        form.AddBinaryData("replay", replay, "run 1.bin", "application/x-replay");
        return form;
    }

    static string Outcome(ZanthWebRequest request)
    {
        return request.responseCode + " network " + request.isNetworkError + " http " + request.isHttpError;
    }

    IEnumerator Play()
    {
        WWW scores = new WWW(m_Base + "/scores", ScoreForm());
        yield return StartCoroutine(WaitFor(scores));
        Dictionary<string, string> headers = scores.responseHeaders;
        Say("www form error \"" + scores.error + "\" text \"" + scores.text + "\" status \"" + headers["STATUS"] + "\" rank " +
            headers["x-rank"] + " type " + headers["CONTENT-TYPE"]);

        WWW replays = new WWW(m_Base + "/replays", ReplayForm());
        yield return StartCoroutine(WaitFor(replays));
        Say("www multipart error \"" + replays.error + "\" text \"" + replays.text + "\"");

        WWW empty = new WWW(m_Base + "/scores", new WWWForm());
        yield return StartCoroutine(WaitFor(empty));
        Say("www empty error \"" + empty.error + "\"");

        WWW refused = new WWW(m_Base + "/refused");
        yield return StartCoroutine(WaitFor(refused));
        Say("www refused error \"" + refused.error + "\" bytes " + refused.bytes.Length);

        ZanthWebRequest board = ZanthWebRequest.Get(m_Base + "/board?top=" + WWW.EscapeURL("3 & up"));
        yield return StartCoroutine(Send(board));
        Say("get " + Outcome(board) + " text \"" + board.downloadHandler.text.Replace("\n", "/") + "\"");

        yield return StartCoroutine(Answered("post text", ZanthWebRequest.Post(m_Base + "/scores", "player=cy&score=700")));
        yield return StartCoroutine(Answered("post form", ZanthWebRequest.Post(m_Base + "/replays", ReplayForm())));
        Dictionary<string, string> fields = new Dictionary<string, string>();
        fields["player"] = "dee";
        fields["score"] = "650";
        yield return StartCoroutine(Answered("post fields", ZanthWebRequest.Post(m_Base + "/scores", fields)));
        yield return StartCoroutine(Answered("post empty", ZanthWebRequest.Post(m_Base + "/scores", new WWWForm())));
        yield return StartCoroutine(Answered("put bytes", ZanthWebRequest.Put(m_Base + "/replays/1", new byte[] {1, 2, 3})));
        yield return StartCoroutine(Answered("put text", ZanthWebRequest.Put(m_Base + "/names/ann", "Ann \u00d6")));

        ZanthWebRequest delete = ZanthWebRequest.Delete(m_Base + "/scores/ann");
        yield return StartCoroutine(Send(delete));
        Say("delete " + Outcome(delete) + " handlers " + (delete.downloadHandler == null) + " " + (delete.uploadHandler == null));

        ZanthWebRequest head = ZanthWebRequest.Head(m_Base + "/board");
        yield return StartCoroutine(Send(head));
        Say("head " + Outcome(head) + " length " + head.GetResponseHeader("Content-Length"));

        ZanthWebRequest never = ZanthWebRequest.Get(m_Base + "/never");
        never.timeout = 1;
        yield return StartCoroutine(Send(never));
        Say("timeout " + Outcome(never) + " error \"" + never.error + "\"");

        string escaped = WWW.EscapeURL(kName + "/1");
        Say("escape " + escaped + " back \"" + WWW.UnEscapeURL(escaped) + "\"");
        Finish();
    }

    IEnumerator WaitFor(WWW www)
    {
        while (!www.isDone && !OutOfPatience(kPatienceSeconds))
            yield return null;
    }

    IEnumerator Send(ZanthWebRequest request)
    {
        for (request.Send(); !request.isDone && !OutOfPatience(kPatienceSeconds);)
            yield return null;
    }

    IEnumerator Answered(string key, ZanthWebRequest request)
    {
        yield return StartCoroutine(Send(request));
        Say(key + " " + Outcome(request) + " text \"" + request.downloadHandler.text + "\"");
        request.Dispose();
    }
}
