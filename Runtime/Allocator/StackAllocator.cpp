#include "Runtime/Allocator/StackAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The system hands out the block at this alignment, so that the bottom allocation of an empty
// stack needs no padding for the manager's 16-byte minimum.
const size_t kStackBlockAlignment = 16;

const char* const kStackBlockRefusedMessage = "Could not get a temporary allocator block of %zu bytes from the system";

// Sits right below every pointer the stack hands out.
struct StackAllocationHeader
{
    char* previous;       // the top before this allocation; null for the bottom one
    size_t sizeAndFreed;  // size * 2, bit 0 set once the block is freed
};
static_assert(sizeof(StackAllocationHeader) == StackAllocator::kHeaderSize,
              "the header is one pointer and one size word");
static_assert(offsetof(StackAllocationHeader, sizeAndFreed) + sizeof(size_t) == sizeof(StackAllocationHeader),
              "the size word is the last word below the pointer");

inline StackAllocationHeader* StackHeaderOf(const void* p)
{
    return reinterpret_cast<StackAllocationHeader*>(const_cast<char*>(static_cast<const char*>(p)) -
                                                    sizeof(StackAllocationHeader));
}

inline size_t StackBlockSizeOf(const void* p)
{
    return StackHeaderOf(p)->sizeAndFreed >> 1;
}

// Alignments are powers of two in practice, but the manager only promises multiples of 16.
inline uintptr_t StackAlignDown(uintptr_t value, size_t alignment)
{
    if ((alignment & (alignment - 1)) == 0)
        return value & ~static_cast<uintptr_t>(alignment - 1);
    return value / alignment * alignment;
}

inline uintptr_t StackAlignUp(uintptr_t value, size_t alignment)
{
    return StackAlignDown(value + alignment - 1, alignment);
}

// Headers are read and written in place, so blocks are never aligned below the header's own
// alignment (4 on a 32-bit build, 8 on a 64-bit one).
inline size_t StackEffectiveAlignment(size_t alignment)
{
    return alignment < alignof(StackAllocationHeader) ? alignof(StackAllocationHeader) : alignment;
}

void LogStackBlockRefused(size_t size)
{
    char message[160];
    snprintf(message, sizeof(message), kStackBlockRefusedMessage, size);
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}
}

StackAllocator::StackAllocator(size_t blockSize, MemoryLabel overflowLabel, const char* name)
    : BaseAllocator(name)
    , m_Block(nullptr)
    , m_BlockSize(0)
    , m_RequestedSize(0)
    , m_OverflowLabel(overflowLabel)
    , m_Top(nullptr)
{
    void* block = nullptr;
    if (posix_memalign(&block, kStackBlockAlignment, blockSize == 0 ? 1 : blockSize) != 0)
    {
        // Everything overflows; the requested size stays 0 so that frame maintenance does not retry
        // (and log) every frame.
        LogStackBlockRefused(blockSize);
        return;
    }
    m_Block = static_cast<char*>(block);
    m_BlockSize = blockSize;
    m_RequestedSize = blockSize;
    m_ReservedBytes = blockSize;
}

StackAllocator::~StackAllocator()
{
    free(m_Block);
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    alignment = StackEffectiveAlignment(alignment);
    // The size and alignment tests first keep the arithmetic below from wrapping.
    if (m_Block != nullptr && size <= m_BlockSize && alignment <= m_BlockSize)
    {
        char* freePosition = m_Top != nullptr ? m_Top + StackBlockSizeOf(m_Top) : m_Block;
        uintptr_t aligned = StackAlignUp(reinterpret_cast<uintptr_t>(freePosition), alignment);
        size_t offset = aligned - reinterpret_cast<uintptr_t>(m_Block);
        if (offset < m_BlockSize)
        {
            // The header advance keeps the pointer aligned while leaving room for the header.
            size_t headerAdvance = StackAlignDown(alignment + kHeaderSize - 1, alignment);
            size_t needed = StackAlignDown(alignment - 1 + size + headerAdvance, alignment);
            if (needed <= m_BlockSize - offset)
            {
                char* p = reinterpret_cast<char*>(aligned + headerAdvance);
                StackAllocationHeader* header = StackHeaderOf(p);
                header->previous = m_Top;
                header->sizeAndFreed = size << 1;
                m_Top = p;
                RegisterAllocation(size, kHeaderSize);
                return p;
            }
        }
    }

    BaseAllocator* overflow = OverflowAllocator();
    return overflow != nullptr ? overflow->Allocate(size, AlignmentForAllocator(alignment)) : nullptr;
}

void StackAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

bool StackAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;

    if (p == m_Top)
    {
        StackAllocationHeader* header = StackHeaderOf(p);
        RegisterDeallocation(header->sizeAndFreed >> 1, kHeaderSize);
        header->sizeAndFreed |= 1;
        // Blocks freed out of order below the top give their space back now.
        char* top = header->previous;
        while (top != nullptr && (StackHeaderOf(top)->sizeAndFreed & 1) != 0)
            top = StackHeaderOf(top)->previous;
        m_Top = top;
        return true;
    }

    if (InBlock(p))
    {
        StackAllocationHeader* header = StackHeaderOf(p);
        RegisterDeallocation(header->sizeAndFreed >> 1, kHeaderSize);
        header->sizeAndFreed |= 1;
        return true;
    }

    if (BaseAllocator* overflow = OverflowAllocator())
        overflow->Deallocate(p);
    return true;
}

void* StackAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    alignment = StackEffectiveAlignment(alignment);

    if (!InBlock(p))
    {
        BaseAllocator* overflow = OverflowAllocator();
        return overflow != nullptr ? overflow->Reallocate(p, size, AlignmentForAllocator(alignment)) : nullptr;
    }

    StackAllocationHeader* header = StackHeaderOf(p);
    size_t oldSize = header->sizeAndFreed >> 1;
    char* freePosition = m_Top != nullptr ? m_Top + StackBlockSizeOf(m_Top) : m_Block;
    size_t freeOffset = StackAlignUp(reinterpret_cast<uintptr_t>(freePosition), alignment) -
                        reinterpret_cast<uintptr_t>(m_Block);
    size_t space = m_BlockSize > freeOffset ? m_BlockSize - freeOffset : 0;
    bool aligned = StackAlignDown(reinterpret_cast<uintptr_t>(p), alignment) == reinterpret_cast<uintptr_t>(p);
    if ((p == m_Top || size <= oldSize) && aligned && size < oldSize + space)
    {
        header->sizeAndFreed = (size << 1) | (header->sizeAndFreed & 1);
        m_AllocatedBytes = m_AllocatedBytes - oldSize + size;
        if (m_AllocatedBytes > m_PeakAllocatedBytes)
            m_PeakAllocatedBytes = m_AllocatedBytes;
        return p;
    }

    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, p, size < oldSize ? size : oldSize);
    TryDeallocate(p);
    return moved;
}

bool StackAllocator::Contains(const void* p) const
{
    return m_Top != nullptr && InBlock(p);
}

size_t StackAllocator::GetPtrSize(const void* p) const
{
    if (InBlock(p))
        return StackBlockSizeOf(p);
    // An overflow block has no stack header; its owner knows its size.
    BaseAllocator* overflow = OverflowAllocator();
    return overflow != nullptr ? overflow->GetPtrSize(p) : 0;
}

void StackAllocator::FrameMaintenance(bool cleanup)
{
    (void)cleanup;
    if (m_Top == nullptr && m_RequestedSize != m_BlockSize)
        Resize(m_RequestedSize);
}

void StackAllocator::SetRequestedSize(size_t size)
{
    m_RequestedSize = size;
    if (m_Top == nullptr)
        Resize(size);
}

bool StackAllocator::Resize(size_t size)
{
    if (m_Top != nullptr)
        return false;
    // The stack is empty, so nothing needs to be carried over: a fresh block keeps the alignment
    // that a plain reallocation would not promise.
    void* block = nullptr;
    if (posix_memalign(&block, kStackBlockAlignment, size == 0 ? 1 : size) != 0)
    {
        LogStackBlockRefused(size);
        m_RequestedSize = m_BlockSize;
        return false;
    }
    free(m_Block);
    m_Block = static_cast<char*>(block);
    m_BlockSize = size;
    m_RequestedSize = size;
    m_ReservedBytes = size;
    return true;
}

void StackAllocator::FreeAll()
{
    for (char* p = m_Top; p != nullptr; p = StackHeaderOf(p)->previous)
    {
        StackAllocationHeader* header = StackHeaderOf(p);
        if ((header->sizeAndFreed & 1) != 0)
            continue;
        RegisterDeallocation(header->sizeAndFreed >> 1, kHeaderSize);
        header->sizeAndFreed |= 1;
    }
    m_Top = nullptr;
}

bool StackAllocator::InBlock(const void* p) const
{
    uintptr_t address = reinterpret_cast<uintptr_t>(p);
    uintptr_t start = reinterpret_cast<uintptr_t>(m_Block);
    return m_Block != nullptr && address >= start && address - start < m_BlockSize;
}

BaseAllocator* StackAllocator::OverflowAllocator() const
{
    return GetMemoryManager().GetAllocatorForLabel(m_OverflowLabel);
}
