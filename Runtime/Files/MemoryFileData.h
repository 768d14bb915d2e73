#pragma once
// The contents of a file held in memory: a reference-counted byte store shared by the memory file
// system's file nodes, the streams open on them and the copies that `Copy` makes. Two kinds exist:
// the block-organised store, which grows block by block as it is written and reads never-written
// blocks as zero bytes, and the contiguous store, which reads and writes one buffer given by its
// creator.
//
// Any thread: every operation holds the object's own recursive mutex, so concurrent streams on one
// file are safe at the level of single reads and writes. The reference count is changed
// atomically; the holder that drops the last reference destroys the object.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

class MemoryFileData
{
public:
    virtual ~MemoryFileData() {}

    // A pointer to the whole contents as one block (null when empty); for contents spread over
    // several blocks the pointer is a temporary copy. The object stays locked until UnlockMemory
    // is called with that pointer, so the contents cannot change while the caller reads them.
    virtual bool LockMemory(void** memory) = 0;
    virtual void UnlockMemory(void* memory) = 0;
    // Bytes copied into the buffer: at most length, and nothing at or beyond the size.
    virtual uint64_t ReadAt(uint64_t position, uint64_t length, void* buffer) = 0;
    // Bytes written: all of them unless the store cannot grow that far (out of memory, or the
    // fixed buffer of a contiguous store is full).
    virtual uint64_t WriteAt(uint64_t position, uint64_t length, const void* data) = 0;
    virtual void SetSize(uint64_t size) = 0;
    virtual uint64_t Size() = 0;
    // A new block-organised store with a copy of the contents and one reference; the caller owns it.
    virtual MemoryFileData* Clone() = 0;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys the object and frees it with the label it was
    // allocated with.
    void Release(MemoryLabel objectLabel);
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

protected:
    MemoryFileData() : m_RefCount(1) {}

    Mutex m_Mutex;

private:
    std::atomic<int32_t> m_RefCount;
};

// Contents in blocks of a fixed size, allocated on the first write that reaches them.
class BlockMemoryFileData : public MemoryFileData
{
public:
    // The memory file system passes 8192.
    enum { kDefaultBlockSize = 8192, kReservedBlockEntries = 64 };

    BlockMemoryFileData(MemoryLabel label, uint32_t blockSize);
    ~BlockMemoryFileData() override;

    bool LockMemory(void** memory) override;
    void UnlockMemory(void* memory) override;
    uint64_t ReadAt(uint64_t position, uint64_t length, void* buffer) override;
    uint64_t WriteAt(uint64_t position, uint64_t length, const void* data) override;
    void SetSize(uint64_t size) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

    uint32_t GetBlockSize() const { return m_BlockSize; }

private:
    void FreeBlocksFrom(size_t firstBlock);

    // Null entries are blocks never written, which read as zeros.
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Size;
    uint32_t m_BlockSize;
    MemoryLabel m_Label;
};

// Contents in one caller's buffer. The buffer cannot grow: its size at construction is also the
// most the store can ever hold.
class ContiguousMemoryFileData : public MemoryFileData
{
public:
    // With takeOwnership the buffer was allocated with the label and is freed with it on
    // destruction; otherwise it stays the caller's and must outlive the store.
    ContiguousMemoryFileData(MemoryLabel label, void* buffer, uint64_t size, bool takeOwnership);
    ~ContiguousMemoryFileData() override;

    bool LockMemory(void** memory) override;
    void UnlockMemory(void* memory) override;
    uint64_t ReadAt(uint64_t position, uint64_t length, void* buffer) override;
    uint64_t WriteAt(uint64_t position, uint64_t length, const void* data) override;
    void SetSize(uint64_t size) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

private:
    uint8_t* m_Buffer;
    uint64_t m_Size;
    uint64_t m_Capacity;
    MemoryLabel m_Label;
    bool m_OwnsBuffer;
};
