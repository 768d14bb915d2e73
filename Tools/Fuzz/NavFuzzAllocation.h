#pragma once
// The navigation fuzzers' allocation hooks: every navigation block through the engine's labelled
// allocator, so that the sanitizers see each one as its own allocation with the label it would have.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"

namespace NavFuzz
{
inline void* Alloc(size_t size)
{
    return MallocWithLabel(size, 16, kMemAI, 0, __FILE__, __LINE__);
}
inline void Free(void* block)
{
    FreeWithLabel(block, kMemAI);
}
inline void* TempAlloc(size_t size)
{
    return MallocWithLabel(size, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
}
inline void TempFree(void* block)
{
    FreeWithLabel(block, kMemTempAlloc);
}
inline void* Realloc(void* block, size_t size)
{
    return ReallocWithLabel(block, size, 16, kMemAI, 0, __FILE__, __LINE__);
}

inline void InstallAllocationHooks()
{
    SetNavAllocationHooks(Alloc, Free, TempAlloc, TempFree, Realloc);
}
} // namespace NavFuzz
