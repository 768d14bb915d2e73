#include "Runtime/Allocator/TLSF.h"

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <cstdint>
#include <cstring>

namespace
{
namespace TLSFInternal
{
// Every allocation and free of the engine's heaps runs through these helpers: they are folded into
// the few entry points so that a request costs no calls.
#define TLSF_INLINE inline __attribute__((always_inline))

// Second-level classes per first-level class: 32.
constexpr int kSLIndexCountLog2 = 5;
constexpr int kSLIndexCount = 1 << kSLIndexCountLog2;
// The granularity is the smallest alignment the memory manager hands its allocators, so that every
// block is aligned for an ordinary request and no request of the engine needs an alignment gap.
constexpr size_t kAlignSize = AlignmentForAllocator(1);
constexpr int kAlignSizeLog2 = __builtin_ctzll(kAlignSize);
static_assert((kAlignSize & (kAlignSize - 1)) == 0 && kAlignSize >= sizeof(size_t),
              "the granularity must be a power of two that keeps the size word aligned");

// First-level classes up to 2^30; sizes below the small-block size share first-level class 0 and
// are split linearly into granularity steps.
constexpr int kFLIndexMax = 30;
constexpr int kFLIndexShift = kSLIndexCountLog2 + kAlignSizeLog2;
constexpr int kFLIndexCount = kFLIndexMax - kFLIndexShift + 1;
constexpr size_t kSmallBlockSize = size_t(1) << kFLIndexShift;
static_assert(kFLIndexCount <= 32 && kSLIndexCount <= 32, "the bitmaps are 32-bit words");

// A block's header. prevPhysical is valid only while the previous block is free. nextFree and
// prevFree are valid only while this block is free and lie in its payload.
struct BlockHeader
{
    BlockHeader* prevPhysical;
    size_t size;
    BlockHeader* nextFree;
    BlockHeader* prevFree;
};

// Size word flags; sizes are multiples of the granularity so the low bits are free for them.
constexpr size_t kBlockFreeBit = 1;
constexpr size_t kBlockPrevFreeBit = 2;
constexpr size_t kBlockFlagBits = kBlockFreeBit | kBlockPrevFreeBit;
static_assert(kBlockFlagBits == 3, "tlsf_block_size masks these two bits");

// From a block's header to its payload, which starts right after the size word (tlsf_block_size
// reads it there).
constexpr size_t kBlockStartOffset = offsetof(BlockHeader, size) + sizeof(size_t);
// What a used block costs beyond its payload: the size word, padded to the granularity so that the
// next payload stays aligned. Where the padded word is shorter than the header, the previous-
// physical word overlaps the end of the block before; where it is longer (this host), the header
// starts after the block before and the padding lies in front of it.
constexpr size_t kBlockHeaderOverhead = (sizeof(size_t) + kAlignSize - 1) & ~(kAlignSize - 1);
// From the end of a block's payload to the next block's header (negative: they overlap).
constexpr ptrdiff_t kNextHeaderOffset =
    static_cast<ptrdiff_t>(kBlockHeaderOverhead) - static_cast<ptrdiff_t>(kBlockStartOffset);
// A free block must hold the free-list links, clear of the next block's header where it overlaps.
constexpr size_t kFreeBlockLinks = 2 * sizeof(BlockHeader*);
constexpr size_t kBlockSizeMinUnaligned =
    kNextHeaderOffset < 0 ? kFreeBlockLinks + static_cast<size_t>(-kNextHeaderOffset) : kFreeBlockLinks;
constexpr size_t kBlockSizeMin = (kBlockSizeMinUnaligned + kAlignSize - 1) & ~(kAlignSize - 1);
// Every block stays below 2^30: a block of exactly 2^30 would map to a first-level class past the
// control structure's table.
constexpr size_t kBlockSizeMax = size_t(1) << kFLIndexMax;
// An alignment gap becomes a free block of its own: the smallest block and the header after it.
constexpr size_t kGapMinimum = kBlockHeaderOverhead + kBlockSizeMin;

// Aligned to the granularity, so that the first block's payload that follows it is aligned too.
struct alignas(kAlignSize) Control
{
    // Every empty free list points at this block instead of null.
    BlockHeader blockNull;
    uint32_t flBitmap;
    uint32_t slBitmap[kFLIndexCount];
    BlockHeader* blocks[kFLIndexCount][kSLIndexCount];
};

// The control structure, then the first block laid out as if the control structure were the
// payload before it, and the zero-size sentinel block's header at the end.
constexpr size_t kPoolOverhead = sizeof(Control) + 2 * kBlockHeaderOverhead;

TLSF_INLINE int FindLastSet(size_t word)
{
    return word == 0 ? -1 : static_cast<int>(sizeof(unsigned long long) * 8 - 1) - __builtin_clzll(word);
}

TLSF_INLINE int FindFirstSet(uint32_t word)
{
    return __builtin_ctz(word);
}

TLSF_INLINE size_t BlockSize(const BlockHeader* block) { return block->size & ~kBlockFlagBits; }
TLSF_INLINE void BlockSetSize(BlockHeader* block, size_t size) { block->size = size | (block->size & kBlockFlagBits); }
TLSF_INLINE bool BlockIsLast(const BlockHeader* block) { return BlockSize(block) == 0; }
TLSF_INLINE bool BlockIsFree(const BlockHeader* block) { return (block->size & kBlockFreeBit) != 0; }
TLSF_INLINE void BlockSetFree(BlockHeader* block) { block->size |= kBlockFreeBit; }
TLSF_INLINE void BlockSetUsed(BlockHeader* block) { block->size &= ~kBlockFreeBit; }
TLSF_INLINE bool BlockIsPrevFree(const BlockHeader* block) { return (block->size & kBlockPrevFreeBit) != 0; }
TLSF_INLINE void BlockSetPrevFree(BlockHeader* block) { block->size |= kBlockPrevFreeBit; }
TLSF_INLINE void BlockSetPrevUsed(BlockHeader* block) { block->size &= ~kBlockPrevFreeBit; }

TLSF_INLINE BlockHeader* BlockFromPtr(const void* ptr)
{
    return reinterpret_cast<BlockHeader*>(reinterpret_cast<uintptr_t>(ptr) - kBlockStartOffset);
}

TLSF_INLINE void* BlockToPtr(const BlockHeader* block)
{
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(block) + kBlockStartOffset);
}

TLSF_INLINE BlockHeader* OffsetToBlock(const void* ptr, size_t offset)
{
    return reinterpret_cast<BlockHeader*>(reinterpret_cast<uintptr_t>(ptr) + offset);
}

// The header of the block that follows size bytes of payload at ptr.
TLSF_INLINE BlockHeader* HeaderAfter(const void* ptr, size_t size)
{
    return OffsetToBlock(ptr, size + static_cast<size_t>(kNextHeaderOffset));
}

TLSF_INLINE BlockHeader* BlockNext(const BlockHeader* block)
{
    return HeaderAfter(BlockToPtr(block), BlockSize(block));
}

TLSF_INLINE BlockHeader* BlockLinkNext(BlockHeader* block)
{
    BlockHeader* next = BlockNext(block);
    next->prevPhysical = block;
    return next;
}

TLSF_INLINE void BlockMarkAsFree(BlockHeader* block)
{
    BlockHeader* next = BlockLinkNext(block);
    BlockSetPrevFree(next);
    BlockSetFree(block);
}

TLSF_INLINE void BlockMarkAsUsed(BlockHeader* block)
{
    BlockHeader* next = BlockNext(block);
    BlockSetPrevUsed(next);
    BlockSetUsed(block);
}

TLSF_INLINE size_t AlignUp(size_t value, size_t align) { return (value + (align - 1)) & ~(align - 1); }
TLSF_INLINE size_t AlignDown(size_t value, size_t align) { return value - (value & (align - 1)); }
TLSF_INLINE uintptr_t AlignAddress(uintptr_t address, size_t align) { return (address + (align - 1)) & ~(uintptr_t(align) - 1); }

// The block size a request becomes; 0 when it can never be served.
TLSF_INLINE size_t AdjustRequestSize(size_t size, size_t align)
{
    if (size == 0 || size >= kBlockSizeMax || align >= kBlockSizeMax)
        return 0;
    size_t aligned = AlignUp(size, align);
    if (aligned >= kBlockSizeMax)
        return 0;
    return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
}

// The class that holds blocks of this size.
TLSF_INLINE void MappingInsert(size_t size, int* fli, int* sli)
{
    if (size < kSmallBlockSize)
    {
        *fli = 0;
        *sli = static_cast<int>(size / (kSmallBlockSize / kSLIndexCount));
        return;
    }
    int fl = FindLastSet(size);
    *sli = static_cast<int>(size >> (fl - kSLIndexCountLog2)) ^ (1 << kSLIndexCountLog2);
    *fli = fl - (kFLIndexShift - 1);
}

// The first class whose every block holds this size: the size is rounded up to the next class.
TLSF_INLINE void MappingSearch(size_t size, int* fli, int* sli)
{
    if (size >= kSmallBlockSize)
        size += (size_t(1) << (FindLastSet(size) - kSLIndexCountLog2)) - 1;
    MappingInsert(size, fli, sli);
}

TLSF_INLINE BlockHeader* SearchSuitableBlock(Control* control, int* fli, int* sli)
{
    int fl = *fli;
    uint32_t slMap = control->slBitmap[fl] & (~0u << *sli);
    if (slMap == 0)
    {
        uint32_t flMap = control->flBitmap & (~0u << (fl + 1));
        if (flMap == 0)
            return nullptr;
        fl = FindFirstSet(flMap);
        *fli = fl;
        slMap = control->slBitmap[fl];
    }
    int sl = FindFirstSet(slMap);
    *sli = sl;
    return control->blocks[fl][sl];
}

TLSF_INLINE void RemoveFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
{
    BlockHeader* prev = block->prevFree;
    BlockHeader* next = block->nextFree;
    next->prevFree = prev;
    prev->nextFree = next;
    if (control->blocks[fl][sl] == block)
    {
        control->blocks[fl][sl] = next;
        if (next == &control->blockNull)
        {
            control->slBitmap[fl] &= ~(1u << sl);
            if (control->slBitmap[fl] == 0)
                control->flBitmap &= ~(1u << fl);
        }
    }
}

TLSF_INLINE void InsertFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
{
    BlockHeader* current = control->blocks[fl][sl];
    block->nextFree = current;
    block->prevFree = &control->blockNull;
    current->prevFree = block;
    control->blocks[fl][sl] = block;
    control->flBitmap |= 1u << fl;
    control->slBitmap[fl] |= 1u << sl;
}

// The head of a list leaves it; its links to the null block are not maintained.
TLSF_INLINE void RemoveHeadBlock(Control* control, BlockHeader* block, int fl, int sl)
{
    BlockHeader* next = block->nextFree;
    next->prevFree = &control->blockNull;
    control->blocks[fl][sl] = next;
    if (next == &control->blockNull)
    {
        control->slBitmap[fl] &= ~(1u << sl);
        if (control->slBitmap[fl] == 0)
            control->flBitmap &= ~(1u << fl);
    }
}

// A free block heads its list exactly when its back link is the null block.
TLSF_INLINE bool IsListHead(const Control* control, const BlockHeader* block)
{
    return block->prevFree == &control->blockNull;
}

// A free block that does not head its list leaves it; the list's head and bitmaps stay.
TLSF_INLINE void UnlinkInnerBlock(BlockHeader* block)
{
    BlockHeader* prev = block->prevFree;
    BlockHeader* next = block->nextFree;
    next->prevFree = prev;
    prev->nextFree = next;
}

// A block of the same class takes the head's place: the state that removing the head and
// inserting the block would leave, without touching the bitmaps.
TLSF_INLINE void ReplaceHeadBlock(Control* control, BlockHeader* head, BlockHeader* block, int fl, int sl)
{
    BlockHeader* next = head->nextFree;
    block->nextFree = next;
    block->prevFree = &control->blockNull;
    next->prevFree = block;
    control->blocks[fl][sl] = block;
}

TLSF_INLINE void BlockRemove(Control* control, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), &fl, &sl);
    RemoveFreeBlock(control, block, fl, sl);
}

TLSF_INLINE void BlockInsert(Control* control, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), &fl, &sl);
    InsertFreeBlock(control, block, fl, sl);
}

// Whether the block holds size bytes and, after them, a header and a smallest block.
TLSF_INLINE bool BlockCanSplit(const BlockHeader* block, size_t size)
{
    return BlockSize(block) >= size + kBlockHeaderOverhead + kBlockSizeMin;
}

// Cuts the block after size bytes; the remainder becomes a free block of its own.
TLSF_INLINE BlockHeader* BlockSplit(BlockHeader* block, size_t size)
{
    BlockHeader* remaining = HeaderAfter(BlockToPtr(block), size);
    // The remainder's size word was payload until now: its flags are set from scratch.
    remaining->size = BlockSize(block) - (size + kBlockHeaderOverhead);
    BlockSetSize(block, size);
    BlockMarkAsFree(remaining);
    return remaining;
}

// The block must be the physical successor of prev.
TLSF_INLINE BlockHeader* BlockAbsorb(BlockHeader* prev, BlockHeader* block)
{
    prev->size += BlockSize(block) + kBlockHeaderOverhead;
    BlockLinkNext(prev);
    return prev;
}

TLSF_INLINE BlockHeader* BlockMergeNext(Control* control, BlockHeader* block)
{
    BlockHeader* next = BlockNext(block);
    if (BlockIsFree(next))
    {
        BlockRemove(control, next);
        block = BlockAbsorb(block, next);
    }
    return block;
}

// Returns the tail of a free block beyond size to the free lists.
TLSF_INLINE void BlockTrimFree(Control* control, BlockHeader* block, size_t size)
{
    if (!BlockCanSplit(block, size))
        return;
    BlockHeader* remaining = BlockSplit(block, size);
    BlockLinkNext(block);
    BlockSetPrevFree(remaining);
    BlockInsert(control, remaining);
}

// Returns the tail of a used block beyond size to the free lists, merged with a free successor.
TLSF_INLINE void BlockTrimUsed(Control* control, BlockHeader* block, size_t size)
{
    if (!BlockCanSplit(block, size))
        return;
    BlockHeader* remaining = BlockSplit(block, size);
    BlockSetPrevUsed(remaining);
    remaining = BlockMergeNext(control, remaining);
    BlockInsert(control, remaining);
}

// Cuts off the first size bytes of a free block as a free block of their own; returns the rest.
TLSF_INLINE BlockHeader* BlockTrimFreeLeading(Control* control, BlockHeader* block, size_t size)
{
    if (!BlockCanSplit(block, size))
        return block;
    BlockHeader* remaining = BlockSplit(block, size - kBlockHeaderOverhead);
    BlockSetPrevFree(remaining);
    BlockLinkNext(block);
    BlockInsert(control, block);
    return remaining;
}

TLSF_INLINE BlockHeader* BlockLocateFree(Control* control, size_t size)
{
    if (size == 0)
        return nullptr;
    int fl, sl;
    MappingSearch(size, &fl, &sl);
    // Requests just below the largest block round up past the last class.
    if (fl >= kFLIndexCount)
        return nullptr;
    BlockHeader* block = SearchSuitableBlock(control, &fl, &sl);
    if (block == nullptr || block == &control->blockNull)
        return nullptr;
    RemoveFreeBlock(control, block, fl, sl);
    return block;
}

TLSF_INLINE void* BlockPrepareUsed(Control* control, BlockHeader* block, size_t size)
{
    if (block == nullptr)
        return nullptr;
    BlockTrimFree(control, block, size);
    BlockMarkAsUsed(block);
    return BlockToPtr(block);
}

// Whether a block of size bytes, no smaller than one of class (fl, sl) of classSize bytes, falls in
// that class too: the two sizes agree above the class's step.
TLSF_INLINE bool InSameClass(size_t size, size_t classSize, int fl)
{
    const int stepLog2 = fl == 0 ? kAlignSizeLog2 : fl + kFLIndexShift - 1 - kSLIndexCountLog2;
    return ((size ^ classSize) >> stepLog2) == 0;
}

// Serves size bytes (adjusted) from the head block of class (fl, sl). What is left beyond size,
// when it can stand alone, becomes a free block of its own in the place of the head when it falls
// in the same class, which is what a large free block does for most requests.
TLSF_INLINE void* BlockTakeHead(Control* control, BlockHeader* block, int fl, int sl, size_t size)
{
    const size_t sizeWord = block->size;
    const size_t blockSize = sizeWord & ~kBlockFlagBits;
    void* ptr = BlockToPtr(block);
    BlockHeader* next = HeaderAfter(ptr, blockSize);
    if (blockSize < size + kBlockHeaderOverhead + kBlockSizeMin)
    {
        RemoveHeadBlock(control, block, fl, sl);
        BlockSetPrevUsed(next);
        block->size = sizeWord & ~kBlockFreeBit;
        return ptr;
    }

    // The remainder follows a used block; the block after it already has its previous-free flag.
    const size_t remainingSize = blockSize - (size + kBlockHeaderOverhead);
    BlockHeader* remaining = HeaderAfter(ptr, size);
    BlockHeader* nextFree = block->nextFree;
    remaining->size = remainingSize | kBlockFreeBit;
    next->prevPhysical = remaining;
    block->size = size | (sizeWord & kBlockPrevFreeBit);

    if (InSameClass(remainingSize, blockSize, fl))
    {
        // The head's place, as removing it and inserting the remainder would leave it.
        remaining->nextFree = nextFree;
        remaining->prevFree = &control->blockNull;
        nextFree->prevFree = remaining;
        control->blocks[fl][sl] = remaining;
        return ptr;
    }
    RemoveHeadBlock(control, block, fl, sl);
    BlockInsert(control, remaining);
    return ptr;
}

void ControlConstruct(Control* control)
{
    control->blockNull.nextFree = &control->blockNull;
    control->blockNull.prevFree = &control->blockNull;
    control->flBitmap = 0;
    for (int i = 0; i < kFLIndexCount; ++i)
    {
        control->slBitmap[i] = 0;
        for (int j = 0; j < kSLIndexCount; ++j)
            control->blocks[i][j] = &control->blockNull;
    }
}

TLSF_INLINE BlockHeader* FirstBlock(tlsf_pointer tlsf)
{
    return HeaderAfter(tlsf, sizeof(Control));
}

void DefaultWalker(void* ptr, size_t size, int used, void*)
{
    ConsolePrintf("\t%p %s size: %x (%p)\n", ptr, used ? "used" : "free", static_cast<unsigned int>(size),
                  static_cast<void*>(BlockFromPtr(ptr)));
}

struct IntegrityState
{
    int prevStatus;
    int status;
};

void IntegrityWalker(void* ptr, size_t size, int used, void* user)
{
    IntegrityState* state = static_cast<IntegrityState*>(user);
    const BlockHeader* block = BlockFromPtr(ptr);
    int thisPrevStatus = BlockIsPrevFree(block) ? 1 : 0;
    int thisStatus = BlockIsFree(block) ? 1 : 0;
    if (state->prevStatus != thisPrevStatus)
        --state->status;
    if (size != BlockSize(block) || used != 1 - thisStatus)
        --state->status;
    state->prevStatus = thisStatus;
}

// A free list longer than the most blocks a pool can hold has been corrupted into a loop.
constexpr size_t kMaxBlocksPerPool = kBlockSizeMax / kBlockSizeMin;

// Alignments above the granularity: room for the worst alignment gap, which must be able to
// become a free block of its own because the block before it may be used (its previous-physical
// word is then not ours). Kept apart so that the common path carries none of its state.
__attribute__((noinline)) void* MemAlignWithGap(Control* control, size_t align, size_t adjust)
{
    const size_t sizeWithGap = AdjustRequestSize(adjust + align + kGapMinimum, align);
    BlockHeader* block = BlockLocateFree(control, sizeWithGap);
    if (block == nullptr)
        return nullptr;

    uintptr_t ptr = reinterpret_cast<uintptr_t>(BlockToPtr(block));
    size_t gap = AlignAddress(ptr, align) - ptr;
    if (gap != 0 && gap < kGapMinimum)
        gap = AlignAddress(ptr + kGapMinimum, align) - ptr;
    if (gap != 0)
        block = BlockTrimFreeLeading(control, block, gap);
    return BlockPrepareUsed(control, block, adjust);
}

void* MemAlign(tlsf_pointer tlsf, size_t align, size_t size)
{
    Control* control = static_cast<Control*>(tlsf);
    const size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0 || (align & (align - 1)) != 0)
        return nullptr;
    if (align > kAlignSize)
        return MemAlignWithGap(control, align, adjust);

    int fl, sl;
    MappingSearch(adjust, &fl, &sl);
    // Requests just below the largest block round up past the last class.
    if (fl >= kFLIndexCount)
        return nullptr;
    BlockHeader* block = SearchSuitableBlock(control, &fl, &sl);
    if (block == nullptr || block == &control->blockNull)
        return nullptr;
    return BlockTakeHead(control, block, fl, sl, adjust);
}

size_t Overhead()
{
    return kPoolOverhead;
}

size_t PoolSizeMin()
{
    return kPoolOverhead + kBlockSizeMin;
}

size_t PoolSizeMax()
{
    return kPoolOverhead + kBlockSizeMax - kAlignSize;
}

size_t BlockSizeMinimum()
{
    return kBlockSizeMin;
}

size_t BlockSizeMaximum()
{
    return kBlockSizeMax;
}

size_t AlignSize()
{
    return kAlignSize;
}

tlsf_pointer Create(void* mem, size_t bytes)
{
    if (reinterpret_cast<uintptr_t>(mem) % kAlignSize != 0)
    {
        ConsolePrintf("tlsf_create: Memory must be aligned to %u bytes.\n", static_cast<unsigned int>(kAlignSize));
        return nullptr;
    }
    size_t poolBytes = bytes > kPoolOverhead ? AlignDown(bytes - kPoolOverhead, kAlignSize) : 0;
    if (poolBytes < kBlockSizeMin || poolBytes >= kBlockSizeMax)
    {
        ConsolePrintf("tlsf_create: Pool size must be between %u and %u bytes.\n",
                      static_cast<unsigned int>(tlsf_pool_size_min()), static_cast<unsigned int>(tlsf_pool_size_max()));
        return nullptr;
    }

    Control* control = static_cast<Control*>(mem);
    ControlConstruct(control);

    // One free block spans the pool; the first block has no predecessor, so it counts as used.
    BlockHeader* block = FirstBlock(mem);
    block->size = poolBytes | kBlockFreeBit;
    BlockInsert(control, block);

    // The zero-size sentinel ends every walk and is never merged.
    BlockHeader* sentinel = BlockLinkNext(block);
    sentinel->size = kBlockPrevFreeBit;
    return mem;
}

void* ReallocAligned(tlsf_pointer tlsf, void* ptr, size_t align, size_t size)
{
    if (ptr == nullptr)
        return tlsf_memalign(tlsf, align, size);
    if (size == 0)
    {
        tlsf_free(tlsf, ptr);
        return nullptr;
    }
    Control* control = static_cast<Control*>(tlsf);
    const size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0 || (align & (align - 1)) != 0)
        return nullptr;

    BlockHeader* block = BlockFromPtr(ptr);
    BlockHeader* next = BlockNext(block);
    const size_t currentSize = BlockSize(block);
    const bool isAligned = (reinterpret_cast<uintptr_t>(ptr) & (align - 1)) == 0;
    const bool fitsHere = adjust <= currentSize;
    const bool fitsWithNext = BlockIsFree(next) && adjust <= currentSize + BlockSize(next) + kBlockHeaderOverhead;
    if (isAligned && (fitsHere || fitsWithNext))
    {
        if (!fitsHere)
        {
            BlockMergeNext(control, block);
            BlockMarkAsUsed(block);
        }
        BlockTrimUsed(control, block, adjust);
        return ptr;
    }

    void* moved = tlsf_memalign(tlsf, align, size);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, ptr, currentSize < size ? currentSize : size);
    tlsf_free(tlsf, ptr);
    return moved;
}

void Free(tlsf_pointer tlsf, void* ptr)
{
    if (ptr == nullptr)
        return;
    Control* control = static_cast<Control*>(tlsf);
    BlockHeader* block = BlockFromPtr(ptr);
    const size_t sizeWord = block->size;
    BlockHeader* next = HeaderAfter(ptr, sizeWord & ~kBlockFlagBits);
    const size_t nextWord = next->size;

    // The merged block spans the block and whichever physical neighbours are free.
    BlockHeader* merged = block;
    size_t mergedSize = sizeWord & ~kBlockFlagBits;
    BlockHeader* prev = nullptr;
    size_t prevSize = 0;
    if ((sizeWord & kBlockPrevFreeBit) != 0)
    {
        prev = block->prevPhysical;
        prevSize = BlockSize(prev);
        merged = prev;
        mergedSize += prevSize + kBlockHeaderOverhead;
    }
    const bool nextIsFree = (nextWord & kBlockFreeBit) != 0;
    const size_t nextSize = nextWord & ~kBlockFlagBits;
    BlockHeader* after = next;
    if (nextIsFree)
    {
        mergedSize += nextSize + kBlockHeaderOverhead;
        after = HeaderAfter(BlockToPtr(next), nextSize);
    }

    // The neighbours leave their lists, except that one at the head of its list hands its place
    // to the merged block when the merged block falls in its class: the state that removing it
    // and inserting the merged block would leave. Only a head's class matters (its list's head
    // and bitmaps change); any other neighbour just leaves its place in the list.
    bool listed = false;
    int fl, sl;
    if (prev != nullptr)
    {
        if (IsListHead(control, prev))
        {
            MappingInsert(prevSize, &fl, &sl);
            // The merged block starts where the previous block did, so that block's place is its own.
            if (InSameClass(mergedSize, prevSize, fl))
                listed = true;
            else
                RemoveHeadBlock(control, prev, fl, sl);
        }
        else
        {
            UnlinkInnerBlock(prev);
        }
    }
    if (nextIsFree)
    {
        if (IsListHead(control, next))
        {
            MappingInsert(nextSize, &fl, &sl);
            if (!listed && InSameClass(mergedSize, nextSize, fl))
            {
                ReplaceHeadBlock(control, next, merged, fl, sl);
                listed = true;
            }
            else
            {
                RemoveHeadBlock(control, next, fl, sl);
            }
        }
        else
        {
            UnlinkInnerBlock(next);
        }
    }

    // The merged block's predecessor is used, or it would have been merged.
    merged->size = mergedSize | kBlockFreeBit;
    after->prevPhysical = merged;
    BlockSetPrevFree(after);
    if (!listed)
        BlockInsert(control, merged);
}

int CheckHeap(tlsf_pointer tlsf)
{
    Control* control = static_cast<Control*>(tlsf);

    // The physical chain: flags agree with the neighbours.
    IntegrityState integrity = {0, 0};
    tlsf_walk_heap(tlsf, IntegrityWalker, &integrity);
    int status = integrity.status;

    // The free lists and bitmaps agree, and every listed block is free, coalesced and filed in
    // the class of its size.
    for (int i = 0; i < kFLIndexCount; ++i)
    {
        for (int j = 0; j < kSLIndexCount; ++j)
        {
            const bool flSet = (control->flBitmap & (1u << i)) != 0;
            const uint32_t slList = control->slBitmap[i];
            const bool slSet = (slList & (1u << j)) != 0;
            const BlockHeader* block = control->blocks[i][j];

            if (!flSet && slSet)
                --status;
            if (!slSet)
            {
                if (block != &control->blockNull)
                    --status;
                continue;
            }
            if (!flSet || block == &control->blockNull)
            {
                --status;
                continue;
            }

            size_t visited = 0;
            const BlockHeader* listPrev = &control->blockNull;
            while (block != &control->blockNull)
            {
                if (++visited > kMaxBlocksPerPool)
                {
                    --status;
                    break;
                }
                // The back links must mirror the forward links: removing a block from the middle
                // of a list follows them.
                if (block->prevFree != listPrev)
                    --status;
                listPrev = block;
                if (!BlockIsFree(block) || BlockIsPrevFree(block))
                    --status;
                const BlockHeader* next = BlockNext(block);
                if (BlockIsFree(next) || !BlockIsPrevFree(next) || next->prevPhysical != block)
                    --status;
                if (BlockSize(block) < kBlockSizeMin)
                    --status;
                int fli, sli;
                MappingInsert(BlockSize(block), &fli, &sli);
                if (fli != i || sli != j)
                    --status;
                block = block->nextFree;
            }
        }
    }
    return status;
}

void WalkHeap(tlsf_pointer tlsf, tlsf_walker walker, void* user)
{
    if (walker == nullptr)
        walker = DefaultWalker;
    BlockHeader* block = FirstBlock(tlsf);
    while (!BlockIsLast(block))
    {
        walker(BlockToPtr(block), BlockSize(block), BlockIsFree(block) ? 0 : 1, user);
        block = BlockNext(block);
    }
}
}
}

#undef TLSF_INLINE

size_t tlsf_overhead()
{
    return TLSFInternal::Overhead();
}

size_t tlsf_pool_size_min()
{
    return TLSFInternal::PoolSizeMin();
}

size_t tlsf_pool_size_max()
{
    return TLSFInternal::PoolSizeMax();
}

size_t tlsf_block_size_min()
{
    return TLSFInternal::BlockSizeMinimum();
}

size_t tlsf_block_size_max()
{
    return TLSFInternal::BlockSizeMaximum();
}

size_t tlsf_align_size()
{
    return TLSFInternal::AlignSize();
}

tlsf_pointer tlsf_create(void* mem, size_t bytes)
{
    return TLSFInternal::Create(mem, bytes);
}

void tlsf_destroy(tlsf_pointer)
{
}

void* tlsf_memalign(tlsf_pointer tlsf, size_t align, size_t size)
{
    return TLSFInternal::MemAlign(tlsf, align, size);
}

void* tlsf_realloc_aligned(tlsf_pointer tlsf, void* ptr, size_t align, size_t size)
{
    return TLSFInternal::ReallocAligned(tlsf, ptr, align, size);
}

void tlsf_free(tlsf_pointer tlsf, void* ptr)
{
    TLSFInternal::Free(tlsf, ptr);
}

int tlsf_check_heap(tlsf_pointer tlsf)
{
    return TLSFInternal::CheckHeap(tlsf);
}

void tlsf_walk_heap(tlsf_pointer tlsf, tlsf_walker walker, void* user)
{
    TLSFInternal::WalkHeap(tlsf, walker, user);
}
