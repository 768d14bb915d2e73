// The legacy networking game: two players of the sample scene on 127.0.0.1, each started with
// "-gamePort PORT" and "-gameRendezvous FOLDER", one of them also with "-gameServer". The scene's
// "Cube" carries a network view (scene view id, observing the cube's transform); both players put
// CubeCalls beside it, whose RPCs the other side calls.
//   server: starts a server for two players on the port and, once it listens, leaves the file
//           "listening" in the rendezvous folder. When a player joins it says its id, moves the
//           cube to (3.5, -1.25, 0.75) and calls "Greet" on the other players with 42, 0.25 and
//           "hello client". It says what the client's "Answer" brought, and quits when the client
//           has left.
//   client: waits for the rendezvous file, connects and, once connected, waits for the greeting;
//           then answers the server with 43 and waits until the state synchronisation has brought
//           the cube where the server put it, says where that is and leaves.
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
            System.IO.File.WriteAllText(m_Rendezvous + "/listening", m_Port.ToString());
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
        if (!CubeCalls.greeted || Network.peerType != NetworkPeerType.Client)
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
        m_Cube.GetComponent<NetworkView>().RPC("Greet", RPCMode.Others, 42, 0.25f, "hello client");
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
