#include "Runtime/GfxDevice/Threaded/ClientVertexDeclarationCache.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cstring>

namespace
{
constinit std::atomic<ClientVertexDeclarationCache*> g_ClientVertexDeclarationCache{nullptr};
}

ClientVertexDeclarationCache::~ClientVertexDeclarationCache()
{
    ReleaseAll();
}

VertexDeclaration* ClientVertexDeclarationCache::CreateDeclaration(const Key& key)
{
    ClientVertexDeclaration* record = ZANTH_NEW(ClientVertexDeclaration, kMemGfxThread)();
    memcpy(record->m_Layout.bytes, key.bytes, sizeof(record->m_Layout.bytes));
    return reinterpret_cast<VertexDeclaration*>(record);
}

void ClientVertexDeclarationCache::ReleaseDeclaration(VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return;
    ClientVertexDeclaration* record = reinterpret_cast<ClientVertexDeclaration*>(declaration);
    ZANTH_DELETE(record, kMemGfxThread);
}

void AcquireClientVertexDeclarationCache()
{
    ClientVertexDeclarationCache* cache = g_ClientVertexDeclarationCache.load(std::memory_order_acquire);
    if (cache != nullptr)
    {
        cache->m_ReferenceCount.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    g_ClientVertexDeclarationCache.store(ZANTH_NEW(ClientVertexDeclarationCache, kMemGfxDevice)(),
                                         std::memory_order_release);
}

void ReleaseClientVertexDeclarationCache()
{
    ClientVertexDeclarationCache* cache = g_ClientVertexDeclarationCache.load(std::memory_order_acquire);
    if (cache == nullptr)
        return;
    cache->CommitPending();
    if (cache->m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    g_ClientVertexDeclarationCache.store(nullptr, std::memory_order_release);
    ZANTH_DELETE(cache, kMemGfxDevice);
}

ClientVertexDeclaration* GetClientVertexDeclaration(const void* channelLayout)
{
    ClientVertexDeclarationCache* cache = g_ClientVertexDeclarationCache.load(std::memory_order_acquire);
    if (cache == nullptr || channelLayout == nullptr)
        return nullptr;
    VertexDeclarationCache::Key key;
    memcpy(key.bytes, channelLayout, sizeof(key.bytes));
    return reinterpret_cast<ClientVertexDeclaration*>(cache->GetOrCreate(key));
}

void CommitClientVertexDeclarations()
{
    if (ClientVertexDeclarationCache* cache = g_ClientVertexDeclarationCache.load(std::memory_order_acquire))
        cache->CommitPending();
}

ClientVertexDeclarationCache* GetClientVertexDeclarationCache()
{
    return g_ClientVertexDeclarationCache.load(std::memory_order_acquire);
}
