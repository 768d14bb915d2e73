#pragma once
// The growth rule the mesh's tile, link and connection tables share, and the salt step of tile and
// connection slots. Used by the mesh's own sources only.

#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"

#include <cstddef>
#include <cstdint>

// Doubles the capacity (4 when empty) through the reallocation hook, at most maxCapacity slots.
// False, with the table unchanged, when doubling overflows, passes the limit or the block cannot
// be had. The caller chains the new slots.
inline bool GrowNavMeshSlotTable(void** table, int32_t* capacity, size_t elementSize, int32_t maxCapacity)
{
    const int64_t newCapacity = *capacity == 0 ? 4 : int64_t(*capacity) * 2;
    if (newCapacity > maxCapacity)
        return false;
    void* grown = NavRealloc(*table, size_t(newCapacity) * elementSize);
    if (grown == nullptr)
        return false;
    *table = grown;
    *capacity = int32_t(newCapacity);
    return true;
}

// Salts use 16 bits and skip 0, so that no live reference is ever 0.
inline uint32_t NextNavMeshSalt(uint32_t salt)
{
    salt = (salt + 1) & 0xFFFF;
    return salt == 0 ? 1 : salt;
}
