#pragma once
// The small-object pool of a world: bodies, fixtures, shapes, contacts, joints and broad-phase
// buffers come from it at high rates during play. Requests up to 640 bytes are served from 14 size
// classes, each a free list threaded through 16 KiB chunks; larger ones go straight to b2Alloc.
// Chunk memory comes back only with Clear or the destructor. Main thread only, no lock.
//
// A block carries no header: Free must be given the size Allocate was given.

#include <cstdint>

constexpr int32_t b2_blockSizeCount = 14;
constexpr int32_t b2_maxBlockSize = 640;
constexpr int32_t b2_chunkSize = 16 * 1024;
constexpr int32_t b2_chunkArrayIncrement = 128;

struct b2Block;

// A chunk of 16 KiB of blocks of one size class.
struct b2Chunk
{
    int32_t blockSize;
    b2Block* blocks;
};

class b2BlockAllocator
{
public:
    b2BlockAllocator();
    ~b2BlockAllocator();
    b2BlockAllocator(const b2BlockAllocator&) = delete;
    b2BlockAllocator& operator=(const b2BlockAllocator&) = delete;

    // Null for a size of 0 or less; never null otherwise (b2Alloc ends the process when the engine
    // allocator has nothing).
    void* Allocate(int32_t size);
    // Nothing for a size of 0 or less; a size above 640 goes to b2Free.
    void Free(void* p, int32_t size);
    // Returns every chunk's memory and empties the lists; the directory stays. Every block handed
    // out before is invalid afterwards.
    void Clear();

    int32_t GetChunkCount() const { return m_chunkCount; }
    int32_t GetChunkSpace() const { return m_chunkSpace; }

    // The block size of each class, and the class a request size maps to (1..640).
    static int32_t GetBlockSize(int32_t sizeClass);
    static int32_t GetSizeClass(int32_t size);

private:
    b2Chunk* m_chunks;
    int32_t m_chunkCount;
    int32_t m_chunkSpace;
    b2Block* m_freeLists[b2_blockSizeCount];
};
