// Interim: every label is served by the system allocator until the engine's allocators land.
#include "Runtime/Allocator/MemoryManager.h"

#include "Runtime/Allocator/BaseAllocator.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace
{
alignas(16) unsigned char g_ManagerStorage[sizeof(MemoryManager)];
MemoryManager* g_MemoryManager = nullptr;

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
        void* q = Allocate(size, alignment);
        if (q != nullptr && p != nullptr)
        {
            size_t old = malloc_usable_size(p);
            memcpy(q, p, old < size ? old : size);
            free(p);
        }
        return q;
    }
    void Deallocate(void* p) override { free(p); }
    bool Contains(const void*) const override { return false; }
    size_t GetPtrSize(const void* p) const override { return malloc_usable_size(const_cast<void*>(p)); }
};
alignas(16) unsigned char g_SystemAllocatorStorage[sizeof(SystemAllocator)];
}

BaseAllocator* MemoryManager::GetAllocatorForLabel(MemoryLabel)
{
    static SystemAllocator* allocator = new (g_SystemAllocatorStorage) SystemAllocator();
    return allocator;
}

MemoryManager::MemoryManager()
    : m_AllocatorCount(0), m_NextFreeCustomAllocator(0), m_CustomAllocatorMutex(nullptr),
      m_FallbackAllocator(nullptr), m_TempAllocator(nullptr), m_TempAllocatorCreated(false), m_IsActive(false)
{
    for (int i = 0; i < kMemCustomLabelCount; ++i)
        m_CustomAllocators[i] = i + 1;
    for (int i = 0; i < kMemBuiltinLabelCount; ++i)
        m_LabelMap[i] = nullptr;
}

MemoryManager& GetMemoryManager()
{
    if (g_MemoryManager == nullptr)
        g_MemoryManager = new (g_ManagerStorage) MemoryManager();
    return *g_MemoryManager;
}

void* MemoryManager::Allocate(size_t size, size_t alignment, MemoryLabel, uint32_t, const char*, int)
{
    void* p = nullptr;
    if (posix_memalign(&p, AlignmentForAllocator(alignment), size == 0 ? 1 : size) != 0)
        return nullptr;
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
    void* q = Allocate(size, alignment, label, options, file, line);
    if (q == nullptr)
        return nullptr;
    size_t old = malloc_usable_size(p);
    memcpy(q, p, old < size ? old : size);
    free(p);
    return q;
}

void MemoryManager::ThreadInitialize(size_t) { m_IsActive = true; }
void MemoryManager::ThreadCleanup() {}
void MemoryManager::FrameMaintenance(bool) {}

void InitializeMainThreadAllocators()
{
    GetMemoryManager().ThreadInitialize(1024 * 1024);
}

void* MallocWithLabel(size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, options, file, line);
}

void* NewWithLabel(size_t size, MemoryLabel label, size_t alignment, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, 0, file, line);
}

void* ReallocWithLabel(void* p, size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file, int line)
{
    return GetMemoryManager().Reallocate(p, size, alignment, label, options, file, line);
}

void FreeWithLabel(void* p, MemoryLabel label)
{
    GetMemoryManager().Deallocate(p, label);
}
