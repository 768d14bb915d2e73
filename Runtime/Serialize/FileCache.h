#pragma once
// The caches that serialized files are read through.
//
// `FileCacheReader` reads a file on disk (through the virtual file system and the asynchronous read
// manager) into two block buffers. Every lock of block n also starts reading block n + 1 into the
// other buffer, so that while one block is parsed the next one is already on its way. It serves one
// locked block at a time and belongs to one thread at a time (the serialized file's owner, under the
// persistent object manager's file lock); the read manager's thread fills the buffers and the
// locking thread waits for a block before it touches it.
//
// `MemoryBlockCacheReader` presents bytes that already lie in memory, as a list of equally sized
// blocks, through the same interface (object cloning reads back its chunked memory stream with it).
//
// `ReadThroughBlocks` reads any byte range through the block interface of any cache; the serialized
// file reader reads its header and metadata with it.

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Serialize/CacheReader.h"

#include <cstdint>
#include <string>

class FileCacheReader : public CacheReaderBase
{
public:
    // The path is made absolute through the file system and the file's size read once. The block
    // size must be a positive multiple of 4 (other values are rounded up to one). A file of 4 GiB or
    // more is refused with a logged error and reads as empty.
    FileCacheReader(const char* path, uint32_t blockSize);
    // Waits for both block reads, frees the buffers and closes the read manager's handle on the file.
    ~FileCacheReader() override;
    FileCacheReader(const FileCacheReader&) = delete;
    FileCacheReader& operator=(const FileCacheReader&) = delete;

    // Reads straight into the buffer and waits. A range past the end of the file logs the assertion
    // "m_FileSize - position < size" and is still issued; bytes that could not be read are zero.
    void DirectRead(void* buffer, uint32_t position, uint32_t size) override;
    // One request for the whole range, waited for, and nothing logged: false when the range does not
    // lie inside the file or the read failed (the buffer then holds no meaningful bytes). A reader that
    // wants the cache's own report of a failed read reads the range through the blocks after it.
    bool ReadRangeDirect(void* buffer, uint32_t position, uint32_t size);
    // Waits until the block is in memory. A block at or beyond the end of the file gives null
    // pointers and starts no read; a block whose read failed logs it and reads as zeros.
    void LockCacheBlock(int block, const uint8_t** begin, const uint8_t** end) override;
    void UnlockCacheBlock(int block) override;
    int GetCacheBlockSize() const override { return static_cast<int>(m_BlockSize); }
    std::string GetPathName() const override { return m_Path; }
    uint32_t GetFileLength() const override { return m_FileSize; }

    // Starts reading one block into a slot with the slot's command; false, changing nothing, when
    // the block starts at or beyond the end of the file.
    bool ReadBlockAsync(int block, AsyncReadCommand& command, int slot);

    enum { kSlotCount = 2 };
    // What a slot holds, for tests: its block (-1 none) and whether it is locked.
    int GetSlotBlock(int slot) const { return m_Slots[slot].block; }
    bool IsSlotLocked(int slot) const { return m_Slots[slot].locked != 0; }

private:
    struct CacheSlot
    {
        // m_BlockSize bytes, alignment 16, label File.
        uint8_t* data;
        int32_t block;
        int32_t locked;
    };

    static bool IsBusy(const AsyncReadCommand& command);
    void Queue(AsyncReadCommand& command);
    void Wait(AsyncReadCommand& command);
    int ChooseSlotFor(int block);

    uint32_t m_BlockSize;
    uint32_t m_FileSize;
    std::string m_Path;
    CacheSlot m_Slots[kSlotCount];
    // One command per slot and one for direct reads, each with its own semaphore.
    AsyncReadCommand m_SlotCommands[kSlotCount];
    AsyncReadCommand m_DirectCommand;
};

class MemoryBlockCacheReader : public CacheReaderBase
{
public:
    // Block i covers bytes [i * blockSize, min((i + 1) * blockSize, length)) and lies at blocks[i].
    // The block array and the blocks are not owned and must outlive the reader.
    MemoryBlockCacheReader(uint8_t* const* blocks, uint32_t length, uint32_t blockSize);

    void DirectRead(void* buffer, uint32_t position, uint32_t size) override;
    // A block beyond the length gives null pointers.
    void LockCacheBlock(int block, const uint8_t** begin, const uint8_t** end) override;
    void UnlockCacheBlock(int block) override { (void)block; }
    int GetCacheBlockSize() const override { return static_cast<int>(m_BlockSize); }
    // "none"
    std::string GetPathName() const override;
    uint32_t GetFileLength() const override { return m_Length; }
    // The first block; null when there is none.
    const void* GetAddressOfMemory() override;

private:
    uint8_t* const* m_Blocks;
    uint32_t m_Length;
    uint32_t m_BlockSize;
};

// Copies [position, position + size) through the cache's blocks into buffer, locking each block the
// range touches once, in order. Bytes a block does not provide (beyond the cache's contents) are
// zero; false when there were any.
bool ReadThroughBlocks(CacheReaderBase& cache, void* buffer, uint32_t position, uint32_t size);
