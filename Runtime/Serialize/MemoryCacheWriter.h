#pragma once
// A CacheWriterBase over a growable byte array it does not own, so that the cached writer (and the
// streamed writer on top of it) writes objects into memory. Blocks are 256-byte windows of the one
// contiguous array: locking a block grows the array to hold it, and completion trims the array to
// exactly the bytes written. The array must not be touched by anyone else while a writer uses it.

#include "Runtime/Serialize/CacheWriter.h"
#include "Runtime/Utilities/dynamic_array.h"

class MemoryCacheWriter : public CacheWriterBase
{
public:
    enum { kBlockSize = 256 };

    explicit MemoryCacheWriter(dynamic_array<uint8_t>& target) : m_Target(&target), m_LockCount(0) {}

    // Sets the array's size to the final size; an array that owns its storage also gives up any
    // spare capacity. Always true.
    bool CompleteWriting(uint32_t size) override;
    // Grows the array to at least (block + 1) * 256 bytes and returns the block's 256 bytes.
    void LockCacheBlock(int block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int block) override;
    int GetCacheBlockSize() const override { return kBlockSize; }
    std::string GetPathName() const override;

    int GetLockCount() const { return m_LockCount; }

private:
    dynamic_array<uint8_t>* m_Target;
    int m_LockCount;
};
