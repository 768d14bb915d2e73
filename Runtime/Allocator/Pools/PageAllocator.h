#pragma once
// Hands out 32 KiB pages (and larger blocks, counted like pages) for big per-frame queues such as
// the render-node queue, and frees them all at once. Pages may be taken from several threads at
// once (one atomic add); `ReleaseAll` must not overlap with them. A plain object, not an allocator
// of the manager: its pages come from the manager under the label given to `Init`.

#include "Runtime/Allocator/MemoryLabels.h"

#include <atomic>
#include <cstddef>

class PageAllocator
{
public:
    static constexpr size_t kPageSize = 0x8000;
    static constexpr size_t kPageAlignment = 128;
    static constexpr int kMaxPages = 8192;

    void Init(const char* name, MemoryLabel label);

    // Null after the 8192nd page or block until `ReleaseAll` (reported as an error), or when the
    // manager refuses the memory.
    void* AllocatePage();
    void* AllocateBlock(size_t size);
    // Frees every page and block handed out since `Init` or the last `ReleaseAll`.
    void ReleaseAll();

    const char* GetName() const { return m_Name; }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    MemoryLabel m_Label;
    const char* m_Name;
    void* m_Pages[kMaxPages];
    // Keeps counting past the limit, so that every later request fails the same way; wide enough
    // that it never wraps back into the table.
    std::atomic<size_t> m_PageCount;
};

// A client's write position in its current page: data + used is where the next bytes go. When no
// memory could be had, data is null and capacity 0, so that nothing fits.
struct PageBlockWriter
{
    char* m_Data;
    size_t m_Used;
    size_t m_Capacity;
    PageAllocator* m_PageAllocator;

    void Clear();
    // Starts on a fresh page of the given allocator.
    void PageAllocatorBeginBlock(PageAllocator* pageAllocator);
    // Continues on a new block of the given size from the same allocator.
    void PageAllocatorReset(size_t size);
};
