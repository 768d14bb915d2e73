#include "Runtime/Navigation/NavMesh/NavMeshNodePool.h"

#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"

#include <cstring>
#include <new>

NavMeshNodePool* NavMeshNodePool::Create(int capacity, int bucketCount)
{
    if (capacity < 1 || capacity > kMaxNodes || bucketCount < 1 || (bucketCount & (bucketCount - 1)) != 0 || bucketCount > 0x10000)
        return nullptr;
    void* memory = NavAlloc(sizeof(NavMeshNodePool));
    if (memory == nullptr)
        return nullptr;
    NavMeshNodePool* pool = new (memory) NavMeshNodePool();
    pool->m_MaxNodes = capacity;
    pool->m_HashSize = bucketCount;
    pool->m_NodeCount = 0;
    pool->m_Nodes = static_cast<NavMeshNode*>(NavAlloc(sizeof(NavMeshNode) * size_t(capacity)));
    pool->m_Next = static_cast<uint16_t*>(NavAlloc(sizeof(uint16_t) * size_t(capacity)));
    pool->m_First = static_cast<uint16_t*>(NavAlloc(sizeof(uint16_t) * size_t(bucketCount)));
    if (pool->m_Nodes == nullptr || pool->m_Next == nullptr || pool->m_First == nullptr)
    {
        Destroy(pool);
        return nullptr;
    }
    memset(pool->m_Nodes, 0, sizeof(NavMeshNode) * size_t(capacity));
    memset(pool->m_Next, 0xFF, sizeof(uint16_t) * size_t(capacity));
    memset(pool->m_First, 0xFF, sizeof(uint16_t) * size_t(bucketCount));
    return pool;
}

void NavMeshNodePool::Destroy(NavMeshNodePool* pool)
{
    if (pool == nullptr)
        return;
    NavFree(pool->m_Nodes);
    NavFree(pool->m_Next);
    NavFree(pool->m_First);
    pool->~NavMeshNodePool();
    NavFree(pool);
}

uint32_t NavMeshNodePool::HashRef(NavMeshPolyRef id)
{
    uint64_t key = id;
    key = (~key) + (key << 18);
    key = key ^ (key >> 31);
    key = key * 21;
    key = key ^ (key >> 11);
    key = key + (key << 6);
    key = key ^ (key >> 22);
    return uint32_t(key);
}

NavMeshNode* NavMeshNodePool::GetNode(NavMeshPolyRef id)
{
    const uint32_t bucket = HashRef(id) & uint32_t(m_HashSize - 1);
    for (uint16_t i = m_First[bucket]; i != kNullIndex; i = m_Next[i])
    {
        if (m_Nodes[i].id == id)
            return &m_Nodes[i];
    }
    if (m_NodeCount >= m_MaxNodes)
        return nullptr;
    const uint16_t i = uint16_t(m_NodeCount++);
    NavMeshNode& node = m_Nodes[i];
    node.cost = 0.0f;
    node.total = 0.0f;
    node.parentAndState = 0;
    node.id = id;
    m_Next[i] = m_First[bucket];
    m_First[bucket] = i;
    return &node;
}

NavMeshNode* NavMeshNodePool::FindNode(NavMeshPolyRef id) const
{
    const uint32_t bucket = HashRef(id) & uint32_t(m_HashSize - 1);
    for (uint16_t i = m_First[bucket]; i != kNullIndex; i = m_Next[i])
    {
        if (m_Nodes[i].id == id)
            return &m_Nodes[i];
    }
    return nullptr;
}

NavMeshNode* NavMeshNodePool::ReverseParentChain(NavMeshNode* node, int* count)
{
    NavMeshNode* previous = nullptr;
    *count = 0;
    while (node != nullptr)
    {
        NavMeshNode* parent = GetNodeAtIndexPlusOne(node->GetParentIndexPlusOne());
        node->SetParentIndexPlusOne(previous != nullptr ? GetNodeIndex(previous) + 1 : 0);
        previous = node;
        node = parent;
        ++*count;
    }
    return previous;
}

void NavMeshNodePool::Clear()
{
    memset(m_First, 0xFF, sizeof(uint16_t) * size_t(m_HashSize));
    m_NodeCount = 0;
}

NavMeshNodeQueue* NavMeshNodeQueue::Create(int capacity)
{
    if (capacity < 1 || capacity > NavMeshNodePool::kMaxNodes)
        return nullptr;
    void* memory = NavAlloc(sizeof(NavMeshNodeQueue));
    if (memory == nullptr)
        return nullptr;
    NavMeshNodeQueue* queue = new (memory) NavMeshNodeQueue();
    queue->m_Capacity = capacity;
    queue->m_Size = 0;
    queue->m_Heap = static_cast<NavMeshNode**>(NavAlloc(sizeof(NavMeshNode*) * size_t(capacity + 1)));
    if (queue->m_Heap == nullptr)
    {
        Destroy(queue);
        return nullptr;
    }
    return queue;
}

void NavMeshNodeQueue::Destroy(NavMeshNodeQueue* queue)
{
    if (queue == nullptr)
        return;
    NavFree(queue->m_Heap);
    queue->~NavMeshNodeQueue();
    NavFree(queue);
}

NavMeshNode* NavMeshNodeQueue::Pop()
{
    NavMeshNode* result = m_Heap[0];
    --m_Size;
    TrickleDown(0, m_Heap[m_Size]);
    return result;
}

void NavMeshNodeQueue::Push(NavMeshNode* node)
{
    if (m_Size >= m_Capacity)
        return;
    ++m_Size;
    BubbleUp(m_Size - 1, node);
}

void NavMeshNodeQueue::Modify(NavMeshNode* node)
{
    for (int i = 0; i < m_Size; ++i)
    {
        if (m_Heap[i] == node)
        {
            BubbleUp(i, node);
            return;
        }
    }
}

void NavMeshNodeQueue::BubbleUp(int index, NavMeshNode* node)
{
    int parent = (index - 1) / 2;
    while (index > 0 && m_Heap[parent]->total > node->total)
    {
        m_Heap[index] = m_Heap[parent];
        index = parent;
        parent = (index - 1) / 2;
    }
    m_Heap[index] = node;
}

// The hole at index sinks to a leaf through the smaller child (the left one on a tie); the node
// then rises from there.
void NavMeshNodeQueue::TrickleDown(int index, NavMeshNode* node)
{
    int child = index * 2 + 1;
    while (child < m_Size)
    {
        if (child + 1 < m_Size && m_Heap[child]->total > m_Heap[child + 1]->total)
            ++child;
        m_Heap[index] = m_Heap[child];
        index = child;
        child = index * 2 + 1;
    }
    BubbleUp(index, node);
}
