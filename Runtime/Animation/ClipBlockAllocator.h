#pragma once
// The chained linear allocator of one clip (or avatar): the memory of its runtime blobs. Blocks are
// carved front to back and freed all at once; Deallocate does nothing. The stored-form readers
// Reserve the blob's stored size first, so that a blob of that size lies in one block, then read
// through Allocate. Owned by one asset; main thread, or the loading thread while the asset is read.

#include "Runtime/Serialize/RuntimeAllocator.h"

#include <cstddef>
#include <cstdint>

class ClipBlockAllocator final : public RuntimeAllocator
{
public:
    ClipBlockAllocator() = default;
    ~ClipBlockAllocator() { Release(); }
    ClipBlockAllocator(const ClipBlockAllocator&) = delete;
    ClipBlockAllocator& operator=(const ClipBlockAllocator&) = delete;

    // Null when a needed block cannot be had (the allocator is unchanged then).
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* block) override { (void)block; }
    // Makes a block of exactly size usable bytes (rounded up to 16) current; 0 does nothing.
    void Reserve(size_t size);
    // Frees every block; the minimum block size stays.
    void Release();

    struct Block
    {
        Block* next;
        uint8_t* usableStart;
        size_t usableSize;
    };
    const Block* GetFirstBlock() const { return m_FirstBlock; }
    uint32_t GetMinimumBlockSize() const { return m_MinimumBlockSize; }

private:
    Block* MakeBlock(size_t usableSize, size_t alignment);
    void AppendBlock(Block* block);

    Block* m_FirstBlock = nullptr;
    Block* m_CurrentBlock = nullptr;
    uint8_t* m_FreePosition = nullptr;
    uint32_t m_MinimumBlockSize = 4096;
};
