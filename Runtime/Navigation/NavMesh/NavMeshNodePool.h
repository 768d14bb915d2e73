#pragma once
// The search machinery of a query: a pool of search nodes (one per visited polygon or connection,
// found through a hash of its reference) and the open list, a binary min-heap on the nodes'
// totals. Both are allocated once, with their query, and reused by every search and walk; nothing
// is allocated while a search runs. One thread at a time.

#include "Runtime/Navigation/NavMesh/NavMeshTypes.h"

struct NavMeshNode
{
    float pos[3];
    float cost;             // from the start
    float total;            // cost plus heuristic; the open list orders by it
    uint32_t parentAndState;  // bits 0-29 the parent's node index + 1 (0 none), bit 30 open, bit 31 closed
    NavMeshPolyRef id;

    enum : uint32_t
    {
        kParentMask = 0x3FFFFFFFu,
        kOpen = 0x40000000u,
        kClosed = 0x80000000u,
    };

    uint32_t GetParentIndexPlusOne() const { return parentAndState & kParentMask; }
    void SetParentIndexPlusOne(uint32_t parent) { parentAndState = (parentAndState & ~kParentMask) | (parent & kParentMask); }
    bool IsOpen() const { return (parentAndState & kOpen) != 0; }
    bool IsClosed() const { return (parentAndState & kClosed) != 0; }
    void SetOpen() { parentAndState |= kOpen; }
    void ClearOpen() { parentAndState &= ~kOpen; }
    void SetClosed() { parentAndState |= kClosed; }
    void ClearClosed() { parentAndState &= ~kClosed; }
};

static_assert(sizeof(NavMeshNode) == 32, "search nodes are 32 bytes: the planner's snapshot reads them");

class NavMeshNodePool
{
public:
    enum : uint16_t
    {
        kNullIndex = 0xFFFF,
    };
    // Node indices are 16-bit, 0xFFFF meaning none.
    enum
    {
        kMaxNodes = 0xFFFF,
    };

    // Through the allocation hooks; null when capacity is outside 1 to kMaxNodes, bucketCount is
    // not a power of two, or memory cannot be had.
    static NavMeshNodePool* Create(int capacity, int bucketCount);
    static void Destroy(NavMeshNodePool* pool);

    // The node of the reference, or a fresh one (cost, total and state 0, position as it was) at
    // the head of its bucket; null when the pool is full.
    NavMeshNode* GetNode(NavMeshPolyRef id);
    NavMeshNode* FindNode(NavMeshPolyRef id) const;
    void Clear();
    // Turns the parent chain from node back to its root around, so that each node's parent names
    // its successor towards node; returns the root, now the head, and counts the nodes.
    NavMeshNode* ReverseParentChain(NavMeshNode* node, int* count);

    uint32_t GetNodeIndex(const NavMeshNode* node) const { return uint32_t(node - m_Nodes); }
    NavMeshNode* GetNodeAtIndex(uint32_t index) const { return &m_Nodes[index]; }
    // Null for 0 (no parent), else node index - 1.
    NavMeshNode* GetNodeAtIndexPlusOne(uint32_t indexPlusOne) const { return indexPlusOne != 0 ? &m_Nodes[indexPlusOne - 1] : nullptr; }

    // The raw tables, for the planner's snapshot.
    const NavMeshNode* GetNodes() const { return m_Nodes; }
    const uint16_t* GetBucketHeads() const { return m_First; }
    const uint16_t* GetNextLinks() const { return m_Next; }
    int GetCapacity() const { return m_MaxNodes; }
    int GetBucketCount() const { return m_HashSize; }
    int GetNodeCount() const { return m_NodeCount; }

    // Thomas Wang's 64-to-32-bit integer hash.
    static uint32_t HashRef(NavMeshPolyRef id);

private:
    NavMeshNodePool() {}
    ~NavMeshNodePool() {}

    NavMeshNode* m_Nodes;
    uint16_t* m_First;
    uint16_t* m_Next;
    int m_MaxNodes;
    int m_HashSize;
    int m_NodeCount;
};

class NavMeshNodeQueue
{
public:
    static NavMeshNodeQueue* Create(int capacity);
    static void Destroy(NavMeshNodeQueue* queue);

    void Clear() { m_Size = 0; }
    NavMeshNode* Top() const { return m_Heap[0]; }
    // Strictly smaller totals move up: a node whose total equals its parent's stays below it.
    NavMeshNode* Pop();
    // Ignored when the queue is full (a pool never holds more nodes than its queue's capacity).
    void Push(NavMeshNode* node);
    // After a node's total was lowered: finds it from the root and moves it up.
    void Modify(NavMeshNode* node);
    bool Empty() const { return m_Size == 0; }
    int GetSize() const { return m_Size; }
    int GetCapacity() const { return m_Capacity; }
    NavMeshNode* GetEntry(int index) const { return m_Heap[index]; }

private:
    NavMeshNodeQueue() {}
    ~NavMeshNodeQueue() {}
    void BubbleUp(int index, NavMeshNode* node);
    void TrickleDown(int index, NavMeshNode* node);

    NavMeshNode** m_Heap;  // capacity + 1 entries
    int m_Capacity;
    int m_Size;
};
