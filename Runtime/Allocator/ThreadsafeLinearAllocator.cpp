#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
const char* const kLinearInvalidPointerMessage =
    "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!";
const char* const kLinearFourFramesOldMessage =
    "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak";
const char* const kLinearRemainingAllocationsMessage =
    "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";

// Word at pointer - sizeof(uint32_t): bits 28-31 frame, bits 0-27 magic.
const uint32_t kLinearLiveMagic = 0x0D06F00D;
const uint32_t kLinearFreedMagic = 0x0DCDCDCD;
const uint32_t kLinearMagicMask = 0x0FFFFFFF;
const int kLinearFrameShift = 28;

// Word at pointer - 2 * sizeof(uint32_t): bits 0-7 block, bit 8 overflow, bits 9-31 distance.
const uint32_t kLinearBlockIndexMask = 0xFF;
const uint32_t kLinearOverflowBit = 0x100;
const int kLinearDistanceShift = 9;
const size_t kLinearMaxAlignment = size_t(1) << 22;

const size_t kLinearSystemAlignment = 16;
const size_t kLinearCacheLine = 64;

struct LinearAllocationHeader
{
    size_t size;
    uint32_t blockWord;
    uint32_t frameWord;
};
static_assert(sizeof(LinearAllocationHeader) == ThreadsafeLinearAllocator::kHeaderSize,
              "the header is a size word and two 32-bit words");
static_assert(offsetof(LinearAllocationHeader, frameWord) + sizeof(uint32_t) == sizeof(LinearAllocationHeader),
              "the magic word sits right below the pointer");
static_assert((((kLinearMaxAlignment + ThreadsafeLinearAllocator::kHeaderSize) << kLinearDistanceShift) >>
               kLinearDistanceShift) == kLinearMaxAlignment + ThreadsafeLinearAllocator::kHeaderSize,
              "the largest distance fits its field");

inline LinearAllocationHeader* LinearHeaderOf(const void* p)
{
    return reinterpret_cast<LinearAllocationHeader*>(const_cast<char*>(static_cast<const char*>(p)) -
                                                     sizeof(LinearAllocationHeader));
}

// Headers are read and written in place, so blocks are never aligned below the header's own
// alignment (4 on a 32-bit build, 8 on a 64-bit one).
inline size_t LinearEffectiveAlignment(size_t alignment)
{
    return alignment < alignof(LinearAllocationHeader) ? alignof(LinearAllocationHeader) : alignment;
}

inline uintptr_t LinearAlignDown(uintptr_t value, size_t alignment)
{
    if ((alignment & (alignment - 1)) == 0)
        return value & ~static_cast<uintptr_t>(alignment - 1);
    return value / alignment * alignment;
}
}

// One cache line per block, so that threads bumping the current block do not disturb frees into
// the others.
struct ThreadsafeLinearAllocator::Block
{
    char* memory;
    std::atomic<size_t> used;
    std::atomic<int> liveCount;
    char padding[kLinearCacheLine - sizeof(char*) - sizeof(std::atomic<size_t>) - sizeof(std::atomic<int>)];
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<size_t>::is_always_lock_free,
              "the fast path is lock-free");

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(size_t blockSize, int maxBlockCount, const char* name)
    : BaseAllocator(name)
    , m_Blocks(nullptr)
    , m_BlockSize(blockSize)
    , m_MaxBlockCount(maxBlockCount < 0 ? 0 : maxBlockCount > kMaxBlockCountLimit ? kMaxBlockCountLimit : maxBlockCount)
    , m_CurrentBlock(-1)
    , m_BlockCount(0)
    , m_OverflowCount(0)
    , m_FrameIndex(0)
{
    for (std::atomic<int>& count : m_FrameAllocationCounts)
        count.store(0, std::memory_order_relaxed);

    void* table = nullptr;
    if (m_MaxBlockCount > 0 && posix_memalign(&table, kLinearCacheLine, sizeof(Block) * m_MaxBlockCount) == 0)
    {
        m_Blocks = static_cast<Block*>(table);
        for (int i = 0; i < m_MaxBlockCount; ++i)
            new (&m_Blocks[i]) Block{nullptr, {0}, {0}, {}};
    }
    else
    {
        // Without a table every request overflows.
        m_MaxBlockCount = 0;
    }

    Mutex::AutoLock lock(m_Mutex);
    FindNewCurrentBlock(-1);
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
        free(m_Blocks[i].memory);
    free(m_Blocks);
    m_Blocks = nullptr;
    m_BlockCount.store(0);
    m_CurrentBlock.store(-1);
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    alignment = LinearEffectiveAlignment(alignment);
    if (alignment > kLinearMaxAlignment || size > SIZE_MAX - alignment - kHeaderSize)
        return nullptr;
    // The header plus the worst loss to alignment.
    size_t total = size + alignment + kHeaderSize - 1;

    char* rawStart = nullptr;
    uint32_t blockWord = 0;
    if (total < m_BlockSize)
    {
        for (;;)
        {
            int current = m_CurrentBlock.load(std::memory_order_acquire);
            if (current < 0)
                break;
            Block& block = m_Blocks[current];
            block.liveCount.fetch_add(1);
            size_t used = block.used.fetch_add(total);
            if (used + total <= m_BlockSize)
            {
                rawStart = block.memory + used;
                blockWord = static_cast<uint32_t>(current);
                break;
            }

            // The block is full. The overshoot stays unused until the block drains.
            block.liveCount.fetch_sub(1);
            Mutex::AutoLock lock(m_Mutex);
            if (m_CurrentBlock.load() != current)
                continue;
            if (FindNewCurrentBlock(current))
                continue;
            int expected = current;
            m_CurrentBlock.compare_exchange_strong(expected, -1);
            break;
        }
    }

    if (rawStart == nullptr)
    {
        m_OverflowCount.fetch_add(1);
        rawStart = static_cast<char*>(MallocWithLabel(total, 16, kMemTempOverflow, 0, __FILE__, __LINE__));
        if (rawStart == nullptr)
        {
            m_OverflowCount.fetch_sub(1);
            return nullptr;
        }
        blockWord = kLinearOverflowBit;
    }

    char* p = reinterpret_cast<char*>(
        LinearAlignDown(reinterpret_cast<uintptr_t>(rawStart) + kHeaderSize + alignment - 1, alignment));
    uint32_t frame = m_FrameIndex.load(std::memory_order_relaxed);
    LinearAllocationHeader* header = LinearHeaderOf(p);
    header->size = size;
    header->blockWord = blockWord | static_cast<uint32_t>(p - rawStart) << kLinearDistanceShift;
    header->frameWord = frame << kLinearFrameShift | kLinearLiveMagic;
    m_FrameAllocationCounts[frame].fetch_add(1);
    return p;
}

void ThreadsafeLinearAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    LinearAllocationHeader* header = LinearHeaderOf(p);
    if ((header->frameWord & kLinearMagicMask) != kLinearLiveMagic)
    {
        ReportInvalidPointer();
        return;
    }
    bool overflow = (header->blockWord & kLinearOverflowBit) != 0;
    int blockIndex = static_cast<int>(header->blockWord & kLinearBlockIndexMask);
    if (!overflow && blockIndex >= m_BlockCount.load(std::memory_order_acquire))
    {
        ReportInvalidPointer();
        return;
    }

    uint32_t frame = header->frameWord >> kLinearFrameShift;
    header->frameWord = frame << kLinearFrameShift | kLinearFreedMagic;
    m_FrameAllocationCounts[frame % kFrameCount].fetch_sub(1);

    if (overflow)
    {
        char* rawStart = static_cast<char*>(p) - (header->blockWord >> kLinearDistanceShift);
        FreeWithLabel(rawStart, kMemTempOverflow);
        m_OverflowCount.fetch_sub(1);
        return;
    }

    // While every block was full, the first block to drain takes over.
    if (m_Blocks[blockIndex].liveCount.fetch_sub(1) == 1 && m_CurrentBlock.load() == -1)
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_CurrentBlock.load() == -1)
        {
            m_Blocks[blockIndex].used.store(0);
            m_CurrentBlock.store(blockIndex);
        }
    }
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* p)
{
    Deallocate(p);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    alignment = LinearEffectiveAlignment(alignment);
    LinearAllocationHeader* header = LinearHeaderOf(p);
    // Copying out of a freed block would hand stale bytes to the caller.
    if ((header->frameWord & kLinearMagicMask) != kLinearLiveMagic)
    {
        ReportInvalidPointer();
        return nullptr;
    }
    size_t storedSize = header->size;
    if (storedSize >= size && LinearAlignDown(reinterpret_cast<uintptr_t>(p), alignment) == reinterpret_cast<uintptr_t>(p))
        return p;

    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, p, size < storedSize ? size : storedSize);
    Deallocate(p);
    return moved;
}

bool ThreadsafeLinearAllocator::Contains(const void* p) const
{
    uintptr_t address = reinterpret_cast<uintptr_t>(p);
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        uintptr_t start = reinterpret_cast<uintptr_t>(m_Blocks[i].memory);
        if (address >= start && address - start < m_BlockSize)
            return true;
    }
    if (m_OverflowCount.load() > 0)
    {
        BaseAllocator* overflow = GetMemoryManager().GetAllocatorForLabel(kMemTempOverflow);
        return overflow != nullptr && overflow->Contains(p);
    }
    return false;
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* p) const
{
    return p != nullptr ? LinearHeaderOf(p)->size : 0;
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (m_Blocks[i].liveCount.load() == 0)
            continue;
        // A thread that overshot the end of a full block leaves its add in the used bytes.
        size_t used = m_Blocks[i].used.load();
        total += used < m_BlockSize ? used : m_BlockSize;
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    return static_cast<size_t>(m_BlockCount.load(std::memory_order_acquire)) * m_BlockSize;
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    uint32_t next = (m_FrameIndex.load(std::memory_order_relaxed) + 1) % kFrameCount;
    if (m_FrameAllocationCounts[next].exchange(0) > 0)
        EmitLogMessage(kLinearFourFramesOldMessage, 0, __FILE__, __LINE__, kLogModeWarning, 0, 0, 0);
    m_FrameIndex.store(next, std::memory_order_relaxed);

    if (!cleanup)
        return;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (m_Blocks[i].liveCount.load() != 0)
        {
            EmitLogMessage(kLinearRemainingAllocationsMessage, 0, __FILE__, __LINE__, kLogModeWarning, 0, 0, 0);
            break;
        }
    }
}

bool ThreadsafeLinearAllocator::FindNewCurrentBlock(int current)
{
    int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
    {
        if (i != current && m_Blocks[i].liveCount.load() == 0)
        {
            m_Blocks[i].used.store(0);
            m_CurrentBlock.store(i);
            return true;
        }
    }

    if (count >= m_MaxBlockCount)
        return false;
    void* memory = nullptr;
    if (posix_memalign(&memory, kLinearSystemAlignment, m_BlockSize == 0 ? 1 : m_BlockSize) != 0)
        return false;
    m_Blocks[count].memory = static_cast<char*>(memory);
    m_Blocks[count].used.store(0);
    m_Blocks[count].liveCount.store(0);
    m_BlockCount.store(count + 1);
    m_CurrentBlock.store(count);
    return true;
}

void ThreadsafeLinearAllocator::ReportInvalidPointer() const
{
    EmitLogMessage(kLinearInvalidPointerMessage, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}
