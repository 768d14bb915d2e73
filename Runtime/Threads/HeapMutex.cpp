#include "Runtime/Threads/HeapMutex.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <new>

HeapMutex* CreateHeapMutex()
{
    void* block = MallocWithLabel(sizeof(HeapMutex), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    // Value-initialisation zeroes the leading word before the mutex is constructed.
    return new (block) HeapMutex();
}

void DestroyHeapMutex(HeapMutex* heapMutex)
{
    if (heapMutex == nullptr)
        return;
    heapMutex->~HeapMutex();
    FreeWithLabel(heapMutex, kMemThread);
}
