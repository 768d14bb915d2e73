#include "Runtime/Camera/Rendering/ShadowMapCache.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"

ShadowMapCache::ShadowMapCache() : m_Entries(kMemShadow)
{
}

ShadowMapCache* ShadowMapCache::Create()
{
    return ZANTH_NEW(ShadowMapCache, kMemShadow)();
}

void ShadowMapCache::Destroy(ShadowMapCache* cache)
{
    ZANTH_DELETE(cache, kMemShadow);
}

size_t ShadowMapCache::LowerBound(int32_t lightInstanceID) const
{
    size_t first = 0;
    size_t count = m_Entries.size();
    while (count > 0)
    {
        const size_t half = count / 2;
        if (m_Entries[first + half].lightInstanceID < lightInstanceID)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

CachedShadowMap* ShadowMapCache::Find(int32_t lightInstanceID)
{
    const size_t at = LowerBound(lightInstanceID);
    return at < m_Entries.size() && m_Entries[at].lightInstanceID == lightInstanceID ? &m_Entries[at].record : nullptr;
}

const CachedShadowMap* ShadowMapCache::Find(int32_t lightInstanceID) const
{
    return const_cast<ShadowMapCache*>(this)->Find(lightInstanceID);
}

CachedShadowMap& ShadowMapCache::Insert(const CachedShadowMap& record, int32_t lightInstanceID)
{
    const size_t at = LowerBound(lightInstanceID);
    if (at < m_Entries.size() && m_Entries[at].lightInstanceID == lightInstanceID)
        return m_Entries[at].record;
    m_Entries.insert(m_Entries.begin() + at, Entry{lightInstanceID, record});
    return m_Entries[at].record;
}

void ShadowMapCache::Clear()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    for (const Entry& entry : m_Entries)
        if (entry.record.shadowMap != nullptr && pool != nullptr)
            pool->Release(entry.record.shadowMap);
    m_Entries.free_memory();
}
