#pragma once
// Fixed-size elements carved from page-sized blocks, with an intrusive free list: allocation and
// free are a pointer swap, elements are reused last-freed first, and blocks are only returned all
// at once (DeallocateAll, the owner's clean-up, or the global clean-up of registered pools).
//
// A pool belongs to one thread at a time and takes no lock; owners that share one lock around it.
// Deallocate trusts its caller: an element of another pool, or one freed twice, corrupts the free
// list.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class MemoryPool
{
public:
    // A free element holds the next free element's address in its first bytes, so an element is
    // at least one pointer wide.
    static constexpr uint32_t kMinElementSize = sizeof(void*);
    static constexpr uint32_t kBlockGranularity = 4096;

    // The thread-safety flag and the name are accepted for callers' sake and ignored. elementSize
    // is raised to kMinElementSize; blockSize is rounded up to a multiple of 4096 that holds at
    // least one element.
    MemoryPool(bool threadSafe, const char* name, int elementSize, int blockSize, MemoryLabel label,
               int alignment = 16);
    ~MemoryPool() { DeallocateAll(); }
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // Null (after an error) when size exceeds the element size; null when the free list is empty
    // and the pool may not or cannot grow. The free-list pop and push are inline: the one-frame
    // renderers take and return thousands of elements a frame.
    void* Allocate(size_t size)
    {
        if (__builtin_expect(size > m_ElementSize, 0))
            return RefuseTooLarge(size);
        return AllocateElement();
    }
    // As Allocate without the size check.
    void* AllocateElement()
    {
        void* element = m_FreeList;
        if (__builtin_expect(element == nullptr, 0))
            return AllocateElementGrowing();
        // Elements sit at element-size strides, so a link need not be pointer-aligned.
        __builtin_memcpy(&m_FreeList, element, sizeof(m_FreeList));
        return element;
    }
    // Pushes the element on the free list; null is ignored.
    void Deallocate(void* element)
    {
        if (element == nullptr)
            return;
        __builtin_memcpy(element, &m_FreeList, sizeof(m_FreeList));
        m_FreeList = element;
    }
    // Frees every block and the block list; the pool is empty and can grow again.
    void DeallocateAll();
    // Adds floor(bytes / block payload) + 1 blocks, growth allowed or not.
    void Reserve(size_t bytes);
    void AddBlockIfGrowing();
    // Drops the free list; the blocks stay allocated.
    void ForgetFreeList() { m_FreeList = nullptr; }

    uint32_t GetElementSize() const { return m_ElementSize; }
    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetElementsPerBlock() const { return m_ElementsPerBlock; }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    bool GetAllowGrowth() const { return m_AllowGrowth; }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    // False (after "out of memory!") when the block cannot be had.
    bool AddBlock();
    // The error of a request larger than an element; null.
    void* RefuseTooLarge(size_t size);
    // The free list is empty: a new block when the pool may grow, then the pop; null otherwise.
    void* AllocateElementGrowing();

    uint32_t m_ElementSize;
    uint32_t m_BlockSize;
    uint32_t m_ElementsPerBlock;
    dynamic_array<void*> m_Blocks;
    void* m_FreeList;
    bool m_AllowGrowth;
    uint32_t m_Alignment;
    MemoryLabel m_Label;
};

// Appends the pool to the global pool list, whose clean-up at shutdown frees every registered
// pool: its blocks, then the pool object itself with label 72 (`PoolAlloc`). A registered pool
// must therefore have been allocated with label 72 and must not be freed by anyone else. Before
// the list exists and after its clean-up the registration is dropped (the pool then lives to the
// end of the process).
void RegisterMemoryPool(MemoryPool* pool);

// The runtime initialisation and clean-up entries of the global pool list; start-up runs them,
// tests call them directly for a known state.
void CreateMemoryPoolList();
void ReleaseMemoryPoolList();
// The number of pools in the list (0 when it does not exist).
size_t GetRegisteredMemoryPoolCount();

// The shared pool of the allocator of ordered containers for elements of elementSize bytes (one
// per size), created on first use as "mempoolalloc" (32 KiB blocks, label 72) and registered.
// slot is the caller's own pointer to the pool: the pool list's clean-up sets it back to null, so
// that a container destroyed after the clean-up does not touch a freed pool. Null after that
// clean-up.
MemoryPool* GetSharedMemoryPool(size_t elementSize, MemoryPool** slot);
// True once the pool list's clean-up has run; the shared pools are gone from then on.
bool SharedMemoryPoolsReleased();
