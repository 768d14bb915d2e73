#pragma once
// A frame-scoped linear allocator that any thread may use at once: "ALLOC_TEMP_JOB" behind label 2
// (`TempJobAlloc`), and the web socket transport's own message allocator. Allocations bump a
// pointer inside the current block with two atomic adds; a block is reused once every allocation
// in it is freed, and blocks go back to the system only when the allocator is destroyed. The mutex
// is taken only to switch blocks. What no block can hold goes to label 3 (`TempOverflow`).
//
// Job memory is expected back within four frames: frame maintenance warns about allocations that
// outlive that window.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Primitives/Mutex.h"

#include <atomic>

class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    // The block index of an allocation is stored in 8 bits, so at most 256 blocks; a larger
    // maximum is lowered to that.
    enum { kMaxBlockCountLimit = 256, kFrameCount = 4 };

    // The bytes of the header below every pointer: the size as asked, the block index with the
    // overflow bit and the distance to the raw start, and the frame with the live or freed magic.
    static constexpr size_t kHeaderSize = sizeof(size_t) + 2 * sizeof(uint32_t);

    ThreadsafeLinearAllocator(size_t blockSize, int maxBlockCount, const char* name);
    ~ThreadsafeLinearAllocator() override;

    // Null only when the label 3 allocator fails, or for an alignment above 4 MiB (the distance
    // field of the header holds 23 bits). Alignments below the size word's are raised to it.
    void* Allocate(size_t size, size_t alignment) override;
    // Keeps the block when it is already large enough; null (old block untouched) when no new
    // block can be had or the pointer is not a live block of this allocator.
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    // A pointer that is not a live block (a second free among them) is reported and left alone.
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    // The used bytes of the blocks that hold live allocations.
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    // Main thread, once per frame: advances the four-frame window; with cleanup true also reports
    // blocks that still hold allocations.
    void FrameMaintenance(bool cleanup) override;

    size_t GetBlockSize() const { return m_BlockSize; }
    int GetBlockCount() const { return m_BlockCount.load(std::memory_order_acquire); }

private:
    struct Block;

    // Under the mutex. True when another block (drained or new) became current.
    bool FindNewCurrentBlock(int current);
    void ReportInvalidPointer() const;

    // Read-mostly state: written only under the mutex when blocks switch.
    Block* m_Blocks;
    size_t m_BlockSize;
    int m_MaxBlockCount;
    std::atomic<int> m_CurrentBlock;
    std::atomic<int> m_BlockCount;
    Mutex m_Mutex;

    // Every allocation and free writes one of the counters below; the padding keeps those writes
    // off the line that every allocation reads.
    char m_SeparateCountersFromHotReads[64];
    std::atomic<int> m_OverflowCount;
    std::atomic<uint32_t> m_FrameIndex;
    std::atomic<int> m_FrameAllocationCounts[kFrameCount];
};
