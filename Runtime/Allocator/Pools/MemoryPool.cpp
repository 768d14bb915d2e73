#include "Runtime/Allocator/Pools/MemoryPool.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <cstdio>
#include <cstring>

namespace
{
const char kPoolRequestTooLargeText[] = "requested larger amount than block size! requested: %d, blocksize: %d";
const char kPoolOutOfMemoryText[] = "out of memory!";

const char kSharedPoolName[] = "mempoolalloc";
const int kSharedPoolBlockSize = 0x8000;
const int kSharedPoolAlignment = 16;
// Element sizes of ordered-container nodes in use; a pool beyond this many is not registered, so
// that the clean-up never frees a pool whose user it cannot tell.
const int kMaxSharedPoolSlots = 32;

typedef dynamic_array<MemoryPool*> MemoryPoolList;

MemoryPoolList* g_MemoryPoolList = nullptr;
bool g_SharedMemoryPoolsReleased = false;
MemoryPool** g_SharedPoolSlots[kMaxSharedPoolSlots];
int g_SharedPoolSlotCount = 0;

void CreateMemoryPoolListEntry(void*)
{
    CreateMemoryPoolList();
}

void ReleaseMemoryPoolListEntry(void*)
{
    ReleaseMemoryPoolList();
}

RuntimeInitCleanupRegistrar g_MemoryPoolListRegistrar(CreateMemoryPoolListEntry, ReleaseMemoryPoolListEntry, 0, nullptr);

// Elements sit at element-size strides, so a link need not be pointer-aligned.
inline void WriteFreeListLink(void* element, void* next)
{
    memcpy(element, &next, sizeof(next));
}

uint32_t PoolElementSize(int requested)
{
    return requested < static_cast<int>(MemoryPool::kMinElementSize) ? MemoryPool::kMinElementSize
                                                                      : static_cast<uint32_t>(requested);
}

uint32_t PoolBlockSize(int requested, uint32_t elementSize)
{
    // A block always holds at least one element: with fewer, a block would have nothing to chain
    // and the reserve arithmetic would divide by zero.
    uint64_t size = requested < 0 ? 0 : static_cast<uint64_t>(requested);
    if (size < elementSize)
        size = elementSize;
    const uint64_t granularity = MemoryPool::kBlockGranularity;
    size = (size + granularity - 1) / granularity * granularity;
    if (size > 0xFFFFF000u)
        size = 0xFFFFF000u;
    return static_cast<uint32_t>(size);
}
}

MemoryPool::MemoryPool(bool threadSafe, const char* name, int elementSize, int blockSize, MemoryLabel label,
                       int alignment)
    : m_ElementSize(PoolElementSize(elementSize))
    , m_BlockSize(PoolBlockSize(blockSize, m_ElementSize))
    , m_ElementsPerBlock(m_BlockSize / m_ElementSize)
    , m_Blocks(label)
    , m_FreeList(nullptr)
    , m_AllowGrowth(true)
    , m_Alignment(alignment < 1 ? 16u : static_cast<uint32_t>(alignment))
    , m_Label(label)
{
    (void)threadSafe;
    (void)name;
}

void* MemoryPool::RefuseTooLarge(size_t size)
{
    char message[160];
    snprintf(message, sizeof(message), kPoolRequestTooLargeText, static_cast<int>(size), static_cast<int>(m_ElementSize));
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
    return nullptr;
}

void* MemoryPool::AllocateElementGrowing()
{
    if (!m_AllowGrowth)
        return nullptr;
    AddBlock();
    return m_FreeList != nullptr ? AllocateElement() : nullptr;
}

void MemoryPool::DeallocateAll()
{
    for (void* block : m_Blocks)
        FreeWithLabel(block, m_Label);
    m_Blocks.free_memory();
    m_FreeList = nullptr;
}

void MemoryPool::Reserve(size_t bytes)
{
    // Blocks are added whether or not the pool may grow on its own; a block that cannot be had
    // ends the reserve, since the rest would fail the same way.
    size_t blockPayload = static_cast<size_t>(m_ElementsPerBlock) * m_ElementSize;
    size_t blocks = bytes / blockPayload + 1;
    for (size_t i = 0; i < blocks && AddBlock(); ++i)
    {
    }
}

void MemoryPool::AddBlockIfGrowing()
{
    if (m_AllowGrowth)
        AddBlock();
}

bool MemoryPool::AddBlock()
{
    char* block = static_cast<char*>(MallocWithLabel(m_BlockSize, m_Alignment, m_Label, 0, __FILE__, __LINE__));
    if (block == nullptr)
    {
        EmitLogMessage(kPoolOutOfMemoryText, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
        return false;
    }
    size_t blocksBefore = m_Blocks.size();
    m_Blocks.push_back(block);
    if (m_Blocks.size() == blocksBefore)
    {
        FreeWithLabel(block, m_Label);
        EmitLogMessage(kPoolOutOfMemoryText, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
        return false;
    }

    // Chain the block's elements in address order in front of the current free list.
    char* last = block + static_cast<size_t>(m_ElementsPerBlock - 1) * m_ElementSize;
    for (char* element = block; element != last; element += m_ElementSize)
        WriteFreeListLink(element, element + m_ElementSize);
    WriteFreeListLink(last, m_FreeList);
    m_FreeList = block;
    return true;
}

void RegisterMemoryPool(MemoryPool* pool)
{
    if (g_MemoryPoolList == nullptr || pool == nullptr)
        return;
    g_MemoryPoolList->push_back(pool);
}

void CreateMemoryPoolList()
{
    g_SharedMemoryPoolsReleased = false;
    if (g_MemoryPoolList != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(MemoryPoolList), kMemPoolAlloc, 16, __FILE__, __LINE__);
    if (storage != nullptr)
        g_MemoryPoolList = new (storage) MemoryPoolList(kMemPoolAlloc);
}

void ReleaseMemoryPoolList()
{
    g_SharedMemoryPoolsReleased = true;
    for (int i = 0; i < g_SharedPoolSlotCount; ++i)
        *g_SharedPoolSlots[i] = nullptr;
    g_SharedPoolSlotCount = 0;

    if (g_MemoryPoolList == nullptr)
        return;
    for (MemoryPool* pool : *g_MemoryPoolList)
        ZANTH_DELETE(pool, kMemPoolAlloc);
    ZANTH_DELETE(g_MemoryPoolList, kMemPoolAlloc);
    g_MemoryPoolList = nullptr;
}

size_t GetRegisteredMemoryPoolCount()
{
    return g_MemoryPoolList != nullptr ? g_MemoryPoolList->size() : 0;
}

MemoryPool* GetSharedMemoryPool(size_t elementSize, MemoryPool** slot)
{
    if (*slot != nullptr)
        return *slot;
    if (g_SharedMemoryPoolsReleased)
        return nullptr;
    void* storage = NewWithLabel(sizeof(MemoryPool), kMemPoolAlloc, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    MemoryPool* pool = new (storage) MemoryPool(true, kSharedPoolName, static_cast<int>(elementSize),
                                                kSharedPoolBlockSize, kMemPoolAlloc, kSharedPoolAlignment);
    if (g_SharedPoolSlotCount < kMaxSharedPoolSlots)
    {
        g_SharedPoolSlots[g_SharedPoolSlotCount++] = slot;
        RegisterMemoryPool(pool);
    }
    *slot = pool;
    return pool;
}

bool SharedMemoryPoolsReleased()
{
    return g_SharedMemoryPoolsReleased;
}
