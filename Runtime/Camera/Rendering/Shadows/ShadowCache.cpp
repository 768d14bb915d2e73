#include "Runtime/Camera/Rendering/Shadows/ShadowCache.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"

namespace
{
void ReleaseToPool(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->Release(texture);
}
} // namespace

ShadowCache::ShadowCache() : m_Entries(kMemShadow)
{
}

size_t ShadowCache::LowerBound(uint64_t key) const
{
    size_t first = 0;
    size_t count = m_Entries.size();
    while (count > 0)
    {
        const size_t half = count / 2;
        if (m_Entries[first + half].key < key)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

RenderTexture* ShadowCache::Find(uint64_t key) const
{
    const size_t at = LowerBound(key);
    return at < m_Entries.size() && m_Entries[at].key == key ? m_Entries[at].texture : nullptr;
}

void ShadowCache::Insert(uint64_t key, RenderTexture* texture)
{
    const size_t at = LowerBound(key);
    if (at < m_Entries.size() && m_Entries[at].key == key)
    {
        if (m_Entries[at].texture != texture)
            ReleaseToPool(m_Entries[at].texture);
        m_Entries[at].texture = texture;
        return;
    }
    m_Entries.insert(m_Entries.begin() + at, Entry{key, texture});
}

void ShadowCache::Clear()
{
    for (const Entry& entry : m_Entries)
        ReleaseToPool(entry.texture);
    m_Entries.free_memory();
}

ShadowCache* CreateShadowCache()
{
    return ZANTH_NEW(ShadowCache, kMemShadow)();
}

void DestroyShadowCache(ShadowCache* cache)
{
    ZANTH_DELETE(cache, kMemShadow);
}
