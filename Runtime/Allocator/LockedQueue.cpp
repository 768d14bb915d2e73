#include "Runtime/Allocator/LockedQueue.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Primitives/Mutex.h"

#include <new>

struct LockedQueue::Node
{
    Node* next;
    void* item;
};

namespace
{
template<class T>
T* NewLockedQueuePart()
{
    void* storage = NewWithLabel(sizeof(T), kMemThread, 16, __FILE__, __LINE__);
    return storage != nullptr ? new (storage) T() : nullptr;
}
}

LockedQueue* LockedQueue::Create()
{
    void* storage = NewWithLabel(sizeof(LockedQueue), kMemThread, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    LockedQueue* queue = new (storage) LockedQueue();
    queue->m_Mutex = NewLockedQueuePart<Mutex>();
    Node* dummy = NewLockedQueuePart<Node>();
    if (queue->m_Mutex == nullptr || dummy == nullptr)
    {
        if (dummy != nullptr)
            ZANTH_DELETE(dummy, kMemThread);
        if (queue->m_Mutex != nullptr)
            ZANTH_DELETE(queue->m_Mutex, kMemThread);
        queue->~LockedQueue();
        FreeWithLabel(queue, kMemThread);
        return nullptr;
    }
    dummy->next = nullptr;
    dummy->item = nullptr;
    queue->m_Head = dummy;
    queue->m_Tail = dummy;
    return queue;
}

void LockedQueue::Destroy(LockedQueue* queue)
{
    if (queue == nullptr)
        return;
    Node* node = queue->m_Head;
    while (node != nullptr)
    {
        Node* next = node->next;
        ZANTH_DELETE(node, kMemThread);
        node = next;
    }
    ZANTH_DELETE(queue->m_Mutex, kMemThread);
    queue->~LockedQueue();
    FreeWithLabel(queue, kMemThread);
}

bool LockedQueue::Push(void* item)
{
    Node* node = NewLockedQueuePart<Node>();
    if (node == nullptr)
        return false;
    node->next = nullptr;
    node->item = item;
    Mutex::AutoLock lock(*m_Mutex);
    m_Tail->next = node;
    m_Tail = node;
    return true;
}

bool LockedQueue::Pop(void** item)
{
    Node* oldDummy;
    {
        Mutex::AutoLock lock(*m_Mutex);
        Node* first = m_Head->next;
        if (first == nullptr)
            return false;
        // The first real node becomes the new dummy once its item is taken.
        *item = first->item;
        oldDummy = m_Head;
        m_Head = first;
    }
    ZANTH_DELETE(oldDummy, kMemThread);
    return true;
}
