#pragma once
// The private ZNET transports of a cluster node. A master opens one host that every slave connects
// to; each slave opens its own host and connects to the master's. Every node has its own
// TransportLibrary (worker thread "ZNET", waking every millisecond), apart from the one scripts
// use, so that scripts cannot disturb the frame synchronisation and it cannot disturb them.
//
// Channels: 0 the start message ('S', once), 1 the acknowledgements (0x01, every frame), 2 the
// sync data block (reliable and fragmented, every frame).
//
// Threads: made, used and destroyed on the thread that runs the node's Sync (the main thread).
// The waits poll the host, reading every event it has before they sleep 1 ms: the events a wait
// does not use (a broadcast, a message on another channel) are passed over, and the one it waits
// for is never left behind others for a sleep each. The start handshake has no time-out of its
// own, but ends when the slave's connection to its master does.
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>
#include <string>

class TransportLibrary;

// Splits "host:port" (a scheme such as "udp://" before the host is skipped). The host text is
// empty for '*' (any local address) and the port 0 for '*'. False, logged, for a text without ':'
// ("Invalid IP format"), or with characters other than digits, '*' and '.', a port text of more
// than 5 characters, or a text of 128 characters or more ("Invalid IP or Port").
bool ParseClusterAddress(const char* text, std::string& host, uint16_t& port);

enum
{
    kClusterStartChannel = 0,
    kClusterAckChannel = 1,
    kClusterSyncChannel = 2,
    // A slave's stored server address holds at most this many characters.
    kClusterMaxAddressLength = 127,
    kClusterInitialReceiveSize = 64,
};

class ClusterTransport
{
public:
    // The private library: the default GlobalConfig with a 1 ms wake-up and the node's packet size.
    explicit ClusterTransport(int packetSize);
    virtual ~ClusterTransport();
    ClusterTransport(const ClusterTransport&) = delete;
    ClusterTransport& operator=(const ClusterTransport&) = delete;

    // The node's host on the private library: three channels (QoS 3, 3, 4), long acknowledgements,
    // a 100 s disconnect time-out and a 1 ms update, for connectionCount peers. -1 when the address
    // does not parse or the transport refuses the host (both logged).
    int OpenHost(const char* address, int connectionCount, int packetSize, int fragmentSize);

    TransportLibrary* GetLibrary() { return m_Transport; }
    // How often the waits slept for want of an event, since the transport was made. Any thread: a
    // test reads it while a wait runs, and a wait that sleeps with its answer already queued has
    // passed over it.
    uint32_t GetPollSleeps() const { return m_PollSleeps.load(std::memory_order_relaxed); }
    // How often the waits read their host, since the transport was made. Any thread: a wait whose
    // answers are queued reads each at most twice (once more to grow its buffer), so one that reads
    // more spins on what it cannot take.
    uint32_t GetHostReads() const { return m_HostReads.load(std::memory_order_relaxed); }

protected:
    // The sleep between two polls of a host that had nothing for the caller.
    void PollSleep();
    // The next event of the host, counted.
    int ReadHost(int hostId, uint16_t* connectionId, uint8_t* channelId, void* buffer, uint16_t bufferSize,
                 uint16_t* receivedSize, uint8_t* error);

    TransportLibrary* m_Transport;
    std::atomic<uint32_t> m_PollSleeps{0};
    std::atomic<uint32_t> m_HostReads{0};
};

class ClusterMasterTransport : public ClusterTransport
{
public:
    ClusterMasterTransport(const char* address, int slaveCount, int packetSize, int fragmentSize);

    // Blocks until count slaves have connected or one disconnects; no time-out. Returns at once
    // when the host could not be opened, since no slave can ever arrive.
    void WaitForSubscribers(int count);
    void SendStart();
    // The block on channel 2 to every client, in order of arrival.
    void Publish(const dynamic_array<uint8_t>& block);
    // Until every client acknowledged or the time-out passed; clients that did not answer in time
    // or disconnected leave the client list for good.
    void WaitForAcks(int timeoutMs);

    int GetHostId() const { return m_HostId; }
    const dynamic_array<int32_t>& GetClients() const { return m_Clients; }

private:
    int m_HostId;
    dynamic_array<int32_t> m_Clients;
};

class ClusterSlaveTransport : public ClusterTransport
{
public:
    ClusterSlaveTransport(const char* serverAddress, const char* localAddress, int packetSize, int fragmentSize);
    // Disconnects from the master first.
    ~ClusterSlaveTransport() override;

    // Connects to the master; nothing is sent when its address does not parse.
    void Subscribe();
    // Blocks until the master's start message arrives (true); no time-out. True at once when there
    // is no host or no connection to wait on. False, logged with the connection's error, when the
    // connection to the master closes first: no start can come any more.
    bool ListenForStart();
    // The next sync block into buffer (resized to its length), growing the receive size to 1.1
    // times a message that does not fit. False, logged, when nothing came within the time-out.
    bool ReceiveSyncData(dynamic_array<uint8_t>& buffer, int timeoutMs);
    void SendAck();
    void Unsubscribe();

    int GetHostId() const { return m_HostId; }
    int GetReceiveSize() const { return m_ReceiveSize; }
    const std::string& GetServerAddress() const { return m_ServerAddress; }

private:
    std::string m_ServerAddress;
    int m_ReceiveSize;
    int m_ConnectionId;
    int m_HostId;
    bool m_Subscribed;
};

// Logs "<step> ZNET Error code: <error>" as an error when error is not 0.
void LogClusterTransportError(const char* step, uint8_t error);
