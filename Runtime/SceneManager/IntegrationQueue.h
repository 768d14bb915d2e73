#pragma once
// A queue with one producer (the loading thread) and one consumer (the main thread) and no lock,
// through which an object load hands what it read to the main thread while it goes on reading. It
// is built of chunks in memory label Serialization: the first is requested with the size the owner
// gives, later ones with the same size when one fills; an item never straddles two chunks, and the
// consumer frees a chunk once it has passed it.
//
// The producer publishes an item by storing the chunk's written count after the item (release); it
// links a new chunk only once the old one is full and never touches the old one again, so the
// consumer may free a full chunk as soon as it sees the link. `FreeAll` is for the owner once both
// sides have stopped.

#include "Runtime/Allocator/MemoryManager.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

template<class T>
class IntegrationQueue
{
    static_assert(std::is_trivially_copyable<T>::value, "items are copied as bytes");
    static_assert(std::atomic<uint32_t>::is_always_lock_free, "the written counts are lock-free");
    static_assert(std::atomic<void*>::is_always_lock_free, "the chunk links are lock-free");

public:
    explicit IntegrationQueue(size_t chunkBytes) : m_ChunkBytes(chunkBytes), m_Head(nullptr), m_Tail(nullptr), m_ReadIndex(0) {}
    ~IntegrationQueue() { FreeAll(); }
    IntegrationQueue(const IntegrationQueue&) = delete;
    IntegrationQueue& operator=(const IntegrationQueue&) = delete;

    // Producer side.
    void Push(const T& item)
    {
        Chunk* tail = m_Tail;
        if (tail == nullptr)
        {
            tail = NewChunk();
            m_Tail = tail;
            m_Head.store(tail, std::memory_order_release);
        }
        uint32_t written = tail->written.load(std::memory_order_relaxed);
        if (written == tail->capacity)
        {
            Chunk* next = NewChunk();
            m_Tail = next;
            // The old chunk is full and left alone from here on: the consumer may free it.
            tail->next.store(next, std::memory_order_release);
            tail = next;
            written = 0;
        }
        new (&tail->Items()[written]) T(item);
        tail->written.store(written + 1, std::memory_order_release);
    }

    // Consumer side. The oldest unconsumed item, or null when the producer has published none.
    const T* Front()
    {
        Chunk* head = m_Head.load(std::memory_order_acquire);
        while (head != nullptr)
        {
            if (m_ReadIndex < head->written.load(std::memory_order_acquire))
                return &head->Items()[m_ReadIndex];
            if (m_ReadIndex < head->capacity)
                return nullptr;
            Chunk* next = head->next.load(std::memory_order_acquire);
            if (next == nullptr)
                return nullptr;
            // Passed and full: nothing refers to it any more.
            m_Head.store(next, std::memory_order_relaxed);
            FreeWithLabel(head, kMemSerialization);
            head = next;
            m_ReadIndex = 0;
        }
        return nullptr;
    }
    // Consumes the item Front returned; the caller saw one.
    void PopFront() { ++m_ReadIndex; }
    bool IsEmpty() { return Front() == nullptr; }

    // Frees every chunk and starts over; neither side may be working.
    void FreeAll()
    {
        Chunk* chunk = m_Head.load(std::memory_order_acquire);
        while (chunk != nullptr)
        {
            Chunk* next = chunk->next.load(std::memory_order_acquire);
            FreeWithLabel(chunk, kMemSerialization);
            chunk = next;
        }
        m_Head.store(nullptr, std::memory_order_relaxed);
        m_Tail = nullptr;
        m_ReadIndex = 0;
    }

    // Items a chunk of the owner's size holds; at least one.
    uint32_t GetItemsPerChunk() const { return CapacityFor(m_ChunkBytes); }

private:
    struct Chunk
    {
        std::atomic<Chunk*> next;
        std::atomic<uint32_t> written;
        uint32_t capacity;
        T* Items() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + ItemsOffset()); }
    };

    static constexpr size_t ItemsOffset()
    {
        return (sizeof(Chunk) + alignof(T) - 1) / alignof(T) * alignof(T);
    }
    static uint32_t CapacityFor(size_t bytes)
    {
        const size_t room = bytes > ItemsOffset() ? bytes - ItemsOffset() : 0;
        const size_t count = room / sizeof(T);
        return count == 0 ? 1u : static_cast<uint32_t>(count);
    }

    Chunk* NewChunk()
    {
        const uint32_t capacity = CapacityFor(m_ChunkBytes);
        const size_t bytes = ItemsOffset() + static_cast<size_t>(capacity) * sizeof(T);
        void* memory = ZANTH_MALLOC_ALIGNED(kMemSerialization, bytes, alignof(Chunk) > 16 ? alignof(Chunk) : 16);
        Chunk* chunk = new (memory) Chunk;
        chunk->next.store(nullptr, std::memory_order_relaxed);
        chunk->written.store(0, std::memory_order_relaxed);
        chunk->capacity = capacity;
        return chunk;
    }

    size_t m_ChunkBytes;
    // Shared: the consumer's first chunk, published by the producer's first push.
    std::atomic<Chunk*> m_Head;
    // Producer only.
    Chunk* m_Tail;
    // Consumer only: the next item's place in the head chunk.
    uint32_t m_ReadIndex;
};
