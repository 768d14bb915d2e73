#pragma once
// Pairs two dynamic heaps: the main heap, used only by the main thread and never locked, and the
// other-threads heap, shared by every other thread under its lock. A block of the main heap that
// another thread frees is queued and freed on the main thread's next allocation through this
// allocator, or at the next frame maintenance, so the main heap never sees a second thread.
//
// The memory manager builds its default, graphics, cache, type-tree and profiler allocators from
// these. The heaps are the caller's; they must outlive this allocator.
//
// The main thread is the one recorded (SetMainThreadID) when the allocator is built, or the first
// one recorded afterwards; the allocator keeps that identifier, since start-up records the main
// thread before it builds the heaps and never moves it to another thread.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"

#include <atomic>

class DualThreadAllocator : public BaseAllocator
{
public:
    DualThreadAllocator(const char* name, DynamicHeapAllocator* mainHeap, DynamicHeapAllocator* threadHeap);
    // Releases the deferred-free queue (freeing what it still holds) when run on the main thread.
    ~DualThreadAllocator() override;
    DualThreadAllocator(const DualThreadAllocator&) = delete;
    DualThreadAllocator& operator=(const DualThreadAllocator&) = delete;

    // From the calling thread's heap; the main thread first frees the blocks other threads queued.
    void* Allocate(size_t size, size_t alignment) override;
    // In place when the calling thread's heap holds the block; otherwise moves it into that heap.
    // Null leaves the old block as it was.
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    // Always true on a thread other than the main thread: a block its heap does not hold is taken
    // to be the main heap's and queued. On the main thread, false when neither heap holds it.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    // The other-threads heap, and on the main thread the main heap too.
    bool CheckIntegrity() override;

    // Sums over both heaps. The peak is the sum of the heaps' peaks, an upper bound of the true one.
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    uint32_t GetNumberOfAllocations() const override;

    // On the main thread only: frees the queued blocks and releases the queue.
    void ThreadCleanup() override;
    // Frees the queued blocks; with cleanup also releases the queue.
    void FrameMaintenance(bool cleanup) override;

    DynamicHeapAllocator* GetMainHeap() const { return m_MainHeap; }
    DynamicHeapAllocator* GetThreadHeap() const { return m_ThreadHeap; }

    // Whether the caller may use the main heap's inline paths (AllocateWithoutGrowth and the pool
    // block frees), which then do exactly what Allocate and TryDeallocate would: on the main thread
    // while no block of another thread waits to be freed. Inline for the memory manager's entry
    // points.
    bool MayUseMainHeapInline() const { return OnMainThreadWithoutPendingFrees(); }

private:
    // Main-heap blocks freed by other threads, waiting for the main thread. The buffer lives in the
    // other-threads heap, since it grows on those threads.
    struct DeferredFreeQueue
    {
        void** buffer = nullptr;
        size_t count = 0;
        size_t capacity = 0;
        // Read by the main thread without the lock on every allocation.
        std::atomic<bool> pending{false};
        DynamicHeapAllocator* mainHeap;
        DynamicHeapAllocator* threadHeap;
        Mutex mutex;

        DeferredFreeQueue(DynamicHeapAllocator* main, DynamicHeapAllocator* thread) : mainHeap(main), threadHeap(thread) {}
    };

    bool OnMainThread() const;
    bool ResolveOnMainThread() const;
    bool OnMainThreadWithoutPendingFrees() const
    {
        const uintptr_t mainThread = m_MainThreadID.load(std::memory_order_relaxed);
        if (mainThread == 0 || t_CallerThreadID != mainThread)
            return false;
        DeferredFreeQueue* queue = m_DeferredFrees.load(std::memory_order_acquire);
        return queue == nullptr || !queue->pending.load(std::memory_order_relaxed);
    }
    // The entry points' general paths, for any thread and a non-empty deferred-free queue.
    void* AllocateOnAnyThread(size_t size, size_t alignment);
    bool TryDeallocateOnAnyThread(void* p);
    DeferredFreeQueue* GetOrCreateDeferredFrees();
    void DeferFree(void* p);
    static void DrainDeferredFrees(DeferredFreeQueue* queue);

    DynamicHeapAllocator* m_MainHeap;
    DynamicHeapAllocator* m_ThreadHeap;
    // The main thread's identifier, 0 until one is recorded. Every allocation and free compares
    // the caller against it, so it is kept here rather than asked for each time.
    mutable std::atomic<uintptr_t> m_MainThreadID;
    // The calling thread's identifier, read from the system the first time a thread asks and kept;
    // 0 until then (no thread's identifier is 0).
    static inline constinit thread_local uintptr_t t_CallerThreadID = 0;
    // Null until another thread first frees a main-heap block; read by the main thread without a
    // lock, so it is published once fully constructed.
    std::atomic<DeferredFreeQueue*> m_DeferredFrees;
};
