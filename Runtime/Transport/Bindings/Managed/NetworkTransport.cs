// The ZNET transport as scripts use it: the plain configuration classes a game fills, the internal
// classes that carry each configuration into a native record (its first field holds the record,
// so nothing may come before it), and the public forms of the transport calls. The bound members
// come from the binding manifest of area 81.
using System;
using System.Collections.Generic;

namespace ZanthEngine.Networking
{
    public enum NetworkEventType
    {
        DataEvent = 0,
        ConnectEvent = 1,
        DisconnectEvent = 2,
        Nothing = 3,
        BroadcastEvent = 4,
    }

    public enum QosType
    {
        Unreliable = 0,
        UnreliableFragmented = 1,
        UnreliableSequenced = 2,
        Reliable = 3,
        ReliableFragmented = 4,
        ReliableSequenced = 5,
        StateUpdate = 6,
        ReliableStateUpdate = 7,
        AllCostDelivery = 8,
    }

    public enum NetworkError
    {
        Ok = 0,
        WrongHost = 1,
        WrongConnection = 2,
        WrongChannel = 3,
        NoResources = 4,
        BadMessage = 5,
        Timeout = 6,
        MessageToLong = 7,
        WrongOperation = 8,
        VersionMismatch = 9,
        CRCMismatch = 10,
    }

    public enum ReactorModel
    {
        SelectReactor = 0,
        FixRateReactor = 1,
        PollReactor = 2,
    }

    public class ChannelQOS
    {
        QosType m_Type;

        public ChannelQOS(QosType value) { m_Type = value; }
        public ChannelQOS() { m_Type = QosType.Unreliable; }
        public ChannelQOS(ChannelQOS channel) { m_Type = channel.m_Type; }

        public QosType QOS { get { return m_Type; } }
    }

    public class ConnectionConfig
    {
        const int kMaxChannelCount = 255;

        List<ChannelQOS> m_Channels = new List<ChannelQOS>();

        public ushort PacketSize = 1500;
        public ushort FragmentSize = 500;
        public uint ResendTimeout = 1200;
        public uint DisconnectTimeout = 2000;
        public uint ConnectTimeout = 2000;
        public uint MinUpdateTimeout = 10;
        public uint PingTimeout = 500;
        public uint ReducedPingTimeout = 100;
        public uint AllCostTimeout = 20;
        public byte NetworkDropThreshold = 5;
        public byte OverflowDropThreshold = 5;
        public byte MaxConnectionAttempt = 10;
        public uint AckDelay = 33;
        public ushort MaxCombinedReliableMessageSize = 100;
        public ushort MaxCombinedReliableMessageCount = 10;
        public ushort MaxSentMessageQueueSize = 1024;
        public bool IsAcksLong;
        public bool UsePlatformSpecificProtocols;
        public ushort WebSocketReceiveBufferMaxSize;

        public ConnectionConfig() {}

        public ConnectionConfig(ConnectionConfig config)
        {
            if (config == null)
                throw new NullReferenceException("config is not defined");
            PacketSize = config.PacketSize;
            FragmentSize = config.FragmentSize;
            ResendTimeout = config.ResendTimeout;
            DisconnectTimeout = config.DisconnectTimeout;
            ConnectTimeout = config.ConnectTimeout;
            MinUpdateTimeout = config.MinUpdateTimeout;
            PingTimeout = config.PingTimeout;
            ReducedPingTimeout = config.ReducedPingTimeout;
            AllCostTimeout = config.AllCostTimeout;
            NetworkDropThreshold = config.NetworkDropThreshold;
            OverflowDropThreshold = config.OverflowDropThreshold;
            MaxConnectionAttempt = config.MaxConnectionAttempt;
            AckDelay = config.AckDelay;
            MaxCombinedReliableMessageSize = config.MaxCombinedReliableMessageSize;
            MaxCombinedReliableMessageCount = config.MaxCombinedReliableMessageCount;
            MaxSentMessageQueueSize = config.MaxSentMessageQueueSize;
            IsAcksLong = config.IsAcksLong;
            UsePlatformSpecificProtocols = config.UsePlatformSpecificProtocols;
            WebSocketReceiveBufferMaxSize = config.WebSocketReceiveBufferMaxSize;
            foreach (ChannelQOS channel in config.m_Channels)
                m_Channels.Add(new ChannelQOS(channel));
        }

        public int ChannelCount { get { return m_Channels.Count; } }
        public List<ChannelQOS> Channels { get { return m_Channels; } }

        public byte AddChannel(QosType value)
        {
            if (m_Channels.Count >= kMaxChannelCount)
                throw new ArgumentOutOfRangeException("Channels Count should be less than 256");
            if (!Enum.IsDefined(typeof(QosType), value))
                throw new ArgumentOutOfRangeException("requested qos type doesn't exist: " + (int)value);
            m_Channels.Add(new ChannelQOS(value));
            return (byte)(m_Channels.Count - 1);
        }

        public QosType GetChannel(byte idx)
        {
            if (idx >= m_Channels.Count)
                throw new ArgumentOutOfRangeException("requested index greater than maximum channels count");
            return m_Channels[idx].QOS;
        }
    }

    public class HostTopology
    {
        ConnectionConfig m_DefConfig;
        int m_MaxDefConnections;
        List<ConnectionConfig> m_SpecialConnections = new List<ConnectionConfig>();

        public ushort ReceivedMessagePoolSize = 1024;
        public ushort SentMessagePoolSize = 1024;
        public float MessagePoolSizeGrowthFactor = 0.75f;

        public HostTopology(ConnectionConfig defaultConfig, int maxDefaultConnections)
        {
            if (defaultConfig == null)
                throw new NullReferenceException("config is not defined");
            // The count is checked where the host is made (AddHost), with the transport's message.
            m_DefConfig = new ConnectionConfig(defaultConfig);
            m_MaxDefConnections = maxDefaultConnections;
        }

        public ConnectionConfig DefaultConfig { get { return m_DefConfig; } }
        public int MaxDefaultConnections { get { return m_MaxDefConnections; } }
        public int SpecialConnectionConfigsCount { get { return m_SpecialConnections.Count; } }
        public List<ConnectionConfig> SpecialConnectionConfigs { get { return m_SpecialConnections; } }

        public ConnectionConfig GetSpecialConnectionConfig(int i)
        {
            if (i > m_SpecialConnections.Count || i == 0)
                throw new ArgumentException("special configuration index is out of valid range");
            return m_SpecialConnections[i - 1];
        }

        // The special configuration's connection id (its 1-based place).
        public int AddSpecialConnectionConfig(ConnectionConfig config)
        {
            m_SpecialConnections.Add(new ConnectionConfig(config));
            return m_SpecialConnections.Count;
        }
    }

    public class GlobalConfig
    {
        public uint ThreadAwakeTimeout = 10;
        public ReactorModel ReactorModel = ReactorModel.SelectReactor;
        public ushort ReactorMaximumReceivedMessages = 1024;
        public ushort ReactorMaximumSentMessages = 1024;
        public ushort MaxPacketSize = 2000;
    }

    public partial class GlobalConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public GlobalConfigInternal(GlobalConfig config)
        {
            InitWrapper();
            InitThreadAwakeTimeout(config.ThreadAwakeTimeout);
            InitReactorModel((byte)config.ReactorModel);
            InitReactorMaximumReceivedMessages(config.ReactorMaximumReceivedMessages);
            InitReactorMaximumSentMessages(config.ReactorMaximumSentMessages);
            InitMaxPacketSize(config.MaxPacketSize);
        }

        ~GlobalConfigInternal() { Dispose(); }
    }

    public partial class ConnectionConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        // An empty record with the defaults, for building a configuration call by call.
        public ConnectionConfigInternal() { InitWrapper(); }

        public ConnectionConfigInternal(ConnectionConfig config)
        {
            if (config == null)
                throw new NullReferenceException("config is not defined");
            InitWrapper();
            InitPacketSize(config.PacketSize);
            InitFragmentSize(config.FragmentSize);
            InitResendTimeout(config.ResendTimeout);
            InitDisconnectTimeout(config.DisconnectTimeout);
            InitConnectTimeout(config.ConnectTimeout);
            InitMinUpdateTimeout(config.MinUpdateTimeout);
            InitPingTimeout(config.PingTimeout);
            InitReducedPingTimeout(config.ReducedPingTimeout);
            InitAllCostTimeout(config.AllCostTimeout);
            InitNetworkDropThreshold(config.NetworkDropThreshold);
            InitOverflowDropThreshold(config.OverflowDropThreshold);
            InitMaxConnectionAttempt(config.MaxConnectionAttempt);
            InitAckDelay(config.AckDelay);
            InitMaxCombinedReliableMessageSize(config.MaxCombinedReliableMessageSize);
            InitMaxCombinedReliableMessageCount(config.MaxCombinedReliableMessageCount);
            InitMaxSentMessageQueueSize(config.MaxSentMessageQueueSize);
            InitWebSocketReceiveBufferMaxSize(config.WebSocketReceiveBufferMaxSize);
            InitUsePlatformSpecificProtocols(config.UsePlatformSpecificProtocols);
            for (int i = 0; i < config.ChannelCount; ++i)
                AddChannel(config.GetChannel((byte)i));
            // After the channels: the long acknowledgements follow from a reliable channel.
            InitIsAcksLong(config.IsAcksLong);
        }

        ~ConnectionConfigInternal() { Dispose(); }
    }

    public partial class HostTopologyInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public HostTopologyInternal(HostTopology topology)
        {
            ConnectionConfigInternal defaultConfig = new ConnectionConfigInternal(topology.DefaultConfig);
            try
            {
                InitWrapper(defaultConfig, topology.MaxDefaultConnections);
            }
            finally
            {
                defaultConfig.Dispose();
            }
            for (int i = 1; i <= topology.SpecialConnectionConfigsCount; ++i)
            {
                ConnectionConfigInternal special = new ConnectionConfigInternal(topology.GetSpecialConnectionConfig(i));
                try
                {
                    AddSpecialConnectionConfigWrapper(special);
                }
                finally
                {
                    special.Dispose();
                }
            }
            InitReceivedPoolSize(topology.ReceivedMessagePoolSize);
            InitSentMessagePoolSize(topology.SentMessagePoolSize);
            InitMessagePoolSizeGrowthFactor(topology.MessagePoolSizeGrowthFactor);
        }

        ~HostTopologyInternal() { Dispose(); }
    }

    public partial class ConnectionSimulatorConfig : IDisposable
    {
        internal IntPtr m_Ptr;

        ~ConnectionSimulatorConfig() { Dispose(); }
    }

    public partial class NetworkTransport
    {
        NetworkTransport() {}

        public static void Init()
        {
            InitWithNoParameters();
        }

        public static void Init(GlobalConfig config)
        {
            GlobalConfigInternal record = new GlobalConfigInternal(config);
            try
            {
                InitWithParameters(record);
            }
            finally
            {
                record.Dispose();
            }
        }

        public static int AddHost(HostTopology topology, int port, string ip)
        {
            return AddHostWithSimulator(topology, 0, 0, port, ip);
        }

        public static int AddHost(HostTopology topology, int port)
        {
            return AddHost(topology, port, null);
        }

        public static int AddHost(HostTopology topology)
        {
            return AddHost(topology, 0, null);
        }

        // Time-outs other than 0 ask for the network simulation, which players refuse.
        public static int AddHostWithSimulator(HostTopology topology, int minTimeout, int maxTimeout, int port, string ip)
        {
            if (topology == null)
                throw new NullReferenceException("topology is not defined");
            HostTopologyInternal record = new HostTopologyInternal(topology);
            try
            {
                return ip == null ? AddHostWrapperWithoutIp(record, port, minTimeout, maxTimeout)
                                  : AddHostWrapper(record, ip, port, minTimeout, maxTimeout);
            }
            finally
            {
                record.Dispose();
            }
        }

        public static int AddWebsocketHost(HostTopology topology, int port, string ip)
        {
            if (topology == null)
                throw new NullReferenceException("topology is not defined");
            HostTopologyInternal record = new HostTopologyInternal(topology);
            try
            {
                return ip == null ? AddWsHostWrapperWithoutIp(record, port) : AddWsHostWrapper(record, ip, port);
            }
            finally
            {
                record.Dispose();
            }
        }

        public static bool Send(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error)
        {
            if (buffer == null)
                throw new NullReferenceException("send buffer is not initialized");
            return SendWrapper(hostId, connectionId, channelId, buffer, size, out error);
        }

        public static bool StartBroadcastDiscovery(int hostId, int broadcastPort, int key, int version, int subversion,
                                                   byte[] buffer, int size, int timeout, out byte error)
        {
            if (buffer == null)
                return StartBroadcastDiscoveryWithoutData(hostId, broadcastPort, key, version, subversion, timeout, out error);
            return StartBroadcastDiscoveryWithData(hostId, broadcastPort, key, version, subversion, buffer, size, timeout,
                                                   out error);
        }
    }
}
