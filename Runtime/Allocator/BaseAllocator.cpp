#include "Runtime/Allocator/BaseAllocator.h"

#include <atomic>

namespace
{
// Identifiers start at 1; the counter is constant-initialised so that allocators built during
// static initialisation get theirs too.
std::atomic<uint32_t> g_NextAllocatorIdentifier{1};
}

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name)
    , m_AllocatorIdentifier(g_NextAllocatorIdentifier.fetch_add(1, std::memory_order_relaxed))
{
}

bool BaseAllocator::TryDeallocate(void* p)
{
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}
