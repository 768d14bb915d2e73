#include "Runtime/Networking/Transport/EventQueue.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <new>

static_assert(std::atomic<uint32_t>::is_always_lock_free, "the queue's count must be lock-free");
static_assert(std::atomic<void*>::is_always_lock_free, "the queue's links must be lock-free");

EventQueueStorage::Node* EventQueueStorage::AllocateNode()
{
    void* storage = MallocWithLabel(sizeof(Node), 16, kMemZnet, 0, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    Node* node = new (storage) Node;
    node->next.store(nullptr, std::memory_order_relaxed);
    node->value = nullptr;
    ++m_NodeCount;
    return node;
}

bool EventQueueStorage::Init(uint32_t recyclableNodes)
{
    Release();
    // The spare node is the consumer's first head; the others are chained in front of it.
    Node* spare = AllocateNode();
    if (spare == nullptr)
        return false;
    m_Head.store(spare, std::memory_order_release);
    m_Tail = spare;
    m_FreeCursor = spare;
    m_FreeEnd = spare;
    for (uint32_t i = 0; i < recyclableNodes; ++i)
    {
        Node* node = AllocateNode();
        if (node == nullptr)
            return false;
        node->next.store(m_FreeCursor, std::memory_order_relaxed);
        m_FreeCursor = node;
    }
    return true;
}

void EventQueueStorage::Release()
{
    // Every node lies on the chain from the oldest recyclable one to the tail.
    Node* node = m_FreeCursor;
    while (node != nullptr)
    {
        Node* next = node->next.load(std::memory_order_relaxed);
        node->~Node();
        FreeWithLabel(node, kMemZnet);
        node = next;
    }
    m_Head.store(nullptr, std::memory_order_relaxed);
    m_Tail = nullptr;
    m_FreeCursor = nullptr;
    m_FreeEnd = nullptr;
    m_NodeCount = 0;
    m_Count.store(0, std::memory_order_relaxed);
}

EventQueueStorage::Node* EventQueueStorage::TakeRecyclableNode()
{
    if (m_FreeCursor == m_FreeEnd)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        m_FreeEnd = m_Head.load(std::memory_order_acquire);
        if (m_FreeCursor == m_FreeEnd)
            return nullptr;
    }
    Node* node = m_FreeCursor;
    m_FreeCursor = node->next.load(std::memory_order_relaxed);
    return node;
}

bool EventQueueStorage::PushValue(void* value)
{
    if (m_Tail == nullptr && !Init(0))
        return false;
    Node* node = TakeRecyclableNode();
    if (node == nullptr)
    {
        node = AllocateNode();
        if (node == nullptr)
            return false;
    }
    node->next.store(nullptr, std::memory_order_relaxed);
    node->value = value;
    m_Count.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_Tail->next.store(node, std::memory_order_release);
    m_Tail = node;
    return true;
}

bool EventQueueStorage::PopValue(void** value)
{
    Node* head = m_Head.load(std::memory_order_relaxed);
    if (head == nullptr)
        return false;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    Node* next = head->next.load(std::memory_order_acquire);
    if (next == nullptr)
        return false;
    *value = next->value;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_Head.store(next, std::memory_order_release);
    m_Count.fetch_sub(1, std::memory_order_acq_rel);
    return true;
}
