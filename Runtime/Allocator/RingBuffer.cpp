#include "Runtime/Allocator/RingBuffer.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <cstring>

static_assert(std::atomic<uint32_t>::is_always_lock_free, "the ring's offsets must be lock-free");

namespace
{
const size_t kRingBufferAlignment = 16;
const size_t kRingBufferMinimumSize = 8;
const size_t kRingBufferMaximumSize = size_t(1) << 31;
}

bool RingBuffer::Init(size_t size)
{
    Free();
    if (size > kRingBufferMaximumSize)
        return false;
    size_t rounded = kRingBufferMinimumSize;
    while (rounded < size)
        rounded <<= 1;
    m_Buffer = static_cast<uint8_t*>(MallocWithLabel(rounded, kRingBufferAlignment, kMemThread, 0, __FILE__, __LINE__));
    if (m_Buffer == nullptr)
        return false;
    m_BufferEnd = m_Buffer + rounded;
    m_Size = static_cast<uint32_t>(rounded);
    m_ReadOffset.store(0, std::memory_order_relaxed);
    m_CommittedOffset.store(0, std::memory_order_relaxed);
    m_ReservedOffset.store(0, std::memory_order_relaxed);
    return true;
}

void RingBuffer::Free()
{
    if (m_Buffer != nullptr)
        FreeWithLabel(m_Buffer, kMemThread);
    m_Buffer = nullptr;
    m_BufferEnd = nullptr;
    m_Size = 0;
}

void* RingBuffer::Reserve(uint32_t length)
{
    if (m_Buffer == nullptr || length > m_Size)
        return nullptr;
    uint32_t messageSize = PaddedMessageSize(length);
    uint32_t reserved = m_ReservedOffset.load(std::memory_order_relaxed);
    for (;;)
    {
        // The message must stop short of the read position: a ring filled to it would read as
        // empty. In ring terms: it does not fit when it reaches the read offset while the write
        // offset is below it, or when it wraps past the read offset.
        uint32_t read = m_ReadOffset.load(std::memory_order_acquire);
        uint32_t used = reserved - read;
        if (messageSize >= m_Size - used)
            return nullptr;
        if (m_ReservedOffset.compare_exchange_weak(reserved, reserved + messageSize, std::memory_order_acq_rel,
                                                   std::memory_order_relaxed))
            break;
    }
    // Offsets are multiples of 4 and the size a power of two of at least 8, so the length word
    // never wraps.
    uint8_t* slot = m_Buffer + (reserved & (m_Size - 1));
    memcpy(slot, &length, sizeof(length));
    return slot;
}

void RingBuffer::Commit(void* slot, const void* source, uint32_t length)
{
    uint32_t mask = m_Size - 1;
    uint32_t slotOffset = static_cast<uint32_t>(static_cast<uint8_t*>(slot) - m_Buffer);
    uint32_t padded = (length + 3) & ~3u;
    uint32_t payloadOffset = (slotOffset + 4) & mask;
    CopyIn(payloadOffset, source, length);
    if (padded != length)
    {
        // The padding is written too, so a message's bytes never depend on what was there before.
        const uint8_t zeros[3] = {0, 0, 0};
        CopyIn((payloadOffset + length) & mask, zeros, padded - length);
    }

    // The committed position trails this slot by less than the ring's size, so matching the
    // offset within the ring identifies the moment the messages before this one are published.
    for (;;)
    {
        uint32_t committed = m_CommittedOffset.load(std::memory_order_relaxed);
        if ((committed & mask) == slotOffset)
        {
            if (m_CommittedOffset.compare_exchange_weak(committed, committed + 4 + padded, std::memory_order_release,
                                                        std::memory_order_relaxed))
                return;
            continue;
        }
        ThreadSleep(0.000001);
    }
}

uint32_t RingBuffer::PeekLength() const
{
    uint32_t read = m_ReadOffset.load(std::memory_order_relaxed);
    if (m_Buffer == nullptr || read == m_CommittedOffset.load(std::memory_order_acquire))
        return 0;
    uint32_t length;
    memcpy(&length, m_Buffer + (read & (m_Size - 1)), sizeof(length));
    return length;
}

bool RingBuffer::Pop(void* destination)
{
    uint32_t read = m_ReadOffset.load(std::memory_order_relaxed);
    if (m_Buffer == nullptr || read == m_CommittedOffset.load(std::memory_order_acquire))
        return false;
    uint32_t mask = m_Size - 1;
    uint32_t length;
    memcpy(&length, m_Buffer + (read & mask), sizeof(length));
    CopyOut((read + 4) & mask, destination, length);
    m_ReadOffset.store(read + PaddedMessageSize(length), std::memory_order_release);
    return true;
}

void RingBuffer::CopyIn(uint32_t offset, const void* source, uint32_t length)
{
    uint32_t untilEnd = m_Size - offset;
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    if (length <= untilEnd)
    {
        memcpy(m_Buffer + offset, bytes, length);
        return;
    }
    memcpy(m_Buffer + offset, bytes, untilEnd);
    memcpy(m_Buffer, bytes + untilEnd, length - untilEnd);
}

void RingBuffer::CopyOut(uint32_t offset, void* destination, uint32_t length) const
{
    uint32_t untilEnd = m_Size - offset;
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    if (length <= untilEnd)
    {
        memcpy(bytes, m_Buffer + offset, length);
        return;
    }
    memcpy(bytes, m_Buffer + offset, untilEnd);
    memcpy(bytes + untilEnd, m_Buffer, length - untilEnd);
}
