// A lobby over the legacy network as a game's author writes it on day one: one player hosts, the
// others connect by address and port and send their names; the host keeps the roster (who, ready or
// not) and sends it to everyone after each change, relays chat lines, and starts the match with a
// countdown once at least two players are there and all are ready. A player who leaves drops out of
// the roster, his calls and objects with him; a failed connection says why.
using System.Collections.Generic;
using System.Text;
using ZanthEngine;

[RequireComponent(typeof(NetworkView))]
public class DayOneLobby : MonoBehaviour
{
    public string playerName = "Player";
    public int maximumPlayers = 4;
    public int port = 25000;
    public float countdownSeconds = 3f;

    // The roster as the host last sent it: one line per player, "name" or "name (ready)".
    public readonly List<string> roster = new List<string>();
    public readonly List<string> chat = new List<string>();
    public string status = "offline";
    public bool ready;
    public bool matchStarting;
    public double matchStartTime;

    class Seat
    {
        public NetworkPlayer player;
        public string name;
        public bool ready;
    }

    readonly List<Seat> m_Seats = new List<Seat>();
    NetworkView m_View;

    void Awake()
    {
        m_View = GetComponent<NetworkView>();
    }

    public NetworkConnectionError Host()
    {
        NetworkConnectionError error = Network.InitializeServer(maximumPlayers - 1, port, false);
        status = error == NetworkConnectionError.NoError ? "hosting" : "cannot host: " + error;
        return error;
    }

    public NetworkConnectionError Join(string address)
    {
        NetworkConnectionError error = Network.Connect(address, port);
        status = error == NetworkConnectionError.NoError ? "connecting" : "cannot connect: " + error;
        return error;
    }

    public void Leave()
    {
        Network.Disconnect();
    }

    public void SetReady(bool value)
    {
        ready = value;
        if (Network.isServer)
            MarkReady(Network.player, value);
        else if (Network.isClient)
            m_View.RPC("ReadyChanged", RPCMode.Server, value ? 1 : 0);
    }

    // The host relays every line, its own too, so all see them in one order.
    public void Say(string line)
    {
        string text = playerName + ": " + line;
        if (Network.isServer)
            m_View.RPC("ShowChat", RPCMode.All, text);
        else if (Network.isClient)
            m_View.RPC("ChatLine", RPCMode.Server, text);
    }

    void OnServerInitialized()
    {
        m_Seats.Add(new Seat { player = Network.player, name = playerName });
        SendRoster();
    }

    void OnConnectedToServer()
    {
        status = "joined";
        m_View.RPC("Introduce", RPCMode.Server, playerName);
    }

    void OnFailedToConnect(NetworkConnectionError error)
    {
        status = "failed: " + error;
    }

    void OnPlayerDisconnected(NetworkPlayer player)
    {
        m_Seats.RemoveAll(seat => seat.player == player);
        Network.RemoveRPCs(player);
        Network.DestroyPlayerObjects(player);
        SendRoster();
    }

    void OnDisconnectedFromServer(NetworkDisconnection reason)
    {
        status = reason == NetworkDisconnection.LostConnection ? "lost the host" : "offline";
        roster.Clear();
        matchStarting = false;
    }

    [RPC]
    void Introduce(string name, NetworkMessageInfo info)
    {
        if (!m_Seats.Exists(seat => seat.player == info.sender))
            m_Seats.Add(new Seat { player = info.sender, name = name });
        SendRoster();
    }

    [RPC]
    void ReadyChanged(int value, NetworkMessageInfo info)
    {
        MarkReady(info.sender, value != 0);
    }

    void MarkReady(NetworkPlayer player, bool value)
    {
        Seat seat = m_Seats.Find(s => s.player == player);
        if (seat == null)
            return;
        seat.ready = value;
        SendRoster();
        if (m_Seats.Count >= 2 && m_Seats.TrueForAll(s => s.ready))
            m_View.RPC("StartCountdown", RPCMode.All, (float)(Network.time + countdownSeconds));
    }

    [RPC]
    void ChatLine(string line)
    {
        m_View.RPC("ShowChat", RPCMode.All, line);
    }

    [RPC]
    void ShowChat(string line)
    {
        chat.Add(line);
        if (chat.Count > 20)
            chat.RemoveAt(0);
    }

    void SendRoster()
    {
        StringBuilder text = new StringBuilder();
        foreach (Seat seat in m_Seats)
            text.Append(seat.name).Append(seat.ready ? " (ready)" : "").Append('\n');
        m_View.RPC("Roster", RPCMode.All, text.ToString());
    }

    [RPC]
    void Roster(string lines)
    {
        roster.Clear();
        roster.AddRange(lines.Split(new[] { '\n' }, System.StringSplitOptions.RemoveEmptyEntries));
    }

    [RPC]
    void StartCountdown(float startTime)
    {
        matchStarting = true;
        matchStartTime = startTime;
    }

    public float SecondsToStart { get { return matchStarting ? Mathf.Max(0f, (float)(matchStartTime - Network.time)) : -1f; } }
}
