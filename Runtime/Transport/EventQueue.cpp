#include "Runtime/Transport/EventQueue.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <new>

static_assert(std::atomic<uint32_t>::is_always_lock_free, "the queue's counters must be lock-free");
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
    // The nodes of the set-up lie side by side in one block: the producer refills them in the
    // order the consumer gave them back, a cache line at a time.
    const uint32_t count = recyclableNodes + 1;
    void* storage = MallocWithLabel(sizeof(Node) * count, 16, kMemZnet, 0, __FILE__, __LINE__);
    if (storage == nullptr)
        return false;
    m_Block = static_cast<Node*>(storage);
    m_BlockNodes = count;
    Node* nodes = m_Block;
    for (uint32_t i = 0; i < count; ++i)
    {
        new (&nodes[i]) Node;
        nodes[i].next.store(i + 1 < count ? &nodes[i + 1] : nullptr, std::memory_order_relaxed);
        nodes[i].value = nullptr;
    }
    m_NodeCount = count;
    // The last node is the consumer's first head; the others come before it on the chain.
    Node* spare = &nodes[count - 1];
    m_Head.store(spare, std::memory_order_release);
    m_Tail = spare;
    m_FreeCursor = &nodes[0];
    m_FreeEnd = spare;
    return true;
}

void EventQueueStorage::Release()
{
    // Every node lies on the chain from the oldest recyclable one to the tail; those of the set-up
    // block go with the block.
    Node* node = m_FreeCursor;
    while (node != nullptr)
    {
        Node* next = node->next.load(std::memory_order_relaxed);
        bool inBlock = m_Block != nullptr && node >= m_Block && node < m_Block + m_BlockNodes;
        node->~Node();
        if (!inBlock)
            FreeWithLabel(node, kMemZnet);
        node = next;
    }
    FreeWithLabel(m_Block, kMemZnet);
    m_Block = nullptr;
    m_BlockNodes = 0;
    m_Head.store(nullptr, std::memory_order_relaxed);
    m_Tail = nullptr;
    m_FreeCursor = nullptr;
    m_FreeEnd = nullptr;
    m_NodeCount = 0;
    m_Pushed.store(0, std::memory_order_relaxed);
    m_Popped.store(0, std::memory_order_relaxed);
}

EventQueueStorage::Node* EventQueueStorage::TakeRecyclableNode()
{
    if (m_FreeCursor == m_FreeEnd)
    {
        // The consumer's reads of the nodes it passed happen before its release of the head.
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
    // Only this side writes its counter: an increment needs no locked instruction.
    m_Pushed.store(m_Pushed.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    m_Tail->next.store(node, std::memory_order_release);
    m_Tail = node;
    return true;
}

bool EventQueueStorage::PopValue(void** value)
{
    Node* head = m_Head.load(std::memory_order_relaxed);
    if (head == nullptr)
        return false;
    Node* next = head->next.load(std::memory_order_acquire);
    if (next == nullptr)
        return false;
    *value = next->value;
    m_Popped.store(m_Popped.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    m_Head.store(next, std::memory_order_release);
    return true;
}
