#include "Runtime/Camera/SceneCulling/CullingTypes.h"

#include "Runtime/Allocator/MemoryManager.h"

void IndexList::Allocate(int32_t newCapacity)
{
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(newCapacity > 0 ? newCapacity : 0);
    indices = bytes != 0 ? static_cast<int32_t*>(MallocWithLabel(bytes, 16, kMemTempJobAlloc, 0, __FILE__, __LINE__)) : nullptr;
    count = 0;
    capacity = indices != nullptr ? newCapacity : 0;
}

void IndexList::Free()
{
    if (indices != nullptr)
        FreeWithLabel(indices, kMemTempJobAlloc);
    indices = nullptr;
    count = 0;
    capacity = 0;
}
