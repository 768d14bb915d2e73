#include "Runtime/Animation/ClipBlockAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <algorithm>

namespace
{
uint8_t* AlignUp(uint8_t* address, size_t alignment)
{
    const uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(address) + mask) & ~mask);
}
} // namespace

ClipBlockAllocator::Block* ClipBlockAllocator::MakeBlock(size_t usableSize, size_t alignment)
{
    const size_t startAlignment = std::max<size_t>(alignment, 16);
    const size_t total = sizeof(Block) + startAlignment + usableSize;
    void* memory = ZANTH_MALLOC_ALIGNED(kMemAnimation, total, 16);
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->usableStart = AlignUp(reinterpret_cast<uint8_t*>(block + 1), startAlignment);
    block->usableSize = usableSize;
    return block;
}

void ClipBlockAllocator::AppendBlock(Block* block)
{
    if (m_FirstBlock == nullptr)
        m_FirstBlock = block;
    else
        m_CurrentBlock->next = block;
    m_CurrentBlock = block;
    m_FreePosition = block->usableStart;
}

void* ClipBlockAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (m_CurrentBlock != nullptr)
    {
        uint8_t* p = AlignUp(m_FreePosition, alignment);
        uint8_t* end = m_CurrentBlock->usableStart + m_CurrentBlock->usableSize;
        if (p <= end && size <= static_cast<size_t>(end - p))
        {
            m_FreePosition = p + size;
            return p;
        }
    }
    Block* block = MakeBlock(std::max<size_t>(size, m_MinimumBlockSize), alignment);
    if (block == nullptr)
        return nullptr;
    AppendBlock(block);
    uint8_t* p = AlignUp(block->usableStart, alignment);
    m_FreePosition = p + size;
    return p;
}

void ClipBlockAllocator::Reserve(size_t size)
{
    if (size == 0)
        return;
    const size_t rounded = (size + 15) & ~size_t(15);
    Block* block = MakeBlock(rounded, 16);
    if (block == nullptr)
        return;
    block->usableSize = size;
    AppendBlock(block);
}

void ClipBlockAllocator::Release()
{
    Block* block = m_FirstBlock;
    while (block != nullptr)
    {
        Block* next = block->next;
        ZANTH_FREE(kMemAnimation, block);
        block = next;
    }
    m_FirstBlock = nullptr;
    m_CurrentBlock = nullptr;
    m_FreePosition = nullptr;
}
