#pragma once
// The block cache that serialized writing goes through, and the cursor that writes into it. A
// cache presents its contents as equally sized blocks; the writer keeps exactly one of them locked
// and moves to the next block when the current one is full, so the common write is one comparison
// and one copy. One writer uses one cache on one thread at a time; nothing here locks.
//
// Positions and sizes are unsigned 32-bit: a cache holds at most 4 GiB.

#include <cstdint>
#include <cstring>
#include <string>

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}

    // The written contents end at `size`; the cache trims itself to that length. True on success.
    virtual bool CompleteWriting(uint32_t size) = 0;
    // A query no writer overrides; it answers 0.
    virtual int ReservedQuery() const { return 0; }
    // Makes block `block` writable, creating it when it does not exist yet; `begin` receives its
    // first byte and `end` one past its last.
    virtual void LockCacheBlock(int block, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual int GetCacheBlockSize() const = 0;
    // The cache's name, used only in messages.
    virtual std::string GetPathName() const = 0;
    // The whole contents as one piece of memory. Caches that cannot offer that keep this default,
    // which logs an error and returns null.
    virtual void* GetAddressOfMemory();
};

// The write cursor over a CacheWriterBase it does not own. It holds one locked block from InitWrite
// until CompleteWriting.
class CachedWriter
{
public:
    CachedWriter();

    // Binds the writer to the cache and locks block 0; the position is 0.
    void InitWrite(CacheWriterBase& cache);
    // Appends size bytes (at most one block). A write that would fill the block exactly takes the
    // out-of-line path, so after a write that ends at a block's end the next block is already locked.
    void Write(const void* data, uint32_t size)
    {
        if (m_Cursor + size < m_BlockEnd)
        {
            memcpy(m_Cursor, data, size);
            m_Cursor += size;
            return;
        }
        WriteSlow(data, size);
    }
    // Appends any number of bytes, block by block; zero bytes touch nothing, and data may then be null.
    void WriteLarge(const void* data, uint32_t size);
    // Pads with zero bytes to the next multiple of 4 of the absolute position.
    void Align();
    uint32_t GetPosition() const
    {
        return static_cast<uint32_t>(m_Cursor - m_BlockBegin) + static_cast<uint32_t>(m_Block) * m_BlockSize;
    }
    // Unlocks the current block and ends the cache's contents at the position; the cache's verdict,
    // or false when the cache could not give a block (out of memory) and bytes were lost.
    bool CompleteWriting();

    CacheWriterBase* GetCache() const { return m_Cache; }

private:
    void WriteSlow(const void* data, uint32_t size);
    void MoveToBlock(int block);

    uint8_t* m_Cursor;
    uint8_t* m_BlockBegin;
    uint8_t* m_BlockEnd;
    int32_t m_Block;
    CacheWriterBase* m_Cache;
    // The cache's block size, fetched once by InitWrite.
    uint32_t m_BlockSize;
    // Set when a lock gave no memory; later writes are dropped.
    bool m_LostBytes;
};
