#pragma once
// The five hooks through which the navigation mesh, its queries and everything built on them
// allocate. The navigation runtime installs them once, before any mesh exists (the navigation label
// for the regular pair and reallocation, the temporary label for the temporary pair, 16-byte
// alignment); tests install their own. Until then every allocation answers null, which the callers
// report as out of memory.
//
// Set on the main thread while no mesh or query is in use; the calls themselves may come from any
// thread the installed hooks allow.

#include <cstddef>

typedef void* (*NavAllocFunction)(size_t size);
typedef void (*NavFreeFunction)(void* block);
typedef void* (*NavReallocFunction)(void* block, size_t size);

// All null clears them.
void SetNavAllocationHooks(NavAllocFunction allocate, NavFreeFunction free, NavAllocFunction allocateTemporary,
                           NavFreeFunction freeTemporary, NavReallocFunction reallocate);

// Null when no hook is installed or the hook has no block.
void* NavAlloc(size_t size);
// Null on failure, the old block staying valid; a null block allocates.
void* NavRealloc(void* block, size_t size);
// Null is ignored.
void NavFree(void* block);
void* NavTempAlloc(size_t size);
void NavTempFree(void* block);
