#pragma once
// A multi-producer, multi-consumer first-in-first-out queue of fixed-size nodes with a dummy at
// the head. Producers exchange the tail and then link the previous tail, so a consumer may briefly
// see "empty" while a producer is between those two steps. A dequeue answers the old dummy
// carrying the payload copied from its successor, which becomes the new dummy: a node that goes in
// is not the node that comes out, and owners must not keep node identities across the queue.

#include "Runtime/Threads/LockFreeStack.h"

#include <atomic>
#include <cstdint>

// {next, three payload words}. The payload words are atomic because a consumer reads them from a
// node that another consumer may already have taken and handed on for reuse; the stale copy is
// discarded by the failing compare-and-swap.
struct alignas(16) LockFreeQueueNode : LockFreeNode
{
    enum { kPayloadWords = 3 };
    std::atomic<uintptr_t> payload[kPayloadWords];

    uintptr_t GetPayload(int index) const { return payload[index].load(std::memory_order_relaxed); }
    void SetPayload(int index, uintptr_t value) { payload[index].store(value, std::memory_order_relaxed); }
    LockFreeQueueNode* GetNextQueueNode() const { return static_cast<LockFreeQueueNode*>(GetNext()); }
};

class LockFreeQueue
{
public:
    // Allocates the queue and its dummy (label `Thread`); null when either cannot be had.
    static LockFreeQueue* Create();
    // Frees the tail node (the dummy of an empty queue) and the queue; queued nodes are not freed.
    static void Destroy(LockFreeQueue* queue);

    // In place: allocates only the dummy. False when it cannot be had.
    bool Initialize();
    // Frees only the tail node.
    void FreeTailNode();

    void Enqueue(LockFreeQueueNode* node);
    // Appends the chain first .. last, already linked, with one exchange of the tail.
    void EnqueueChain(LockFreeQueueNode* first, LockFreeQueueNode* last);
    // Null when empty; otherwise the former dummy, now carrying the payload of the dequeued item.
    LockFreeQueueNode* Dequeue();
    bool IsEmpty() const;

private:
    // Consumers change the head and producers the tail: each on its own cache line, so that the two
    // sides do not stall each other.
    alignas(kCacheLineSize) TaggedWord m_Head;
    alignas(kCacheLineSize) std::atomic<LockFreeQueueNode*> m_Tail;
};
