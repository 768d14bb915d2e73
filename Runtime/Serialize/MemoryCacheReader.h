#pragma once
// A CacheReaderBase over a byte array it does not own, so that the cached reader (and the streamed
// readers on top of it) read objects back from memory. Blocks are 256-byte windows of the array; the
// last one is short when the size is not a multiple of 256. The array must stay unchanged while a
// reader uses it.

#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Utilities/dynamic_array.h"

class MemoryCacheReader : public CacheReaderBase
{
public:
    enum { kBlockSize = 256 };

    explicit MemoryCacheReader(const dynamic_array<uint8_t>& source) : m_Source(&source), m_LockCount(0) {}

    // Copies count bytes at the position; a range reaching past the array is cut to it.
    void DirectRead(void* destination, uint32_t position, uint32_t count) override;
    // Null pointers for a block that starts at or beyond the array's end.
    void LockCacheBlock(int block, const uint8_t** begin, const uint8_t** end) override;
    void UnlockCacheBlock(int block) override;
    int GetCacheBlockSize() const override { return kBlockSize; }
    std::string GetPathName() const override;
    uint32_t GetFileLength() const override { return static_cast<uint32_t>(m_Source->size()); }
    const void* GetAddressOfMemory() override { return m_Source->data(); }

    int GetLockCount() const { return m_LockCount; }

private:
    const dynamic_array<uint8_t>* m_Source;
    int m_LockCount;
};
