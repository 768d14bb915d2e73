#pragma once
// A CacheWriterBase that keeps what is written in memory, as a growing list of fixed 256-byte
// blocks, so that a writer can lock block after block without ever copying what was written
// before. Object cloning serializes the source into one and reads the clone back from its blocks.
// A stream belongs to the one thread that writes and reads it; nothing is locked.
//
// Streams are created with the global `new` and destroyed through the virtual destructor.

#include "Runtime/Serialize/CacheWriter.h"
#include "Runtime/Utilities/dynamic_array.h"

class MemoryStream : public CacheWriterBase
{
public:
    enum { kBlockSize = 256 };

    // Length 0, no locks, no blocks; the block table gets room for tableCapacity pointers.
    MemoryStream(MemoryLabel blockLabel, MemoryLabel tableLabel, size_t tableCapacity);
    // The same over a table buffer that belongs to the caller (for example on its stack): the
    // stream writes into it, moves to a buffer of its own when it outgrows it, and never frees it.
    MemoryStream(MemoryLabel blockLabel, MemoryLabel tableLabel, uint8_t** tableBuffer, size_t tableCapacity);
    // Frees every block and an owned table.
    ~MemoryStream() override;

    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    // Stores the length and keeps exactly (length >> 8) + 1 blocks, freeing the others even while
    // locked (writers unlock before they end the contents). Always true.
    bool SetLength(uint32_t length);
    // Makes sure blocks 0..block exist and counts the lock.
    void LockBlock(int block, uint8_t** begin, uint8_t** end);

    bool CompleteWriting(uint32_t size) override { return SetLength(size); }
    void LockCacheBlock(int block, uint8_t** begin, uint8_t** end) override { LockBlock(block, begin, end); }
    // The block index plays no part: locks are only counted.
    void UnlockCacheBlock(int block) override;
    int GetCacheBlockSize() const override { return kBlockSize; }
    std::string GetPathName() const override;
    // The length last set with SetLength.
    virtual uint32_t GetFileLength() const { return m_Length; }

    int GetLockCount() const { return m_LockCount; }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    size_t GetBlockTableCapacity() const { return m_Blocks.capacity(); }
    bool OwnsBlockTable() const { return m_Blocks.owns_data(); }
    // Block i holds bytes 256 i .. 256 i + 255; readers view the stream's contents through this table.
    uint8_t* const* GetBlocks() const { return m_Blocks.data(); }
    MemoryLabel GetBlockLabel() const { return m_BlockLabel; }

private:
    // Grows or shrinks the table to `count` blocks, allocating blocks for new entries.
    void ResizeBlockTable(size_t count);

    uint32_t m_Length;
    int m_LockCount;
    MemoryLabel m_BlockLabel;
    dynamic_array<uint8_t*> m_Blocks;
};
