#pragma once
// The records the user side of a host and its protocol engine share: the packet buffer of the
// library's pools, the `TransportEvent` that carries one message, connect or disconnect between
// them, the user side's `ConnectionSlot` and `ChannelSlot` with the fragment assembly of a
// fragmented channel, and the values both sides speak in (connection states, error bytes,
// disconnect reasons, event types).
//
// Threads: the state word of a slot is the hand-over between the user side and the worker; every
// store to it is preceded by a full fence and claims are compare-and-swap. Latest-only slots are
// exchanged atomically. Everything else belongs to one side at a time, as the states say.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sys/socket.h>

class MessageBus;
struct QosDescriptor;
struct RuntimeConnectionConfig;
template<class T>
class EventQueue;

static_assert(std::atomic<int32_t>::is_always_lock_free, "state words and reference counts must be lock-free");
static_assert(std::atomic<void*>::is_always_lock_free, "latest-only slots must be lock-free");

// Connection states, the `ConnectionSlot` state word.
enum ConnectionState : int32_t
{
    kConnectionClaimed = 0,            // the user side prepares a connection
    kConnectionFree = 1,
    kConnectionDisconnectRequested = 2,
    kConnectionClosed = 3,             // disconnect event posted
    kConnectionConnecting = 4,         // outgoing, requests being sent
    kConnectionConnectPending = 8,     // connected, connect event posted
    kConnectionConnected = 12,         // connect event delivered
    kConnectionAccepting = 20,         // incoming, waiting for the peer's ping or data
};

// The error byte of every transport operation, and the reasons a connection closed with.
enum TransportError : uint8_t
{
    kTransportOk = 0,
    kTransportWrongHost = 1,
    kTransportWrongConnection = 2,
    kTransportWrongChannel = 3,
    kTransportNoResources = 4,
    kTransportBadMessage = 5, // an empty message; as a disconnect reason a malformed packet
    kTransportTimeout = 6,
    kTransportMessageTooLong = 7, // a message too long, or a caller's buffer too small
    kTransportWrongOperation = 8,
    kTransportVersionMismatch = 9,
    kTransportCRCMismatch = 10,
};

// What Receive returns.
enum TransportEventType : int32_t
{
    kDataEvent = 0,
    kConnectEvent = 1,
    kDisconnectEvent = 2,
    kNothingEvent = 3,
    kBroadcastEvent = 4,
};

// Channel id 255 marks a connect or disconnect event of a connection.
constexpr uint8_t kSystemEventChannel = 255;

// The two sides that return pool elements. Each side pushes onto a queue of its own, so that every
// return queue keeps one producer; the side that allocates from the pool drains both.
enum TransportSide
{
    kUserSide = 0,
    kWorkerSide = 1,
};

// Links of an intrusive list (a timer list, the worker's engine list, a pool's free list). Both are
// null while the entry is in no list.
struct TimerLink
{
    TimerLink* prev;
    TimerLink* next;
};

// A datagram or message buffer of the library's pools, reference counted: the one who drops the
// last reference returns it to its pool. The bytes follow the header; a received datagram keeps
// its sender's address and, for a ping, the local time it arrived.
struct PacketBuffer
{
    std::atomic<int32_t> m_RefCount;
    uint32_t m_TotalLength;
    uint16_t m_Length;
    uint16_t m_Capacity;
    uint32_t m_ReceiveTime;
    MessageBus* m_Bus;
    int32_t m_AddressLength;
    sockaddr_storage m_Address;

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

// One message, connect, disconnect or broadcast between the engine and the user side; a pool
// element of "ReceivedEventBus" or "SentEventBus". An outgoing reliable message waits in the timer
// wheel's resend list through its links.
struct TransportEvent
{
    TimerLink m_Links;
    PacketBuffer* m_Buffer; // null for system events and latest-only placeholders
    uint8_t* m_Data;        // where this event's bytes begin in the buffer
    uint32_t m_Token;       // the host's token (received events)
    uint16_t m_Length;
    uint8_t m_FragmentMessageId;
    uint8_t m_FragmentCount;
    uint8_t m_FragmentIndex;
    uint8_t m_Combined;
    int32_t m_HostId;
    uint16_t m_ConnectionId;
    uint8_t m_ChannelId;
};

// The broadcast events a host holds for its user side: never more than its few slots, so that
// however many broadcasts of its credentials arrive unread they hold a bounded share of the
// receive buffers and events. The worker puts each event into the next slot round the ring; a slot
// still full gives up the event it held, the oldest nobody took, and the worker releases that one.
// The user side takes the oldest event held. No lock: each slot is an atomic pointer that both
// sides exchange, so that every event is either taken by the user side or given back by the
// worker, never both.
class BroadcastRing
{
public:
    static constexpr uint32_t kMaxSlots = 32;

    // Before either side runs; 1 to kMaxSlots.
    void SetSize(uint32_t slots) { m_Size = slots < 1 ? 1 : (slots > kMaxSlots ? kMaxSlots : slots); }
    uint32_t GetSize() const { return m_Size; }

    // Worker side: holds the event; the event it pushed out for it, or null when a slot was free.
    TransportEvent* Hold(TransportEvent* event)
    {
        const uint32_t next = m_Next.load(std::memory_order_relaxed);
        TransportEvent* pushedOut = m_Slots[next].exchange(event, std::memory_order_acq_rel);
        m_Next.store(next + 1 == m_Size ? 0 : next + 1, std::memory_order_release);
        return pushedOut;
    }
    // User side (or either side once the other has stopped): the oldest event held, or null. The
    // oldest lies where the worker writes next, the rest follow it round the ring.
    TransportEvent* TakeOldest()
    {
        const uint32_t start = m_Next.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < m_Size; ++i)
        {
            std::atomic<TransportEvent*>& slot = m_Slots[(start + i) % m_Size];
            if (slot.load(std::memory_order_relaxed) == nullptr)
                continue;
            if (TransportEvent* taken = slot.exchange(nullptr, std::memory_order_acq_rel))
                return taken;
        }
        return nullptr;
    }

private:
    std::atomic<TransportEvent*> m_Slots[kMaxSlots] = {};
    std::atomic<uint32_t> m_Next{0};
    uint32_t m_Size = 1;
};

constexpr uint32_t kMaxFragmentCount = 128;

struct FragmentEntry
{
    PacketBuffer* buffer;
    uint8_t* data;
    uint16_t length;
};

// The assembly of one fragmented message on the user side of a channel.
struct FragmentAssembly
{
    uint8_t m_OutgoingMessageId; // 1..255, never 0
    uint8_t m_IncomingMessageId; // 0 = none
    FragmentEntry m_Entries[kMaxFragmentCount];
    uint8_t m_Received;
    uint8_t m_Expected;
};

struct ChannelSlot
{
    uint8_t m_ChannelId;
    std::atomic<TransportEvent*> m_LatestReceived;
    std::atomic<TransportEvent*> m_LatestOutgoing;
    const QosDescriptor* m_Qos;
    FragmentAssembly* m_Fragments; // fragmented channels only
};

struct ConnectionSlot
{
    uint16_t m_Id;
    std::atomic<int32_t> m_State;
    uint8_t m_Error; // the reason the engine leaves for the disconnect event
    ChannelSlot* m_Channels;
    const RuntimeConnectionConfig* m_Config;
    EventQueue<TransportEvent>* m_OutgoingQueue;
    MessageBus* m_SentPool;
};

// Every state store of either side publishes what was written before it to the side that reads
// the state with acquire.
inline void StoreConnectionState(std::atomic<int32_t>* state, int32_t value)
{
    state->store(value, std::memory_order_release);
}

inline int32_t LoadConnectionState(const std::atomic<int32_t>* state)
{
    return state->load(std::memory_order_acquire);
}
