#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"

namespace
{
// Plain pointers, constant-initialised: nothing runs before main.
struct NavAllocationHooks
{
    NavAllocFunction allocate;
    NavFreeFunction free;
    NavAllocFunction allocateTemporary;
    NavFreeFunction freeTemporary;
    NavReallocFunction reallocate;
};

NavAllocationHooks s_NavAllocationHooks = {nullptr, nullptr, nullptr, nullptr, nullptr};
} // namespace

void SetNavAllocationHooks(NavAllocFunction allocate, NavFreeFunction free, NavAllocFunction allocateTemporary,
                           NavFreeFunction freeTemporary, NavReallocFunction reallocate)
{
    s_NavAllocationHooks.allocate = allocate;
    s_NavAllocationHooks.free = free;
    s_NavAllocationHooks.allocateTemporary = allocateTemporary;
    s_NavAllocationHooks.freeTemporary = freeTemporary;
    s_NavAllocationHooks.reallocate = reallocate;
}

void* NavAlloc(size_t size)
{
    return s_NavAllocationHooks.allocate != nullptr ? s_NavAllocationHooks.allocate(size) : nullptr;
}

void* NavRealloc(void* block, size_t size)
{
    return s_NavAllocationHooks.reallocate != nullptr ? s_NavAllocationHooks.reallocate(block, size) : nullptr;
}

void NavFree(void* block)
{
    if (block != nullptr && s_NavAllocationHooks.free != nullptr)
        s_NavAllocationHooks.free(block);
}

void* NavTempAlloc(size_t size)
{
    return s_NavAllocationHooks.allocateTemporary != nullptr ? s_NavAllocationHooks.allocateTemporary(size) : nullptr;
}

void NavTempFree(void* block)
{
    if (block != nullptr && s_NavAllocationHooks.freeTemporary != nullptr)
        s_NavAllocationHooks.freeTemporary(block);
}
