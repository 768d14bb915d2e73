// A day-one web leaderboard: posts the player's score as a form, reads the rank the server answers
// and its headers, and fetches the board with the web request's shortcuts.
using System.Collections;
using System.Collections.Generic;
using ZanthEngine;
using ZanthEngine.Networking;

public class DayOneWebLeaderboard : MonoBehaviour
{
    public string serverUrl = "http://127.0.0.1:8080";
    public string playerName = "Zo\u00eb";
    public int score = 1200;
    public byte[] replay = new byte[0];
    string m_Rank = "";
    List<string> m_Board = new List<string>();

    IEnumerator Start()
    {
        WWWForm form = new WWWForm();
        form.AddField("player", playerName);
        form.AddField("score", score);
        if (replay.Length > 0)
            form.AddBinaryData("replay", replay, "replay.bin", "application/octet-stream");
        WWW post = new WWW(serverUrl + "/scores", form);
        yield return post;
        if (!string.IsNullOrEmpty(post.error))
        {
            Debug.LogError("Score not posted: " + post.error);
            yield break;
        }
        Dictionary<string, string> headers = post.responseHeaders;
        string rank;
        m_Rank = headers.TryGetValue("X-Rank", out rank) ? rank : post.text;

        ZanthWebRequest board = ZanthWebRequest.Get(serverUrl + "/board?around=" + WWW.EscapeURL(playerName));
        board.timeout = 10;
        yield return board.Send();
        if (board.isNetworkError || board.isHttpError)
        {
            Debug.LogWarning("No board: " + board.error + " " + board.responseCode);
            yield break;
        }
        m_Board.Clear();
        foreach (string line in board.downloadHandler.text.Split('\n'))
            m_Board.Add(WWW.UnEscapeURL(line));

        Dictionary<string, string> fields = new Dictionary<string, string>();
        fields["player"] = playerName;
        fields["seen"] = m_Board.Count.ToString();
        using (ZanthWebRequest seen = ZanthWebRequest.Post(serverUrl + "/seen", fields))
            yield return seen.Send();
    }

    void OnGUI()
    {
        GUI.Label(new Rect(10, 10, 300, 20), "Rank " + m_Rank);
        for (int i = 0; i < m_Board.Count; ++i)
            GUI.Label(new Rect(10, 30 + 20 * i, 300, 20), m_Board[i]);
    }
}
