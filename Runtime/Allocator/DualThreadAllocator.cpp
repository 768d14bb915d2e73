#include "Runtime/Allocator/DualThreadAllocator.h"

#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <cstring>
#include <new>
#include <pthread.h>

namespace
{
// Two threads that first free a main-heap block at once must not both create the queue. The lock
// is constant-initialised: it must work before any constructor has run.
pthread_mutex_t g_DualThreadQueueCreationLock = PTHREAD_MUTEX_INITIALIZER;

constexpr size_t kDualThreadQueueMinCapacity = 128;
constexpr size_t kDualThreadQueueAlignment = 16;

}

DualThreadAllocator::DualThreadAllocator(const char* name, DynamicHeapAllocator* mainHeap, DynamicHeapAllocator* threadHeap)
    : BaseAllocator(name)
    , m_MainHeap(mainHeap)
    , m_ThreadHeap(threadHeap)
    , m_MainThreadID(MainThreadID())
    , m_DeferredFrees(nullptr)
{
}

DualThreadAllocator::~DualThreadAllocator()
{
    ThreadCleanup();
}

// The answer of CurrentThreadIsMainThread for the recorded main thread. Identifiers are plain
// words on this platform, so an equal comparison stands in for pthread_equal.
inline bool DualThreadAllocator::OnMainThread() const
{
    const uintptr_t mainThread = m_MainThreadID.load(std::memory_order_relaxed);
    if (mainThread != 0 && t_CallerThreadID != 0)
        return t_CallerThreadID == mainThread;
    return ResolveOnMainThread();
}

// The first question on a thread, or before a main thread is recorded: the identifiers are read
// and kept.
__attribute__((noinline)) bool DualThreadAllocator::ResolveOnMainThread() const
{
    ThreadID caller = t_CallerThreadID;
    if (caller == 0)
        t_CallerThreadID = caller = CurrentThreadID();
    uintptr_t mainThread = m_MainThreadID.load(std::memory_order_relaxed);
    if (mainThread == 0)
    {
        // Before a main thread is recorded no thread counts as the main thread.
        mainThread = MainThreadID();
        if (mainThread == 0)
            return false;
        m_MainThreadID.store(mainThread, std::memory_order_relaxed);
    }
    return caller == mainThread;
}

void* DualThreadAllocator::Allocate(size_t size, size_t alignment)
{
    if (OnMainThreadWithoutPendingFrees())
        return m_MainHeap->Allocate(size, alignment);
    return AllocateOnAnyThread(size, alignment);
}

__attribute__((noinline)) void* DualThreadAllocator::AllocateOnAnyThread(size_t size, size_t alignment)
{
    if (OnMainThread())
    {
        DeferredFreeQueue* queue = m_DeferredFrees.load(std::memory_order_acquire);
        if (queue != nullptr && queue->pending.load(std::memory_order_relaxed))
            DrainDeferredFrees(queue);
        return m_MainHeap->Allocate(size, alignment);
    }
    return m_ThreadHeap->Allocate(size, alignment);
}

void* DualThreadAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        TryDeallocate(p);
        return nullptr;
    }
    const bool onMainThread = OnMainThread();
    DynamicHeapAllocator* current = onMainThread ? m_MainHeap : m_ThreadHeap;
    DynamicHeapAllocator* other = onMainThread ? m_ThreadHeap : m_MainHeap;
    if (current->Contains(p))
        return current->Reallocate(p, size, alignment);

    const size_t oldSize = other->GetPtrSize(p);
    void* q = current->Allocate(size, alignment);
    if (q == nullptr)
        return nullptr;
    memcpy(q, p, size < oldSize ? size : oldSize);
    TryDeallocate(p);
    return q;
}

void DualThreadAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

bool DualThreadAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    const uintptr_t mainThread = m_MainThreadID.load(std::memory_order_relaxed);
    if (mainThread == 0 || t_CallerThreadID != mainThread)
        return TryDeallocateOnAnyThread(p);
    if (m_MainHeap->TryDeallocate(p))
        return true;
    return m_ThreadHeap->TryDeallocate(p);
}

__attribute__((noinline)) bool DualThreadAllocator::TryDeallocateOnAnyThread(void* p)
{
    if (OnMainThread())
        return m_MainHeap->TryDeallocate(p) || m_ThreadHeap->TryDeallocate(p);
    if (m_ThreadHeap->TryDeallocate(p))
        return true;
    DeferFree(p);
    return true;
}

bool DualThreadAllocator::Contains(const void* p) const
{
    const bool onMainThread = OnMainThread();
    DynamicHeapAllocator* current = onMainThread ? m_MainHeap : m_ThreadHeap;
    DynamicHeapAllocator* other = onMainThread ? m_ThreadHeap : m_MainHeap;
    return current->Contains(p) || other->Contains(p);
}

size_t DualThreadAllocator::GetPtrSize(const void* p) const
{
    if (m_MainHeap->Contains(p))
        return m_MainHeap->GetPtrSize(p);
    return m_ThreadHeap->GetPtrSize(p);
}

bool DualThreadAllocator::CheckIntegrity()
{
    bool consistent = m_ThreadHeap->CheckIntegrity();
    if (OnMainThread())
        consistent = m_MainHeap->CheckIntegrity() && consistent;
    return consistent;
}

size_t DualThreadAllocator::GetAllocatedMemorySize() const
{
    return m_MainHeap->GetAllocatedMemorySize() + m_ThreadHeap->GetAllocatedMemorySize();
}

size_t DualThreadAllocator::GetReservedMemorySize() const
{
    return m_MainHeap->GetReservedMemorySize() + m_ThreadHeap->GetReservedMemorySize();
}

size_t DualThreadAllocator::GetBookKeepingMemorySize() const
{
    return m_MainHeap->GetBookKeepingMemorySize() + m_ThreadHeap->GetBookKeepingMemorySize();
}

size_t DualThreadAllocator::GetPeakAllocatedMemorySize() const
{
    return m_MainHeap->GetPeakAllocatedMemorySize() + m_ThreadHeap->GetPeakAllocatedMemorySize();
}

uint32_t DualThreadAllocator::GetNumberOfAllocations() const
{
    return m_MainHeap->GetNumberOfAllocations() + m_ThreadHeap->GetNumberOfAllocations();
}

void DualThreadAllocator::ThreadCleanup()
{
    if (!OnMainThread())
        return;
    DeferredFreeQueue* queue = m_DeferredFrees.load(std::memory_order_acquire);
    if (queue == nullptr)
        return;
    DrainDeferredFrees(queue);
    // The buffer goes with the queue, whether or not frame maintenance released it first.
    m_ThreadHeap->Deallocate(queue->buffer);
    m_DeferredFrees.store(nullptr, std::memory_order_release);
    queue->~DeferredFreeQueue();
    FreeWithLabel(queue, kMemManager);
}

void DualThreadAllocator::FrameMaintenance(bool cleanup)
{
    DeferredFreeQueue* queue = m_DeferredFrees.load(std::memory_order_acquire);
    if (queue != nullptr)
    {
        DrainDeferredFrees(queue);
        if (cleanup)
        {
            Mutex::AutoLock lock(queue->mutex);
            m_ThreadHeap->Deallocate(queue->buffer);
            queue->buffer = nullptr;
            queue->capacity = 0;
        }
    }
    if (cleanup)
        ThreadCleanup();
}

DualThreadAllocator::DeferredFreeQueue* DualThreadAllocator::GetOrCreateDeferredFrees()
{
    DeferredFreeQueue* queue = m_DeferredFrees.load(std::memory_order_acquire);
    if (queue != nullptr)
        return queue;
    pthread_mutex_lock(&g_DualThreadQueueCreationLock);
    queue = m_DeferredFrees.load(std::memory_order_acquire);
    if (queue == nullptr)
    {
        void* storage = MallocWithLabel(sizeof(DeferredFreeQueue), kDualThreadQueueAlignment, kMemManager,
                                        kAllocateOptionNone, __FILE__, __LINE__);
        if (storage != nullptr)
        {
            queue = new (storage) DeferredFreeQueue(m_MainHeap, m_ThreadHeap);
            m_DeferredFrees.store(queue, std::memory_order_release);
        }
    }
    pthread_mutex_unlock(&g_DualThreadQueueCreationLock);
    return queue;
}

void DualThreadAllocator::DeferFree(void* p)
{
    DeferredFreeQueue* queue = GetOrCreateDeferredFrees();
    if (queue == nullptr)
        return;
    Mutex::AutoLock lock(queue->mutex);
    if (queue->count == queue->capacity)
    {
        size_t capacity = queue->capacity * 2;
        if (capacity < kDualThreadQueueMinCapacity)
            capacity = kDualThreadQueueMinCapacity;
        void* buffer = queue->threadHeap->Reallocate(queue->buffer, capacity * sizeof(void*), kDualThreadQueueAlignment);
        // Out of memory: the block stays allocated rather than being freed on the wrong thread.
        if (buffer == nullptr)
            return;
        queue->buffer = static_cast<void**>(buffer);
        queue->capacity = capacity;
    }
    queue->buffer[queue->count++] = p;
    queue->pending.store(true, std::memory_order_relaxed);
}

void DualThreadAllocator::DrainDeferredFrees(DeferredFreeQueue* queue)
{
    Mutex::AutoLock lock(queue->mutex);
    queue->pending.store(false, std::memory_order_relaxed);
    for (size_t i = 0; i < queue->count; ++i)
        queue->mainHeap->TryDeallocate(queue->buffer[i]);
    queue->count = 0;
}
