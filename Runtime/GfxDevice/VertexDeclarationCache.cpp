#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <cstring>

namespace
{
template<class Entry>
Entry* LowerBound(Entry* first, Entry* last, const VertexDeclarationCache::Key& key)
{
    size_t count = static_cast<size_t>(last - first);
    while (count > 0)
    {
        const size_t half = count / 2;
        Entry* middle = first + half;
        if (memcmp(middle->key.bytes, key.bytes, VertexDeclarationCache::kKeySize) < 0)
        {
            first = middle + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

template<class Entry>
bool IsKeyAt(const Entry* position, const Entry* last, const VertexDeclarationCache::Key& key)
{
    return position != last && memcmp(position->key.bytes, key.bytes, VertexDeclarationCache::kKeySize) == 0;
}
} // namespace

VertexDeclarationCache::VertexDeclarationCache() {}

VertexDeclarationCache::~VertexDeclarationCache() {}

VertexDeclaration* VertexDeclarationCache::GetOrCreate(const Key& key)
{
    if (!m_Committed.empty())
    {
        Entry* position = LowerBound(m_Committed.begin(), m_Committed.end(), key);
        if (IsKeyAt(position, m_Committed.end(), key))
            return position->declaration;
    }
    m_PendingMutex.Lock();
    Entry* position = LowerBound(m_Pending.begin(), m_Pending.end(), key);
    if (IsKeyAt(position, m_Pending.end(), key))
    {
        VertexDeclaration* found = position->declaration;
        m_PendingMutex.Unlock();
        return found;
    }
    VertexDeclaration* created = CreateDeclaration(key);
    m_Pending.insert(position, Entry{key, created});
    m_PendingMutex.Unlock();
    return created;
}

void VertexDeclarationCache::CommitPending()
{
    for (const Entry& entry : m_Pending)
    {
        Entry* position = LowerBound(m_Committed.begin(), m_Committed.end(), entry.key);
        if (!IsKeyAt(position, m_Committed.end(), entry.key))
            m_Committed.insert(position, entry);
    }
    m_Pending.clear();
}

void VertexDeclarationCache::ReleaseAll()
{
    CommitPending();
    for (const Entry& entry : m_Committed)
        ReleaseDeclaration(entry.declaration);
    m_Committed.clear();
}
