#include "Runtime/Physics2D/Solver/Collision/b2BroadPhase.h"

#include <algorithm>
#include <cstring>

namespace
{
bool PairLessThan(const b2Pair& pair1, const b2Pair& pair2)
{
    if (pair1.proxyIdA < pair2.proxyIdA)
        return true;
    if (pair1.proxyIdA == pair2.proxyIdA)
        return pair1.proxyIdB < pair2.proxyIdB;
    return false;
}

// Doubles a buffer that only grows, keeping its first `count` entries.
template<typename T>
T* GrowBroadPhaseBuffer(T* buffer, int32_t* capacity, int32_t count)
{
    T* old = buffer;
    *capacity *= 2;
    buffer = static_cast<T*>(b2Alloc(*capacity * static_cast<int32_t>(sizeof(T))));
    memcpy(buffer, old, count * sizeof(T));
    b2Free(old);
    return buffer;
}
} // namespace

b2BroadPhase::b2BroadPhase()
{
    m_proxyCount = 0;

    m_pairCapacity = 16;
    m_pairCount = 0;
    m_pairBuffer = static_cast<b2Pair*>(b2Alloc(m_pairCapacity * static_cast<int32_t>(sizeof(b2Pair))));

    m_moveCapacity = 16;
    m_moveCount = 0;
    m_moveBuffer = static_cast<int32_t*>(b2Alloc(m_moveCapacity * static_cast<int32_t>(sizeof(int32_t))));

    m_queryProxyId = e_nullProxy;
}

b2BroadPhase::~b2BroadPhase()
{
    b2Free(m_moveBuffer);
    b2Free(m_pairBuffer);
}

int32_t b2BroadPhase::CreateProxy(const b2AABB& aabb, void* userData)
{
    int32_t proxyId = m_tree.CreateProxy(aabb, userData);
    ++m_proxyCount;
    BufferMove(proxyId);
    return proxyId;
}

void b2BroadPhase::DestroyProxy(int32_t proxyId)
{
    UnBufferMove(proxyId);
    --m_proxyCount;
    m_tree.DestroyProxy(proxyId);
}

void b2BroadPhase::MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    if (m_tree.MoveProxy(proxyId, aabb, displacement))
        BufferMove(proxyId);
}

void b2BroadPhase::TouchProxy(int32_t proxyId)
{
    BufferMove(proxyId);
}

bool b2BroadPhase::TestOverlap(int32_t proxyIdA, int32_t proxyIdB) const
{
    return b2TestOverlap(m_tree.GetFatAABB(proxyIdA), m_tree.GetFatAABB(proxyIdB));
}

void b2BroadPhase::BufferMove(int32_t proxyId)
{
    if (m_moveCount == m_moveCapacity)
        m_moveBuffer = GrowBroadPhaseBuffer(m_moveBuffer, &m_moveCapacity, m_moveCount);
    m_moveBuffer[m_moveCount] = proxyId;
    ++m_moveCount;
}

void b2BroadPhase::UnBufferMove(int32_t proxyId)
{
    for (int32_t i = 0; i < m_moveCount; ++i)
    {
        if (m_moveBuffer[i] == proxyId)
            m_moveBuffer[i] = e_nullProxy;
    }
}

bool b2BroadPhase::QueryCallback(int32_t proxyId)
{
    // A proxy never pairs with itself.
    if (proxyId == m_queryProxyId)
        return true;

    if (m_pairCount == m_pairCapacity)
        m_pairBuffer = GrowBroadPhaseBuffer(m_pairBuffer, &m_pairCapacity, m_pairCount);
    m_pairBuffer[m_pairCount].proxyIdA = b2Min(proxyId, m_queryProxyId);
    m_pairBuffer[m_pairCount].proxyIdB = b2Max(proxyId, m_queryProxyId);
    ++m_pairCount;
    return true;
}

int32_t b2BroadPhase::CollectPairs()
{
    m_pairCount = 0;

    // The count is read anew on every pass, as the buffer may grow while it is walked.
    for (int32_t i = 0; i < m_moveCount; ++i)
    {
        m_queryProxyId = m_moveBuffer[i];
        if (m_queryProxyId == e_nullProxy)
            continue;
        m_tree.Query(this, m_tree.GetFatAABB(m_queryProxyId));
    }
    m_moveCount = 0;

    std::sort(m_pairBuffer, m_pairBuffer + m_pairCount, PairLessThan);

    // A pair found from both of its proxies (both moved) is kept once.
    int32_t uniqueCount = 0;
    int32_t i = 0;
    while (i < m_pairCount)
    {
        b2Pair primaryPair = m_pairBuffer[i];
        m_pairBuffer[uniqueCount++] = primaryPair;
        ++i;
        while (i < m_pairCount && m_pairBuffer[i].proxyIdA == primaryPair.proxyIdA &&
               m_pairBuffer[i].proxyIdB == primaryPair.proxyIdB)
            ++i;
    }
    return uniqueCount;
}
