#pragma once
// One ZNET UDP host as its user sees it: a fixed table of connection slots built from a
// HostTopology, two event pools ("ReceivedEventBus", "SentEventBus"), the queue of received events
// that Receive drains, one outgoing queue per connection that the worker drains, and the protocol
// engine with the host's socket. Send checks and queues messages (fragmenting them on fragmented
// channels), Receive hands out data, connect, disconnect and broadcast events, Connect and
// Disconnect start the engine's handshake and teardown.
//
// Threads: every operation here runs on one user thread (the library's caller); the worker runs
// the engine. They meet in the slots' state words (claims by compare-and-swap 1 → 0, every other
// store behind a full fence), the queues, the latest-only words and the pools. Connection id 0 is
// never a connection; ids 1..S are the special configs' slots, the rest ordinary.

#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Transport/EventQueue.h"
#include "Runtime/Transport/TransportBuses.h"
#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/TransportRecords.h"

#include <atomic>
#include <cstdint>

class ProtocolEngine;
class TransportLibrary;
struct ChannelState;
struct ConnectionRecord;
struct OrderedRing;
struct RelayHostRecord;

constexpr uint32_t kMulticastTableSize = 32;
// Messages the library accepts at most in one Send.
constexpr int kMaxTransportMessageLength = 65527;

class TransportHost
{
public:
    // The library's lists thread through these words; they come first.
    TimerLink m_LibraryLinks;
    // Set by the library's RemoveHost: every later host check refuses the host.
    bool m_RemovalRequested = false;

    // Copies the topology into its run-time form, draws the token and builds the two event pools
    // and the received queue. The host id is -1 until the library sets it.
    TransportHost(TransportLibrary* library, const HostTopology& topology, TransportBuses* buses);
    ~TransportHost();
    TransportHost(const TransportHost&) = delete;
    TransportHost& operator=(const TransportHost&) = delete;

    // AllocateConnections, then Start; false when either fails (logged).
    bool Init(const char* address, uint16_t port);
    bool AllocateConnections();
    bool Start(const char* address, uint16_t port);
    // Frees the engine and everything the host holds; buffers go back to the library's pools. Only
    // once the worker has let go of the host. Safe to call twice.
    void Destroy();

    // Queues a message; false with the error byte set (or, when the event pool is exhausted, after
    // a plain log line with the byte untouched).
    bool Send(int connectionId, int channelId, const void* data, int length, uint8_t* error);
    // The event type (0 data, 1 connect, 2 disconnect, 3 nothing, 4 broadcast). A buffer smaller
    // than the message gives type 0, error 7 and the needed size, and keeps the message for the next
    // call.
    int Receive(uint16_t* connectionId, uint8_t* channelId, void* buffer, uint16_t bufferSize, uint16_t* receivedSize,
                uint8_t* error);
    // The new connection id, 0 on failure (error byte set).
    uint16_t Connect(const char* address, uint16_t port, uint16_t exceptionConnectionId, uint8_t* error);
    uint16_t ConnectEndPoint(const void* address, int addressLength, uint16_t exceptionConnectionId, uint8_t* error);
    bool Disconnect(int connectionId, uint8_t* error);

    // One message copied once into shared buffers (one, or one per fragment on a fragmented
    // channel of the default config), then queued for any number of ordinary connections; Send and
    // Receive refuse until FinishSendMulticast lets the buffers go.
    bool StartSendMulticast(int channelId, const void* data, int length, uint8_t* error);
    bool SendMulticast(int connectionId, uint8_t* error);
    bool FinishSendMulticast(uint8_t* error);
    // Statistics of a connected connection; 0 with error 2 for any other id.
    int32_t GetCurrentRtt(int connectionId, uint8_t* error);
    int32_t GetNetworkLostPacketNum(int connectionId, uint8_t* error);
    int32_t GetPacketSentRate(int connectionId, uint8_t* error);
    int32_t GetPacketReceivedRate(int connectionId, uint8_t* error);
    int32_t GetRemotePacketReceivedRate(int connectionId, uint8_t* error);
    // How long ago, on the local clock, the peer's time stamp was; 0 for a stamp not in the past,
    // error 8 before the first ping answer gave the peer's clock.
    int32_t GetRemoteDelayTimeMS(int connectionId, uint32_t remoteTime, uint8_t* error);

    // The host's registration at a relay server: idle → registering (the engine sends the
    // requests); the engine's acceptance is reported once as event 1, its loss as event 2.
    bool ConnectAsNetworkHost(const char* relayAddress, uint16_t port, uint64_t networkId, uint64_t sourceId,
                              uint16_t nodeId, uint8_t* error);
    bool DisconnectNetworkHost(uint8_t* error);
    // 1 connected, 2 disconnected (the record is idle again), 3 nothing.
    int ReceiveRelayEventFromHost(uint8_t* error);

    // A connection to a peer behind a relay server: the record addresses the relay, keeps the
    // script's relay slot as its second slot, and starts with relay requests (the engine's part).
    // Its sends are paced to bytesPerSecond with a full bucket of bytesPerSecond × max(1, factor).
    uint16_t ConnectToNetworkPeer(const char* relayAddress, uint16_t port, uint16_t exceptionConnectionId,
                                  uint16_t relaySlotId, uint64_t networkId, uint64_t sourceId, uint16_t nodeId,
                                  uint32_t bytesPerSecond, float bucketSizeFactor, uint8_t* error);
    // The peer's address as text, its port and the relay fields of a connected connection.
    bool GetConnectionInfo(int connectionId, char* address, int addressSize, int* port, uint64_t* networkId,
                           uint16_t* relaySlotId, uint8_t* error);

    // Broadcast discovery: the credentials a received announcement must carry, and the sender and
    // payload of the announcement that Receive reported last as event 4. A host hears broadcasts
    // only once its credentials were set: one that never asked for them (a cluster's) would
    // otherwise take every broadcast of zero credentials, anyone's, for its own.
    void SetBroadcastCredentials(int32_t key, int32_t version, int32_t subversion, uint8_t* error);
    bool GetBroadcastConnectionInfo(char* address, int addressSize, int* port, uint8_t* error);
    bool GetBroadcastConnectionMessage(void* buffer, int bufferSize, int* receivedSize, uint8_t* error);

    // The shared buffer i of the prepared message, or null.
    const PacketBuffer* GetMulticastBuffer(uint32_t index) const
    {
        return index < m_MulticastCount ? m_Multicast[index] : nullptr;
    }

    // A free slot claimed 1 → 0: the asked special slot, or the first free ordinary slot when
    // exceptionConnectionId is 0. The slot id, 0 for none. Any thread.
    uint16_t ClaimConnectionSlot(uint16_t exceptionConnectionId);
    // Connect's steps up to the publication: a claimed slot whose record holds the resolved peer
    // address; 0 (logged, the slot freed again) when there is none or the address does not resolve.
    uint16_t ClaimConnectionTo(const char* address, uint16_t port, uint16_t exceptionConnectionId, uint8_t* error);
    // Releases what the user side still holds of a closed connection.
    void ResetConnection(ConnectionSlot* slot);

    int32_t GetHostId() const { return m_HostId; }
    void SetHostId(int32_t id) { m_HostId = id; }
    int32_t GetLifecycleState() const { return m_LifecycleState.load(std::memory_order_acquire); }
    void SetLifecycleState(int32_t state);
    ProtocolEngine* GetProtocolEngine() { return m_Engine; }
    TransportLibrary* GetLibrary() { return m_Library; }
    uint32_t GetToken() const { return m_Token; }
    const RuntimeHostTopology& GetTopology() const { return m_Topology; }
    uint32_t GetConnectionCount() const { return m_ConnectionCount; }
    ConnectionSlot* GetSlot(uint32_t id) { return id < m_ConnectionCount ? &m_Slots[id] : nullptr; }
    ConnectionRecord* GetConnectionRecord(uint32_t id);
    ChannelSlot* GetChannelSlot(uint32_t connectionId, uint32_t channelId);
    MessageBus& GetReceivedEventPool() { return m_ReceivedEventPool; }
    MessageBus& GetSentEventPool() { return m_SentEventPool; }
    EventQueue<TransportEvent>& GetReceivedEvents() { return m_ReceivedEvents; }
    // Whether the credentials were set and the block (key big-endian, 32 zero bytes, version and
    // subversion big-endian, as broadcasts carry them from their byte 5) is theirs. Any thread: the
    // block is compared with one whole setting, never with one being written.
    bool MatchesBroadcastCredentials(const uint8_t* block) const;
    // The broadcast events not yet taken: the worker holds each there and queues a notice, and
    // Receive takes the oldest at the notice.
    BroadcastRing& GetBroadcastRing() { return m_BroadcastRing; }
    // The broadcast event Receive reported last, until the next Receive.
    const TransportEvent* GetCurrentEvent() const { return m_CurrentEvent; }
    bool IsMulticastPrepared() const { return m_MulticastCount != 0; }
    // The host's own registration at a relay server.
    RelayHostRecord* GetRelayHostRecord() { return m_RelayHost; }

private:
    // Wires slot and record `index` to the config and to its channels, which start at channelBase.
    void InitConnectionSlot(uint32_t index, const RuntimeConnectionConfig* config, uint32_t channelBase);
    bool SendFragmented(ConnectionSlot& slot, ChannelSlot& channel, int window, const uint8_t* data, int length,
                        uint8_t* error);
    int DispatchCurrentEvent(uint16_t* connectionId, uint8_t* channelId, void* buffer, uint16_t bufferSize,
                             uint16_t* receivedSize, uint8_t* error, bool* retry);
    int ReadMessage(uint16_t* connectionId, uint8_t* channelId, void* buffer, uint16_t bufferSize,
                    uint16_t* receivedSize, uint8_t* error);
    int ReadCombinedMessage(uint16_t* connectionId, uint8_t* channelId, void* buffer, uint16_t bufferSize,
                            uint16_t* receivedSize, uint8_t* error);
    bool AddFragment(TransportEvent* event, FragmentAssembly* assembly);
    int ReadFragmentedMessage(FragmentAssembly* assembly, uint16_t* connectionId, uint8_t* channelId, void* buffer,
                              uint16_t bufferSize, uint16_t* receivedSize, uint8_t* error);
    void ReleaseFragments(FragmentAssembly* assembly);
    void DropCurrentEvent();
    void ReleaseReceived(TransportEvent* event);
    void ReleaseSent(TransportEvent* event);
    bool IsValidConnectionId(int connectionId) const;
    // The record of a connected connection, or null with error 2.
    ConnectionRecord* ConnectedRecord(int connectionId, uint8_t* error);
    // An outgoing event of the whole buffer (none: a latest-only placeholder).
    void FillOutgoingEvent(TransportEvent* event, PacketBuffer* buffer, uint16_t connectionId, uint8_t channelId) const;
    void ReleaseConnectionTables();

    TransportLibrary* m_Library;
    TransportBuses* m_Buses;
    RuntimeHostTopology m_Topology;
    bool m_TopologyBuilt;
    uint32_t m_Token;

    // The tables: slots and protocol records per connection id, channel slots and protocol channel
    // records over all connections, one outgoing queue per connection.
    uint32_t m_ConnectionCount;
    ConnectionSlot* m_Slots;
    ConnectionRecord* m_Records;
    ChannelSlot* m_ChannelSlots;
    ChannelState* m_ChannelStates;
    EventQueue<TransportEvent>* m_OutgoingQueues;
    uint32_t m_ChannelCount;

    TransportEvent* m_CurrentEvent;
    ProtocolEngine* m_Engine;
    int32_t m_HostId;
    std::atomic<int32_t> m_LifecycleState;

    PacketBuffer* m_Multicast[kMulticastTableSize];
    uint8_t m_MulticastCount;
    uint8_t m_MulticastChannel;

    RelayHostRecord* m_RelayHost;

    MessageBus m_ReceivedEventPool;
    EventQueue<TransportEvent> m_ReceivedEvents;
    MessageBus m_SentEventPool;

    // Written by the user thread and compared by the worker's, both under the lock.
    mutable Mutex m_BroadcastCredentialsLock;
    uint8_t m_BroadcastCredentials[44];
    bool m_BroadcastCredentialsSet = false;
    BroadcastRing m_BroadcastRing;
};

// The broadcast events a host holds at most (`BroadcastRing`), from its received-event pool and
// the library's receive buffers: a sixteenth of the smaller, 1 to 32. Each event held takes a
// buffer and an event, and its notice one more event, so that broadcasts take at most a sixteenth
// of the buffers and an eighth of the events (with the default 1,024 of each, 32 buffers and 64
// events) and the connections' messages always find the rest.
uint32_t BroadcastEventsHeldAtMost(uint32_t receivedEventPoolSize, uint32_t receiveBufferCount);
