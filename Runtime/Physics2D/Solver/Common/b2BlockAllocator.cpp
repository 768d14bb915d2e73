#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"

#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

#include <cstring>

// A free block's first pointer-sized word names the next free block of its class.
struct b2Block
{
    b2Block* next;
};

namespace
{
constexpr int32_t kBlockSizes[b2_blockSizeCount] = {
    16, 32, 64, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640,
};

static_assert(sizeof(b2Block) <= 16, "a free block's link must fit the smallest class");

// Maps a request size (1..640) to the smallest class that holds it. Built at compile time, so it
// exists before the first allocation and needs neither a flag nor a constructor at run time.
struct BlockSizeLookup
{
    constexpr BlockSizeLookup() : values()
    {
        int32_t sizeClass = 0;
        values[0] = 0;
        for (int32_t size = 1; size <= b2_maxBlockSize; ++size)
        {
            if (size > kBlockSizes[sizeClass])
                ++sizeClass;
            values[size] = static_cast<uint8_t>(sizeClass);
        }
    }
    uint8_t values[b2_maxBlockSize + 1];
};

constinit const BlockSizeLookup kBlockSizeLookup;
} // namespace

int32_t b2BlockAllocator::GetBlockSize(int32_t sizeClass)
{
    return kBlockSizes[sizeClass];
}

int32_t b2BlockAllocator::GetSizeClass(int32_t size)
{
    return kBlockSizeLookup.values[size];
}

b2BlockAllocator::b2BlockAllocator()
{
    m_chunkSpace = b2_chunkArrayIncrement;
    m_chunkCount = 0;
    m_chunks = static_cast<b2Chunk*>(b2Alloc(m_chunkSpace * static_cast<int32_t>(sizeof(b2Chunk))));
    memset(m_chunks, 0, m_chunkSpace * sizeof(b2Chunk));
    memset(m_freeLists, 0, sizeof(m_freeLists));
}

b2BlockAllocator::~b2BlockAllocator()
{
    for (int32_t i = 0; i < m_chunkCount; ++i)
        b2Free(m_chunks[i].blocks);
    b2Free(m_chunks);
}

void* b2BlockAllocator::Allocate(int32_t size)
{
    if (size <= 0)
        return nullptr;
    if (size > b2_maxBlockSize)
        return b2Alloc(size);

    int32_t index = kBlockSizeLookup.values[size];
    if (b2Block* block = m_freeLists[index])
    {
        m_freeLists[index] = block->next;
        return block;
    }

    if (m_chunkCount == m_chunkSpace)
    {
        b2Chunk* oldChunks = m_chunks;
        m_chunkSpace += b2_chunkArrayIncrement;
        m_chunks = static_cast<b2Chunk*>(b2Alloc(m_chunkSpace * static_cast<int32_t>(sizeof(b2Chunk))));
        memcpy(m_chunks, oldChunks, m_chunkCount * sizeof(b2Chunk));
        memset(m_chunks + m_chunkCount, 0, b2_chunkArrayIncrement * sizeof(b2Chunk));
        b2Free(oldChunks);
    }

    b2Chunk* chunk = m_chunks + m_chunkCount;
    chunk->blocks = static_cast<b2Block*>(b2Alloc(b2_chunkSize));
    int32_t blockSize = kBlockSizes[index];
    chunk->blockSize = blockSize;
    int32_t blockCount = b2_chunkSize / blockSize;
    char* base = reinterpret_cast<char*>(chunk->blocks);
    for (int32_t i = 0; i < blockCount - 1; ++i)
    {
        b2Block* block = reinterpret_cast<b2Block*>(base + blockSize * i);
        block->next = reinterpret_cast<b2Block*>(base + blockSize * (i + 1));
    }
    reinterpret_cast<b2Block*>(base + blockSize * (blockCount - 1))->next = nullptr;

    m_freeLists[index] = chunk->blocks->next;
    ++m_chunkCount;
    return chunk->blocks;
}

void b2BlockAllocator::Free(void* p, int32_t size)
{
    if (size <= 0)
        return;
    if (size > b2_maxBlockSize)
    {
        b2Free(p);
        return;
    }
    int32_t index = kBlockSizeLookup.values[size];
    b2Block* block = static_cast<b2Block*>(p);
    block->next = m_freeLists[index];
    m_freeLists[index] = block;
}

void b2BlockAllocator::Clear()
{
    for (int32_t i = 0; i < m_chunkCount; ++i)
        b2Free(m_chunks[i].blocks);
    m_chunkCount = 0;
    memset(m_chunks, 0, m_chunkSpace * sizeof(b2Chunk));
    memset(m_freeLists, 0, sizeof(m_freeLists));
}
