#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Primitives/ReadWriteSpinLock.h"
#include "Runtime/Utilities/OpenHashMap.h"

#include <cstdint>
#include <new>

namespace
{
typedef OpenHashMap<const void*, RenderTexture*, OpenHashPointerHash> SurfaceOwners;

// All bits set and all but the lowest: addresses no surface record can have.
const void* const kEmptySurfaceKey = reinterpret_cast<const void*>(~static_cast<uintptr_t>(0));
const void* const kDeletedSurfaceKey = reinterpret_cast<const void*>(~static_cast<uintptr_t>(1));

constinit SurfaceOwners* g_SurfaceOwners = nullptr;
// Guards the table's contents; the pointer itself changes only while no other thread looks.
constinit ReadWriteSpinLock* g_SurfaceOwnersLock = nullptr;
} // namespace

void InitRenderSurfaceOwnerMap()
{
    if (g_SurfaceOwners != nullptr)
        return;
    g_SurfaceOwnersLock = ZANTH_NEW(ReadWriteSpinLock, kMemRenderer)();
    g_SurfaceOwners = ZANTH_NEW(SurfaceOwners, kMemRenderer)(kEmptySurfaceKey, kDeletedSurfaceKey, kMemRenderer);
}

void CleanupRenderSurfaceOwnerMap()
{
    ZANTH_DELETE(g_SurfaceOwners, kMemRenderer);
    g_SurfaceOwners = nullptr;
    ZANTH_DELETE(g_SurfaceOwnersLock, kMemRenderer);
    g_SurfaceOwnersLock = nullptr;
}

void RegisterRenderSurfaceOwner(const RenderSurfaceBase* surface, RenderTexture* texture)
{
    if (surface == nullptr || g_SurfaceOwners == nullptr)
        return;
    ReadWriteSpinLock::AutoWriteLock lock(*g_SurfaceOwnersLock);
    const auto inserted = g_SurfaceOwners->insert(surface, texture);
    if (!inserted.second && inserted.first != g_SurfaceOwners->end())
        inserted.first->second = texture;
}

void UnregisterRenderSurfaceOwner(const RenderSurfaceBase* surface)
{
    if (surface == nullptr || g_SurfaceOwners == nullptr)
        return;
    ReadWriteSpinLock::AutoWriteLock lock(*g_SurfaceOwnersLock);
    g_SurfaceOwners->erase(static_cast<const void*>(surface));
}

RenderTexture* FindRenderTextureBySurface(const RenderSurfaceBase* surface)
{
    if (surface == nullptr || g_SurfaceOwners == nullptr)
        return nullptr;
    ReadWriteSpinLock::AutoReadLock lock(*g_SurfaceOwnersLock);
    const auto found = g_SurfaceOwners->find(static_cast<const void*>(surface));
    return found != g_SurfaceOwners->end() ? found->second : nullptr;
}

size_t GetRenderSurfaceOwnerCount()
{
    if (g_SurfaceOwners == nullptr)
        return 0;
    ReadWriteSpinLock::AutoReadLock lock(*g_SurfaceOwnersLock);
    return g_SurfaceOwners->size();
}

size_t GetRenderSurfaceOwnerBucketCount()
{
    if (g_SurfaceOwners == nullptr)
        return 0;
    ReadWriteSpinLock::AutoReadLock lock(*g_SurfaceOwnersLock);
    return g_SurfaceOwners->bucket_count();
}
