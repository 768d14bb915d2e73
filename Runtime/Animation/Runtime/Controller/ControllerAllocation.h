#pragma once
// How the controller records take their memory from a RuntimeAllocator, shared by the files of this
// folder (not part of their contract): records value-initialised, arrays zero-filled, both at
// alignment 4 or the type's own when larger (records that hold 64-bit links).

#include "Runtime/Serialize/RuntimeAllocator.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace ControllerAllocation
{
template<class T>
constexpr size_t AlignmentOf()
{
    return alignof(T) > 4 ? alignof(T) : 4;
}

// Null when the allocator has no block.
template<class T>
T* NewRecord(RuntimeAllocator& allocator)
{
    void* block = allocator.Allocate(sizeof(T), AlignmentOf<T>());
    return block != nullptr ? ::new (block) T() : nullptr;
}

// count elements, every byte 0 and each element value-initialised over it; null for count 0 or when
// the allocator has no block.
template<class T>
T* NewZeroedArray(RuntimeAllocator& allocator, uint32_t count, size_t alignment = AlignmentOf<T>())
{
    if (count == 0)
        return nullptr;
    void* block = allocator.Allocate(size_t(count) * sizeof(T), alignment);
    if (block == nullptr)
        return nullptr;
    memset(block, 0, size_t(count) * sizeof(T));
    T* elements = static_cast<T*>(block);
    for (uint32_t i = 0; i < count; ++i)
        ::new (static_cast<void*>(elements + i)) T();
    return elements;
}
}
