#pragma once
// The one process-wide memory manager. Every allocation names a label, and the label chooses the
// allocator: temporary memory from per-thread stacks, job memory from a frame-scoped linear
// allocator, graphics, cache, type-tree and profiler memory from heaps of their own, everything
// else from the default heap. The manager is built on first use inside a static arena, never by the
// heap it manages, and is never destroyed.
//
// Any thread may allocate and free with any label at any time; the manager takes no lock on these
// paths. Its mutex guards only the custom-label table.

#include "Runtime/Allocator/MemoryLabels.h"

#include <cstddef>
#include <cstdint>
#include <new>

class BaseAllocator;
class DualThreadAllocator;
class DynamicHeapAllocator;
class TLSAllocator;
class Mutex;

class MemoryManager
{
public:
    enum { kMaxAllocators = 16 };

    // Null on failure (after the out-of-memory report unless options bit 0 is set).
    void* Allocate(size_t size, size_t alignment, MemoryLabel label, uint32_t options = 0,
                   const char* file = nullptr, int line = 0);
    // A block must be freed with the temporary label (1-3) it was allocated with; other labels are
    // forgiving: a block freed with a wrong label of 4 or above is found by the owner search.
    void Deallocate(void* p, MemoryLabel label);
    // Null when the new block cannot be had; the old block then stays as it was.
    void* Reallocate(void* p, size_t size, size_t alignment, MemoryLabel label, uint32_t options = 0,
                     const char* file = nullptr, int line = 0);

    // Run by every engine thread as its first and last act. The first call on the main thread
    // creates the default allocators and activates the manager.
    void ThreadInitialize(size_t tempAllocatorSize);
    void ThreadCleanup();
    // Once per frame with false; once at shutdown with true.
    void FrameMaintenance(bool cleanup);
    // Frame maintenance of the calling thread's own stack allocator.
    void ThreadFrameMaintenance();

    BaseAllocator* GetAllocatorForLabel(MemoryLabel label);
    // The label map's entry for a built-in label (0 to 127): one array read, for the entry points.
    BaseAllocator* GetBuiltinLabelAllocator(MemoryLabel label) const { return m_LabelMap[ToIndex(label)]; }
    // Binds an allocator to the next free custom label (128 and up); -1 when all 512 are bound.
    MemoryLabel AddCustomAllocator(BaseAllocator* allocator);
    void RemoveCustomAllocator(MemoryLabel label);
    BaseAllocator* GetCustomAllocator(MemoryLabel label);

    int GetAllocatorCount() const { return m_AllocatorCount; }
    BaseAllocator* GetAllocator(int index) const;
    // The allocator's list index, or the list's count when it is not in the list.
    int GetAllocatorIndex(const BaseAllocator* allocator) const;
    // "Custom" for an index at or beyond the count.
    const char* GetAllocatorName(int index) const;
    // "Custom" above 127.
    static const char* GetMemoryLabelName(MemoryLabel label);

    size_t GetTotalAllocatedMemory();
    size_t GetTotalReservedMemory();
    size_t GetTotalUnusedReservedMemory();
    // Blocks the main thread's heaps have handed out so far, freed or not: what a frame's main-thread
    // work takes from the heap. The other threads' heaps, the temporary stacks and the job allocator
    // are not counted; 0 when the system allocator serves every label.
    uint64_t GetMainThreadHeapAllocationsMade() const;
    // 0 when the calling thread has no stack allocator.
    size_t GetTempAllocatorSize();
    // False below 1 MiB or when the calling thread has no stack allocator.
    bool SetTempAllocatorRequestedSize(size_t size);

    void OutOfMemoryError(size_t size, size_t alignment, MemoryLabel label, int line, const char* file);
    // The same report, then the end of the process (abort): for requests whose callers cannot take
    // null and, since engine code catches nothing, have no other way to fail.
    [[noreturn]] void FatalOutOfMemoryError(size_t size, size_t alignment, MemoryLabel label, int line, const char* file);
    bool CheckIntegrityForLabel(MemoryLabel label);
    size_t GetProfilerAllocatedMemory();

    // Frees a block whose label the caller does not know.
    void DeallocateWithOwnerSearch(void* p);

    // The unused-asset sweep brackets its managed-heap liveness pass with these; they do nothing.
    static void LivenessPassBegin() {}
    static void LivenessPassEnd() {}

    bool IsActive() const { return m_IsActive; }

    // Constructed only by GetMemoryManager, inside the static arena.
    MemoryManager();

private:
    void InitializeDefaultAllocators();
    BaseAllocator* FindOwner(const void* p);
    BaseAllocator* AllocatorForLabelFast(MemoryLabel label);
    void* ReallocateAcrossAllocators(void* p, size_t size, size_t alignment, MemoryLabel label,
                                     uint32_t options, const char* file, int line);

    // The list that statistics, frame maintenance, thread clean-up and the owner search walk.
    BaseAllocator* m_Allocators[kMaxAllocators];
    // The two heaps of each dual-thread allocator, parallel to the list (null elsewhere).
    BaseAllocator* m_MainThreadHeaps[kMaxAllocators];
    BaseAllocator* m_OtherThreadHeaps[kMaxAllocators];
    int m_AllocatorCount;

    BaseAllocator* m_LabelMap[kMemBuiltinLabelCount];

    // A word of kMemCustomLabelCount or less is a free slot holding the next free slot's index;
    // a larger word is the bound allocator.
    uintptr_t m_CustomAllocators[kMemCustomLabelCount];
    uintptr_t m_NextFreeCustomAllocator;
    Mutex* m_CustomAllocatorMutex;

    DynamicHeapAllocator* m_FallbackAllocator;
    TLSAllocator* m_TempAllocator;
    bool m_TempAllocatorCreated;
    bool m_IsActive;
};

// The manager; placement-constructed in the static arena on the first call.
MemoryManager& GetMemoryManager();

// Called once by start-up right after the main thread's identifier is recorded.
void InitializeMainThreadAllocators();

// The C heap's arenas: each reserves 64 MiB of address space, and the C library makes one for each
// thread that allocates, up to eight per processor, so a player of fifty threads reserved
// gigabytes for a few dozen megabytes in use, and ran out under an address-space limit. Bounded to
// kSystemHeapArenas before any thread starts, unless MALLOC_ARENA_MAX chooses for the process.
// False when the bound could not be set.
constexpr int kSystemHeapArenas = 2;
bool LimitSystemHeapArenas();

void* MallocWithLabel(size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file, int line);
void* NewWithLabel(size_t size, MemoryLabel label, size_t alignment, const char* file, int line);
// The allocation of the throwing forms of global new, which the language forbids to return null:
// a block, or the end of the process after the out-of-memory report (preceded by the overflow
// message when the size is past the limit). Every other entry here returns null to its caller.
void* AllocateOrEndProcess(size_t size, size_t alignment, MemoryLabel label, const char* file, int line);
void* CallocWithLabel(size_t count, size_t elementSize, size_t alignment, MemoryLabel label, uint32_t options,
                      const char* file, int line);
void* ReallocWithLabel(void* p, size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                       const char* file, int line);
void FreeWithLabel(void* p, MemoryLabel label);
void FreeWithLabel(void* p, MemoryLabel label, const char* file, int line);
void FreeWithoutLabel(void* p);

// Test seam: while set, every allocation through MallocWithLabel and ReallocWithLabel asks it first
// (on the allocating thread), and an answer of true fails the allocation as an exhausted allocator
// would (reported unless the caller takes null). Set and cleared by tests.
typedef bool (*AllocationFailureInjection)(size_t size, MemoryLabel label);
void SetAllocationFailureInjection(AllocationFailureInjection injection);

// The placement form ZANTH_NEW constructs with. Declared non-throwing, it makes a null block (the
// memory manager has reported it) answer null without running the constructor on it.
struct ZanthNewPlacement
{
};
inline void* operator new(size_t, ZanthNewPlacement, void* block) noexcept
{
    return block;
}
inline void operator delete(void*, ZanthNewPlacement, void*) noexcept {}

// Placement of an object's storage from the manager; the object is destroyed and its storage freed
// with the same label by ZANTH_DELETE. Null, with nothing constructed, when the storage cannot be had.
#define ZANTH_MALLOC(label, size) MallocWithLabel((size), 16, (label), 0, __FILE__, __LINE__)
#define ZANTH_MALLOC_ALIGNED(label, size, alignment) MallocWithLabel((size), (alignment), (label), 0, __FILE__, __LINE__)
#define ZANTH_REALLOC(label, p, size) ReallocWithLabel((p), (size), 16, (label), 0, __FILE__, __LINE__)
#define ZANTH_FREE(label, p) FreeWithLabel((p), (label))
#define ZANTH_NEW(type, label)                                                                                         \
    new (ZanthNewPlacement(), NewWithLabel(sizeof(type), (label), alignof(type) > 16 ? alignof(type) : 16, __FILE__, __LINE__)) type
#define ZANTH_DELETE(p, label) DeleteWithLabel((p), (label))

template<class T>
inline void DeleteWithLabel(T* p, MemoryLabel label)
{
    if (p == nullptr)
        return;
    p->~T();
    FreeWithLabel(const_cast<void*>(static_cast<const volatile void*>(p)), label);
}
