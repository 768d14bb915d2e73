#include "Runtime/Sprites/SpriteRenderData.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cstring>

namespace
{
// A copy sized exactly to the source (capacity equal to its size), under the source's label.
template<class T>
void CopyExact(const dynamic_array<T>& from, dynamic_array<T>& to)
{
    to.free_memory();
    to.set_memory_label(from.get_memory_label());
    if (from.size() == 0 || !to.reserve(from.size()))
        return;
    to.resize_uninitialized(from.size());
    std::memcpy(to.data(), from.data(), sizeof(T) * from.size());
}
}

SpriteSharedGeometry::SpriteSharedGeometry() : m_Vertices(kMemSprites), m_Indices(kMemSprites), m_RefCount(1) {}

SpriteSharedGeometry* SpriteSharedGeometry::Create()
{
    void* storage = MallocWithLabel(sizeof(SpriteSharedGeometry), 16, kMemSprites, 0, __FILE__, __LINE__);
    return storage != nullptr ? new (storage) SpriteSharedGeometry() : nullptr;
}

void SpriteSharedGeometry::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~SpriteSharedGeometry();
    FreeWithLabel(this, kMemSprites);
}

void SpriteRenderData::UnshareGeometry()
{
    if (geometry == nullptr || geometry->GetRefCount() == 1)
        return;
    SpriteSharedGeometry* copy = SpriteSharedGeometry::Create();
    if (copy == nullptr)
        return;
    CopyExact(geometry->m_Vertices, copy->m_Vertices);
    CopyExact(geometry->m_Indices, copy->m_Indices);
    geometry->Release();
    geometry = copy;
}
