#include "Runtime/Allocator/TrackingSystemAllocator.h"

#include "Runtime/Logging/Core/LogCore.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// The ownership tree: one bit per 16-byte granule of every user-space address. A leaf covers
// 8 KiB (16 words of 32 bits); the interior levels split the address bits above it, root first.
constexpr int kTrackingGranuleShift = 4;
constexpr int kTrackingLeafBitShift = 5;
constexpr int kTrackingLeafWordShift = 4;
constexpr int kTrackingLeafWordCount = 1 << kTrackingLeafWordShift;
constexpr int kTrackingLeafCoverShift = kTrackingGranuleShift + kTrackingLeafBitShift + kTrackingLeafWordShift;
#if UINTPTR_MAX > 0xFFFFFFFFu
// x86-64 user space: every address a process is given lies below 2^47.
constexpr int kTrackingAddressBits = 47;
constexpr int kTrackingInteriorBits[] = {10, 8, 8, 8};
#else
constexpr int kTrackingAddressBits = 32;
constexpr int kTrackingInteriorBits[] = {7, 7, 5};
#endif
constexpr int kTrackingInteriorLevels = static_cast<int>(sizeof(kTrackingInteriorBits) / sizeof(kTrackingInteriorBits[0]));

constexpr int TrackingCoveredBits()
{
    int bits = kTrackingLeafCoverShift;
    for (int level = 0; level < kTrackingInteriorLevels; ++level)
        bits += kTrackingInteriorBits[level];
    return bits;
}
static_assert(TrackingCoveredBits() == kTrackingAddressBits, "every granule of a user-space address must have a bit");

constexpr int TrackingIndexShift(int level)
{
    int shift = kTrackingAddressBits;
    for (int i = 0; i <= level; ++i)
        shift -= kTrackingInteriorBits[i];
    return shift;
}

struct TrackingLeaf
{
    uint32_t words[kTrackingLeafWordCount];
    uint32_t setBits;
};

template<int Level>
struct TrackingInteriorNode
{
    static constexpr size_t kEntries = size_t(1) << kTrackingInteriorBits[Level];
    void* children[kEntries];
    uint32_t liveChildren;
};

const char kTrackingOverflowText[] = "Overflow in memory allocator.";
constexpr uint32_t kTrackingErrorLogMode = 0x11;
constexpr size_t kTrackingSystemAlignment = 16;
constexpr size_t kTrackingHeaderSize = sizeof(size_t);
// Bookkeeping charged per block: the pad and header of a block at the default alignment of 16.
constexpr size_t kTrackingBlockBookKeeping = 16 - 1 + kTrackingHeaderSize;
constexpr unsigned char kTrackingPadByte = 0xAA;
static_assert(kTrackingSystemAlignment % kTrackingHeaderSize == 0 && kTrackingSystemAlignment >= 2 * kTrackingHeaderSize,
              "a block's pad, when it has one, must hold its length word");
// A reallocated block keeps its offset inside the system block, which the system aligns to this.
static_assert(alignof(max_align_t) >= kTrackingSystemAlignment, "the system must align blocks to 16 bytes");

// A zeroed block from the system; a count times size that overflows is refused.
void* TrackingZeroedSystemAllocate(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
    {
        EmitLogMessage(kTrackingOverflowText, 0, "", 0, kTrackingErrorLogMode, 0, 0, 0);
        return nullptr;
    }
    void* p = nullptr;
    if (posix_memalign(&p, kTrackingSystemAlignment, count * size) != 0)
        return nullptr;
    memset(p, 0, count * size);
    return p;
}

inline size_t TrackingNormalizeAlignment(size_t alignment)
{
    if (alignment <= 1)
        return 1;
    if ((alignment & (alignment - 1)) == 0)
        return alignment;
    const int highestBit = static_cast<int>(sizeof(unsigned long long) * 8 - 1) - __builtin_clzll(alignment);
    if (highestBit + 1 >= static_cast<int>(sizeof(size_t) * 8))
        return alignment;
    return size_t(1) << (highestBit + 1);
}

inline size_t TrackingPadFor(uintptr_t raw, size_t alignment)
{
    return alignment - 1 - ((raw + kTrackingHeaderSize - 1) % alignment);
}

// Fills the pad and writes the header below the returned pointer.
unsigned char* TrackingWriteBlockHeader(void* raw, size_t pad, size_t size)
{
    unsigned char* result = static_cast<unsigned char*>(raw) + pad + kTrackingHeaderSize;
    memset(raw, kTrackingPadByte, pad);
    if (pad != 0)
        memcpy(result - 2 * kTrackingHeaderSize, &pad, sizeof(pad));
    const size_t header = size * 2 + (pad != 0 ? 1 : 0);
    memcpy(result - kTrackingHeaderSize, &header, sizeof(header));
    return result;
}

inline size_t TrackingReadHeader(const void* p)
{
    size_t header;
    memcpy(&header, static_cast<const unsigned char*>(p) - kTrackingHeaderSize, sizeof(header));
    return header;
}

inline size_t TrackingReadPad(const void* p)
{
    if ((TrackingReadHeader(p) & 1) == 0)
        return 0;
    size_t pad;
    memcpy(&pad, static_cast<const unsigned char*>(p) - 2 * kTrackingHeaderSize, sizeof(pad));
    return pad;
}

inline bool TrackingAddressInRange(uintptr_t address)
{
    if constexpr (kTrackingAddressBits >= static_cast<int>(sizeof(uintptr_t) * 8))
        return true;
    else
        return (address >> kTrackingAddressBits) == 0;
}

template<int Level>
bool TrackingSetBit(void*& slot, uintptr_t address, size_t& bookKeeping)
{
    if constexpr (Level == kTrackingInteriorLevels)
    {
        TrackingLeaf* leaf = static_cast<TrackingLeaf*>(slot);
        if (leaf == nullptr)
        {
            leaf = static_cast<TrackingLeaf*>(TrackingZeroedSystemAllocate(1, sizeof(TrackingLeaf)));
            if (leaf == nullptr)
                return false;
            slot = leaf;
            bookKeeping += sizeof(TrackingLeaf);
        }
        const size_t word = (address >> (kTrackingGranuleShift + kTrackingLeafBitShift)) & (kTrackingLeafWordCount - 1);
        const uint32_t bit = 1u << ((address >> kTrackingGranuleShift) & 31);
        if ((leaf->words[word] & bit) == 0)
        {
            leaf->words[word] |= bit;
            ++leaf->setBits;
        }
        return true;
    }
    else
    {
        typedef TrackingInteriorNode<Level> Node;
        Node* node = static_cast<Node*>(slot);
        const bool created = node == nullptr;
        if (created)
        {
            node = static_cast<Node*>(TrackingZeroedSystemAllocate(1, sizeof(Node)));
            if (node == nullptr)
                return false;
            slot = node;
            bookKeeping += sizeof(Node);
        }
        void*& child = node->children[(address >> TrackingIndexShift(Level)) & (Node::kEntries - 1)];
        const bool childExisted = child != nullptr;
        if (!TrackingSetBit<Level + 1>(child, address, bookKeeping))
        {
            if (created)
            {
                free(node);
                slot = nullptr;
                bookKeeping -= sizeof(Node);
            }
            return false;
        }
        if (!childExisted)
            ++node->liveChildren;
        return true;
    }
}

template<int Level>
void TrackingClearBit(void*& slot, uintptr_t address, size_t& bookKeeping)
{
    if (slot == nullptr)
        return;
    if constexpr (Level == kTrackingInteriorLevels)
    {
        TrackingLeaf* leaf = static_cast<TrackingLeaf*>(slot);
        const size_t word = (address >> (kTrackingGranuleShift + kTrackingLeafBitShift)) & (kTrackingLeafWordCount - 1);
        const uint32_t bit = 1u << ((address >> kTrackingGranuleShift) & 31);
        if ((leaf->words[word] & bit) == 0)
            return;
        leaf->words[word] &= ~bit;
        if (--leaf->setBits == 0)
        {
            free(leaf);
            slot = nullptr;
            bookKeeping -= sizeof(TrackingLeaf);
        }
    }
    else
    {
        typedef TrackingInteriorNode<Level> Node;
        Node* node = static_cast<Node*>(slot);
        void*& child = node->children[(address >> TrackingIndexShift(Level)) & (Node::kEntries - 1)];
        if (child == nullptr)
            return;
        TrackingClearBit<Level + 1>(child, address, bookKeeping);
        if (child == nullptr && --node->liveChildren == 0)
        {
            free(node);
            slot = nullptr;
            bookKeeping -= sizeof(Node);
        }
    }
}

template<int Level>
bool TrackingTestBit(const void* slot, uintptr_t address)
{
    if (slot == nullptr)
        return false;
    if constexpr (Level == kTrackingInteriorLevels)
    {
        const TrackingLeaf* leaf = static_cast<const TrackingLeaf*>(slot);
        const size_t word = (address >> (kTrackingGranuleShift + kTrackingLeafBitShift)) & (kTrackingLeafWordCount - 1);
        return (leaf->words[word] & (1u << ((address >> kTrackingGranuleShift) & 31))) != 0;
    }
    else
    {
        typedef TrackingInteriorNode<Level> Node;
        const Node* node = static_cast<const Node*>(slot);
        return TrackingTestBit<Level + 1>(node->children[(address >> TrackingIndexShift(Level)) & (Node::kEntries - 1)], address);
    }
}

template<int Level>
void TrackingFreeTree(void* slot)
{
    if (slot == nullptr)
        return;
    if constexpr (Level < kTrackingInteriorLevels)
    {
        TrackingInteriorNode<Level>* node = static_cast<TrackingInteriorNode<Level>*>(slot);
        for (size_t i = 0; i < TrackingInteriorNode<Level>::kEntries; ++i)
            TrackingFreeTree<Level + 1>(node->children[i]);
    }
    free(slot);
}
}

TrackingSystemAllocator::TrackingSystemAllocator(const char* name)
    : BaseAllocator(name)
    , m_Root(nullptr)
{
}

TrackingSystemAllocator::~TrackingSystemAllocator()
{
    TrackingFreeTree<0>(m_Root);
}

void* TrackingSystemAllocator::Allocate(size_t size, size_t alignment)
{
    alignment = TrackingNormalizeAlignment(alignment);
    if (size > SIZE_MAX - alignment - (kTrackingHeaderSize - 1))
        return nullptr;
    void* raw = nullptr;
    if (posix_memalign(&raw, kTrackingSystemAlignment, size + alignment + kTrackingHeaderSize - 1) != 0)
        return nullptr;
    unsigned char* result = TrackingWriteBlockHeader(raw, TrackingPadFor(reinterpret_cast<uintptr_t>(raw), alignment), size);

    Mutex::AutoLock lock(m_Mutex);
    if (!SetOwned(result))
    {
        free(raw);
        return nullptr;
    }
    RecordBlock(size);
    return result;
}

void* TrackingSystemAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    alignment = TrackingNormalizeAlignment(alignment);

    Mutex::AutoLock lock(m_Mutex);
    if (!IsOwned(p))
        return nullptr;
    const size_t oldSize = TrackingReadHeader(p) / 2;
    const size_t oldPad = TrackingReadPad(p);
    unsigned char* oldRaw = static_cast<unsigned char*>(p) - kTrackingHeaderSize - oldPad;

    // The payload stays at its old offset until it is moved, so the new block must reach past it
    // even when the old alignment needed a longer pad than the new one.
    const size_t padRoom = alignment > oldPad + 1 ? alignment : oldPad + 1;
    if (size > SIZE_MAX - padRoom - (kTrackingHeaderSize - 1))
        return nullptr;
    void* raw = realloc(oldRaw, size + padRoom + kTrackingHeaderSize - 1);
    if (raw == nullptr)
        return nullptr;

    const size_t pad = TrackingPadFor(reinterpret_cast<uintptr_t>(raw), alignment);
    if (pad != oldPad)
        memmove(static_cast<unsigned char*>(raw) + pad + kTrackingHeaderSize,
                static_cast<unsigned char*>(raw) + oldPad + kTrackingHeaderSize, size < oldSize ? size : oldSize);
    unsigned char* result = TrackingWriteBlockHeader(raw, pad, size);

    // The new address is marked before the old one is cleared, so that an unmoved block never
    // needs a tree node it just gave up.
    if (!SetOwned(result))
    {
        // The tree could not grow: an untracked block would later be freed as a foreign pointer,
        // so the moved block is given back now.
        ClearOwned(p);
        ForgetBlock(oldSize);
        free(raw);
        return nullptr;
    }
    if (result != p)
        ClearOwned(p);
    ForgetBlock(oldSize);
    RecordBlock(size);
    return result;
}

void TrackingSystemAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    unsigned char* raw;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!IsOwned(p))
            return;
        raw = static_cast<unsigned char*>(p) - kTrackingHeaderSize - TrackingReadPad(p);
        ClearOwned(p);
        ForgetBlock(TrackingReadHeader(p) / 2);
    }
    free(raw);
}

bool TrackingSystemAllocator::Contains(const void* p) const
{
    Mutex::AutoLock lock(m_Mutex);
    return IsOwned(p);
}

size_t TrackingSystemAllocator::GetPtrSize(const void* p) const
{
    return TrackingReadHeader(p) / 2;
}

void TrackingSystemAllocator::RecordBlock(size_t size)
{
    RegisterAllocation(size, kTrackingBlockBookKeeping);
    m_ReservedBytes += size + kTrackingBlockBookKeeping;
}

void TrackingSystemAllocator::ForgetBlock(size_t size)
{
    RegisterDeallocation(size, kTrackingBlockBookKeeping);
    m_ReservedBytes -= size + kTrackingBlockBookKeeping;
}

bool TrackingSystemAllocator::SetOwned(const void* p)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    if (!TrackingAddressInRange(address))
        return false;
    return TrackingSetBit<0>(m_Root, address, m_BookKeepingBytes);
}

void TrackingSystemAllocator::ClearOwned(const void* p)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    if (TrackingAddressInRange(address))
        TrackingClearBit<0>(m_Root, address, m_BookKeepingBytes);
}

bool TrackingSystemAllocator::IsOwned(const void* p) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    return TrackingAddressInRange(address) && TrackingTestBit<0>(m_Root, address);
}
