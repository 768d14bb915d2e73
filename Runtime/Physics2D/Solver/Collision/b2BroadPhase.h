#pragma once
// The broad phase: one proxy per fixture child in a dynamic tree of fat boxes. Proxies whose fat
// box had to be replaced are remembered in a move buffer; once per step the contact manager asks
// for the pair update, which queries the tree with every moved proxy and reports each overlapping
// pair once, in ascending (proxyIdA, proxyIdB) order. Main thread only.

#include "Runtime/Physics2D/Solver/Collision/b2DynamicTree.h"

#include <cstdint>

struct b2Pair
{
    // proxyIdA < proxyIdB.
    int32_t proxyIdA;
    int32_t proxyIdB;
};

class b2BroadPhase
{
public:
    enum
    {
        e_nullProxy = -1
    };

    b2BroadPhase();
    ~b2BroadPhase();
    b2BroadPhase(const b2BroadPhase&) = delete;
    b2BroadPhase& operator=(const b2BroadPhase&) = delete;

    // The new proxy is buffered, so the next pair update finds all its overlaps.
    int32_t CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32_t proxyId);
    // Buffers the proxy when its fat box had to be replaced.
    void MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement);
    // Forces a re-query of a proxy whose box did not change.
    void TouchProxy(int32_t proxyId);

    const b2AABB& GetFatAABB(int32_t proxyId) const { return m_tree.GetFatAABB(proxyId); }
    void* GetUserData(int32_t proxyId) const { return m_tree.GetUserData(proxyId); }
    // Whether the two fat boxes overlap.
    bool TestOverlap(int32_t proxyIdA, int32_t proxyIdB) const;
    int32_t GetProxyCount() const { return m_proxyCount; }

    // Reports every new overlapping pair once through callback->AddPair(userDataA, userDataB)
    // and empties the move buffer.
    template<typename T>
    void UpdatePairs(T* callback);

    template<typename T>
    void Query(T* callback, const b2AABB& aabb) const
    {
        m_tree.Query(callback, aabb);
    }
    template<typename T>
    void RayCast(T* callback, const b2RayCastInput& input) const
    {
        m_tree.RayCast(callback, input);
    }

    int32_t GetTreeHeight() const { return m_tree.GetHeight(); }
    int32_t GetTreeBalance() const { return m_tree.GetMaxBalance(); }
    float GetTreeQuality() const { return m_tree.GetAreaRatio(); }
    void ShiftOrigin(const b2Vec2& newOrigin) { m_tree.ShiftOrigin(newOrigin); }

    // The pair update's query callback.
    bool QueryCallback(int32_t proxyId);

    const b2DynamicTree& GetTree() const { return m_tree; }
    int32_t GetMoveCount() const { return m_moveCount; }

private:
    void BufferMove(int32_t proxyId);
    void UnBufferMove(int32_t proxyId);
    // Queries the tree with every moved proxy, then sorts the pairs and keeps the first of each
    // run of equal ones at the front of the pair buffer. Returns how many remain.
    int32_t CollectPairs();

    b2DynamicTree m_tree;
    int32_t m_proxyCount;

    // Proxy ids to query in the next pair update; −1 is a cancelled move.
    int32_t* m_moveBuffer;
    int32_t m_moveCapacity;
    int32_t m_moveCount;

    b2Pair* m_pairBuffer;
    int32_t m_pairCapacity;
    int32_t m_pairCount;

    // The proxy whose fat box is being queried during a pair update.
    int32_t m_queryProxyId;
};

template<typename T>
inline void b2BroadPhase::UpdatePairs(T* callback)
{
    int32_t pairCount = CollectPairs();
    for (int32_t i = 0; i < pairCount; ++i)
    {
        const b2Pair& pair = m_pairBuffer[i];
        callback->AddPair(m_tree.GetUserData(pair.proxyIdA), m_tree.GetUserData(pair.proxyIdB));
    }
}
