#pragma once
// The allocator of the kit's standard containers: every block under label "Network". Kit-internal.

#include "Runtime/Allocator/MemoryManager.h"

#include <cstddef>
#include <type_traits>

namespace RakNetKit
{
template<class T>
class KitAllocator
{
public:
    typedef T value_type;
    typedef std::true_type is_always_equal;

    KitAllocator() noexcept {}
    template<class U>
    KitAllocator(const KitAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        if (count > static_cast<size_t>(-1) / sizeof(T))
            return nullptr;
        return static_cast<T*>(
            MallocWithLabel(count * sizeof(T), alignof(T) > 16 ? alignof(T) : 16, kMemNetwork, 0, __FILE__, __LINE__));
    }
    void deallocate(T* p, size_t) { FreeWithLabel(p, kMemNetwork); }

    template<class U>
    bool operator==(const KitAllocator<U>&) const noexcept
    {
        return true;
    }
    template<class U>
    bool operator!=(const KitAllocator<U>&) const noexcept
    {
        return false;
    }
};
} // namespace RakNetKit
