#pragma once
// The transport's hand-over queue between exactly one producer thread and one consumer thread: the
// worker's host requests and notifications, the pools' return queues, a host's received events and
// every connection's outgoing messages. No lock: the producer fills a node and publishes it by a
// release store of the tail's link, the consumer reads the link with an acquire load and moves its
// head on with a release store, and the producer recycles the nodes the consumer has passed (it
// learns how far through the consumer's head, read with an acquire load) before it allocates a new
// one. Each side counts what it moved in a counter only it writes, so either side may read the
// number of queued values without a shared word both write.
//
// The role of consumer may pass from one thread to another only through a hand-over that orders
// them (a connection's state word behind full fences); the producer is one thread for the queue's
// life. Nodes come from the memory manager with label Znet, alignment 16, and are freed by Release.

#include <atomic>
#include <cstdint>

class EventQueueStorage
{
public:
    EventQueueStorage() = default;
    ~EventQueueStorage() { Release(); }
    EventQueueStorage(const EventQueueStorage&) = delete;
    EventQueueStorage& operator=(const EventQueueStorage&) = delete;

    // One spare node plus `recyclableNodes`, chained as recyclable. False when the nodes cannot be
    // had (the queue then allocates on its first push).
    bool Init(uint32_t recyclableNodes);
    // Frees every node; the queue is empty and uninitialised afterwards.
    void Release();

    // Producer only. False when a node was needed and could not be allocated.
    bool PushValue(void* value);
    // Consumer only. False when empty.
    bool PopValue(void** value);

    uint32_t GetCount() const
    {
        return m_Pushed.load(std::memory_order_acquire) - m_Popped.load(std::memory_order_acquire);
    }
    uint32_t GetNodeCount() const { return m_NodeCount; }
    bool IsInitialised() const { return m_Tail != nullptr; }

private:
    struct Node
    {
        std::atomic<Node*> next;
        void* value;
    };

    Node* AllocateNode();
    Node* TakeRecyclableNode();

    // Consumer side: the node it took last (the one after it holds the next value), and the values
    // taken so far.
    alignas(64) std::atomic<Node*> m_Head{nullptr};
    std::atomic<uint32_t> m_Popped{0};
    // Producer side.
    alignas(64) Node* m_Tail = nullptr;
    Node* m_FreeCursor = nullptr; // the oldest node of the chain
    Node* m_FreeEnd = nullptr;    // the consumer's head as last seen: nodes before it are free
    uint32_t m_NodeCount = 0;
    std::atomic<uint32_t> m_Pushed{0};
    // The nodes of the set-up, allocated as one block; later nodes are allocated one by one.
    Node* m_Block = nullptr;
    uint32_t m_BlockNodes = 0;
};

template<class T>
class EventQueue
{
public:
    bool Init(uint32_t recyclableNodes) { return m_Storage.Init(recyclableNodes); }
    void Release() { m_Storage.Release(); }
    bool Push(T* value) { return m_Storage.PushValue(value); }
    bool Pop(T** value)
    {
        void* taken;
        if (!m_Storage.PopValue(&taken))
            return false;
        *value = static_cast<T*>(taken);
        return true;
    }
    uint32_t GetCount() const { return m_Storage.GetCount(); }
    uint32_t GetNodeCount() const { return m_Storage.GetNodeCount(); }

private:
    EventQueueStorage m_Storage;
};
