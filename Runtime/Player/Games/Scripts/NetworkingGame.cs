// The legacy networking game: two players of the sample scene on 127.0.0.1, each started with
// "-gamePort PORT" and "-gameRendezvous FOLDER", one of them also with "-gameServer". The scene's
// "Cube" carries a network view (scene view id, observing the cube's transform); both players put
// CubeCalls beside it, whose RPCs the other side calls.
//   server: starts a server for two players on the port and, once it listens, leaves the file
//           "listening" in the rendezvous folder and says so. When a player joins it says its id,
//           moves the cube to (3.5, -1.25, 0.75), calls "Greet" on the other players with 42, 0.25
//           and "hello client", then one call for each kind of value an RPC can take by value, each
//           followed by the call's message info, and one of seventy rotations. It says what the
//           client's "Answer" brought, and quits when the client has left.
//   client: waits for the rendezvous file, connects and, once connected, waits for the greeting,
//           the seven calls of a kind and the rotations, saying what each brought and whom its info
//           names; then answers the server with 43 and waits until the state synchronisation has
//           brought the cube where the server put it, says where that is and leaves.
using ZanthEngine;

public class CubeCalls : MonoBehaviour
{
    public static bool greeted;
    public static bool answered;

    [RPC]
    void Greet(int number, float fraction, string text, NetworkMessageInfo info)
    {
        Debug.Log("game: greeted with " + number + " " + fraction.ToString("F4", System.Globalization.CultureInfo.InvariantCulture) +
                  " \"" + text + "\" from player " + info.sender);
        greeted = true;
    }

    [RPC]
    void Answer(int number, NetworkMessageInfo info)
    {
        Debug.Log("game: answered with " + number + " by player " + info.sender);
        answered = true;
    }

    // The calls of a kind heard so far, of the seven the server makes.
    public static int kindsHeard;
    public static bool turned;
    public const int kKinds = 7;

    static void HeardKind(string what, NetworkMessageInfo info)
    {
        Debug.Log("game: heard " + what + " from player " + info.sender);
        ++kindsHeard;
    }

    static string F(float value)
    {
        return value.ToString("F4", System.Globalization.CultureInfo.InvariantCulture);
    }

    // Each value kind in its turn before a message info, which lies wherever the value before it
    // leaves the next free byte.
    [RPC]
    void FlagThenInfo(bool flag, NetworkMessageInfo info) { HeardKind("flag " + flag, info); }

    [RPC]
    void NumberThenInfo(int number, NetworkMessageInfo info) { HeardKind("number " + number, info); }

    [RPC]
    void FractionThenInfo(float fraction, NetworkMessageInfo info) { HeardKind("fraction " + F(fraction), info); }

    [RPC]
    void PlayerThenInfo(NetworkPlayer player, NetworkMessageInfo info) { HeardKind("player " + player, info); }

    [RPC]
    void ViewIDThenInfo(NetworkViewID id, NetworkMessageInfo info)
    {
        HeardKind(id == GetComponent<NetworkView>().viewID ? "the cube's view id" : "another view id " + id, info);
    }

    [RPC]
    void PlaceThenInfo(Vector3 place, NetworkMessageInfo info)
    {
        HeardKind("place " + F(place.x) + " " + F(place.y) + " " + F(place.z), info);
    }

    [RPC]
    void TurnThenInfo(Quaternion turn, NetworkMessageInfo info)
    {
        HeardKind("turn " + F(turn.x) + " " + F(turn.y) + " " + F(turn.z) + " " + F(turn.w), info);
    }

    // The i-th of the seventy rotations the server sends: no two alike.
    public static Quaternion NthTurn(int i)
    {
        return new Quaternion { x = i, y = -i, z = i + 0.5f, w = 100 + i };
    }

    // Seventy rotations, 1,120 bytes of values: more than a kilobyte.
    [RPC]
    void SeventyTurns(
        Quaternion q0, Quaternion q1, Quaternion q2, Quaternion q3, Quaternion q4, Quaternion q5,
        Quaternion q6, Quaternion q7, Quaternion q8, Quaternion q9, Quaternion q10, Quaternion q11,
        Quaternion q12, Quaternion q13, Quaternion q14, Quaternion q15, Quaternion q16, Quaternion q17,
        Quaternion q18, Quaternion q19, Quaternion q20, Quaternion q21, Quaternion q22, Quaternion q23,
        Quaternion q24, Quaternion q25, Quaternion q26, Quaternion q27, Quaternion q28, Quaternion q29,
        Quaternion q30, Quaternion q31, Quaternion q32, Quaternion q33, Quaternion q34, Quaternion q35,
        Quaternion q36, Quaternion q37, Quaternion q38, Quaternion q39, Quaternion q40, Quaternion q41,
        Quaternion q42, Quaternion q43, Quaternion q44, Quaternion q45, Quaternion q46, Quaternion q47,
        Quaternion q48, Quaternion q49, Quaternion q50, Quaternion q51, Quaternion q52, Quaternion q53,
        Quaternion q54, Quaternion q55, Quaternion q56, Quaternion q57, Quaternion q58, Quaternion q59,
        Quaternion q60, Quaternion q61, Quaternion q62, Quaternion q63, Quaternion q64, Quaternion q65,
        Quaternion q66, Quaternion q67, Quaternion q68, Quaternion q69)
    {
        Quaternion[] turns = { q0, q1, q2, q3, q4, q5, q6, q7, q8, q9, q10, q11, q12, q13, q14, q15, q16,
                               q17, q18, q19, q20, q21, q22, q23, q24, q25, q26, q27, q28, q29, q30, q31,
                               q32, q33, q34, q35, q36, q37, q38, q39, q40, q41, q42, q43, q44, q45, q46,
                               q47, q48, q49, q50, q51, q52, q53, q54, q55, q56, q57, q58, q59, q60, q61,
                               q62, q63, q64, q65, q66, q67, q68, q69 };
        int alike = 0;
        for (int i = 0; i < turns.Length; ++i)
        {
            Quaternion sent = NthTurn(i);
            alike += turns[i].x == sent.x && turns[i].y == sent.y && turns[i].z == sent.z && turns[i].w == sent.w ? 1 : 0;
        }
        Debug.Log("game: turned " + alike + " of " + turns.Length + " as sent");
        turned = true;
    }
}

public class NetworkingGame : ModuleGame
{
    // Every game of the suite starts at once, and a test may reach its game only minutes later on a
    // busy machine (the flooded server waits for its flood before the client may knock): the
    // patience is a bound for a game that would never end, not for a slow one.
    const float kSecondsToPlay = 300.0f;
    static readonly Vector3 kServerPlace = V(3.5f, -1.25f, 0.75f);

    bool m_Server;
    int m_Port;
    string m_Rendezvous;
    Transform m_Cube;
    bool m_Connecting;
    bool m_Answered;
    bool m_Joined;

    void Start()
    {
        m_Server = Application.HasARGV("gameServer");
        m_Port = int.Parse(Application.GetValueForARGV("gamePort"));
        m_Rendezvous = Application.GetValueForARGV("gameRendezvous");
        GameObject cube = GameObject.Find("Cube");
        if (cube == null || cube.GetComponent<NetworkView>() == null)
        {
            Say("no networked cube");
            Finish();
            return;
        }
        m_Cube = cube.transform;
        cube.AddComponent<CubeCalls>();
        if (!m_Server)
            return;
        NetworkConnectionError error = Network.InitializeServer(2, m_Port, false);
        Say("server started " + error);
        if (error == NetworkConnectionError.NoError)
        {
            System.IO.File.WriteAllText(m_Rendezvous + "/listening", m_Port.ToString());
            Say("server listening");
        }
        else
            Finish();
    }

    void Update()
    {
        if (m_Cube == null)
            return;
        if (OutOfPatience(kSecondsToPlay))
        {
            Say("gave up");
            Finish();
            return;
        }
        if (m_Server)
            return;
        if (!m_Connecting && System.IO.File.Exists(m_Rendezvous + "/listening"))
        {
            m_Connecting = true;
            Say("client connecting " + Network.Connect("127.0.0.1", m_Port));
        }
        if (!CubeCalls.greeted || CubeCalls.kindsHeard < CubeCalls.kKinds || !CubeCalls.turned ||
            Network.peerType != NetworkPeerType.Client)
            return;
        NetworkView view = m_Cube.GetComponent<NetworkView>();
        if (!m_Answered)
        {
            m_Answered = true;
            view.RPC("Answer", RPCMode.Server, 43);
        }
        if (Length(Minus(m_Cube.position, kServerPlace)) > 0.0f)
            return;
        Say("cube synchronised at " + F(m_Cube.position));
        Network.Disconnect();
        Finish();
    }

    void OnPlayerConnected(NetworkPlayer player)
    {
        Say("player joined " + player);
        m_Joined = true;
        m_Cube.position = kServerPlace;
        NetworkView view = m_Cube.GetComponent<NetworkView>();
        view.RPC("Greet", RPCMode.Others, 42, 0.25f, "hello client");
        view.RPC("FlagThenInfo", RPCMode.Others, true);
        view.RPC("NumberThenInfo", RPCMode.Others, -7);
        view.RPC("FractionThenInfo", RPCMode.Others, 0.375f);
        view.RPC("PlayerThenInfo", RPCMode.Others, player);
        view.RPC("ViewIDThenInfo", RPCMode.Others, view.viewID);
        view.RPC("PlaceThenInfo", RPCMode.Others, kServerPlace);
        view.RPC("TurnThenInfo", RPCMode.Others, new Quaternion { x = 0.0f, y = 0.6f, z = 0.0f, w = 0.8f });
        object[] turns = new object[70];
        for (int i = 0; i < turns.Length; ++i)
            turns[i] = CubeCalls.NthTurn(i);
        view.RPC("SeventyTurns", RPCMode.Others, turns);
    }

    void OnPlayerDisconnected(NetworkPlayer player)
    {
        Say("player left " + player);
        if (m_Joined && CubeCalls.answered)
            Finish();
    }

    void OnConnectedToServer()
    {
        Say("connected as player " + Network.player);
    }

    void OnFailedToConnect(NetworkConnectionError error)
    {
        Say("failed to connect " + error);
        Finish();
    }
}
