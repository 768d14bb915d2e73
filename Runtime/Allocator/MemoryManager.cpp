#include "Runtime/Allocator/MemoryManager.h"

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/DualThreadAllocator.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <utility>

namespace
{
// Texts of the memory manager; tools match them, the typo included.
const char kOverflowMessage[] = "Overflow in memory allocator.";
const char kOutOfMemoryHeader[] = "Could not allocate memory: System out of memory!\n";
const char kOutOfMemoryFormat[] =
    "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %d alignment. MemoryLabel: %s\n"
    "Allocation happend at: Line:%d in %s\n";
const char kMemoryOverviewHeading[] = "Memory overview\n\n";
const char kMemoryOverviewLineFormat[] = "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n";
const char kCustomName[] = "Custom";

const uint32_t kOverflowErrorMode = 0x11;
const uint32_t kOverflowWarningMode = 0x200;
const uint32_t kOutOfMemoryMode = 0x8011;

const size_t kMiB = 1024 * 1024;
const size_t kMainThreadTempAllocatorSize = kMiB;
#if !ZANTH_SYSTEM_ALLOCATOR
// Only the engine's own temp allocator takes a requested size.
const size_t kMinimumRequestedTempAllocatorSize = 0x100000;
#endif
const size_t kOutOfMemoryReportSize = 0x8000;

// The request must leave room for 64 KiB of headroom and the alignment below the host's size limit.
inline bool AllocationSizeOverflows(size_t size, size_t alignment)
{
    size_t alignmentMask = (alignment - 1) | 15;
    return size > SIZE_MAX - (alignmentMask + 0x10001);
}

void ReportSizeOverflow(uint32_t options)
{
    uint32_t mode = (options & kAllocateOptionReturnNullIfOutOfMemory) ? kOverflowWarningMode : kOverflowErrorMode;
    EmitLogMessage(kOverflowMessage, 0, "", 0, mode, 0, 0, 0);
}

constinit AllocationFailureInjection g_AllocationFailureInjection = nullptr;

inline bool InjectsAllocationFailure(size_t size, MemoryLabel label)
{
    AllocationFailureInjection injection = __atomic_load_n(&g_AllocationFailureInjection, __ATOMIC_RELAXED);
    return injection != nullptr && injection(size, label);
}

__attribute__((noinline)) void* InjectedAllocationFailure(size_t size, size_t alignment, MemoryLabel label,
                                                          uint32_t options, const char* file, int line);

// The manager and every allocator it owns live in this arena, never in the heaps they manage, so
// none of them is ever freed. Its size is derived from the objects placed in it.
constexpr size_t ArenaSlot(size_t size)
{
    return (size + 15) & ~size_t(15);
}

#if ZANTH_SYSTEM_ALLOCATOR
// Serves every label from the system allocator so that sanitizers and valgrind see each block as
// the caller asked for it. It cannot tell which blocks are its own.
class SystemAllocator : public BaseAllocator
{
public:
    SystemAllocator() : BaseAllocator("ALLOC_SYSTEM") {}
    void* Allocate(size_t size, size_t alignment) override
    {
        void* p = nullptr;
        return posix_memalign(&p, AlignmentForAllocator(alignment), size == 0 ? 1 : size) == 0 ? p : nullptr;
    }
    void* Reallocate(void* p, size_t size, size_t alignment) override
    {
        if (p == nullptr)
            return Allocate(size, alignment);
        if (AlignmentForAllocator(alignment) <= alignof(max_align_t))
            return realloc(p, size);
        void* q = Allocate(size, alignment);
        if (q == nullptr)
            return nullptr;
        size_t old = malloc_usable_size(p);
        memcpy(q, p, old < size ? old : size);
        free(p);
        return q;
    }
    void Deallocate(void* p) override { free(p); }
    bool TryDeallocate(void* p) override
    {
        free(p);
        return true;
    }
    bool Contains(const void*) const override { return false; }
    size_t GetPtrSize(const void* p) const override { return malloc_usable_size(const_cast<void*>(p)); }
};

constexpr size_t kArenaSize = ArenaSlot(sizeof(MemoryManager)) + ArenaSlot(sizeof(Mutex)) +
                              ArenaSlot(sizeof(DynamicHeapAllocator)) + ArenaSlot(sizeof(SystemAllocator));
#else
constexpr int kDualThreadAllocatorCount = 5;
constexpr size_t kArenaSize = ArenaSlot(sizeof(MemoryManager)) + ArenaSlot(sizeof(Mutex)) +
                              (1 + 2 * kDualThreadAllocatorCount) * ArenaSlot(sizeof(DynamicHeapAllocator)) +
                              kDualThreadAllocatorCount * ArenaSlot(sizeof(DualThreadAllocator)) +
                              ArenaSlot(sizeof(ThreadsafeLinearAllocator)) + ArenaSlot(sizeof(TLSAllocator));
#endif

alignas(16) unsigned char g_MemoryArena[kArenaSize];
size_t g_MemoryArenaUsed = 0;
MemoryManager* g_MemoryManager = nullptr;

// Parallel to the label map: where the entry is a dual-thread allocator (whose main heap keeps a
// front cache), that allocator, so that the entry points serve the main thread's common cases
// inline. Null elsewhere and until the manager is active; kept beside the manager rather than in
// it, so that those paths need not find the manager first.
DualThreadAllocator* g_LabelDualThreadAllocators[kMemBuiltinLabelCount] = {};

void* AllocateFromArena(size_t size)
{
    size = ArenaSlot(size);
    if (g_MemoryArenaUsed + size > kArenaSize)
        abort();
    void* p = g_MemoryArena + g_MemoryArenaUsed;
    g_MemoryArenaUsed += size;
    return p;
}

template<class T, class... Arguments>
T* NewInArena(Arguments&&... arguments)
{
    return new (AllocateFromArena(sizeof(T))) T(std::forward<Arguments>(arguments)...);
}

inline bool IsBuiltinLabel(MemoryLabel label)
{
    return ToIndex(label) >= 0 && ToIndex(label) < kMemBuiltinLabelCount;
}

// A custom label's slot in the custom table, and the label of a slot.
inline int32_t CustomLabelSlot(MemoryLabel label)
{
    return ToIndex(label) - ToIndex(kMemFirstCustomLabel);
}

inline MemoryLabel CustomLabelOfSlot(uintptr_t slot)
{
    return MemoryLabelFromIndex(ToIndex(kMemFirstCustomLabel) + static_cast<int32_t>(slot));
}

inline bool IsCustomLabel(MemoryLabel label)
{
    return CustomLabelSlot(label) >= 0 && CustomLabelSlot(label) < kMemCustomLabelCount;
}

// A custom-table word of kMemCustomLabelCount or less is a free slot, anything larger an allocator.
inline bool IsBoundCustomWord(uintptr_t word)
{
    return word > static_cast<uintptr_t>(kMemCustomLabelCount);
}
}

namespace
{
// Out of line: the entry points that find the manager made keep no frame for making it.
__attribute__((noinline, cold)) MemoryManager& MakeMemoryManager()
{
    // Not guarded: the first allocation happens during static initialisation, before a second
    // thread can exist.
    g_MemoryManager = NewInArena<MemoryManager>();
    return *g_MemoryManager;
}
}

MemoryManager& GetMemoryManager()
{
    if (__builtin_expect(g_MemoryManager == nullptr, 0))
        return MakeMemoryManager();
    return *g_MemoryManager;
}

MemoryManager::MemoryManager()
    : m_AllocatorCount(0)
    , m_NextFreeCustomAllocator(0)
    , m_CustomAllocatorMutex(nullptr)
    , m_FallbackAllocator(nullptr)
    , m_TempAllocator(nullptr)
    , m_TempAllocatorCreated(false)
    , m_IsActive(false)
{
    for (int i = 0; i < kMaxAllocators; ++i)
    {
        m_Allocators[i] = nullptr;
        m_MainThreadHeaps[i] = nullptr;
        m_OtherThreadHeaps[i] = nullptr;
    }
    for (int slot = 0; slot < kMemCustomLabelCount; ++slot)
        m_CustomAllocators[slot] = slot + 1;
    m_CustomAllocatorMutex = NewInArena<Mutex>();
    m_FallbackAllocator = NewInArena<DynamicHeapAllocator>(kMiB, 0, true, "ALLOC_FALLBACK");

#if ZANTH_SYSTEM_ALLOCATOR
    BaseAllocator* everyLabel = NewInArena<SystemAllocator>();
#else
    BaseAllocator* everyLabel = m_FallbackAllocator;
#endif
    for (int label = 0; label < kMemBuiltinLabelCount; ++label)
    {
        m_LabelMap[label] = everyLabel;
        g_LabelDualThreadAllocators[label] = nullptr;
    }
}

void InitializeMainThreadAllocators()
{
    GetMemoryManager().ThreadInitialize(kMainThreadTempAllocatorSize);
}

bool LimitSystemHeapArenas()
{
    if (getenv("MALLOC_ARENA_MAX") != nullptr)
        return true;
    return mallopt(M_ARENA_MAX, kSystemHeapArenas) == 1;
}

#if ZANTH_SYSTEM_ALLOCATOR

void MemoryManager::InitializeDefaultAllocators()
{
    m_IsActive = true;
}

void* MemoryManager::Allocate(size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file,
                              int line)
{
    alignment = AlignmentForAllocator(alignment);
    if (size == 0)
        size = 1;
    if (AllocationSizeOverflows(size, alignment))
    {
        ReportSizeOverflow(options);
        return nullptr;
    }
    void* p = m_LabelMap[0]->Allocate(size, alignment);
    if (p == nullptr && !(options & kAllocateOptionReturnNullIfOutOfMemory))
        OutOfMemoryError(size, alignment, label, line, file);
    return p;
}

void MemoryManager::Deallocate(void* p, MemoryLabel)
{
    free(p);
}

void* MemoryManager::Reallocate(void* p, size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                                const char* file, int line)
{
    if (p == nullptr)
        return Allocate(size, alignment, label, options, file, line);
    if (size == 0)
    {
        Deallocate(p, label);
        return nullptr;
    }
    alignment = AlignmentForAllocator(alignment);
    if (AllocationSizeOverflows(size, alignment))
    {
        ReportSizeOverflow(options);
        return nullptr;
    }
    void* q = m_LabelMap[0]->Reallocate(p, size, alignment);
    if (q == nullptr && !(options & kAllocateOptionReturnNullIfOutOfMemory))
        OutOfMemoryError(size, alignment, label, line, file);
    return q;
}

void MemoryManager::DeallocateWithOwnerSearch(void* p)
{
    free(p);
}

void MemoryManager::ThreadInitialize(size_t)
{
    if (CurrentThreadIsMainThread() && !m_IsActive)
        InitializeDefaultAllocators();
}

void MemoryManager::ThreadCleanup() {}

size_t MemoryManager::GetTempAllocatorSize()
{
    return 0;
}

bool MemoryManager::SetTempAllocatorRequestedSize(size_t)
{
    return false;
}

void MemoryManager::ThreadFrameMaintenance() {}

#else // the engine's own allocators

void MemoryManager::InitializeDefaultAllocators()
{
    struct DualThreadSetup
    {
        const char* name;
        const char* mainName;
        size_t mainPoolSize;
        const char* threadName;
        size_t threadPoolSize;
        size_t smallBlockLimit;
    };
    // In list order; the temporary-job allocator sits between the default and the graphics heaps.
    const DualThreadSetup defaultHeap = {"ALLOC_DEFAULT", "ALLOC_DEFAULT_MAIN", 4 * kMiB, "ALLOC_DEFAULT_THREAD", kMiB, 1024};
    const DualThreadSetup otherHeaps[] = {
        {"ALLOC_GFX", "ALLOC_GFX_MAIN", 4 * kMiB, "ALLOC_GFX_THREAD", kMiB, 0},
        {"ALLOC_CACHEOBJECTS", "ALLOC_CACHEOBJECTS_MAIN", 8 * kMiB, "ALLOC_CACHEOBJECTS_THREAD", 2 * kMiB, 0},
        {"ALLOC_TYPETREE", "ALLOC_TYPETREE_MAIN", 4 * kMiB, "ALLOC_TYPETREE_THREAD", kMiB, 0},
        {"ALLOC_PROFILER", "ALLOC_PROFILER_MAIN", 4 * kMiB, "ALLOC_PROFILER_THREAD", 4 * kMiB, 0},
    };

    auto addDualThread = [this](const DualThreadSetup& setup) {
        DynamicHeapAllocator* mainHeap =
            NewInArena<DynamicHeapAllocator>(setup.mainPoolSize, setup.smallBlockLimit, false, setup.mainName);
        // Only the main thread uses a main heap, so its front cache is that thread's own.
        mainHeap->EnableFrontCache();
        DynamicHeapAllocator* threadHeap =
            NewInArena<DynamicHeapAllocator>(setup.threadPoolSize, setup.smallBlockLimit, true, setup.threadName);
        DualThreadAllocator* allocator = NewInArena<DualThreadAllocator>(setup.name, mainHeap, threadHeap);
        m_MainThreadHeaps[m_AllocatorCount] = mainHeap;
        m_OtherThreadHeaps[m_AllocatorCount] = threadHeap;
        m_Allocators[m_AllocatorCount++] = allocator;
        return allocator;
    };

    DualThreadAllocator* defaultAllocator = addDualThread(defaultHeap);
    ThreadsafeLinearAllocator* jobAllocator = NewInArena<ThreadsafeLinearAllocator>(kMiB, 64, "ALLOC_TEMP_JOB");
    m_Allocators[m_AllocatorCount++] = jobAllocator;
    DualThreadAllocator* gfxAllocator = addDualThread(otherHeaps[0]);
    DualThreadAllocator* cacheAllocator = addDualThread(otherHeaps[1]);
    DualThreadAllocator* typeTreeAllocator = addDualThread(otherHeaps[2]);
    DualThreadAllocator* profilerAllocator = addDualThread(otherHeaps[3]);

    for (int label = 0; label < kMemBuiltinLabelCount; ++label)
        m_LabelMap[label] = defaultAllocator;
    m_LabelMap[ToIndex(kMemTempJobAlloc)] = jobAllocator;
    m_LabelMap[ToIndex(kMemThread)] = defaultAllocator->GetThreadHeap();
    for (MemoryLabel label : {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry,
                              kMemBatchedGeometry, kMemTexture})
        m_LabelMap[ToIndex(label)] = gfxAllocator;
    m_LabelMap[ToIndex(kMemGfxThread)] = gfxAllocator->GetThreadHeap();
    for (MemoryLabel label : {kMemTextureCache, kMemSerialization, kMemFile})
        m_LabelMap[ToIndex(label)] = cacheAllocator;
    m_LabelMap[ToIndex(kMemTypeTree)] = typeTreeAllocator;
    for (MemoryLabel label : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString})
        m_LabelMap[ToIndex(label)] = profilerAllocator;

    m_TempAllocator = NewInArena<TLSAllocator>("ALLOC_TEMP_THREAD");
    m_LabelMap[ToIndex(kMemTempAlloc)] = m_TempAllocator;
    m_Allocators[m_AllocatorCount++] = m_TempAllocator;

    for (int label = 0; label < kMemBuiltinLabelCount; ++label)
        for (DualThreadAllocator* dual : {defaultAllocator, gfxAllocator, cacheAllocator, typeTreeAllocator, profilerAllocator})
            if (m_LabelMap[label] == dual)
                g_LabelDualThreadAllocators[label] = dual;

    m_TempAllocatorCreated = true;
    m_IsActive = true;
}

BaseAllocator* MemoryManager::AllocatorForLabelFast(MemoryLabel label)
{
    if (IsBuiltinLabel(label))
        return m_LabelMap[ToIndex(label)];
    BaseAllocator* custom = GetCustomAllocator(label);
    // A label that is bound to nothing is served like an ordinary one rather than dropped.
    return custom != nullptr ? custom : m_LabelMap[ToIndex(kMemDefault)];
}

void* MemoryManager::Allocate(size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file,
                              int line)
{
    alignment = AlignmentForAllocator(alignment);
    if (size == 0)
        size = 1;
    if (AllocationSizeOverflows(size, alignment))
    {
        ReportSizeOverflow(options);
        return nullptr;
    }

    void* p;
    if (!m_IsActive)
    {
        p = m_FallbackAllocator->Allocate(size, alignment);
    }
    else if (label == kMemTempAlloc)
    {
        p = m_TempAllocator->Allocate(size, alignment);
        if (p == nullptr)
            return Allocate(size, alignment, kMemTempOverflow, options, file, line);
    }
    else
    {
        p = AllocatorForLabelFast(label)->Allocate(size, alignment);
    }

    if (p == nullptr && !(options & kAllocateOptionReturnNullIfOutOfMemory))
        OutOfMemoryError(size, alignment, label, line, file);
    return p;
}

void MemoryManager::Deallocate(void* p, MemoryLabel label)
{
    if (p == nullptr)
        return;
    if (!m_IsActive)
    {
        DeallocateWithOwnerSearch(p);
        return;
    }

    switch (label)
    {
        case kMemTempLabels:
        case kMemTempJobAlloc:
        case kMemTempOverflow:
            m_LabelMap[ToIndex(label)]->Deallocate(p);
            return;
        case kMemTempAlloc:
            if (m_TempAllocator->TryDeallocate(p))
                return;
            if (m_IsActive)
                m_LabelMap[ToIndex(kMemTempOverflow)]->Deallocate(p);
            else
                DeallocateWithOwnerSearch(p);
            return;
        default:
            if (!AllocatorForLabelFast(label)->TryDeallocate(p))
                DeallocateWithOwnerSearch(p);
            return;
    }
}

void* MemoryManager::Reallocate(void* p, size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                                const char* file, int line)
{
    if (p == nullptr)
        return Allocate(size, alignment, label, options, file, line);
    if (size == 0)
    {
        Deallocate(p, label);
        return nullptr;
    }
    alignment = AlignmentForAllocator(alignment);
    if (AllocationSizeOverflows(size, alignment))
    {
        ReportSizeOverflow(options);
        return nullptr;
    }

    if (!m_IsActive)
    {
        void* q = m_FallbackAllocator->Reallocate(p, size, alignment);
        if (q == nullptr && !(options & kAllocateOptionReturnNullIfOutOfMemory))
            OutOfMemoryError(size, alignment, label, line, file);
        return q;
    }

    if (label >= kMemTempLabels && label <= kMemTempOverflow)
    {
        BaseAllocator* allocator = label == kMemTempAlloc ? m_TempAllocator : m_LabelMap[ToIndex(label)];
        void* q = allocator->Reallocate(p, size, alignment);
        // The retry through the overflow label is only sound for a block that label's allocator
        // holds; any other block would be read with another allocator's header.
        if (q == nullptr && label != kMemTempOverflow && m_LabelMap[ToIndex(kMemTempOverflow)]->Contains(p))
            q = m_LabelMap[ToIndex(kMemTempOverflow)]->Reallocate(p, size, alignment);
        if (q == nullptr && !(options & kAllocateOptionReturnNullIfOutOfMemory))
            OutOfMemoryError(size, alignment, label, line, file);
        return q;
    }

    BaseAllocator* allocator = AllocatorForLabelFast(label);
    if (allocator->Contains(p))
    {
        void* q = allocator->Reallocate(p, size, alignment);
        if (q == nullptr && !(options & kAllocateOptionReturnNullIfOutOfMemory))
            OutOfMemoryError(size, alignment, label, line, file);
        return q;
    }
    return ReallocateAcrossAllocators(p, size, alignment, label, options, file, line);
}

void* MemoryManager::ReallocateAcrossAllocators(void* p, size_t size, size_t alignment, MemoryLabel label,
                                                uint32_t options, const char* file, int line)
{
    void* q = Allocate(size, alignment, label, options, file, line);
    if (q == nullptr)
        return nullptr;
    BaseAllocator* owner = FindOwner(p);
    // A block no allocator owns came from the system before the engine took over.
    size_t oldSize = owner != nullptr ? owner->GetPtrSize(p) : malloc_usable_size(p);
    memcpy(q, p, oldSize < size ? oldSize : size);
    if (owner != nullptr)
        owner->Deallocate(p);
    else
        free(p);
    return q;
}

BaseAllocator* MemoryManager::FindOwner(const void* p)
{
    for (int i = 0; i < m_AllocatorCount; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator->IsActiveForThread() && allocator->Contains(p))
            return allocator;
    }
    if (m_FallbackAllocator->Contains(p))
        return m_FallbackAllocator;
    {
        Mutex::AutoLock lock(*m_CustomAllocatorMutex);
        for (int slot = 0; slot < kMemCustomLabelCount; ++slot)
        {
            uintptr_t word = m_CustomAllocators[slot];
            if (IsBoundCustomWord(word) && reinterpret_cast<BaseAllocator*>(word)->Contains(p))
                return reinterpret_cast<BaseAllocator*>(word);
        }
    }
    if (m_TempAllocator != nullptr && m_TempAllocator->Contains(p))
        return m_TempAllocator;
    return nullptr;
}

void MemoryManager::DeallocateWithOwnerSearch(void* p)
{
    if (p == nullptr)
        return;
    BaseAllocator* owner = FindOwner(p);
    if (owner != nullptr)
        owner->Deallocate(p);
    else if (m_IsActive)
        free(p);
}

void MemoryManager::ThreadInitialize(size_t tempAllocatorSize)
{
    bool isMainThread = CurrentThreadIsMainThread();
    if (isMainThread && !m_TempAllocatorCreated)
        InitializeDefaultAllocators();
    if (m_TempAllocator == nullptr || m_TempAllocator->GetThreadAllocator() != nullptr)
        return;

    // What does not fit the main thread's stack spills into job memory; other threads spill into
    // the default heap.
    MemoryLabel overflowLabel = isMainThread ? kMemTempJobAlloc : kMemTempOverflow;
    void* storage = Allocate(sizeof(StackAllocator), 16, kMemManager, 0, __FILE__, __LINE__);
    if (storage == nullptr)
        return;
    StackAllocator* stack = new (storage) StackAllocator(tempAllocatorSize, overflowLabel, "ALLOC_TEMP_THREAD");
    m_TempAllocator->RegisterThreadAllocator(stack);
}

void MemoryManager::ThreadCleanup()
{
    for (int i = 0; i < m_AllocatorCount; ++i)
        m_Allocators[i]->ThreadCleanup();
}

void MemoryManager::ThreadFrameMaintenance()
{
    if (m_TempAllocator != nullptr)
        m_TempAllocator->FrameMaintenance(false);
}

size_t MemoryManager::GetTempAllocatorSize()
{
    if (m_TempAllocator == nullptr)
        return 0;
    StackAllocator* stack = m_TempAllocator->GetThreadAllocator();
    return stack != nullptr ? stack->GetBlockSize() : 0;
}

bool MemoryManager::SetTempAllocatorRequestedSize(size_t size)
{
    if (m_TempAllocator == nullptr || size < kMinimumRequestedTempAllocatorSize)
        return false;
    StackAllocator* stack = m_TempAllocator->GetThreadAllocator();
    if (stack == nullptr)
        return false;
    stack->SetRequestedSize(size);
    return true;
}

#endif // ZANTH_SYSTEM_ALLOCATOR

void MemoryManager::FrameMaintenance(bool cleanup)
{
    for (int i = 0; i < m_AllocatorCount; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

BaseAllocator* MemoryManager::GetAllocatorForLabel(MemoryLabel label)
{
    if (IsBuiltinLabel(label))
        return m_LabelMap[ToIndex(label)];
    return GetCustomAllocator(label);
}

MemoryLabel MemoryManager::AddCustomAllocator(BaseAllocator* allocator)
{
    Mutex::AutoLock lock(*m_CustomAllocatorMutex);
    uintptr_t slot = m_NextFreeCustomAllocator;
    if (slot >= static_cast<uintptr_t>(kMemCustomLabelCount))
        return MemoryLabelFromIndex(-1);
    m_NextFreeCustomAllocator = m_CustomAllocators[slot];
    m_CustomAllocators[slot] = reinterpret_cast<uintptr_t>(allocator);
    return CustomLabelOfSlot(slot);
}

void MemoryManager::RemoveCustomAllocator(MemoryLabel label)
{
    if (!IsCustomLabel(label))
        return;
    Mutex::AutoLock lock(*m_CustomAllocatorMutex);
    uintptr_t slot = static_cast<uintptr_t>(CustomLabelSlot(label));
    // Unbinding a free slot again would put it on the free list twice.
    if (!IsBoundCustomWord(m_CustomAllocators[slot]))
        return;
    m_CustomAllocators[slot] = m_NextFreeCustomAllocator;
    m_NextFreeCustomAllocator = slot;
}

BaseAllocator* MemoryManager::GetCustomAllocator(MemoryLabel label)
{
    if (!IsCustomLabel(label))
        return nullptr;
    Mutex::AutoLock lock(*m_CustomAllocatorMutex);
    uintptr_t word = m_CustomAllocators[CustomLabelSlot(label)];
    return IsBoundCustomWord(word) ? reinterpret_cast<BaseAllocator*>(word) : nullptr;
}

BaseAllocator* MemoryManager::GetAllocator(int index) const
{
    return index >= 0 && index < m_AllocatorCount ? m_Allocators[index] : nullptr;
}

int MemoryManager::GetAllocatorIndex(const BaseAllocator* allocator) const
{
    for (int i = 0; i < m_AllocatorCount; ++i)
    {
        if (m_Allocators[i] == allocator)
            return i;
    }
    return m_AllocatorCount;
}

const char* MemoryManager::GetAllocatorName(int index) const
{
    return index >= 0 && index < m_AllocatorCount ? m_Allocators[index]->GetName() : kCustomName;
}

const char* MemoryManager::GetMemoryLabelName(MemoryLabel label)
{
    return IsBuiltinLabel(label) ? MemoryLabelNames[ToIndex(label)] : kCustomName;
}

size_t MemoryManager::GetTotalAllocatedMemory()
{
    size_t total = 0;
    for (int i = 0; i < m_AllocatorCount; ++i)
        total += m_Allocators[i]->GetAllocatedMemorySize();
    Mutex::AutoLock lock(*m_CustomAllocatorMutex);
    for (int slot = 0; slot < kMemCustomLabelCount; ++slot)
    {
        if (IsBoundCustomWord(m_CustomAllocators[slot]))
            total += reinterpret_cast<BaseAllocator*>(m_CustomAllocators[slot])->GetAllocatedMemorySize();
    }
    return total;
}

size_t MemoryManager::GetTotalReservedMemory()
{
    size_t total = 0;
    for (int i = 0; i < m_AllocatorCount; ++i)
        total += m_Allocators[i]->GetReservedMemorySize();
    Mutex::AutoLock lock(*m_CustomAllocatorMutex);
    for (int slot = 0; slot < kMemCustomLabelCount; ++slot)
    {
        if (IsBoundCustomWord(m_CustomAllocators[slot]))
            total += reinterpret_cast<BaseAllocator*>(m_CustomAllocators[slot])->GetReservedMemorySize();
    }
    return total;
}

size_t MemoryManager::GetTotalUnusedReservedMemory()
{
    return GetTotalReservedMemory() - GetTotalAllocatedMemory();
}

uint64_t MemoryManager::GetMainThreadHeapAllocationsMade() const
{
    uint64_t made = 0;
    for (int i = 0; i < m_AllocatorCount; ++i)
        if (m_MainThreadHeaps[i] != nullptr)
            made += m_MainThreadHeaps[i]->GetAllocationsMade();
    return made;
}

bool MemoryManager::CheckIntegrityForLabel(MemoryLabel label)
{
    BaseAllocator* allocator = GetAllocatorForLabel(label);
    return allocator == nullptr || allocator->CheckIntegrity();
}

size_t MemoryManager::GetProfilerAllocatedMemory()
{
    return m_LabelMap[ToIndex(kMemProfiler)]->GetAllocatedMemorySize();
}

void MemoryManager::OutOfMemoryError(size_t size, size_t alignment, MemoryLabel label, int line, const char* file)
{
    // The report's own buffer must never report again, hence the may-fail option.
    char stackBuffer[512];
    char* heapBuffer = static_cast<char*>(
        Allocate(kOutOfMemoryReportSize, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    char* buffer = heapBuffer != nullptr ? heapBuffer : stackBuffer;
    size_t capacity = heapBuffer != nullptr ? kOutOfMemoryReportSize : sizeof(stackBuffer);

    int length = snprintf(buffer, capacity, kOutOfMemoryFormat, size, static_cast<int>(alignment),
                          GetMemoryLabelName(label), line, file != nullptr ? file : "");
    if (length < 0 || static_cast<size_t>(length) >= capacity)
    {
        ConsolePrintf("%s", kOutOfMemoryHeader);
        EmitLogMessage(kOutOfMemoryHeader, 0, "", 0, kOutOfMemoryMode, 0, 0, 0);
        if (heapBuffer != nullptr)
            Deallocate(heapBuffer, kMemTempAlloc);
        return;
    }

    if (heapBuffer != nullptr)
    {
        size_t used = static_cast<size_t>(length);
        if (capacity - used > 16)
        {
            used += snprintf(buffer + used, capacity - used, "%s", kMemoryOverviewHeading);
            for (int i = 0; i < m_AllocatorCount; ++i)
            {
                BaseAllocator* allocator = m_Allocators[i];
                char lineText[256];
                int lineLength = snprintf(lineText, sizeof(lineText), kMemoryOverviewLineFormat, allocator->GetName(),
                                          allocator->GetAllocatedMemorySize(), allocator->GetPeakAllocatedMemorySize(),
                                          allocator->GetReservedMemorySize());
                if (lineLength < 0 || lineLength >= static_cast<int>(sizeof(lineText)))
                    continue;
                if (used + lineLength >= capacity)
                    break;
                memcpy(buffer + used, lineText, lineLength + 1);
                used += lineLength;
            }
        }
    }

    ConsolePrintf("%s", buffer);
    EmitLogMessage(buffer, 0, "", 0, kOutOfMemoryMode, 0, 0, 0);
    if (heapBuffer != nullptr)
        Deallocate(heapBuffer, kMemTempAlloc);
}

void MemoryManager::FatalOutOfMemoryError(size_t size, size_t alignment, MemoryLabel label, int line, const char* file)
{
    OutOfMemoryError(size, alignment, label, line, file);
    abort();
}

namespace
{
__attribute__((noinline)) void* MallocWithLabelGeneral(size_t size, size_t alignment, MemoryLabel label,
                                                       uint32_t options, const char* file, int line);
__attribute__((noinline)) void* MallocWithLabelBeyondFrontCache(DynamicHeapAllocator* mainHeap, size_t size,
                                                                MemoryLabel label, uint32_t options, const char* file,
                                                                int line);
__attribute__((noinline)) void* MallocWithLabelAskingInjection(size_t size, size_t alignment, MemoryLabel label,
                                                               uint32_t options, const char* file, int line);
__attribute__((noinline)) void FreeWithLabelGeneral(void* p, MemoryLabel label);
__attribute__((noinline)) void FreeWithLabelBeyondRecentPools(DynamicHeapAllocator* mainHeap, void* p,
                                                               MemoryLabel label);
}

void SetAllocationFailureInjection(AllocationFailureInjection injection)
{
    __atomic_store_n(&g_AllocationFailureInjection, injection, __ATOMIC_RELAXED);
}

namespace
{
// The main thread's common case first, through the inline paths of the main heap of the label's
// dual-thread allocator: a size from 1 to below a pool's size needs neither the zero fix-up nor the
// overflow test, and the manager's rounding makes 16 of an alignment of 1 to 16, so the main heap's
// front cache, or else its most recent pool, serves exactly the request the general path would
// pass on to that allocator. The front cache is asked here, without a frame; the pool in a step of
// its own. When neither serves, nothing has changed and the general path serves the request.
inline void* AllocateWithoutInjection(size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                                      const char* file, int line)
{
    if (IsBuiltinLabel(label))
    {
        DualThreadAllocator* dual = g_LabelDualThreadAllocators[ToIndex(label)];
        if (dual != nullptr && alignment - 1 < DynamicHeapAllocator::kInlineAlignment && dual->MayUseMainHeapInline())
        {
            DynamicHeapAllocator* mainHeap = dual->GetMainHeap();
            if (void* p = mainHeap->TakeFromFrontCache(size, alignment))
                return p;
            return MallocWithLabelBeyondFrontCache(mainHeap, size, label, options, file, line);
        }
    }
    return MallocWithLabelGeneral(size, alignment, label, options, file, line);
}
}

// The failure seam is asked out of line: a call to it here, though almost never made, would make
// every allocation keep a frame to carry the request across it.
void* MallocWithLabel(size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file, int line)
{
    if (__builtin_expect(__atomic_load_n(&g_AllocationFailureInjection, __ATOMIC_RELAXED) != nullptr, 0))
        return MallocWithLabelAskingInjection(size, alignment, label, options, file, line);
    return AllocateWithoutInjection(size, alignment, label, options, file, line);
}

namespace
{
void* MallocWithLabelAskingInjection(size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                                     const char* file, int line)
{
    if (InjectsAllocationFailure(size, label))
        return InjectedAllocationFailure(size, alignment, label, options, file, line);
    return AllocateWithoutInjection(size, alignment, label, options, file, line);
}
}

namespace
{
void* MallocWithLabelGeneral(size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file, int line)
{
    MemoryManager& manager = GetMemoryManager();
    // The common case without the general entry's frame: what MemoryManager::Allocate does for an
    // active manager, a built-in label other than the temporary one and a size that needs neither
    // the zero fix-up nor the overflow report.
    if (manager.IsActive() && IsBuiltinLabel(label) && label != kMemTempAlloc && size != 0 &&
        !AllocationSizeOverflows(size, alignment))
    {
        alignment = AlignmentForAllocator(alignment);
        void* p = manager.GetBuiltinLabelAllocator(label)->Allocate(size, alignment);
        if (p == nullptr && !(options & kAllocateOptionReturnNullIfOutOfMemory))
            manager.OutOfMemoryError(size, alignment, label, line, file);
        return p;
    }
    return manager.Allocate(size, alignment, label, options, file, line);
}
}

namespace
{
static_assert(AlignmentForAllocator(1) == DynamicHeapAllocator::kInlineAlignment,
              "the inline allocation serves the alignment the manager makes of 1 to 16");

// The alignment was 1 to 16, which the general path serves alike.
void* MallocWithLabelBeyondFrontCache(DynamicHeapAllocator* mainHeap, size_t size, MemoryLabel label,
                                      uint32_t options, const char* file, int line)
{
    if (void* p = mainHeap->AllocateWithoutGrowth(size))
        return p;
    return MallocWithLabelGeneral(size, DynamicHeapAllocator::kInlineAlignment, label, options, file, line);
}
}

namespace
{
void* InjectedAllocationFailure(size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file,
                                int line)
{
    if (!(options & kAllocateOptionReturnNullIfOutOfMemory))
        GetMemoryManager().OutOfMemoryError(size, AlignmentForAllocator(alignment), label, line, file);
    return nullptr;
}
}

void* NewWithLabel(size_t size, MemoryLabel label, size_t alignment, const char* file, int line)
{
    return MallocWithLabel(size, alignment, label, 0, file, line);
}

void* AllocateOrEndProcess(size_t size, size_t alignment, MemoryLabel label, const char* file, int line)
{
    MemoryManager& manager = GetMemoryManager();
    // Past the size limit the overflow message comes as the error it is for a plain request, and
    // the report follows as the last word.
    if (AllocationSizeOverflows(size, alignment))
    {
        ReportSizeOverflow(kAllocateOptionNone);
        manager.FatalOutOfMemoryError(size, AlignmentForAllocator(alignment), label, line, file);
    }
    // The may-fail option keeps the report to the one below.
    void* p = MallocWithLabel(size, alignment, label, kAllocateOptionReturnNullIfOutOfMemory, file, line);
    if (p == nullptr)
        manager.FatalOutOfMemoryError(size, AlignmentForAllocator(alignment), label, line, file);
    return p;
}

void* CallocWithLabel(size_t count, size_t elementSize, size_t alignment, MemoryLabel label, uint32_t options,
                      const char* file, int line)
{
    size_t size;
    if (__builtin_mul_overflow(count, elementSize, &size))
    {
        ReportSizeOverflow(options);
        return nullptr;
    }
    void* p = GetMemoryManager().Allocate(size, alignment, label, options, file, line);
    if (p != nullptr)
        memset(p, 0, size == 0 ? 1 : size);
    return p;
}

void* ReallocWithLabel(void* p, size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file,
                       int line)
{
    if (__builtin_expect(InjectsAllocationFailure(size, label), 0))
        return InjectedAllocationFailure(size, alignment, label, options, file, line);
    return GetMemoryManager().Reallocate(p, size, alignment, label, options, file, line);
}

// A block of one of the main heap's pools freed on the main thread is what the label's
// dual-thread allocator would free first, for a label of 4 or above and for labels 0 and 3 alike:
// the most recent pools inline, the others in a step of its own, so that the common case keeps no
// frame for them; any other block takes the general path.
void FreeWithLabel(void* p, MemoryLabel label)
{
    if (IsBuiltinLabel(label))
    {
        DualThreadAllocator* dual = g_LabelDualThreadAllocators[ToIndex(label)];
        if (dual != nullptr && dual->MayUseMainHeapInline())
        {
            DynamicHeapAllocator* mainHeap = dual->GetMainHeap();
            if (mainHeap->TryDeallocateRecentPoolBlock(p))
                return;
            return FreeWithLabelBeyondRecentPools(mainHeap, p, label);
        }
    }
    FreeWithLabelGeneral(p, label);
}

namespace
{
void FreeWithLabelBeyondRecentPools(DynamicHeapAllocator* mainHeap, void* p, MemoryLabel label)
{
    if (!mainHeap->TryDeallocateOlderPoolBlock(p))
        FreeWithLabelGeneral(p, label);
}

void FreeWithLabelGeneral(void* p, MemoryLabel label)
{
    MemoryManager& manager = GetMemoryManager();
    // The common case without the general entry's frame: what MemoryManager::Deallocate does for
    // an active manager and a built-in label of 4 or above.
    if (p != nullptr && manager.IsActive() && IsBuiltinLabel(label) && label > kMemTempOverflow)
    {
        if (!manager.GetBuiltinLabelAllocator(label)->TryDeallocate(p))
            manager.DeallocateWithOwnerSearch(p);
        return;
    }
    manager.Deallocate(p, label);
}
}

void FreeWithLabel(void* p, MemoryLabel label, const char*, int)
{
    FreeWithLabel(p, label);
}

void FreeWithoutLabel(void* p)
{
    GetMemoryManager().DeallocateWithOwnerSearch(p);
}
