#include "Runtime/Threads/LockFreeQueue.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <new>

LockFreeQueue* LockFreeQueue::Create()
{
    void* block = MallocWithLabel(sizeof(LockFreeQueue), alignof(LockFreeQueue), kMemThread, kAllocateOptionNone,
                                  __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    LockFreeQueue* queue = new (block) LockFreeQueue();
    if (!queue->Initialize())
    {
        FreeLockFreeNode(block);
        return nullptr;
    }
    return queue;
}

void LockFreeQueue::Destroy(LockFreeQueue* queue)
{
    if (queue == nullptr)
        return;
    queue->FreeTailNode();
    FreeLockFreeNode(queue);
}

bool LockFreeQueue::Initialize()
{
    void* block = MallocWithLabel(sizeof(LockFreeQueueNode), alignof(LockFreeQueueNode), kMemThread,
                                  kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return false;
    LockFreeQueueNode* dummy = new (block) LockFreeQueueNode();
    dummy->SetNext(nullptr);
    for (int i = 0; i < LockFreeQueueNode::kPayloadWords; ++i)
        dummy->SetPayload(i, 0);
    m_Head = MakeTaggedWord(dummy, 0);
    m_Tail.store(dummy, std::memory_order_release);
    return true;
}

void LockFreeQueue::FreeTailNode()
{
    FreeLockFreeNode(m_Tail.load(std::memory_order_acquire));
    m_Tail.store(nullptr, std::memory_order_release);
}

void LockFreeQueue::Enqueue(LockFreeQueueNode* node)
{
    EnqueueChain(node, node);
}

void LockFreeQueue::EnqueueChain(LockFreeQueueNode* first, LockFreeQueueNode* last)
{
    last->SetNext(nullptr);
    LockFreeQueueNode* previous = m_Tail.exchange(last, std::memory_order_acq_rel);
    previous->next.store(first, std::memory_order_release);
}

LockFreeQueueNode* LockFreeQueue::Dequeue()
{
    uintptr_t payload[LockFreeQueueNode::kPayloadWords];
    TaggedWord head = AtomicLoadTaggedForExchange(&m_Head);
    CompareExchangeBackoff backoff;
    for (;;)
    {
        LockFreeQueueNode* dummy = reinterpret_cast<LockFreeQueueNode*>(head.value);
        LockFreeQueueNode* item = static_cast<LockFreeQueueNode*>(dummy->next.load(std::memory_order_acquire));
        if (item == nullptr)
            return nullptr;
        for (int i = 0; i < LockFreeQueueNode::kPayloadWords; ++i)
            payload[i] = item->GetPayload(i);
        if (AtomicCompareExchangeTagged(&m_Head, head, MakeTaggedWord(item, TaggedWordTag(head) + 1)))
        {
            for (int i = 0; i < LockFreeQueueNode::kPayloadWords; ++i)
                dummy->SetPayload(i, payload[i]);
            return dummy;
        }
        backoff.Pause();
    }
}

bool LockFreeQueue::IsEmpty() const
{
    const LockFreeQueueNode* dummy = reinterpret_cast<const LockFreeQueueNode*>(__atomic_load_n(&m_Head.value, __ATOMIC_ACQUIRE));
    return dummy->GetNext() == nullptr;
}
