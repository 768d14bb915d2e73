#pragma once
// The allocator of standard ordered containers (sets and maps) whose nodes come from a shared
// "mempoolalloc" pool, one pool per node size, shared by every container of that node type.
// Requests for more than one element take a plain block with label 72 (`PoolAlloc`).
//
// Like the pools, the allocator takes no lock: the containers that use it are touched from one
// thread. Once the global pool list has been cleaned up at shutdown, nodes still released are
// left to the end of the process instead of being returned to a freed pool.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/Pools/MemoryPool.h"

#include <cstddef>
#include <type_traits>

template<class T>
class MemoryPoolAllocator
{
public:
    typedef T value_type;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    typedef std::true_type is_always_equal;

    template<class U>
    struct rebind
    {
        typedef MemoryPoolAllocator<U> other;
    };

    MemoryPoolAllocator() noexcept {}
    template<class U>
    MemoryPoolAllocator(const MemoryPoolAllocator<U>&) noexcept {}

    T* allocate(size_t count)
    {
        if (count == 1 && alignof(T) <= 16)
        {
            MemoryPool* pool = GetSharedMemoryPool(sizeof(T), &s_Pool);
            void* element = pool != nullptr ? pool->AllocateElement() : nullptr;
            if (element != nullptr)
                return static_cast<T*>(element);
            // A plain block of a whole element, so that it may later join the pool's free list.
            return static_cast<T*>(MallocWithLabel(sizeof(T) < MemoryPool::kMinElementSize ? MemoryPool::kMinElementSize : sizeof(T),
                                                   16, kMemPoolAlloc, 0, __FILE__, __LINE__));
        }
        if (count > size_t(-1) / sizeof(T))
            return nullptr;
        return static_cast<T*>(MallocWithLabel(count * sizeof(T), alignof(T) > 16 ? alignof(T) : 16, kMemPoolAlloc, 0,
                                               __FILE__, __LINE__));
    }

    void deallocate(T* p, size_t count)
    {
        if (p == nullptr)
            return;
        if (count == 1 && alignof(T) <= 16)
        {
            if (s_Pool != nullptr)
                s_Pool->Deallocate(p);
            else if (!SharedMemoryPoolsReleased())
                FreeWithLabel(p, kMemPoolAlloc);
            return;
        }
        FreeWithLabel(p, kMemPoolAlloc);
    }

    // The shared pool of this element type, or null before first use and after the clean-up.
    static MemoryPool* GetPool() { return s_Pool; }

    template<class U>
    bool operator==(const MemoryPoolAllocator<U>&) const noexcept { return true; }
    template<class U>
    bool operator!=(const MemoryPoolAllocator<U>&) const noexcept { return false; }

private:
    static MemoryPool* s_Pool;
};

template<class T>
MemoryPool* MemoryPoolAllocator<T>::s_Pool = nullptr;
