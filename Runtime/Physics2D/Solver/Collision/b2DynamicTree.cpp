#include "Runtime/Physics2D/Solver/Collision/b2DynamicTree.h"

#include <cstring>

namespace
{
// The box a fat box becomes when a corner is not finite: lower above upper, so it overlaps nothing
// and a union with it is the other box.
b2AABB EmptyTreeBox()
{
    b2AABB box;
    box.lowerBound.Set(b2_maxFloat, b2_maxFloat);
    box.upperBound.Set(-b2_maxFloat, -b2_maxFloat);
    return box;
}

b2AABB FiniteOrEmptyTreeBox(const b2AABB& box)
{
    if (box.lowerBound.IsValid() && box.upperBound.IsValid())
        return box;
    return EmptyTreeBox();
}

b2AABB GrownTreeBox(const b2AABB& aabb)
{
    b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
    b2AABB fat;
    fat.lowerBound = aabb.lowerBound - r;
    fat.upperBound = aabb.upperBound + r;
    return fat;
}

b2AABB UnionOfTreeBoxes(const b2AABB& a, const b2AABB& b)
{
    b2AABB box;
    box.Combine(a, b);
    return box;
}

void LinkFreeTreeNodes(b2TreeNode* nodes, int32_t first, int32_t capacity)
{
    for (int32_t i = first; i < capacity - 1; ++i)
    {
        nodes[i].next = i + 1;
        nodes[i].height = -1;
    }
    nodes[capacity - 1].next = b2_nullNode;
    nodes[capacity - 1].height = -1;
}
} // namespace

b2DynamicTree::b2DynamicTree()
{
    m_root = b2_nullNode;
    m_nodeCapacity = 16;
    m_nodeCount = 0;
    m_nodes = static_cast<b2TreeNode*>(b2Alloc(m_nodeCapacity * static_cast<int32_t>(sizeof(b2TreeNode))));
    memset(static_cast<void*>(m_nodes), 0, m_nodeCapacity * sizeof(b2TreeNode));
    LinkFreeTreeNodes(m_nodes, 0, m_nodeCapacity);
    m_freeList = 0;
    m_path = 0;
    m_insertionCount = 0;
}

b2DynamicTree::~b2DynamicTree()
{
    b2Free(m_nodes);
}

int32_t b2DynamicTree::AllocateNode()
{
    if (m_freeList == b2_nullNode)
    {
        // The free list is dry only when the pool is full.
        b2TreeNode* oldNodes = m_nodes;
        m_nodeCapacity *= 2;
        m_nodes = static_cast<b2TreeNode*>(b2Alloc(m_nodeCapacity * static_cast<int32_t>(sizeof(b2TreeNode))));
        memcpy(static_cast<void*>(m_nodes), oldNodes, m_nodeCount * sizeof(b2TreeNode));
        memset(static_cast<void*>(m_nodes + m_nodeCount), 0, (m_nodeCapacity - m_nodeCount) * sizeof(b2TreeNode));
        b2Free(oldNodes);
        LinkFreeTreeNodes(m_nodes, m_nodeCount, m_nodeCapacity);
        m_freeList = m_nodeCount;
    }

    int32_t nodeId = m_freeList;
    m_freeList = m_nodes[nodeId].next;
    m_nodes[nodeId].parent = b2_nullNode;
    m_nodes[nodeId].child1 = b2_nullNode;
    m_nodes[nodeId].child2 = b2_nullNode;
    m_nodes[nodeId].height = 0;
    m_nodes[nodeId].userData = nullptr;
    ++m_nodeCount;
    return nodeId;
}

void b2DynamicTree::FreeNode(int32_t nodeId)
{
    m_nodes[nodeId].next = m_freeList;
    m_nodes[nodeId].height = -1;
    m_freeList = nodeId;
    --m_nodeCount;
}

int32_t b2DynamicTree::CreateProxy(const b2AABB& aabb, void* userData)
{
    int32_t proxyId = AllocateNode();
    m_nodes[proxyId].aabb = FiniteOrEmptyTreeBox(GrownTreeBox(aabb));
    m_nodes[proxyId].userData = userData;
    m_nodes[proxyId].height = 0;
    InsertLeaf(proxyId);
    return proxyId;
}

void b2DynamicTree::DestroyProxy(int32_t proxyId)
{
    RemoveLeaf(proxyId);
    FreeNode(proxyId);
}

bool b2DynamicTree::MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    if (m_nodes[proxyId].aabb.Contains(aabb))
        return false;

    RemoveLeaf(proxyId);

    // Stretched ahead along the motion, so that a proxy moving steadily re-inserts rarely.
    b2AABB fat = GrownTreeBox(aabb);
    b2Vec2 d = b2_aabbMultiplier * displacement;
    if (d.x < 0.0f)
        fat.lowerBound.x += d.x;
    else
        fat.upperBound.x += d.x;
    if (d.y < 0.0f)
        fat.lowerBound.y += d.y;
    else
        fat.upperBound.y += d.y;
    m_nodes[proxyId].aabb = FiniteOrEmptyTreeBox(fat);

    InsertLeaf(proxyId);
    return true;
}

void b2DynamicTree::InsertLeaf(int32_t leaf)
{
    ++m_insertionCount;

    if (m_root == b2_nullNode)
    {
        m_root = leaf;
        m_nodes[m_root].parent = b2_nullNode;
        return;
    }

    // The sibling of least cost: a new parent here costs twice the combined perimeter, going down
    // costs what the ancestors grow by plus what the child grows by.
    b2AABB leafAABB = m_nodes[leaf].aabb;
    int32_t index = m_root;
    while (!m_nodes[index].IsLeaf())
    {
        int32_t child1 = m_nodes[index].child1;
        int32_t child2 = m_nodes[index].child2;

        float area = m_nodes[index].aabb.GetPerimeter();
        float combinedArea = UnionOfTreeBoxes(m_nodes[index].aabb, leafAABB).GetPerimeter();
        float cost = 2.0f * combinedArea;
        float inheritanceCost = 2.0f * (combinedArea - area);

        float cost1;
        if (m_nodes[child1].IsLeaf())
        {
            cost1 = UnionOfTreeBoxes(leafAABB, m_nodes[child1].aabb).GetPerimeter() + inheritanceCost;
        }
        else
        {
            float oldArea = m_nodes[child1].aabb.GetPerimeter();
            float newArea = UnionOfTreeBoxes(leafAABB, m_nodes[child1].aabb).GetPerimeter();
            cost1 = (newArea - oldArea) + inheritanceCost;
        }

        float cost2;
        if (m_nodes[child2].IsLeaf())
        {
            cost2 = UnionOfTreeBoxes(leafAABB, m_nodes[child2].aabb).GetPerimeter() + inheritanceCost;
        }
        else
        {
            float oldArea = m_nodes[child2].aabb.GetPerimeter();
            float newArea = UnionOfTreeBoxes(leafAABB, m_nodes[child2].aabb).GetPerimeter();
            cost2 = (newArea - oldArea) + inheritanceCost;
        }

        if (cost < cost1 && cost < cost2)
            break;
        // Equal costs go to child2.
        index = cost1 < cost2 ? child1 : child2;
    }

    int32_t sibling = index;
    int32_t oldParent = m_nodes[sibling].parent;
    int32_t newParent = AllocateNode();
    m_nodes[newParent].parent = oldParent;
    m_nodes[newParent].userData = nullptr;
    m_nodes[newParent].aabb = UnionOfTreeBoxes(leafAABB, m_nodes[sibling].aabb);
    m_nodes[newParent].height = m_nodes[sibling].height + 1;

    if (oldParent != b2_nullNode)
    {
        if (m_nodes[oldParent].child1 == sibling)
            m_nodes[oldParent].child1 = newParent;
        else
            m_nodes[oldParent].child2 = newParent;
    }
    else
    {
        m_root = newParent;
    }
    m_nodes[newParent].child1 = sibling;
    m_nodes[newParent].child2 = leaf;
    m_nodes[sibling].parent = newParent;
    m_nodes[leaf].parent = newParent;

    RefitAncestors(m_nodes[leaf].parent);
}

void b2DynamicTree::RemoveLeaf(int32_t leaf)
{
    if (leaf == m_root)
    {
        m_root = b2_nullNode;
        return;
    }

    int32_t parent = m_nodes[leaf].parent;
    int32_t grandParent = m_nodes[parent].parent;
    int32_t sibling = m_nodes[parent].child1 == leaf ? m_nodes[parent].child2 : m_nodes[parent].child1;

    if (grandParent != b2_nullNode)
    {
        if (m_nodes[grandParent].child1 == parent)
            m_nodes[grandParent].child1 = sibling;
        else
            m_nodes[grandParent].child2 = sibling;
        m_nodes[sibling].parent = grandParent;
        FreeNode(parent);
        RefitAncestors(grandParent);
    }
    else
    {
        m_root = sibling;
        m_nodes[sibling].parent = b2_nullNode;
        FreeNode(parent);
    }
}

void b2DynamicTree::RefitAncestors(int32_t index)
{
    while (index != b2_nullNode)
    {
        index = Balance(index);
        int32_t child1 = m_nodes[index].child1;
        int32_t child2 = m_nodes[index].child2;
        m_nodes[index].height = 1 + b2Max(m_nodes[child1].height, m_nodes[child2].height);
        m_nodes[index].aabb = UnionOfTreeBoxes(m_nodes[child1].aabb, m_nodes[child2].aabb);
        index = m_nodes[index].parent;
    }
}

int32_t b2DynamicTree::Balance(int32_t iA)
{
    b2TreeNode* A = m_nodes + iA;
    if (A->IsLeaf() || A->height < 2)
        return iA;

    int32_t iB = A->child1;
    int32_t iC = A->child2;
    b2TreeNode* B = m_nodes + iB;
    b2TreeNode* C = m_nodes + iC;
    int32_t balance = C->height - B->height;

    if (balance > 1)
    {
        // C moves up into A's place; A becomes C's first child.
        int32_t iF = C->child1;
        int32_t iG = C->child2;
        b2TreeNode* F = m_nodes + iF;
        b2TreeNode* G = m_nodes + iG;

        C->child1 = iA;
        C->parent = A->parent;
        A->parent = iC;
        if (C->parent != b2_nullNode)
        {
            if (m_nodes[C->parent].child1 == iA)
                m_nodes[C->parent].child1 = iC;
            else
                m_nodes[C->parent].child2 = iC;
        }
        else
        {
            m_root = iC;
        }

        // The taller grandchild stays with C.
        if (F->height > G->height)
        {
            C->child2 = iF;
            A->child2 = iG;
            G->parent = iA;
            A->aabb = UnionOfTreeBoxes(B->aabb, G->aabb);
            C->aabb = UnionOfTreeBoxes(A->aabb, F->aabb);
            A->height = 1 + b2Max(B->height, G->height);
            C->height = 1 + b2Max(A->height, F->height);
        }
        else
        {
            C->child2 = iG;
            A->child2 = iF;
            F->parent = iA;
            A->aabb = UnionOfTreeBoxes(B->aabb, F->aabb);
            C->aabb = UnionOfTreeBoxes(A->aabb, G->aabb);
            A->height = 1 + b2Max(B->height, F->height);
            C->height = 1 + b2Max(A->height, G->height);
        }
        return iC;
    }

    if (balance < -1)
    {
        // B moves up into A's place; A becomes B's first child.
        int32_t iD = B->child1;
        int32_t iE = B->child2;
        b2TreeNode* D = m_nodes + iD;
        b2TreeNode* E = m_nodes + iE;

        B->child1 = iA;
        B->parent = A->parent;
        A->parent = iB;
        if (B->parent != b2_nullNode)
        {
            if (m_nodes[B->parent].child1 == iA)
                m_nodes[B->parent].child1 = iB;
            else
                m_nodes[B->parent].child2 = iB;
        }
        else
        {
            m_root = iB;
        }

        if (D->height > E->height)
        {
            B->child2 = iD;
            A->child1 = iE;
            E->parent = iA;
            A->aabb = UnionOfTreeBoxes(E->aabb, C->aabb);
            B->aabb = UnionOfTreeBoxes(A->aabb, D->aabb);
            A->height = 1 + b2Max(E->height, C->height);
            B->height = 1 + b2Max(A->height, D->height);
        }
        else
        {
            B->child2 = iE;
            A->child1 = iD;
            D->parent = iA;
            A->aabb = UnionOfTreeBoxes(D->aabb, C->aabb);
            B->aabb = UnionOfTreeBoxes(A->aabb, E->aabb);
            A->height = 1 + b2Max(D->height, C->height);
            B->height = 1 + b2Max(A->height, E->height);
        }
        return iB;
    }

    return iA;
}

int32_t b2DynamicTree::GetHeight() const
{
    if (m_root == b2_nullNode)
        return 0;
    return m_nodes[m_root].height;
}

int32_t b2DynamicTree::GetMaxBalance() const
{
    int32_t maxBalance = 0;
    for (int32_t i = 0; i < m_nodeCapacity; ++i)
    {
        const b2TreeNode* node = m_nodes + i;
        if (node->height <= 1)
            continue;
        int32_t balance = m_nodes[node->child2].height - m_nodes[node->child1].height;
        if (balance < 0)
            balance = -balance;
        maxBalance = b2Max(maxBalance, balance);
    }
    return maxBalance;
}

float b2DynamicTree::GetAreaRatio() const
{
    if (m_root == b2_nullNode)
        return 0.0f;
    float rootArea = m_nodes[m_root].aabb.GetPerimeter();
    float totalArea = 0.0f;
    for (int32_t i = 0; i < m_nodeCapacity; ++i)
    {
        if (m_nodes[i].height < 0)
            continue;
        totalArea += m_nodes[i].aabb.GetPerimeter();
    }
    return totalArea / rootArea;
}

void b2DynamicTree::ShiftOrigin(const b2Vec2& newOrigin)
{
    for (int32_t i = 0; i < m_nodeCapacity; ++i)
    {
        m_nodes[i].aabb.lowerBound -= newOrigin;
        m_nodes[i].aabb.upperBound -= newOrigin;
    }
}

int32_t b2DynamicTree::ComputeHeight(int32_t nodeId) const
{
    const b2TreeNode* node = m_nodes + nodeId;
    if (node->IsLeaf())
        return 0;
    return 1 + b2Max(ComputeHeight(node->child1), ComputeHeight(node->child2));
}

int32_t b2DynamicTree::ComputeHeight() const
{
    if (m_root == b2_nullNode)
        return 0;
    return ComputeHeight(m_root);
}

bool b2DynamicTree::ValidateStructure(int32_t index, int32_t parent) const
{
    if (index < 0 || index >= m_nodeCapacity)
        return false;
    const b2TreeNode* node = m_nodes + index;
    if (node->parent != parent || node->height < 0)
        return false;
    if (node->IsLeaf())
        return node->child2 == b2_nullNode && node->height == 0;
    int32_t child1 = node->child1;
    int32_t child2 = node->child2;
    if (child2 < 0 || child2 >= m_nodeCapacity)
        return false;
    if (node->height != 1 + b2Max(m_nodes[child1].height, m_nodes[child2].height))
        return false;
    return ValidateStructure(child1, index) && ValidateStructure(child2, index);
}

bool b2DynamicTree::Validate() const
{
    if (m_root != b2_nullNode && !ValidateStructure(m_root, b2_nullNode))
        return false;
    int32_t freeCount = 0;
    for (int32_t index = m_freeList; index != b2_nullNode; index = m_nodes[index].next)
    {
        if (index < 0 || index >= m_nodeCapacity || m_nodes[index].height != -1 || freeCount > m_nodeCapacity)
            return false;
        ++freeCount;
    }
    return GetHeight() == ComputeHeight() && m_nodeCount + freeCount == m_nodeCapacity;
}

void b2DynamicTree::RebuildBottomUp()
{
    if (m_nodeCount == 0)
        return;
    int32_t* nodes = static_cast<int32_t*>(b2Alloc(m_nodeCount * static_cast<int32_t>(sizeof(int32_t))));
    int32_t count = 0;

    // The leaves in index order; every internal node goes back to the pool.
    for (int32_t i = 0; i < m_nodeCapacity; ++i)
    {
        if (m_nodes[i].height < 0)
            continue;
        if (m_nodes[i].IsLeaf())
        {
            m_nodes[i].parent = b2_nullNode;
            nodes[count++] = i;
        }
        else
        {
            FreeNode(i);
        }
    }

    while (count > 1)
    {
        float minCost = b2_maxFloat;
        int32_t iMin = -1, jMin = -1;
        for (int32_t i = 0; i < count; ++i)
        {
            b2AABB aabbi = m_nodes[nodes[i]].aabb;
            for (int32_t j = i + 1; j < count; ++j)
            {
                float cost = UnionOfTreeBoxes(aabbi, m_nodes[nodes[j]].aabb).GetPerimeter();
                // The first pair of least cost in scan order wins.
                if (iMin < 0 || cost < minCost)
                {
                    iMin = i;
                    jMin = j;
                    minCost = cost;
                }
            }
        }

        int32_t index1 = nodes[iMin];
        int32_t index2 = nodes[jMin];
        int32_t parentIndex = AllocateNode();
        b2TreeNode* child1 = m_nodes + index1;
        b2TreeNode* child2 = m_nodes + index2;
        b2TreeNode* parent = m_nodes + parentIndex;
        parent->child1 = index1;
        parent->child2 = index2;
        parent->height = 1 + b2Max(child1->height, child2->height);
        parent->aabb = UnionOfTreeBoxes(child1->aabb, child2->aabb);
        parent->parent = b2_nullNode;
        child1->parent = parentIndex;
        child2->parent = parentIndex;

        nodes[jMin] = nodes[count - 1];
        nodes[iMin] = parentIndex;
        --count;
    }

    m_root = count > 0 ? nodes[0] : b2_nullNode;
    b2Free(nodes);
}
