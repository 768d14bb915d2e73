#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Threads/Primitives/AtomicOps.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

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
// A reservation is a 64th of the block, at most 16 KiB: the bytes other threads' reservations
// hold at a block's end stay small, and a thread takes from the shared bump pointer once in many
// requests.
const size_t kLinearMaxReservation = 16 * 1024;
const int kLinearNoBlock = -1;
// How long a thread that found the block full watches for another thread's switch before it
// tries the lock again.
const int kLinearSwitchWaitPauses = 256;

// Whether the process may fence all its threads with one call (the expedited private membarrier):
// 0 not asked yet, 1 yes, -1 no. Asked and registered once; a race only repeats the question.
constinit std::atomic<int> gLinearProcessBarrierSupport{0};

bool LinearProcessBarriersAvailable()
{
    int support = gLinearProcessBarrierSupport.load(std::memory_order_acquire);
    if (support == 0)
    {
        const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        const bool usable = commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
                            syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
        support = usable ? 1 : -1;
        gLinearProcessBarrierSupport.store(support, std::memory_order_release);
    }
    return support > 0;
}

// The slots the calling thread holds, by allocator identifier (identifiers are never reused, so a
// stale entry of a destroyed allocator never matches); the most recently used first.
struct LinearSlotCacheEntry
{
    uint32_t allocator;
    void* slot;
};
constexpr int kLinearSlotCacheSize = 4;
constinit thread_local LinearSlotCacheEntry t_LinearSlotCache[kLinearSlotCacheSize] = {};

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

// Lines of its own per block, so that threads bumping the current block do not disturb the others;
// the used bytes, which each reservation changes, apart from what every allocation reads.
struct ThreadsafeLinearAllocator::Block
{
    char* memory;
    // Changed whenever the block starts over, so that a reservation made before tells it is stale.
    std::atomic<uint32_t> generation;
    alignas(kLinearCacheLine) std::atomic<size_t> used;
    char padding[kLinearCacheLine - sizeof(std::atomic<size_t>)];
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<size_t>::is_always_lock_free &&
                  std::atomic<uintptr_t>::is_always_lock_free,
              "the fast path is lock-free");

namespace
{
// Count changes of a slot: its holder alone writes an exclusive slot.
inline void LinearAddToSlotCount(std::atomic<int>& count, int delta, bool exclusive)
{
    if (exclusive)
        count.store(count.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    else
        count.fetch_add(delta);
}
}

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(size_t blockSize, int maxBlockCount, const char* name)
    : BaseAllocator(name)
    , m_Blocks(nullptr)
    , m_BlockSize(blockSize)
    , m_ReservationSize(blockSize / 64 < kLinearMaxReservation ? blockSize / 64 : kLinearMaxReservation)
    , m_MaxBlockCount(maxBlockCount < 0 ? 0 : maxBlockCount > kMaxBlockCountLimit ? kMaxBlockCountLimit : maxBlockCount)
    , m_ProcessBarriers(LinearProcessBarriersAvailable())
    , m_CurrentBlock(kLinearNoBlock)
    , m_StandbyBlock(kLinearNoBlock)
    , m_BlockCount(0)
    , m_FrameIndex(0)
    , m_Slots(nullptr)
    , m_SlotStride(0)
    , m_SlotCount(kThreadSlotCount)
    , m_SlotsEverHeld(0)
    , m_FallbackSlot{{0}, false, {kLinearNoBlock}, {0}, {0}, {0}, {}}
    , m_OverflowCount(0)
    , m_FrameCountBaselines{}
{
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

    // Every slot is made at once, the shared one last, so that no thread ever waits for one.
    const size_t slotBytes = sizeof(ThreadSlot) + sizeof(std::atomic<int>) * m_MaxBlockCount;
    m_SlotStride = (slotBytes + kLinearCacheLine - 1) / kLinearCacheLine * kLinearCacheLine;
    void* slots = nullptr;
    if (posix_memalign(&slots, kLinearCacheLine, m_SlotStride * (kThreadSlotCount + 1)) == 0)
    {
        m_Slots = static_cast<char*>(slots);
        for (int i = 0; i <= kThreadSlotCount; ++i)
        {
            ThreadSlot* slot = new (SlotAt(i)) ThreadSlot{{0}, i < kThreadSlotCount, {kLinearNoBlock}, {0}, {0}, {0}, {}};
            for (int block = 0; block < m_MaxBlockCount; ++block)
                new (&LiveCounter(*slot, block)) std::atomic<int>(0);
        }
    }
    else
    {
        // Without slots there is nothing to count blocks with: every request overflows, counted in
        // the one shared slot.
        free(m_Blocks);
        m_Blocks = nullptr;
        m_MaxBlockCount = 0;
        m_SlotCount = 0;
        m_Slots = reinterpret_cast<char*>(&m_FallbackSlot);
    }

    Mutex::AutoLock lock(m_Mutex);
    FindNewCurrentBlock(kLinearNoBlock);
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
        free(m_Blocks[i].memory);
    free(m_Blocks);
    if (m_Slots != reinterpret_cast<char*>(&m_FallbackSlot))
        free(m_Slots);
    m_Blocks = nullptr;
    m_Slots = nullptr;
    m_BlockCount.store(0);
    m_CurrentBlock.store(kLinearNoBlock);
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    alignment = LinearEffectiveAlignment(alignment);
    if (alignment > kLinearMaxAlignment || size > SIZE_MAX - alignment - kHeaderSize)
        return nullptr;
    // The header plus the worst loss to alignment.
    size_t total = size + alignment + kHeaderSize - 1;

    ThreadSlot& slot = CallingThreadSlot();
    char* rawStart = nullptr;
    uint32_t blockWord = 0;
    if (total < m_BlockSize)
        rawStart = AllocateInBlocks(slot, total, blockWord);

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
    LinearAddToSlotCount(slot.frameCounts[frame], 1, slot.exclusive);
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

    ThreadSlot& slot = CallingThreadSlot();
    uint32_t frame = header->frameWord >> kLinearFrameShift;
    header->frameWord = frame << kLinearFrameShift | kLinearFreedMagic;
    LinearAddToSlotCount(slot.frameCounts[frame % kFrameCount], -1, slot.exclusive);

    if (overflow)
    {
        char* rawStart = static_cast<char*>(p) - (header->blockWord >> kLinearDistanceShift);
        FreeWithLabel(rawStart, kMemTempOverflow);
        m_OverflowCount.fetch_sub(1);
        return;
    }

    CountLive(slot, blockIndex, -1);
    // While every block was full, the first block to drain takes over. The fence orders this free
    // before the sum, so that of two last frees racing in different slots one sees the block empty.
    if (m_CurrentBlock.load() == kLinearNoBlock)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (LiveCount(blockIndex) == 0)
        {
            Mutex::AutoLock lock(m_Mutex);
            if (m_CurrentBlock.load() == kLinearNoBlock)
                TryRecycleBlock(blockIndex);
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
        if (LiveCount(i) == 0)
            continue;
        // A thread that overshot the end of a full block leaves its add in the used bytes.
        size_t used = m_Blocks[i].used.load();
        used = used < m_BlockSize ? used : m_BlockSize;
        // Bytes the reservations still hold are not used yet.
        const uint32_t generation = m_Blocks[i].generation.load();
        const int held = m_SlotsEverHeld.load(std::memory_order_acquire);
        for (int s = 0; s < held; ++s)
        {
            const ThreadSlot* slot = SlotAt(s);
            if (slot->block.load(std::memory_order_relaxed) != i ||
                slot->generation.load(std::memory_order_relaxed) != generation)
                continue;
            const size_t cursor = slot->cursor.load(std::memory_order_relaxed);
            const size_t limit = slot->limit.load(std::memory_order_relaxed);
            const size_t unused = limit > cursor ? limit - cursor : 0;
            used -= unused < used ? unused : used;
        }
        total += used;
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    return static_cast<size_t>(m_BlockCount.load(std::memory_order_acquire)) * m_BlockSize;
}

void ThreadsafeLinearAllocator::ThreadCleanup()
{
    const uintptr_t thread = CurrentThreadID();
    const int held = m_SlotsEverHeld.load(std::memory_order_acquire);
    for (int i = 0; i < held; ++i)
    {
        ThreadSlot* slot = SlotAt(i);
        if (slot->owner.load(std::memory_order_relaxed) == thread)
            slot->owner.store(0, std::memory_order_release);
    }
    for (LinearSlotCacheEntry& entry : t_LinearSlotCache)
        if (entry.allocator == m_AllocatorIdentifier)
            entry = LinearSlotCacheEntry{};
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    uint32_t next = (m_FrameIndex.load(std::memory_order_relaxed) + 1) % kFrameCount;
    int sum = SlotAt(m_SlotCount)->frameCounts[next].load(std::memory_order_relaxed);
    const int held = m_SlotsEverHeld.load(std::memory_order_acquire);
    for (int i = 0; i < held; ++i)
        sum += SlotAt(i)->frameCounts[next].load(std::memory_order_relaxed);
    const int liveFromFourFramesAgo = sum - m_FrameCountBaselines[next];
    m_FrameCountBaselines[next] = sum;
    if (liveFromFourFramesAgo > 0)
        EmitLogMessage(kLinearFourFramesOldMessage, 0, __FILE__, __LINE__, kLogModeWarning, 0, 0, 0);
    m_FrameIndex.store(next, std::memory_order_relaxed);

    if (!cleanup)
        return;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (LiveCount(i) != 0)
        {
            EmitLogMessage(kLinearRemainingAllocationsMessage, 0, __FILE__, __LINE__, kLogModeWarning, 0, 0, 0);
            break;
        }
    }
}

// The common case: the request fits the calling thread's reservation in the current block.
inline char* ThreadsafeLinearAllocator::AllocateInBlocks(ThreadSlot& slot, size_t total, uint32_t& blockIndex)
{
    const int block = slot.block.load(std::memory_order_relaxed);
    if (slot.exclusive && block >= 0 && m_CurrentBlock.load(std::memory_order_acquire) == block)
    {
        const size_t cursor = slot.cursor.load(std::memory_order_relaxed);
        if (cursor + total <= slot.limit.load(std::memory_order_relaxed))
        {
            // Counted before the generation is read: a thread that restarts the block either sees
            // this count or has changed the generation first (see TryRecycleBlock).
            CountLive(slot, block, 1);
            if (m_Blocks[block].generation.load() == slot.generation.load(std::memory_order_relaxed))
            {
                slot.cursor.store(cursor + total, std::memory_order_relaxed);
                blockIndex = static_cast<uint32_t>(block);
                return m_Blocks[block].memory + cursor;
            }
            CountLive(slot, block, -1);
        }
    }
    return AllocateFromCurrentBlock(slot, total, blockIndex);
}

// The request goes to the current block's bump pointer: it starts where the thread's reservation
// left off when no other thread has taken bytes after it, else at the block's used bytes, and the
// thread reserves a further stretch behind it.
__attribute__((noinline)) char* ThreadsafeLinearAllocator::AllocateFromCurrentBlock(ThreadSlot& slot, size_t total,
                                                                                    uint32_t& blockIndex)
{
    if (!slot.exclusive)
        return AllocateSharedFromCurrentBlock(slot, total, blockIndex);
    for (;;)
    {
        const int current = m_CurrentBlock.load(std::memory_order_acquire);
        if (current < 0)
        {
            slot.block.store(kLinearNoBlock, std::memory_order_relaxed);
            return nullptr;
        }
        Block& block = m_Blocks[current];
        const uint32_t generation = block.generation.load();
        std::atomic<int>& live = LiveCounter(slot, current);
        live.fetch_add(1);
        if (block.generation.load() != generation)
        {
            LinearAddToSlotCount(live, -1, true);
            continue;
        }

        const bool ownReservation = slot.block.load(std::memory_order_relaxed) == current &&
                                    slot.generation.load(std::memory_order_relaxed) == generation;
        const size_t cursor = slot.cursor.load(std::memory_order_relaxed);
        const size_t limit = slot.limit.load(std::memory_order_relaxed);
        size_t used = block.used.load();
        for (;;)
        {
            const size_t start = ownReservation && limit == used ? cursor : used;
            if (start + total > m_BlockSize)
            {
                // It does not fit: the used bytes take the add that a request that runs past the
                // end leaves in them, and the block is switched.
                block.used.fetch_add(start + total - used);
                slot.block.store(kLinearNoBlock, std::memory_order_relaxed);
                LinearAddToSlotCount(live, -1, true);
                break;
            }
            const size_t reserved = start + total + m_ReservationSize;
            const size_t newLimit = reserved < m_BlockSize ? reserved : m_BlockSize;
            if (block.used.compare_exchange_weak(used, newLimit))
            {
                slot.block.store(current, std::memory_order_relaxed);
                slot.generation.store(generation, std::memory_order_relaxed);
                slot.cursor.store(start + total, std::memory_order_relaxed);
                slot.limit.store(newLimit, std::memory_order_relaxed);
                blockIndex = static_cast<uint32_t>(current);
                // The reservation that passes an eighth of the block looks for the next block while
                // this one still has room: at most seven tries per block, by one thread each.
                const size_t eighth = m_BlockSize / 8;
                if (eighth > 0 && used / eighth != newLimit / eighth &&
                    m_StandbyBlock.load(std::memory_order_relaxed) == kLinearNoBlock &&
                    m_BlockCount.load(std::memory_order_relaxed) > 1)
                    PrepareStandbyBlock(current);
                return block.memory + start;
            }
        }

        if (!SwitchFullBlock(current))
            return nullptr;
    }
}

// The shared slot takes the block's bytes one request at a time, without a reservation.
char* ThreadsafeLinearAllocator::AllocateSharedFromCurrentBlock(ThreadSlot& slot, size_t total, uint32_t& blockIndex)
{
    for (;;)
    {
        const int current = m_CurrentBlock.load(std::memory_order_acquire);
        if (current < 0)
            return nullptr;
        Block& block = m_Blocks[current];
        const uint32_t generation = block.generation.load();
        std::atomic<int>& live = LiveCounter(slot, current);
        live.fetch_add(1);
        if (block.generation.load() != generation)
        {
            live.fetch_sub(1);
            continue;
        }
        size_t used = block.used.fetch_add(total);
        if (used + total <= m_BlockSize)
        {
            blockIndex = static_cast<uint32_t>(current);
            return block.memory + used;
        }
        // The block is full. The overshoot stays unused until the block drains.
        live.fetch_sub(1);
        if (!SwitchFullBlock(current))
            return nullptr;
    }
}

bool ThreadsafeLinearAllocator::SwitchFullBlock(int current)
{
    // Threads that find the block full together leave the switch to the first of them: the others
    // wait for it without queueing on the lock, then look at the new current block.
    if (!m_Mutex.TryLock())
    {
        for (int i = 0; i < kLinearSwitchWaitPauses && m_CurrentBlock.load(std::memory_order_acquire) == current; ++i)
            CpuPause();
        return true;
    }
    bool lookAgain = true;
    if (m_CurrentBlock.load() == current && !FindNewCurrentBlock(current))
    {
        int expected = current;
        m_CurrentBlock.compare_exchange_strong(expected, kLinearNoBlock);
        // A block whose last allocation was freed while the others were searched takes over, as
        // that free would have had it seen no current block.
        lookAgain = false;
        int count = ProcessBarrier() ? m_BlockCount.load() : 0;
        for (int i = 0; i < count && !lookAgain; ++i)
            lookAgain = i != current && LiveCount(i) == 0 && TryRecycleBlock(i);
    }
    m_Mutex.Unlock();
    return lookAgain;
}

bool ThreadsafeLinearAllocator::FindNewCurrentBlock(int current)
{
    // A switch takes the standby block or leaves it: either way a later one proves its own.
    const int standby = m_StandbyBlock.exchange(kLinearNoBlock);
    int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
    {
        if (i == current || LiveCount(i) != 0)
            continue;
        // Proven empty when it was prepared, and nothing was placed in it since: only the current
        // block takes requests, and a block left behind keeps its used bytes past its end, so that
        // a request of a thread that still saw it as current never fits (and takes its count back).
        // It starts over as TryRecycleBlock starts a block over.
        if (i == standby)
        {
            m_Blocks[i].generation.fetch_add(1);
            m_Blocks[i].used.store(0);
            m_CurrentBlock.store(i);
            return true;
        }
        if (TryRecycleBlock(i))
            return true;
    }

    if (count >= m_MaxBlockCount)
        return false;
    void* memory = nullptr;
    if (posix_memalign(&memory, kLinearSystemAlignment, m_BlockSize == 0 ? 1 : m_BlockSize) != 0)
        return false;
    m_Blocks[count].memory = static_cast<char*>(memory);
    m_Blocks[count].used.store(0);
    m_BlockCount.store(count + 1);
    m_CurrentBlock.store(count);
    return true;
}

bool ThreadsafeLinearAllocator::TryRecycleBlock(int block)
{
    // The generation changes before the count is read again: a thread that counted an allocation
    // into the block meanwhile is seen here, or sees the new generation and takes its count back.
    m_Blocks[block].generation.fetch_add(1);
    // Without the barrier nothing proves the block empty: it is left as it is.
    if (!ProcessBarrier() || LiveCount(block) != 0)
        return false;
    m_Blocks[block].used.store(0);
    if (m_StandbyBlock.load() == block)
        m_StandbyBlock.store(kLinearNoBlock);
    m_CurrentBlock.store(block);
    return true;
}

void ThreadsafeLinearAllocator::PrepareStandbyBlock(int current)
{
    if (!m_Mutex.TryLock())
        return;
    if (m_CurrentBlock.load() == current && m_StandbyBlock.load() == kLinearNoBlock)
    {
        const int count = m_BlockCount.load();
        for (int i = 0; i < count; ++i)
        {
            if (i == current || LiveCount(i) != 0)
                continue;
            // Only the first drained block, the one the switch would take, proven as
            // TryRecycleBlock proves it; it starts over only when the switch takes it.
            m_Blocks[i].generation.fetch_add(1);
            if (ProcessBarrier() && LiveCount(i) == 0)
                m_StandbyBlock.store(i);
            break;
        }
    }
    m_Mutex.Unlock();
}

ThreadsafeLinearAllocator::ThreadSlot* ThreadsafeLinearAllocator::SlotAt(int index) const
{
    return reinterpret_cast<ThreadSlot*>(m_Slots + static_cast<size_t>(index) * m_SlotStride);
}

std::atomic<int>& ThreadsafeLinearAllocator::LiveCounter(ThreadSlot& slot, int block) const
{
    return reinterpret_cast<std::atomic<int>*>(reinterpret_cast<char*>(&slot) + sizeof(ThreadSlot))[block];
}

inline void ThreadsafeLinearAllocator::CountLive(ThreadSlot& slot, int block, int delta)
{
    std::atomic<int>& count = LiveCounter(slot, block);
    if (slot.exclusive && m_ProcessBarriers)
    {
        // Only the compiler must keep the order: the process barrier orders the processor. The
        // store releases all the same, which costs what a plain store does on this processor: the
        // thread's use of a block then happens before its count for whoever reads the count and
        // hands the block out again, in the language's terms and a race detector's, which know
        // nothing of the barrier.
        count.store(count.load(std::memory_order_relaxed) + delta, std::memory_order_release);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    else
    {
        count.fetch_add(delta);
    }
}

bool ThreadsafeLinearAllocator::ProcessBarrier() const
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return !m_ProcessBarriers || syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
}

int ThreadsafeLinearAllocator::LiveCount(int block) const
{
    int sum = LiveCounter(*SlotAt(m_SlotCount), block).load();
    const int held = m_SlotsEverHeld.load();
    for (int i = 0; i < held; ++i)
        sum += LiveCounter(*SlotAt(i), block).load();
    return sum;
}

inline ThreadsafeLinearAllocator::ThreadSlot& ThreadsafeLinearAllocator::CallingThreadSlot()
{
    if (t_LinearSlotCache[0].allocator == m_AllocatorIdentifier)
        return *static_cast<ThreadSlot*>(t_LinearSlotCache[0].slot);
    return FindCallingThreadSlot();
}

// The thread's slot from the cache's other entries, else the slot it already holds, else a free
// one, else the shared one; it moves to the cache's front.
__attribute__((noinline)) ThreadsafeLinearAllocator::ThreadSlot& ThreadsafeLinearAllocator::FindCallingThreadSlot()
{
    ThreadSlot* found = nullptr;
    int entry = 1;
    for (; entry < kLinearSlotCacheSize; ++entry)
        if (t_LinearSlotCache[entry].allocator == m_AllocatorIdentifier)
        {
            found = static_cast<ThreadSlot*>(t_LinearSlotCache[entry].slot);
            break;
        }
    if (found == nullptr)
    {
        entry = kLinearSlotCacheSize - 1;
        const uintptr_t thread = CurrentThreadID();
        for (int i = 0; i < m_SlotCount && found == nullptr; ++i)
            if (SlotAt(i)->owner.load(std::memory_order_acquire) == thread)
                found = SlotAt(i);
        for (int i = 0; i < m_SlotCount && found == nullptr; ++i)
        {
            uintptr_t expected = 0;
            if (SlotAt(i)->owner.compare_exchange_strong(expected, thread, std::memory_order_acquire))
            {
                found = SlotAt(i);
                // The sums read this slot from now on; they read it only after its counts start.
                int held = m_SlotsEverHeld.load();
                while (held < i + 1 && !m_SlotsEverHeld.compare_exchange_weak(held, i + 1))
                {
                }
            }
        }
        if (found == nullptr)
            found = SlotAt(m_SlotCount);
    }
    for (; entry > 0; --entry)
        t_LinearSlotCache[entry] = t_LinearSlotCache[entry - 1];
    t_LinearSlotCache[0] = LinearSlotCacheEntry{m_AllocatorIdentifier, found};
    return *found;
}

void ThreadsafeLinearAllocator::ReportInvalidPointer() const
{
    EmitLogMessage(kLinearInvalidPointerMessage, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}
