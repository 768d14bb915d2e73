#pragma once
// A ring of variable-size messages for any number of producers and one consumer, without locks.
// Each message is a 32-bit length followed by its payload padded to 4 bytes, wrapping at the end
// of the buffer. A producer reserves a slot, then commits its payload; messages become visible
// to the consumer in reservation order.

#include <atomic>
#include <cstddef>
#include <cstdint>

class RingBuffer
{
public:
    RingBuffer() : m_Buffer(nullptr), m_BufferEnd(nullptr), m_Size(0), m_ReadOffset(0), m_CommittedOffset(0), m_ReservedOffset(0) {}

    // size is rounded up to a power of two (at least 8); the buffer comes from label 10
    // (`Thread`). False when it cannot be had.
    bool Init(size_t size);
    void Free();

    // The slot for a message of length bytes, or null when the ring cannot take it now.
    void* Reserve(uint32_t length);
    // Copies the payload into a slot from Reserve, then waits (sleeping 1 microsecond between
    // tries) until the messages reserved before it are committed, and publishes it.
    void Commit(void* slot, const void* source, uint32_t length);

    // Consumer side. The length of the next message, 0 when there is none.
    uint32_t PeekLength() const;
    // Copies the next message's payload (PeekLength bytes) out and drops it; false when empty.
    bool Pop(void* destination);

    size_t GetSize() const { return m_Size; }

private:
    uint32_t PaddedMessageSize(uint32_t length) const { return 4 + ((length + 3) & ~3u); }
    void CopyIn(uint32_t offset, const void* source, uint32_t length);
    void CopyOut(uint32_t offset, void* destination, uint32_t length) const;

    uint8_t* m_Buffer;
    uint8_t* m_BufferEnd;
    uint32_t m_Size;
    // Running byte positions, taken modulo the size where they index the buffer. Running instead
    // of wrapped positions keep a producer that stalls for a whole lap of the ring from
    // reserving over unread messages.
    std::atomic<uint32_t> m_ReadOffset;
    std::atomic<uint32_t> m_CommittedOffset;
    std::atomic<uint32_t> m_ReservedOffset;
};
