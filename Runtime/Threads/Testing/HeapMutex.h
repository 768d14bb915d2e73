#pragma once
// The heap form of a mutex: a zeroed word followed by the mutex, in one block of label `Thread`,
// created and destroyed as a pair. The block's size is that of this record. Only tests make one,
// to hold the block's layout and label.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Primitives/Mutex.h"

#include <cstdint>
#include <new>

struct HeapMutex
{
    uintptr_t zero;
    Mutex mutex;
};

// Null when the block cannot be had.
inline HeapMutex* CreateHeapMutex()
{
    void* block = MallocWithLabel(sizeof(HeapMutex), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    // Value-initialisation zeroes the leading word before the mutex is constructed.
    return new (block) HeapMutex();
}

inline void DestroyHeapMutex(HeapMutex* heapMutex)
{
    if (heapMutex == nullptr)
        return;
    heapMutex->~HeapMutex();
    FreeWithLabel(heapMutex, kMemThread);
}
