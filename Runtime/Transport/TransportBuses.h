#pragma once
// The pools the transport's packet buffers and events come from. A `MessageBus` is a memory pool of
// fixed-size elements owned by the side that allocates from it, a capacity and an atomic count of
// elements in use; elements released on either side travel back through that side's return queue,
// which the owner drains before it carves new elements. Steady traffic therefore allocates nothing
// and no pool is ever locked. The library keeps three buses for all its hosts (`TransportBuses`:
// datagrams received, message bytes sent, datagrams sent); every host keeps two more of events.
//
// Threads: Allocate only on the owning side (the worker for received and sent datagrams and for
// received events, the user side for message bytes and outgoing events); Release on either side,
// naming it. The capacity tests are plain reads of the atomic count.

#include "Runtime/Allocator/Pools/MemoryPool.h"
#include "Runtime/Transport/EventQueue.h"
#include "Runtime/Transport/TransportRecords.h"

#include <atomic>
#include <cstdint>

struct GlobalConfig;

class MessageBus
{
public:
    // The pool carves blocks of blockSize bytes (a multiple of 4096) into elements of elementSize.
    MessageBus(const char* name, uint32_t elementSize, uint32_t blockSize, uint32_t capacity);
    ~MessageBus();
    MessageBus(const MessageBus&) = delete;
    MessageBus& operator=(const MessageBus&) = delete;

    // Owner side: a returned element first, else a new one (the pool grows); null only when memory
    // is out. Counts the element in use.
    void* Allocate();
    // Either side: gives the element back through that side's return queue.
    void Release(void* element, TransportSide side);

    // More elements in use than the capacity: the limit the transport's refusals test.
    bool IsOverCapacity() const { return GetInUse() > static_cast<int32_t>(m_Capacity); }
    int32_t GetInUse() const { return m_InUse.load(std::memory_order_acquire); }
    // Capacity minus the elements in use, 0 when none remain.
    uint32_t GetFreeCount() const;
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetElementSize() const { return m_ElementSize; }
    const char* GetName() const { return m_Name; }

private:
    MemoryPool m_Pool;
    uint32_t m_ElementSize;
    EventQueue<void> m_Returned[2]; // indexed by TransportSide
    uint32_t m_Capacity;
    std::atomic<int32_t> m_InUse;
    const char* m_Name;
};

// Bytes of a packet buffer's header in the 32-bit layout the limits of the web socket host are
// written in: (MaxPacketSize + 152) × 128 bytes stays the longest web socket message.
constexpr uint32_t kPacketBufferHeaderSize32 = 152;

// The element of a datagram bus: the buffer header and MaxPacketSize bytes, rounded up to 16 so that
// every element's atomic reference count is aligned.
uint32_t PacketBufferElementSize(uint16_t maxPacketSize);
// The block of a datagram bus: max(count, 1024) elements, rounded down to 4096 bytes, plus 4096.
uint32_t PacketBusBlockSize(uint16_t count, uint32_t elementSize);
// The block of an event pool of a host: ((max(count, 1024) × 9 >> 10) + 1) × 4096 bytes.
uint32_t EventPoolBlockSize(uint16_t poolSize);

struct TransportBuses
{
    explicit TransportBuses(const GlobalConfig& config);

    MessageBus m_ReceivedMessages; // "ReceivedMessagesBus": datagrams read from the sockets
    MessageBus m_SentMessages;     // "SentMessagesBus": the bytes of user messages
    MessageBus m_SentPackets;      // "SentPacketBus": datagrams being built and sent
    uint16_t m_MaxPacketSize;      // the data room of every buffer
};

// A buffer of the bus with one reference, length 0 and the asked capacity (never more than the
// element's data room); null when memory is out. Owner side only.
PacketBuffer* TakePacketBuffer(MessageBus& bus, uint16_t dataCapacity);
inline void RetainPacketBuffer(PacketBuffer* buffer)
{
    buffer->m_RefCount.fetch_add(1, std::memory_order_relaxed);
}
// Drops one reference; the last returns the buffer to its bus. Null is ignored.
void ReleasePacketBuffer(PacketBuffer* buffer, TransportSide side);

// A zeroed event of the pool, null when memory is out. Owner side only.
TransportEvent* TakeTransportEvent(MessageBus& pool);
// Drops the event's buffer reference (if any) and returns the event to its pool.
void ReleaseTransportEvent(TransportEvent* event, MessageBus& pool, TransportSide side);
