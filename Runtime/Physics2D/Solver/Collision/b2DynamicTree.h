#pragma once
// A dynamic bounding-volume tree of fat boxes: each leaf holds a proxy's box grown by a fixed margin
// and, when it moves, stretched ahead along its motion, so that small movements leave the tree
// alone. Insertion picks the sibling of least perimeter cost and rotations keep the tree balanced.
// Nodes live in one pool indexed by int32 with an intrusive free list, so proxy churn allocates
// nothing once the pool is large enough. The broad phase and the world's box and ray queries use
// it. Main thread only.
//
// A box with a non-finite corner (a body moved to NaN) is stored as the empty box: it overlaps
// nothing, so one broken body pairs with nothing instead of with the whole world, and unions over it
// stay unchanged.

#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"
#include "Runtime/Physics2D/Solver/Common/b2GrowableStack.h"

#include <cstdint>

constexpr int32_t b2_nullNode = -1;

struct b2TreeNode
{
    bool IsLeaf() const { return child1 == b2_nullNode; }

    // The fat box of a leaf; the union of both children's boxes for an internal node.
    b2AABB aabb;
    // The caller's datum for a leaf; none for internal nodes.
    void* userData;
    // The parent in the tree, or the next free node in the free list.
    union
    {
        int32_t parent;
        int32_t next;
    };
    int32_t child1;
    int32_t child2;
    // 0 for a leaf, 1 + the taller child's for an internal node, −1 for a free node.
    int32_t height;
};

class b2DynamicTree
{
public:
    b2DynamicTree();
    ~b2DynamicTree();
    b2DynamicTree(const b2DynamicTree&) = delete;
    b2DynamicTree& operator=(const b2DynamicTree&) = delete;

    // A leaf whose fat box is aabb grown by the margin; returns its id.
    int32_t CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32_t proxyId);
    // False, changing nothing, while the fat box still contains aabb. Otherwise the leaf is
    // re-inserted with aabb grown by the margin and stretched by twice the displacement; true.
    bool MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement);

    void* GetUserData(int32_t proxyId) const { return m_nodes[proxyId].userData; }
    const b2AABB& GetFatAABB(int32_t proxyId) const { return m_nodes[proxyId].aabb; }

    // Calls callback->QueryCallback(proxyId) for every leaf whose fat box overlaps aabb; a false
    // answer ends the query.
    template<typename T>
    void Query(T* callback, const b2AABB& aabb) const;
    // Calls callback->RayCastCallback(subInput, proxyId) for every leaf whose fat box the segment
    // may cross: 0 ends the cast, a positive value clips the segment to that fraction, a negative
    // one leaves it unchanged.
    template<typename T>
    void RayCast(T* callback, const b2RayCastInput& input) const;

    // 0 for an empty tree.
    int32_t GetHeight() const;
    // The largest height difference of two siblings.
    int32_t GetMaxBalance() const;
    // The perimeters of all nodes over the root's; 0 for an empty tree.
    float GetAreaRatio() const;
    // Moves every box (free slots included) by −newOrigin.
    void ShiftOrigin(const b2Vec2& newOrigin);

    // Diagnostics with no caller in the solver. ComputeHeight walks the subtree; Validate walks the
    // structure and the free list and answers whether both are sound; RebuildBottomUp rebuilds the
    // tree from its leaves by joining the pair of least combined perimeter.
    int32_t ComputeHeight() const;
    int32_t ComputeHeight(int32_t nodeId) const;
    bool Validate() const;
    void RebuildBottomUp();

    // The node pool, for tests and diagnostics.
    const b2TreeNode* GetNodes() const { return m_nodes; }
    int32_t GetRoot() const { return m_root; }
    int32_t GetNodeCount() const { return m_nodeCount; }
    int32_t GetNodeCapacity() const { return m_nodeCapacity; }
    int32_t GetFreeList() const { return m_freeList; }
    int32_t GetInsertionCount() const { return m_insertionCount; }

private:
    int32_t AllocateNode();
    void FreeNode(int32_t node);
    void InsertLeaf(int32_t leaf);
    void RemoveLeaf(int32_t leaf);
    // Refreshes heights and boxes from `index` up to the root, rotating where a node is unbalanced.
    void RefitAncestors(int32_t index);
    int32_t Balance(int32_t index);
    bool ValidateStructure(int32_t index, int32_t parent) const;

    int32_t m_root;
    b2TreeNode* m_nodes;
    int32_t m_nodeCount;
    int32_t m_nodeCapacity;
    int32_t m_freeList;
    // Set to 0 at construction and not used otherwise.
    uint32_t m_path;
    int32_t m_insertionCount;
};

template<typename T>
inline void b2DynamicTree::Query(T* callback, const b2AABB& aabb) const
{
    b2GrowableStack<int32_t, 256> stack;
    stack.Push(m_root);
    while (stack.GetCount() > 0)
    {
        int32_t nodeId = stack.Pop();
        if (nodeId == b2_nullNode)
            continue;
        const b2TreeNode* node = m_nodes + nodeId;
        if (!b2TestOverlap(node->aabb, aabb))
            continue;
        if (node->IsLeaf())
        {
            if (!callback->QueryCallback(nodeId))
                return;
        }
        else
        {
            stack.Push(node->child1);
            stack.Push(node->child2);
        }
    }
}

template<typename T>
inline void b2DynamicTree::RayCast(T* callback, const b2RayCastInput& input) const
{
    b2Vec2 p1 = input.p1;
    b2Vec2 p2 = input.p2;
    b2Vec2 r = p2 - p1;
    r.Normalize();

    // The ray's line as a separating axis: |v·(p1 − c)| > |v|·h misses a box of centre c, extents h.
    b2Vec2 v(-r.y, r.x);
    b2Vec2 absV = b2Abs(v);

    float maxFraction = input.maxFraction;
    b2AABB segmentAABB;
    {
        b2Vec2 t = p1 + maxFraction * (p2 - p1);
        segmentAABB.lowerBound = b2Min(p1, t);
        segmentAABB.upperBound = b2Max(p1, t);
    }

    b2GrowableStack<int32_t, 256> stack;
    stack.Push(m_root);
    while (stack.GetCount() > 0)
    {
        int32_t nodeId = stack.Pop();
        if (nodeId == b2_nullNode)
            continue;
        const b2TreeNode* node = m_nodes + nodeId;
        if (!b2TestOverlap(node->aabb, segmentAABB))
            continue;

        b2Vec2 c = node->aabb.GetCenter();
        b2Vec2 h = node->aabb.GetExtents();
        float separation = fabsf(b2Dot(v, p1 - c)) - b2Dot(absV, h);
        if (separation > 0.0f)
            continue;

        if (node->IsLeaf())
        {
            b2RayCastInput subInput;
            subInput.p1 = input.p1;
            subInput.p2 = input.p2;
            subInput.maxFraction = maxFraction;
            float value = callback->RayCastCallback(subInput, nodeId);
            if (value == 0.0f)
                return;
            if (value > 0.0f)
            {
                maxFraction = value;
                b2Vec2 t = p1 + maxFraction * (p2 - p1);
                segmentAABB.lowerBound = b2Min(p1, t);
                segmentAABB.upperBound = b2Max(p1, t);
            }
        }
        else
        {
            stack.Push(node->child1);
            stack.Push(node->child2);
        }
    }
}
