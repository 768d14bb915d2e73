#pragma once
// The heap form of a mutex: a zeroed word followed by the mutex, in one block of label `Thread`,
// created and destroyed as a pair. The block's size is that of this record.

#include "Runtime/Threads/Primitives/Mutex.h"

#include <cstdint>

struct HeapMutex
{
    uintptr_t zero;
    Mutex mutex;
};

// Null when the block cannot be had.
HeapMutex* CreateHeapMutex();
void DestroyHeapMutex(HeapMutex* heapMutex);
