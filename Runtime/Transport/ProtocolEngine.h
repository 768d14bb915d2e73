#pragma once
// The protocol engine of one UDP host: it holds the host's socket, its connection records, the
// queues of system packets received in one step, the timer wheel of connection attempts, pings and
// resends, and the relay registration, and it turns datagrams into events for the user side and
// the messages the user side queued into datagrams.
//
// The worker calls UpdateReceive and UpdateSend (or Update); everything below runs on that thread
// (or on the caller of a poll step when no worker runs). The user side meets the engine only in
// the slots' state words, the lock-free pools and the queues.
//
// Every datagram is a stranger's: the engine reads no byte past what arrived, acts on a relay's
// answer only when it comes from that relay, and closes a connection whose packets do not parse.

#include "Runtime/Transport/ConnectionRecord.h"
#include "Runtime/Transport/ConnectOffers.h"
#include "Runtime/Transport/StrangerLines.h"
#include "Runtime/Transport/TimerWheel.h"
#include "Runtime/Transport/TransportRecords.h"

#include <cstdint>
#include <sys/socket.h>

class TransportHost;
class TransportLibrary;
class UdpSocket;
struct PingFields;
struct RuntimeHostTopology;
struct TransportBuses;

// A system packet kept for the processing half of a receive step, with its buffer's reference.
struct SystemPacketEntry
{
    ConnectionRecord* record; // the receiver's record, none for connection requests
    PacketBuffer* buffer;
    uint8_t* bytes;
};

// Test seam over the socket calls of one engine: a send answers the bytes sent (0 or less is a
// failure), a receive the bytes read (0 or less: nothing). Null members use the socket.
struct ProtocolEngineDatagramHooks
{
    int (*send)(void* userData, const uint8_t* bytes, int length, const sockaddr* address, int addressLength);
    int (*receive)(void* userData, uint8_t* buffer, int capacity, sockaddr* address, int* addressLength);
    void* userData;
};

class ProtocolEngine
{
public:
    static constexpr uint32_t kConnectRequestQueueSize = 50;
    static constexpr uint32_t kDisconnectQueueSize = 50;
    static constexpr uint32_t kPingQueueSize = 200;

    // The worker's engine list threads through these words; they come first.
    TimerLink m_EngineLinks;

    // Binds the socket on the address (null: any) and port; a failure is logged and leaves the
    // engine without a socket. The timer wheel ticks at the topology's smallest MinUpdateTimeout and
    // spans its largest MaxTimeout.
    ProtocolEngine(TransportHost* host, TransportLibrary* library, RelayHostRecord* relayHost, const char* address,
                   uint16_t port, const RuntimeHostTopology& topology, MessageBus* receivedEventPool,
                   EventQueue<TransportEvent>* receivedEvents, TransportBuses* buses);
    // Releases the socket, the spare buffer, the queued system packets and the timer wheel. Runs on
    // the user side, once the worker has let go of the host.
    ~ProtocolEngine();
    ProtocolEngine(const ProtocolEngine&) = delete;
    ProtocolEngine& operator=(const ProtocolEngine&) = delete;

    // The socket's address family, 0 without a socket.
    int GetSocketFamily() const;
    const UdpSocket* GetSocket() const { return m_Socket; }
    // The bound port, -1 without a socket.
    int GetLocalPort() const;
    void CloseSocket();
    void SetConnections(ConnectionRecord* records, uint16_t count);

    // ReceivePackets, then the queued requests, disconnects and pings. The budget counts datagrams.
    void UpdateReceive(uint16_t* budget);
    // Timers, the relay registration, then every connection's sends.
    void UpdateSend();
    // UpdateReceive when the socket becomes readable within ThreadAwakeTimeout, then UpdateSend.
    void Update(uint16_t* budget);

    // Releases everything the connection holds, resets the record, stores state 3 and posts the
    // disconnect event. The caller sets the error byte first when there is a reason.
    void CloseConnection(ConnectionRecord* record);
    void UpdateConnections();
    void ProcessTimers();
    // At most once a second, the line that counts the offers not taken up and the answers that
    // matched no offer since the last one.
    void ReportUnansweredOffers(uint32_t now);
    // A line that anyone's datagrams can cause: told the first time it comes in a second, counted
    // after that; and, once a second is over, the count of each kind's lines held back in it.
    void TellStrangerLine(StrangerLine kind);
    void ReportHeldBackLines(uint32_t now);

    // Handshake, pings and disconnects.
    void RetryConnect(ConnectionRecord* record);
    void SendConnectRequest(ConnectionRecord* record);
    void AcceptConnectRequest(const SystemPacketEntry& request);
    void ProcessConnectRequests();
    void SendPing(ConnectionRecord* record);
    void ProcessPings();
    void ConfirmConnection(ConnectionRecord* record, uint16_t packetId);
    // relaySlots null: direct. session null: session 0 (a refusal).
    void SendDisconnect(const sockaddr_storage& address, int32_t addressLength, const uint16_t* relaySlots,
                        uint16_t ownId, uint16_t peerId, const uint8_t* session, uint8_t reason);
    void SendDisconnectIfConnected(ConnectionRecord* record);
    void ProcessDisconnects();
    void QueuePing(ConnectionRecord* record, PacketBuffer* buffer, uint8_t* bytes);
    void UpdateDropRates(ConnectionRecord* record);

    // Sending.
    void SendConnectionData(ConnectionRecord* record, uint32_t now);
    bool WriteMessage(TransportEvent* message, ConnectionRecord* record, ChannelState* channel, uint32_t now);
    TransportEvent* CombineReliableMessages(uint32_t freeSpace, TransportEvent* message, ConnectionRecord* record,
                                            ChannelState* channel);
    bool FlushPacket(ConnectionRecord* record);
    void FlushPacketIfDue(ConnectionRecord* record, uint32_t now);
    bool TakeAckPacket(ConnectionRecord* record, uint32_t now);
    void RequestAck(ConnectionRecord* record);
    // The resend time of a reliable message on the channel, in ms.
    uint32_t ComputeResendTime(const ConnectionRecord* record, const ChannelState* channel) const;

    // Receiving.
    void ReceivePackets(uint16_t* budget);
    void HandleSystemPacket(PacketBuffer* buffer);
    void HandleDataPacket(ConnectionRecord* record, PacketBuffer* buffer);
    void HandleBroadcast(PacketBuffer* buffer);
    void StoreLatestMessage(TransportEvent* event, ConnectionRecord* record, ChannelState* channel);

    // Relays.
    void UpdateRelayHost();
    void SendRelayConnectRequest(ConnectionRecord* record);
    void HandleRelayReply(PacketBuffer* buffer);
    void HandleRelayHostDisconnect(PacketBuffer* buffer);
    // Whether the address is the relay the host registers or is registered at: every relayed
    // peer's requests come from there.
    bool ComesFromOwnRelay(const sockaddr_storage& address, int32_t addressLength) const;

    ConnectionRecord* GetConnection(uint16_t id) { return id < m_ConnectionCount ? &m_Connections[id] : nullptr; }
    uint16_t GetConnectionCount() const { return m_ConnectionCount; }
    TimerWheel& GetTimerWheel() { return m_TimerWheel; }
    uint16_t GetCursor() const { return m_Cursor; }
    void SetCursor(uint16_t cursor) { m_Cursor = cursor; }
    void SetDatagramHooksForTests(const ProtocolEngineDatagramHooks& hooks) { m_Hooks = hooks; }

private:
    template<uint32_t Capacity>
    struct SystemPacketQueue
    {
        SystemPacketEntry entries[Capacity];
        uint32_t count;
    };

    int SendDatagram(const uint8_t* bytes, int length, const sockaddr_storage& address, int32_t addressLength);
    int ReceiveDatagram(uint8_t* buffer, int capacity, sockaddr_storage* address, int32_t* addressLength);
    // A datagram buffer for a system packet (the pool grows when over its limit); null when memory
    // is out.
    PacketBuffer* TakeSendBuffer(uint16_t capacity);
    // The packet under construction of a connection, taken when none is there; false when the pool is
    // over its limit.
    bool EnsurePacketUnderConstruction(ConnectionRecord* record);
    // Posts a connect or disconnect event (taken even when the event pool is over its limit).
    void PostSystemEvent(ConnectionRecord* record);
    bool PushReceivedEvent(TransportEvent* event);
    void ReleaseReceivedEvent(TransportEvent* event);
    void ReleaseOutgoingMessage(TransportEvent* message);
    void ReleaseConnectionResources(ConnectionRecord* record);
    void DrainSendQueue(ConnectionRecord* record);
    void ReleaseQueuedPackets();
    // Closes with the error byte set to `error`.
    void CloseWithError(ConnectionRecord* record, uint8_t error);
    void HandleResend(TransportEvent* message);
    void HandlePingTimer(ConnectionRecord* record, uint32_t now);
    // Flags the message `behindNewest` places behind the newest of the window acknowledged and gives
    // it back (once).
    void AcknowledgeWindowSlot(ConnectionRecord* record, uint32_t behindNewest);
    void DropAcknowledgedFromOldEnd(ConnectionRecord* record);
    void AcknowledgeMessages(ConnectionRecord* record, uint16_t acknowledgedId, uint64_t mask, uint32_t maskBits);
    // The reliable id test of the receive mask; true when the message is to be taken.
    bool TestReliableId(ConnectionRecord* record, uint16_t id);
    void RecordReliableId(ConnectionRecord* record, uint16_t id);
    // One message of a data packet: the bytes it took, 0 when it was malformed and the connection
    // is closed.
    uint32_t ReceiveMessage(ConnectionRecord* record, PacketBuffer* buffer, uint8_t* message, uint32_t remaining,
                            uint32_t* countedMessages);
    void DeliverOrdered(ConnectionRecord* record, ChannelState* channel, TransportEvent* event, uint8_t sequence,
                        bool* recorded);
    // The free ordinary slot to offer a new requester: one never offered since it was last taken,
    // else the one offered longest ago, so that requesters asking at once are offered different
    // slots while there are enough; 0 when none is free.
    uint16_t OfferConnectionSlot();
    // The request an answer to an offer of the record's slot would have been made to, from the
    // answer's sender, ids and session, with the relay fields of a relayed request kept for it
    // (null: a direct request).
    OfferedRequest DescribeAnswerer(const ConnectionRecord* record, const PacketBuffer* buffer,
                                    const RelayedOfferBook::Fields* relayed) const;
    // Looks for the offer the answer echoes among the direct request and the relayed requests kept
    // under the answer's tag; `relayed` gets the relay fields when it was a relayed one.
    bool FindAnsweredOffer(const ConnectionRecord* record, const PacketBuffer* buffer, uint32_t now,
                           ConnectOffer* offer, RelayedOfferBook::Fields* relayed, bool* wasRelayed) const;
    uint32_t RelayedOfferLifetime() const { return 2 * m_Offers.GetPeriod(); }
    // A system packet to a free slot, or to a taken one from another than its peer: a ping that
    // echoes an offer of the slot to its sender admits the sender (the record is then accepting,
    // state 20, and the ping goes on as for an accepted connection: true). When the slot was taken
    // meanwhile, the sender is refused for lack of a free slot.
    bool AdmitAnsweringRequester(ConnectionRecord* record, const PacketBuffer* buffer);
    // Gives an accepted connection's slot back without an event: the user side never heard of it.
    void ReleaseHalfOpenConnection(ConnectionRecord* record);
    void SendPingDatagram(const PingFields& ping, const sockaddr_storage& address, int32_t addressLength,
                          const uint16_t* relaySlots);
    void SendRelayRequest(const sockaddr_storage& address, int32_t addressLength, uint64_t networkId,
                          uint64_t sourceId, uint16_t nodeId, uint16_t connectionId);
    void SendRelayShortPacket(uint8_t type, uint16_t nodeId);
    void WriteRelayPrefix(uint8_t* at, const ConnectionRecord* record) const;
    // A datagram buffer for a system packet of the connection, the relay prefix written when the
    // connection is relayed; `packet` is where the ZNET packet starts. Null when memory is out.
    PacketBuffer* BeginSystemPacket(const ConnectionRecord* record, uint16_t size, uint8_t** packet);
    PacketBuffer* BeginSystemPacket(const uint16_t* relaySlots, uint16_t size, uint8_t** packet);
    const char* AddressText(const ConnectionRecord* record, char* text, int size) const;

    // Library, pools, owner.
    TransportLibrary* m_Library;
    TransportBuses* m_Buses;
    TransportHost* m_Host;

    ConnectionRecord* m_Connections;
    uint16_t m_ConnectionCount;
    uint16_t m_LargestPacketSize;

    UdpSocket* m_Socket;
    uint8_t m_SocketFamily;

    TimerWheel m_TimerWheel;
    // Taken on the worker's first receive step (the pool's owner), used to drain the socket when the
    // pool is over its limit.
    PacketBuffer* m_SpareBuffer;
    bool m_SpareBufferTaken;

    SystemPacketQueue<kConnectRequestQueueSize> m_ConnectRequests;
    SystemPacketQueue<kDisconnectQueueSize> m_Disconnects;
    SystemPacketQueue<kPingQueueSize> m_Pings;

    uint16_t m_Cursor;
    ConnectOffers m_Offers;
    RelayedOfferBook m_RelayedOffers;
    OfferLedger m_OfferLedger;
    StrangerLineLedger m_StrangerLines;
    uint32_t m_OfferCount;
    RelayHostRecord* m_RelayHost;
    uint32_t m_RelayResendTimeout;
    uint32_t m_RelayKeepAliveTimeout;
    uint8_t m_MaxConnectionAttempt; // of the default configuration, for the relay registration

    MessageBus* m_ReceivedEventPool;
    EventQueue<TransportEvent>* m_ReceivedEvents;

    ProtocolEngineDatagramHooks m_Hooks;
};
