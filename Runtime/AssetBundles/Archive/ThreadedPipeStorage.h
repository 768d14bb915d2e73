#pragma once
// ThreadedPipeStorage: a data storage that carries one stream of bytes from a producer thread to a
// consumer thread through a bounded set of fixed-size blocks. The producer appends with Write; the
// consumer reads at absolute stream positions with Read, which waits until the bytes have arrived,
// and gives consumed blocks back with ReleaseUpTo, which lets a producer that waits for a block go
// on. The archive converter runs on one: the receiver of a bundle writes, the converter's worker
// reads through a memory file stream over the pipe.
//
// Threads: exactly one producer (Write, FinishWriting) and one consumer (Read, ReleaseUpTo); the
// owner calls the set-up operations before they start, and Reset and the destruction from any
// thread. The owner stops both sides (Reset(false)) and joins the consumer before it drops its
// reference: the destructor wakes waiters but does not wait for them.
//
// The stream size readers see is the released bytes plus the queued ones: the block being written
// is not visible until it is full or writing finishes. Memory is bounded to limit x block size
// (4 x 32 KiB by default) unless the pipe is unlimited, as it is at construction.

#include "Runtime/Files/DataStorage.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/LabelledString.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ThreadedPipeStorage : public DataStorage
{
public:
    enum : uint32_t { kDefaultBlockSize = 32768, kDefaultBlockLimit = 4 };

    explicit ThreadedPipeStorage(MemoryLabel label);
    ~ThreadedPipeStorage() override;

    // Appends; the position is ignored. Returns what was stored: short when writing has finished
    // (0) or the producer was stopped while it waited for a block.
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    // Waits until the bytes at the position have arrived, unless the consumer is stopped; 0 for a
    // position below the released bytes.
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    uint64_t GetSize() override;
    bool LockContiguous(void** memory) override;
    void UnlockContiguous(void* memory) override;
    void SetSize(uint64_t size) override;
    DataStorage* Clone() override;

    // Queues the partly filled last block and closes the write end.
    void FinishWriting();
    // Gives back every queued block that ends at or before the position.
    void ReleaseUpTo(uint64_t position);
    // Takes effect only while no block has been allocated yet.
    void SetBlockSize(uint32_t size);
    // Raises the limit; a smaller one leaves it unchanged.
    void SetBlockLimit(uint32_t limit);
    void SetUnlimited(bool unlimited);
    // False stops all waiting on both sides (what is there is returned at once); true re-arms both
    // sides unless the pipe is being destroyed.
    void Reset(bool restart);

    // For tests and diagnostics.
    uint32_t GetAllocatedBlockCount();
    uint32_t GetBlockLimit();
    uint64_t GetReleasedBytes();

private:
    uint8_t* AcquireFreeBlock();
    uint8_t* AllocateBlock();
    void QueueCurrentBlock();

    typedef std::vector<uint8_t*, StlAllocator<uint8_t*, kMemFile>> BlockList;

    // Guarded by the free-list mutex.
    uint32_t m_AllocatedBlocks;
    uint32_t m_BlockSize;
    uint32_t m_BlockLimit;
    BlockList m_FreeList;
    bool m_Unlimited;
    Mutex m_FreeListMutex;

    // The producer's own.
    uint32_t m_WriteFill;
    uint8_t* m_CurrentWriteBlock;
    std::atomic<bool> m_WritingFinished;

    // Guarded by the queue mutex: filled blocks in stream order; queue entry i holds the stream
    // bytes from released + i x block size.
    uint64_t m_ReleasedBytes;
    uint64_t m_QueuedBytes;
    BlockList m_Queue;
    Mutex m_QueueMutex;

    // Seen by the other side without the mutexes.
    std::atomic<bool> m_ProducerDestroying;
    std::atomic<bool> m_ProducerStop;
    Semaphore m_BlockFreed;
    std::atomic<bool> m_ConsumerDestroying;
    std::atomic<bool> m_ConsumerStop;
    Semaphore m_DataQueued;
};
