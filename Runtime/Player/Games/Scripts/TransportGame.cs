// The ZNET game: two players on 127.0.0.1, each started with "-gamePort PORT" and
// "-gameRendezvous FOLDER", one of them also with "-gameServer". Both hosts share one
// configuration: channel 0 reliable, channel 1 reliable and fragmented, fragments of 500 bytes.
//   server: opens its host on the port and, once it is open, leaves the file "listening" in the
//           rendezvous folder; it says every event it receives (type, connection id, channel,
//           size) and what each
//           message held, answers with "welcome" on channel 0 once both the text and the 3000
//           bytes have come, and quits when its client has gone. The client leaves when the answer
//           comes, dropping whatever it has not yet delivered, so the answer waits for both: the
//           fragments of channel 1 may come frames after the text.
//   client: waits for the rendezvous file, opens a host on a port the system picks, connects;
//           once connected it sends the text "hello over znet" on channel 0 and 3000 bytes, byte
//           i being (7 i) mod 251, on channel 1; when the answer has come it says it, disconnects
//           and quits once its host has sent the disconnection (its own disconnect event).
// With "-gameRelay" both meet through a relay server on 127.0.0.1 whose port the file "relay" of
// the rendezvous folder gives once it runs: the server registers its host there as node 7 of
// network 11 and leaves "listening" once the relay has answered; the client connects to that node
// through the relay. A relayed connection answers its host's first ping one reduced ping time
// after it, here a second. With "-gameLinkPatience MS" both sides' offers and links wait that long
// (the connect and disconnect time-outs, which both sides' configurations must share): a client
// whose answer a test holds back still proves its offer, and its link outlives the silence.
using System.Text;
using ZanthEngine;
using ZanthEngine.Networking;

public class TransportGame : ModuleGame
{
    const float kSecondsToPlay = 60.0f;
    const int kPatternSize = 3000;
    const string kGreeting = "hello over znet";

    const ulong kRelayNetwork = 11;
    const ushort kRelayNode = 7;

    bool m_Server;
    bool m_Relayed;
    bool m_Registering;
    bool m_Registered;
    int m_Port;
    string m_Rendezvous;
    int m_Host = -1;
    int m_Connection = -1;
    bool m_Connecting;
    bool m_Answered;
    bool m_HeardText;
    bool m_HeardPattern;
    bool m_Ended;
    readonly byte[] m_Buffer = new byte[4096];

    void Start()
    {
        m_Server = Application.HasARGV("gameServer");
        m_Relayed = Application.HasARGV("gameRelay");
        m_Port = int.Parse(Application.GetValueForARGV("gamePort"));
        m_Rendezvous = Application.GetValueForARGV("gameRendezvous");
        NetworkTransport.Init();
        if (!m_Server)
            return;
        m_Host = NetworkTransport.AddHost(Topology(), m_Port);
        Say("server host " + (m_Host >= 0 ? "open" : "failed"));
        if (m_Host < 0)
            End();
        else if (!m_Relayed)
            System.IO.File.WriteAllText(m_Rendezvous + "/listening", m_Port.ToString());
    }

    HostTopology Topology()
    {
        ConnectionConfig config = new ConnectionConfig();
        if (m_Relayed)
            config.ReducedPingTimeout = 1000;
        if (Application.HasARGV("gameLinkPatience"))
        {
            uint patience = uint.Parse(Application.GetValueForARGV("gameLinkPatience"));
            config.ConnectTimeout = patience;
            config.DisconnectTimeout = patience;
        }
        config.FragmentSize = 500;
        config.AddChannel(QosType.Reliable);
        config.AddChannel(QosType.ReliableFragmented);
        return new HostTopology(config, 2);
    }

    // The relay's port, once the rendezvous folder names it; 0 before.
    int RelayPort()
    {
        string file = m_Rendezvous + "/relay";
        return System.IO.File.Exists(file) ? int.Parse(System.IO.File.ReadAllText(file)) : 0;
    }

    // The server's registration at the relay: asked once the relay runs, told once it answers.
    void Register()
    {
        byte error;
        if (!m_Registering)
        {
            int relay = RelayPort();
            if (relay == 0)
                return;
            m_Registering = true;
            NetworkTransport.ConnectAsNetworkHost(m_Host, "127.0.0.1", relay, kRelayNetwork, 22, kRelayNode, out error);
            Say("server registering " + (NetworkError)error);
            return;
        }
        NetworkEventType type = NetworkTransport.ReceiveRelayEventFromHost(m_Host, out error);
        if (type == NetworkEventType.Nothing)
            return;
        m_Registered = type == NetworkEventType.ConnectEvent;
        Say("server registered " + m_Registered);
        if (m_Registered)
            System.IO.File.WriteAllText(m_Rendezvous + "/listening", m_Port.ToString());
        else
            End();
    }

    static byte Pattern(int i)
    {
        return (byte)(7 * i % 251);
    }

    void End()
    {
        m_Ended = true;
        NetworkTransport.Shutdown();
        Finish();
    }

    void Update()
    {
        if (m_Ended)
            return;
        if (OutOfPatience(kSecondsToPlay))
        {
            Say("gave up");
            End();
            return;
        }
        if (m_Server && m_Relayed && !m_Registered && m_Host >= 0)
            Register();
        if (!m_Server && !m_Connecting && System.IO.File.Exists(m_Rendezvous + "/listening"))
        {
            m_Connecting = true;
            m_Host = NetworkTransport.AddHost(Topology(), 0);
            byte error;
            if (m_Relayed)
                m_Connection = NetworkTransport.ConnectToNetworkPeer(m_Host, "127.0.0.1", RelayPort(), 0, 0, kRelayNetwork,
                                                                     33, kRelayNode, 1000000, 1.0f, out error);
            else
                m_Connection = NetworkTransport.Connect(m_Host, "127.0.0.1", m_Port, 0, out error);
            Say("client connecting " + (NetworkError)error + " as connection " + m_Connection);
        }
        if (m_Host < 0)
            return;
        while (!m_Ended)
        {
            int connection, channel, size;
            byte error;
            NetworkEventType type =
                NetworkTransport.ReceiveFromHost(m_Host, out connection, out channel, m_Buffer, m_Buffer.Length, out size, out error);
            if (type == NetworkEventType.Nothing)
                break;
            if (m_Server)
                ServerHeard(type, connection, channel, size);
            else
                ClientHeard(type, connection, channel, size);
        }
    }

    void ServerHeard(NetworkEventType type, int connection, int channel, int size)
    {
        Say("server event " + (int)type + " connection " + connection + " channel " + channel + " size " + size);
        if (type == NetworkEventType.DisconnectEvent)
        {
            End();
            return;
        }
        if (type != NetworkEventType.DataEvent)
            return;
        if (channel == 0)
        {
            Say("server text \"" + Encoding.UTF8.GetString(m_Buffer, 0, size) + "\"");
            m_HeardText = true;
        }
        else
        {
            int wrong = 0;
            for (int i = 0; i < size; ++i)
                wrong += m_Buffer[i] == Pattern(i) ? 0 : 1;
            Say("server pattern " + size + " bytes " + wrong + " wrong");
            m_HeardPattern = true;
        }
        if (m_HeardText && m_HeardPattern)
        {
            byte[] answer = Encoding.UTF8.GetBytes("welcome");
            byte error;
            NetworkTransport.Send(m_Host, connection, 0, answer, answer.Length, out error);
        }
    }

    void ClientHeard(NetworkEventType type, int connection, int channel, int size)
    {
        Say("client event " + (int)type + " connection " + connection + " channel " + channel + " size " + size);
        byte error;
        if (type == NetworkEventType.ConnectEvent)
        {
            byte[] greeting = Encoding.UTF8.GetBytes(kGreeting);
            NetworkTransport.Send(m_Host, m_Connection, 0, greeting, greeting.Length, out error);
            byte[] pattern = new byte[kPatternSize];
            for (int i = 0; i < kPatternSize; ++i)
                pattern[i] = Pattern(i);
            NetworkTransport.Send(m_Host, m_Connection, 1, pattern, pattern.Length, out error);
            return;
        }
        if (type == NetworkEventType.DisconnectEvent)
        {
            End();
            return;
        }
        if (type != NetworkEventType.DataEvent || m_Answered)
            return;
        m_Answered = true;
        Say("client answer \"" + Encoding.UTF8.GetString(m_Buffer, 0, size) + "\"");
        // The host tells the server once its worker has sent the disconnection: quitting before
        // would leave the server to hear the client go by its silence, a disconnect time-out later.
        if (!NetworkTransport.Disconnect(m_Host, m_Connection, out error))
            End();
    }
}
