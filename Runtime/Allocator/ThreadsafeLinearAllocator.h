#pragma once
// A frame-scoped linear allocator that any thread may use at once: "ALLOC_TEMP_JOB" behind label 2
// (`TempJobAlloc`), and the web socket transport's own message allocator. Allocations bump a
// pointer inside the current block; a block is reused once every allocation in it is freed, and
// blocks go back to the system only when the allocator is destroyed. The mutex is taken only to
// switch blocks and to ready the next one. What no block can hold goes to label 3 (`TempOverflow`).
//
// Threads that allocate at the same time would all write the same few counters on every request,
// so each thread keeps its share of them in a slot of its own: its net count of live allocations
// per block and per frame, and a reservation, a stretch of the current block it bumps in alone.
// A block's live count is the sum over the slots; its used bytes are what the block handed out
// less what the reservations still hold. A thread's reservation grows in place while no other
// thread has taken bytes after it, so that one thread alone places and counts every allocation as
// a single shared bump pointer would. Proving a drained block empty takes one fence of every thread
// of the process; the next block is proven while the current one still has room, so that the
// switch does not fence while every thread waits for it.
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
    // Threads beyond this many at once share one further slot, whose counters take atomic adds.
    enum { kThreadSlotCount = 64 };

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
    // Gives the calling thread's slot up for a later thread; its counts stay where they are.
    void ThreadCleanup() override;
    // Main thread, once per frame: advances the four-frame window; with cleanup true also reports
    // blocks that still hold allocations.
    void FrameMaintenance(bool cleanup) override;

    size_t GetBlockSize() const { return m_BlockSize; }
    int GetBlockCount() const { return m_BlockCount.load(std::memory_order_acquire); }

private:
    struct Block;
    // A thread's share of the counters; the live counts per block follow it in the same lines. An
    // exclusive slot is written only by the thread that holds it (others only read it), so its
    // counts change with plain stores; the shared slot's change with atomic adds.
    struct ThreadSlot
    {
        // The holding thread's identifier, 0 while free.
        std::atomic<uintptr_t> owner;
        bool exclusive;
        // The reservation: bytes cursor .. limit of block `block`, as it was at `generation`.
        std::atomic<int> block;
        std::atomic<uint32_t> generation;
        std::atomic<size_t> cursor;
        std::atomic<size_t> limit;
        std::atomic<int> frameCounts[kFrameCount];
    };

    ThreadSlot& CallingThreadSlot();
    ThreadSlot& FindCallingThreadSlot();
    ThreadSlot* SlotAt(int index) const;
    std::atomic<int>& LiveCounter(ThreadSlot& slot, int block) const;
    // A change of the slot's live count for the block, ordered for the threads that restart
    // blocks: a plain store where those threads fence every other thread (ProcessBarrier), an
    // atomic add elsewhere.
    void CountLive(ThreadSlot& slot, int block, int delta);
    // Makes every thread's earlier counts visible to the caller's later reads; false when the
    // operating system failed to.
    bool ProcessBarrier() const;
    // The sum over the slots; exact while no thread allocates or frees in the block.
    int LiveCount(int block) const;

    char* AllocateInBlocks(ThreadSlot& slot, size_t total, uint32_t& blockIndex);
    char* AllocateFromCurrentBlock(ThreadSlot& slot, size_t total, uint32_t& blockIndex);
    char* AllocateSharedFromCurrentBlock(ThreadSlot& slot, size_t total, uint32_t& blockIndex);
    // After a request did not fit the block `current`: true when the caller should look at the
    // current block again, false when no block became current, which is then left without one.
    bool SwitchFullBlock(int current);
    // Under the mutex. True when another block (drained or new) became current.
    bool FindNewCurrentBlock(int current);
    // Under the mutex: makes a drained block current from its start, unless an allocation got
    // into it meanwhile.
    bool TryRecycleBlock(int block);
    // While the current block still has room: proves the first drained block empty ahead of the
    // switch, so that the fence this takes is not paid while every thread waits for a new block.
    void PrepareStandbyBlock(int current);
    void ReportInvalidPointer() const;

    // Read-mostly state: written only under the mutex when blocks switch.
    Block* m_Blocks;
    size_t m_BlockSize;
    // How much of the block a thread reserves beyond its request.
    size_t m_ReservationSize;
    int m_MaxBlockCount;
    // Whether the operating system can fence every thread of the process at once, which spares
    // the allocations and frees a fence of their own.
    bool m_ProcessBarriers;
    std::atomic<int> m_CurrentBlock;
    // A drained block already proven empty, which the next switch starts over without a fence of
    // its own while it is still the first drained block; -1 when none. Written under the mutex.
    std::atomic<int> m_StandbyBlock;
    std::atomic<int> m_BlockCount;
    std::atomic<uint32_t> m_FrameIndex;
    // m_SlotCount exclusive slots and the shared one after them, each on lines of its own; the
    // sums read only the slots any thread has held so far.
    char* m_Slots;
    size_t m_SlotStride;
    int m_SlotCount;
    std::atomic<int> m_SlotsEverHeld;
    Mutex m_Mutex;
    // The shared slot alone, with no block to count, when the slots cannot be had.
    ThreadSlot m_FallbackSlot;

    // Written on the rare paths only: overflow, frame maintenance.
    alignas(64) std::atomic<int> m_OverflowCount;
    // The slots' frame counts at the last maintenance of each frame: the difference is what the
    // frame's counter would hold had it been reset to 0 then.
    int m_FrameCountBaselines[kFrameCount];
};
