#pragma once
// The ZNET transport as its hosts and its worker see it: the GlobalConfig copy, the three buses all
// hosts draw packet buffers from, the worker with its thread "ZNET", and the counters of messages
// in and out. The host table, the hand-over of hosts to the worker and the routing of script calls
// build on this object.
//
// Threads: made, used and destroyed on one caller thread (the scripting main thread, or a cluster
// node's thread for a private instance). The worker only adds to the incoming message amount.

#include "Runtime/Transport/TransportBuses.h"
#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/TransportDiscovery.h"
#include "Runtime/Transport/TransportRecords.h"

#include <atomic>
#include <cstdint>

class HostTopology;
class TransportHost;
class TransportWorker;
class WebSocketHost;

// The web socket host's id: never an entry of the host table.
constexpr int kWebSocketHostId = 0xFFFE;
constexpr uint32_t kMaxTransportHosts = 16;
constexpr uint32_t kPacketStatCount = 255;

// What the transport publishes in the module interface registry while the process-wide library
// exists.
class ZNetTransportInterface
{
public:
    virtual ~ZNetTransportInterface() = default;
};

class TransportLibrary : public ZNetTransportInterface
{
public:
    // The given config, or the defaults; builds the buses and the worker, whose thread starts
    // unless ReactorModel is 2.
    explicit TransportLibrary(const GlobalConfig* config = nullptr);
    // Stops and joins the worker (unless ReactorModel is 2) before the buses go. Hosts must have
    // been destroyed first.
    ~TransportLibrary() override;
    TransportLibrary(const TransportLibrary&) = delete;
    TransportLibrary& operator=(const TransportLibrary&) = delete;

    const GlobalConfig& GetConfig() const { return m_Config; }
    TransportBuses& GetBuses() { return m_Buses; }
    TransportWorker* GetWorker() { return m_Worker; }
    bool IsStartedFlag() const { return m_Started; }

    // The process-wide library: Init makes it (a second Init keeps the first), Shutdown destroys it.
    static void Init(const GlobalConfig* config = nullptr);
    static void Shutdown();
    static bool IsStarted();
    // The process-wide library or null; scripts reach it through a call that raises the
    // Init/Shutdown NullReferenceException on null.
    static TransportLibrary* Get();

    // The host table. AddHost gives the host id or -1 (logged); RemoveHost hands an active host back
    // to the worker, whose notification frees its id.
    int AddHost(const HostTopology& topology, const char* address, uint16_t port, int minTimeout = 0,
                int maxTimeout = 0);
    bool RemoveHost(int hostId);
    bool CheckHost(int hostId, bool forbidWebSocket);
    // One notification of the worker, then the hand-over of the pending lists; false when nothing
    // is left for the worker.
    bool ProcessWorkerNotifications();
    TransportHost* GetHost(int hostId) { return hostId >= 0 && static_cast<uint32_t>(hostId) < m_HostCount ? m_Hosts[hostId] : nullptr; }
    uint32_t GetHostTableSize() const { return m_HostCount; }

    // Forwarded host operations: each checks the host first (error 1 and a neutral result when the
    // check fails).
    uint16_t Connect(int hostId, const char* address, uint16_t port, uint16_t exceptionConnectionId, uint8_t* error);
    uint16_t ConnectEndPoint(int hostId, const void* address, int addressLength, uint16_t exceptionConnectionId,
                             uint8_t* error);
    bool Disconnect(int hostId, int connectionId, uint8_t* error);
    bool Send(int hostId, int connectionId, int channelId, const void* data, int length, uint8_t* error);
    bool StartSendMulticast(int hostId, int channelId, const void* data, int length, uint8_t* error);
    bool SendMulticast(int hostId, int connectionId, uint8_t* error);
    bool FinishSendMulticast(int hostId, uint8_t* error);
    // Statistics of a connection of a UDP host (error 1 and 0 when the host check fails).
    int32_t GetCurrentRtt(int hostId, int connectionId, uint8_t* error);
    int32_t GetNetworkLostPacketNum(int hostId, int connectionId, uint8_t* error);
    int32_t GetPacketSentRate(int hostId, int connectionId, uint8_t* error);
    int32_t GetPacketReceivedRate(int hostId, int connectionId, uint8_t* error);
    int32_t GetRemotePacketReceivedRate(int hostId, int connectionId, uint8_t* error);
    int32_t GetRemoteDelayTimeMS(int hostId, int connectionId, uint32_t remoteTime, uint8_t* error);
    // Relay registration of a UDP host; a host that fails the check gives error 3 here.
    bool ConnectAsNetworkHost(int hostId, const char* relayAddress, uint16_t port, uint64_t networkId,
                              uint64_t sourceId, uint16_t nodeId, uint8_t* error);
    bool DisconnectNetworkHost(int hostId, uint8_t* error);
    int ReceiveRelayEventFromHost(int hostId, uint8_t* error);
    int ReceiveFromHost(int hostId, uint16_t* connectionId, uint8_t* channelId, void* buffer, uint16_t bufferSize,
                        uint16_t* receivedSize, uint8_t* error);
    // The next event of any host, asking each at most once and starting after the host that
    // answered last.
    int Receive(int* hostId, uint16_t* connectionId, uint8_t* channelId, void* buffer, uint16_t bufferSize,
                uint16_t* receivedSize, uint8_t* error);
    int ConnectWithSimulator();
    uint16_t ConnectToNetworkPeer(int hostId, const char* relayAddress, uint16_t port, uint16_t exceptionConnectionId,
                                  uint16_t relaySlotId, uint64_t networkId, uint64_t sourceId, uint16_t nodeId,
                                  uint32_t bytesPerSecond, float bucketSizeFactor, uint8_t* error);
    // Error 8 on the web socket host; the address text is empty when the call fails.
    bool GetConnectionInfo(int hostId, int connectionId, char* address, int addressSize, int* port,
                           uint64_t* networkId, uint16_t* relaySlotId, uint8_t* error);
    // Web socket hosts are not part of this player: always -1, logged.
    int AddWebSocketHost(const HostTopology& topology, const char* address, uint16_t port);

    // Broadcast discovery of this library (one announcement at a time) and the host accessors of
    // received announcements; every call checks the host first (error 1), the web socket host
    // refused.
    bool StartBroadcastDiscovery(int hostId, int broadcastPort, int32_t key, int32_t version, int32_t subversion,
                                 const void* payload, int payloadSize, uint32_t interval, uint8_t* error);
    void StopBroadcastDiscovery();
    bool IsBroadcastDiscoveryRunning() const;
    void SetBroadcastCredentials(int hostId, int32_t key, int32_t version, int32_t subversion, uint8_t* error);
    bool GetBroadcastConnectionInfo(int hostId, char* address, int addressSize, int* port, uint8_t* error);
    bool GetBroadcastConnectionMessage(int hostId, void* buffer, int bufferSize, int* receivedSize, uint8_t* error);
    const BroadcastDiscoveryRecord* GetBroadcastRecord() const { return m_Broadcast; }
    // Worker thread: the due round of a running discovery.
    void SendBroadcasts();

    void SetPacketStat(int direction, int packetStatId, int messages, int bytes);
    uint32_t GetPacketStat(int direction, int packetStatId) const;
    void ClearPacketStats();
    void ResetMessageAmounts();
    void SetStarted();
    void ClearStarted() { m_Started = false; }

    // Worker thread, for every received data packet: the messages it accepted.
    void AddIncomingMessageAmount(uint32_t count) { m_IncomingMessageAmount.fetch_add(count, std::memory_order_relaxed); }
    // Caller thread, for every message a host accepted for sending.
    void AddOutgoingMessageAmount() { m_OutgoingMessageAmount.fetch_add(1, std::memory_order_relaxed); }
    uint32_t GetCurrentIncomingMessageAmount() const { return m_IncomingMessageAmount.load(std::memory_order_relaxed); }
    uint32_t GetCurrentOutgoingMessageAmount() const { return m_OutgoingMessageAmount.load(std::memory_order_relaxed); }

    // The worker's smoothed step time in microseconds, truncated.
    uint32_t GetNetIOTimeuS() const;
    uint32_t GetNetworkTimestamp() const;
    // One worker step on the calling thread: the only driver under ReactorModel 2. Under the other
    // models it logs that it is meant for the poll reactor, and runs the step only while the worker's
    // thread does not (two threads in one engine would corrupt it).
    void PollReactorStep();

private:
    bool PacketSizesFit(const HostTopology& topology) const;
    void PushToWorker(TransportHost* host);
    // Pushes the host's request and counts it until the worker's notification comes back.
    bool HandToWorker(TransportHost* host);
    void FreeHost(TransportHost* host);

    TransportHost* m_Hosts[kMaxTransportHosts];
    uint32_t m_HostCount;
    uint32_t m_HostsWithWorker;
    // Sentinels of the three host lists, threaded through each host's first two words.
    TimerLink m_PendingAdd;
    TimerLink m_PendingRemove;
    TimerLink m_Active;
    TransportHost* m_ReceiveCursor;
    uint32_t m_IncomingPacketStats[kPacketStatCount];
    uint32_t m_OutgoingPacketStats[kPacketStatCount];
    uint32_t m_BroadcastAddresses[kMaxBroadcastAddresses];
    int m_BroadcastAddressCount;
    // Published to the worker once built; destroyed with the library after the worker stopped.
    std::atomic<BroadcastDiscoveryRecord*> m_Broadcast;
    GlobalConfig m_Config;
    TransportBuses m_Buses;
    TransportWorker* m_Worker;
    // The one web socket host (id 65534), or null; never in m_Hosts.
    WebSocketHost* m_WebSocketHost;
    std::atomic<uint32_t> m_IncomingMessageAmount;
    std::atomic<uint32_t> m_OutgoingMessageAmount;
    bool m_Started;
};

// The config's reactor model, a value above 2 read as 0 (the select reactor).
uint8_t EffectiveReactorModel(const GlobalConfig& config);
