#pragma once
// The protocol side of one connection id of a host: everything the engine knows of the peer (its
// address, ids and session), the liveness and drop statistics its pings carry, the pacing and
// budget of its sends, the reliable send window, the windows of packet ids and reliable ids it has
// received, the packet under construction, and the relay fields. One record per connection id,
// made by the host beside the user side's `ConnectionSlot`, whose state word and error byte it
// points at; per channel a `ChannelState`.
//
// Threads: the worker owns a record from the moment the user side hands the slot over (state 4, or
// a request it accepts) until the record is closed (state 3); the user side writes the peer address
// only while the slot is claimed (state 0).

#include "Runtime/Transport/TransportRecords.h"
#include "Runtime/Transport/TransportUtilities.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sys/socket.h>

struct QosDescriptor;
struct RuntimeConnectionConfig;
struct TransportBuses;

// Packet ids received on a connection: bit k of the mask set = packet (last − k) arrived.
struct PacketWindow
{
    uint32_t m_Mask;
    uint16_t m_Last;
    uint8_t m_Valid;

    void Start(uint16_t packetId);
    void Clear();
    // True for a duplicate. Otherwise `lost` is the number of packets skipped before this one (0
    // for older packets and for jumps of 33 or more, which leave the window where it is).
    bool TestAndRecord(uint16_t packetId, uint32_t* lost);
};

// Events of a reliable ordered channel that arrived ahead of the next expected sequence number.
constexpr uint8_t kOrderedRingWindow = 66;
struct OrderedRing
{
    uint8_t m_Head;
    uint8_t m_NextExpected;
    uint8_t m_Window;
    TransportEvent* m_Slots[128];

    void Reset();
};

// The protocol side of one channel of a connection.
struct ChannelState
{
    uint8_t m_ChannelId;
    std::atomic<TransportEvent*>* m_LatestReceived; // in the user side's ChannelSlot
    std::atomic<TransportEvent*>* m_LatestOutgoing; // in the user side's ChannelSlot
    OrderedRing* m_OrderedRing;                     // reliable ordered channels only
    uint8_t m_OutgoingSequence;
    uint8_t m_ReceivedSequence;
    uint8_t m_FragmentsExpected; // of the current reliable fragmented message
    uint8_t m_FragmentMessageId; // id of that message; 0 before the first
    const QosDescriptor* m_Qos;
};

// Relay modes of a connection.
enum RelayMode : uint32_t
{
    kRelayDirect = 1,
    kRelayRequested = 4,
    kRelayRelayed = 12,
};

// Reliable messages a connection can have in flight at most (the long window).
constexpr uint32_t kSendWindowSlots = 64;

struct ConnectionRecord
{
    // 1. Timer links: the record waits in at most one list of the timer wheel. First, so that the
    //    wheel's lists thread through the record itself.
    TimerLink m_TimerLinks;

    // 2. Identity.
    uint16_t m_ConnectionId;
    std::atomic<int32_t>* m_State; // in the user side's ConnectionSlot
    uint8_t* m_Error;              // in the user side's ConnectionSlot
    uint16_t m_PeerConnectionId;   // 0 = not known yet
    uint8_t m_PeerSession[2];      // as received; 0 0 = not known yet
    ChannelState* m_Channels;

    // 3. Peer address.
    sockaddr_storage m_PeerAddress;
    int32_t m_PeerAddressLength;

    // 4. Liveness.
    uint32_t m_LastReceiveTime;
    // While the slot is free: whether a request was offered it and which offer of the host's was the latest, so that
    // requesters asking at once are offered different slots while there are enough.
    bool m_Offered;
    uint32_t m_LastOffer; // the engine's count of offers when it was made
    uint32_t m_RoundTripTime;
    uint32_t m_MinRoundTripTime;
    uint32_t m_PeerPingSendTime;      // peer clock
    // The send time of the offer the requester took up: its pings may echo this proof until they
    // have heard a ping of the connection, and it is no time of ours to measure a round trip by.
    uint32_t m_OfferProof;
    uint32_t m_PeerPingReceiveTime;   // local clock
    uint32_t m_ClockOffset;           // local clock minus peer clock
    uint32_t m_TimerDeadline;

    // 5. Drop statistics.
    uint8_t m_OverflowDropPercent;
    uint8_t m_NetworkLossPercent;
    uint8_t m_PeerOverflowDropPercent;
    uint8_t m_PeerNetworkLossPercent;
    uint32_t m_ReceivedMessageBytes;
    uint32_t m_OverflowDroppedBytes;
    uint8_t m_PacketsSentThisInterval;
    uint32_t m_PacketsSentLastInterval;
    uint32_t m_PacketsExpected;
    uint32_t m_PacketsLost;
    uint32_t m_TotalPacketsLost;
    uint8_t m_PacketsReceivedThisInterval;
    uint32_t m_PacketsReceivedLastInterval;

    // 6. Send pacing.
    uint32_t m_NextSendTime;
    uint32_t m_SendInterval;
    uint32_t m_ReducedPingsLeft;

    // 7. Counters.
    uint16_t m_PacketIdCounter;
    uint8_t m_OwnSession[2]; // network order
    uint16_t m_NewestReliableIdReceived;
    uint16_t m_ReliableIdCounter;
    uint32_t m_LastReliableWriteTime;
    uint8_t m_AckPacketsDue;

    // 8.
    PacketWindow m_PacketWindow;

    // 9.
    uint32_t m_ConnectAttemptsLeft;

    // 10. Packet under construction: its data header (6, 12 or 16, plus 4 relayed) comes after the
    //     relay prefix at header offset 0 or 4.
    PacketBuffer* m_Packet;
    uint16_t m_HeaderSize;
    uint16_t m_HeaderOffset;

    // 11. The next outgoing message, taken from the send queue but not yet written.
    TransportEvent* m_PendingMessage;

    // 12. Relay fields.
    uint64_t m_NetworkId;
    uint64_t m_SourceId;
    uint16_t m_NodeId;
    uint32_t m_RelayMode;
    uint8_t m_RelayAttemptsLeft;
    uint16_t m_RelaySlots[2];

    // 13. Configuration.
    const RuntimeConnectionConfig* m_Config;
    uint8_t m_LastChannelId;
    // Bytes of IP and UDP headers a datagram of this connection costs beyond its ZNET bytes, for the
    // statistics.
    uint16_t m_PacketOverhead;

    // 14. Queues: the user side's send queue, the pool its events return to, the pool of their data.
    EventQueue<TransportEvent>* m_SendQueue;
    MessageBus* m_MessagePool;
    MessageBus* m_DataPool;

    // 15. Reliable send window.
    uint8_t m_InFlight;
    uint8_t m_WindowHead;
    uint8_t m_WindowSize;
    TransportEvent* m_Window[kSendWindowSlots];
    uint8_t m_Acknowledged[kSendWindowSlots];

    // 16. Reliable ids received: bit k = id (newest − k) arrived; a 32-bit window with short
    //     acknowledgements uses the low word.
    uint64_t m_ReceiveMask;

    // 17. Send budget; bucket size 0 admits everything.
    BandwidthBucket m_SendBudget;

    // Zero configuration, every pointer empty, window 64 (head 63).
    void Construct();
    // The start of every connection, from its configuration.
    void Reset(uint32_t now);
    void SetQueues(EventQueue<TransportEvent>* sendQueue, MessageBus* messagePool, MessageBus* dataPool);
    void SetHeaderSizes();

    uint32_t GetState() const { return static_cast<uint32_t>(LoadConnectionState(m_State)); }
    void SetState(int32_t state) { StoreConnectionState(m_State, state); }
    bool IsRelayed() const { return m_RelayMode == kRelayRelayed; }
    // 32 with short acknowledgements, else 64: the reliable ids a receive window covers.
    uint32_t GetReceiveWindow() const;
};

// A host's own registration at a relay server.
enum RelayHostState : int32_t
{
    kRelayHostIdle = 1,
    kRelayHostDisconnectRequested = 2,
    kRelayHostClosed = 3,
    kRelayHostRegistering = 4,
    kRelayHostConnectPending = 8,
    kRelayHostConnected = 12,
};

struct RelayHostRecord
{
    uint64_t m_NetworkId;
    uint64_t m_SourceId;
    uint16_t m_NodeId; // asked for
    std::atomic<int32_t> m_State;
    uint8_t m_AttemptsLeft;
    uint16_t m_AssignedNodeId; // from the relay's reply
    uint32_t m_LastSendTime;
    sockaddr_storage m_RelayAddress;
    int32_t m_RelayAddressLength;
    TransportBuses* m_Buses;

    // The values of a fresh record; the address and its length stay as they are.
    void Construct(TransportBuses* buses);
    // The values of a record reset for a new registration: `attempts` left, no address.
    void Reset(uint8_t attempts);
};

// A received datagram's sender equals the address a record holds: same family, address and port.
bool SameSocketAddress(const sockaddr_storage& a, int32_t aLength, const sockaddr_storage& b, int32_t bLength);
