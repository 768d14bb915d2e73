// The scripting face of legacy networking: the Network class, players, view ids, network views,
// the message info of RPCs and state updates, the bit stream of "OnSerializeNetworkView", the master
// server's host list and Ping. The extern members are generated from the binding manifests of
// areas 55 and 56; what is written here wraps them in the shapes scripts use.
using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    public enum NetworkPeerType { Disconnected = 0, Server = 1, Client = 2, Connecting = 3 }

    public enum NetworkLogLevel { Off = 0, Informational = 1, Full = 3 }

    public enum NetworkStateSynchronization { Off = 0, ReliableDeltaCompressed = 1, Unreliable = 2 }

    public enum RPCMode { Server = 0, Others = 1, OthersBuffered = 5, All = 2, AllBuffered = 6 }

    public enum NetworkConnectionError
    {
        InternalDirectConnectFailed = -5,
        EmptyConnectTarget = -4,
        IncorrectParameters = -3,
        CreateSocketOrThreadFailure = -2,
        AlreadyConnectedToAnotherServer = -1,
        NoError = 0,
        ConnectionFailed = 15,
        TooManyConnectedPlayers = 18,
        RSAPublicKeyMismatch = 21,
        ConnectionBanned = 22,
        InvalidPassword = 23,
        NATTargetNotConnected = 69,
        NATTargetConnectionLost = 71,
        NATPunchthroughFailed = 73
    }

    public enum NetworkDisconnection { LostConnection = 20, Disconnected = 19 }

    public enum MasterServerEvent
    {
        RegistrationFailedGameType = 0,
        RegistrationFailedGameName = 1,
        RegistrationFailedNoServer = 2,
        RegistrationSucceeded = 3,
        HostListReceived = 4
    }

    public enum ConnectionTesterStatus
    {
        Error = -2,
        Undetermined = -1,
        PublicIPIsConnectable = 2,
        PublicIPPortBlocked = 3,
        PublicIPNoServerStarted = 4,
        LimitedNATPunchthroughPortRestricted = 5,
        LimitedNATPunchthroughSymmetric = 6,
        NATpunchthroughFullCone = 7,
        NATpunchthroughAddressRestrictedCone = 8
    }

    public sealed partial class Network
    {
        public static NetworkConnectionError InitializeServer(int connections, int listenPort)
        {
            return Internal_InitializeServerDeprecated(connections, listenPort);
        }

        public static NetworkConnectionError Connect(string IP, int remotePort)
        {
            return Internal_ConnectToSingleIP(IP, remotePort, 0, "");
        }

        public static NetworkConnectionError Connect(string IP, int remotePort, string password)
        {
            return Internal_ConnectToSingleIP(IP, remotePort, 0, password);
        }

        public static NetworkConnectionError Connect(string[] IPs, int remotePort)
        {
            return Internal_ConnectToIPs(IPs, remotePort, 0, "");
        }

        public static NetworkConnectionError Connect(string GUID)
        {
            return Internal_ConnectToGuid(GUID, "");
        }

        public static NetworkConnectionError Connect(string GUID, string password)
        {
            return Internal_ConnectToGuid(GUID, password);
        }

        public static NetworkConnectionError Connect(HostData hostData)
        {
            if (hostData == null)
                throw new NullReferenceException();
            if (hostData.guid != null && hostData.guid.Length > 0 && hostData.useNat)
                return Connect(hostData.guid);
            return Internal_ConnectToIPs(hostData.ip, hostData.port, 0, "");
        }

        public static void Disconnect() { Disconnect(200); }

        public static void CloseConnection(NetworkPlayer target, bool sendDisconnectionNotification)
        {
            INTERNAL_CALL_CloseConnection(ref target, sendDisconnectionNotification);
        }

        public static NetworkPlayer player
        {
            get { NetworkPlayer result; result.index = Internal_GetPlayer(); return result; }
        }

        public static double time
        {
            get { double t; Internal_GetTime(out t); return t; }
        }

        public static NetworkViewID AllocateViewID()
        {
            NetworkViewID id;
            Internal_AllocateViewID(out id);
            return id;
        }

        public static Object Instantiate(Object prefab, Vector3 position, Quaternion rotation, int group)
        {
            return INTERNAL_CALL_Instantiate(prefab, ref position, ref rotation, group);
        }

        public static void Destroy(NetworkViewID viewID) { INTERNAL_CALL_Destroy(ref viewID); }

        public static void Destroy(GameObject gameObject)
        {
            if (gameObject == null)
                return;
            NetworkView view = gameObject.GetComponent(typeof(NetworkView)) as NetworkView;
            if (view != null)
                Destroy(view.viewID);
            else
                Debug.LogError("Couldn't destroy game object because no network view is attached to it.");
        }

        public static void DestroyPlayerObjects(NetworkPlayer playerID) { INTERNAL_CALL_DestroyPlayerObjects(ref playerID); }

        public static void RemoveRPCs(NetworkPlayer playerID) { Internal_RemoveRPCs(playerID, NetworkViewID.unassigned, 0xFFFFFFFFu); }

        public static void RemoveRPCs(NetworkPlayer playerID, int group)
        {
            Internal_RemoveRPCs(playerID, NetworkViewID.unassigned, 1u << group);
        }

        public static void RemoveRPCs(NetworkViewID viewID)
        {
            Internal_RemoveRPCs(NetworkPlayer.unassigned, viewID, 0xFFFFFFFFu);
        }

        public static void RemoveRPCsInGroup(int group)
        {
            Internal_RemoveRPCs(NetworkPlayer.unassigned, NetworkViewID.unassigned, 1u << group);
        }

        static void Internal_RemoveRPCs(NetworkPlayer playerID, NetworkViewID viewID, uint channelMask)
        {
            INTERNAL_CALL_Internal_RemoveRPCs(ref playerID, ref viewID, channelMask);
        }

        public static void SetSendingEnabled(int group, bool enabled) { Internal_SetSendingGlobal(group, enabled); }

        public static void SetSendingEnabled(NetworkPlayer player, int group, bool enabled)
        {
            INTERNAL_CALL_Internal_SetSendingSpecific(ref player, group, enabled);
        }

        public static void SetReceivingEnabled(NetworkPlayer player, int group, bool enabled)
        {
            INTERNAL_CALL_SetReceivingEnabled(ref player, group, enabled);
        }

        public static int GetLastPing(NetworkPlayer player) { return INTERNAL_CALL_GetLastPing(ref player); }

        public static int GetAveragePing(NetworkPlayer player) { return INTERNAL_CALL_GetAveragePing(ref player); }

        public static ConnectionTesterStatus TestConnection() { return TestConnection(false); }

        public static ConnectionTesterStatus TestConnectionNAT() { return TestConnectionNAT(false); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct NetworkPlayer
    {
        internal int index;

        public NetworkPlayer(string ip, int port)
        {
            Debug.LogError("Not yet implemented");
            index = 0;
        }

        internal static NetworkPlayer unassigned
        {
            get { NetworkPlayer result; result.index = -1; return result; }
        }

        public string ipAddress
        {
            get { return index == Internal_GetPlayerIndex() ? Internal_GetLocalIP() : Internal_GetIPAddress(index); }
        }

        public int port
        {
            get { return index == Internal_GetPlayerIndex() ? Internal_GetLocalPort() : Internal_GetPort(index); }
        }

        public string guid
        {
            get { return index == Internal_GetPlayerIndex() ? Internal_GetLocalGUID() : Internal_GetGUID(index); }
        }

        public string externalIP { get { return Internal_GetExternalIP(); } }

        public int externalPort { get { return Internal_GetExternalPort(); } }

        public static bool operator==(NetworkPlayer lhs, NetworkPlayer rhs) { return lhs.index == rhs.index; }

        public static bool operator!=(NetworkPlayer lhs, NetworkPlayer rhs) { return lhs.index != rhs.index; }

        public override int GetHashCode() { return index.GetHashCode(); }

        public override bool Equals(object other)
        {
            return other is NetworkPlayer && ((NetworkPlayer)other).index == index;
        }

        public override string ToString() { return index.ToString(); }
    }

    // The three words of a view id: level prefix, id and type.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct NetworkViewID
    {
        int a;
        int b;
        int c;

        public static NetworkViewID unassigned
        {
            get { NetworkViewID value; INTERNAL_get_unassigned(out value); return value; }
        }

        public bool isMine { get { return INTERNAL_CALL_Internal_IsMine(ref this); } }

        public NetworkPlayer owner
        {
            get { NetworkPlayer player; INTERNAL_CALL_Internal_GetOwner(ref this, out player); return player; }
        }

        public static bool operator==(NetworkViewID lhs, NetworkViewID rhs) { return INTERNAL_CALL_Internal_Compare(ref lhs, ref rhs); }

        public static bool operator!=(NetworkViewID lhs, NetworkViewID rhs) { return !INTERNAL_CALL_Internal_Compare(ref lhs, ref rhs); }

        public override int GetHashCode() { return a ^ b ^ c; }

        public override bool Equals(object other)
        {
            if (!(other is NetworkViewID))
                return false;
            NetworkViewID rhs = (NetworkViewID)other;
            return INTERNAL_CALL_Internal_Compare(ref this, ref rhs);
        }

        public override string ToString() { return INTERNAL_CALL_Internal_GetString(ref this); }
    }

    public sealed partial class NetworkView : Behaviour
    {
        public void RPC(string name, RPCMode mode, params object[] args) { Internal_RPC(name, (int)mode, args); }

        public void RPC(string name, NetworkPlayer target, params object[] args)
        {
            INTERNAL_CALL_Internal_RPC_Target(name, ref target, args);
        }

        public NetworkViewID viewID
        {
            get { NetworkViewID id; Internal_GetViewID(out id); return id; }
            set { INTERNAL_CALL_Internal_SetViewID(ref value); }
        }

        public NetworkPlayer owner { get { return viewID.owner; } }

        public bool isMine { get { return viewID.isMine; } }

        public bool SetScope(NetworkPlayer player, bool relevancy) { return INTERNAL_CALL_SetScope(ref player, relevancy); }

        public static NetworkView Find(NetworkViewID viewID) { return INTERNAL_CALL_Find(ref viewID); }
    }

    // Shares its layout with the engine's: the time, the sending player and the view id.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct NetworkMessageInfo
    {
        double m_TimeStamp;
        NetworkPlayer m_Sender;
        NetworkViewID m_ViewID;

        public double timestamp { get { return m_TimeStamp; } }

        public NetworkPlayer sender { get { return m_Sender; } }

        public NetworkView networkView
        {
            get
            {
                if (m_ViewID == NetworkViewID.unassigned)
                {
                    Debug.LogError("No NetworkView is assigned to this NetworkMessageInfo object. Note that this is expected in OnNetworkInstantiate().");
                    return NullNetworkView();
                }
                return NetworkView.Find(m_ViewID);
            }
        }
    }

    // Valid only during the "OnSerializeNetworkView" call that hands it over: the engine clears the
    // packer in its first field afterwards.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class BitStream
    {
        internal IntPtr m_Ptr;

        public void Serialize(ref bool value)
        {
            int number = value ? 1 : 0;
            Serializeb(ref number);
            value = number != 0;
        }

        public void Serialize(ref char value) { Serializec(ref value); }

        public void Serialize(ref short value) { Serializes(ref value); }

        public void Serialize(ref int value) { Serializei(ref value); }

        public void Serialize(ref float value) { Serializef(ref value, 0.00001f); }

        public void Serialize(ref float value, float maxDelta) { Serializef(ref value, maxDelta); }

        public void Serialize(ref Vector3 value) { INTERNAL_CALL_Serializev(ref value, 0.00001f); }

        public void Serialize(ref Vector3 value, float maxDelta) { INTERNAL_CALL_Serializev(ref value, maxDelta); }

        public void Serialize(ref Quaternion value) { INTERNAL_CALL_Serializeq(ref value, 0.00001f); }

        public void Serialize(ref Quaternion value, float maxDelta) { INTERNAL_CALL_Serializeq(ref value, maxDelta); }

        public void Serialize(ref NetworkViewID viewID) { INTERNAL_CALL_Serializen(ref viewID); }

        public void Serialize(ref NetworkPlayer value)
        {
            int index = value.index;
            Serializei(ref index);
            value.index = index;
        }
    }

    // One host of the master server's list; the engine fills the fields in this order.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class HostData
    {
        int m_Nat;
        string m_GameType;
        string m_GameName;
        int m_ConnectedPlayers;
        int m_PlayerLimit;
        string[] m_IP;
        int m_Port;
        int m_PasswordProtected;
        string m_Comment;
        string m_GUID;

        public bool useNat { get { return m_Nat != 0; } set { m_Nat = value ? 1 : 0; } }
        public string gameType { get { return m_GameType; } set { m_GameType = value; } }
        public string gameName { get { return m_GameName; } set { m_GameName = value; } }
        public int connectedPlayers { get { return m_ConnectedPlayers; } set { m_ConnectedPlayers = value; } }
        public int playerLimit { get { return m_PlayerLimit; } set { m_PlayerLimit = value; } }
        public string[] ip { get { return m_IP; } set { m_IP = value; } }
        public int port { get { return m_Port; } set { m_Port = value; } }
        public bool passwordProtected { get { return m_PasswordProtected != 0; } set { m_PasswordProtected = value ? 1 : 0; } }
        public string comment { get { return m_Comment; } set { m_Comment = value; } }
        public string guid { get { return m_GUID; } set { m_GUID = value; } }
    }

    public sealed partial class MasterServer
    {
        public static void RegisterHost(string gameTypeName, string gameName) { RegisterHost(gameTypeName, gameName, ""); }
    }

    // The native ping in the first field; null before the constructor and after DestroyPing.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Ping
    {
        internal IntPtr m_Ptr;

        ~Ping() { DestroyPing(); }
    }
}
