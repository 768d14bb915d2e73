#pragma once
// A data storage: a reference-counted, random-access container of bytes with a 64-bit interface.
// Byte content that has no file of its own lives in one: the contents of memory files (read and
// written through a `MemoryFileStream`), archives held in memory, and the pipe that carries a
// download to the archive converter. Two memory implementations live here:
//
// - `BlockMemoryStorage` keeps the bytes in fixed-size blocks allocated on the first write that
//   reaches them; blocks never written read as zero bytes. Memory files created by writing use it
//   with the label File and blocks of 8192 bytes.
// - `ContiguousMemoryStorage` keeps the bytes in one buffer: its own, which grows as it is written,
//   or a caller's buffer that it wraps and never grows nor frees.
//
// Any thread: every operation of a storage holds the storage's own recursive mutex for its whole
// duration, and `LockContiguous` keeps it held until `UnlockContiguous`. The reference count is
// changed atomically; the holder that drops the last reference destroys the storage and frees it
// under the storage's label, so a storage is always allocated under the label it is made with.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

class DataStorage
{
public:
    virtual ~DataStorage() {}

    // Makes the whole content addressable as one block of GetSize bytes (null when empty) and keeps
    // the storage locked against every other thread until UnlockContiguous with that pointer, on the
    // same thread. False when the storage cannot do this (nothing is locked then).
    virtual bool LockContiguous(void** memory) = 0;
    virtual void UnlockContiguous(void* memory) = 0;
    // Bytes copied: at most size, nothing at or beyond the logical size.
    virtual uint64_t Read(uint64_t position, uint64_t size, void* destination) = 0;
    // Bytes stored: all of them unless the storage cannot hold that many (a wrapped buffer is full,
    // the memory cannot be had, the pipe is stopped).
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* source) = 0;
    virtual void SetSize(uint64_t size) = 0;
    virtual uint64_t GetSize() = 0;
    // A new independent storage under the label File with the same content and one reference, or
    // null when this storage cannot copy itself.
    virtual DataStorage* Clone() = 0;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys the storage and frees it under its label.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemoryLabel GetMemoryLabel() const { return m_Label; }

protected:
    explicit DataStorage(MemoryLabel label) : m_RefCount(1), m_Label(label) {}

private:
    std::atomic<int32_t> m_RefCount;

protected:
    // Blocks, buffers and copies are allocated under it, and the storage itself was.
    MemoryLabel m_Label;
};

class BlockMemoryStorage : public DataStorage
{
public:
    enum { kDefaultBlockSize = 8192, kReservedBlockEntries = 64 };

    BlockMemoryStorage(MemoryLabel label, uint32_t blockSize = kDefaultBlockSize);
    ~BlockMemoryStorage() override;

    // The first block itself when the content fits one written block; otherwise a copy, which
    // UnlockContiguous frees. False only when such a copy cannot be had.
    bool LockContiguous(void** memory) override;
    void UnlockContiguous(void* memory) override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    // Blocks past the new size are freed; bytes cut off read as zeros should the size grow again.
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    DataStorage* Clone() override;

    uint32_t GetBlockSize() const { return m_BlockSize; }
    // Entries of the block table, written or not; for tests of the table's shape.
    size_t GetBlockTableLength();
    // Entries the table holds room for before it must grow again; for the same tests.
    size_t GetBlockTableCapacity();

private:
    bool GrowTable(uint64_t length);
    void FreeBlocksFrom(size_t firstBlock);

    uint32_t m_BlockSize;
    // Entry i covers bytes [i x block size, (i + 1) x block size); null entries read as zeros.
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Size;
    Mutex m_Mutex;
};

class ContiguousMemoryStorage : public DataStorage
{
public:
    // Length 0: an empty storage (an owned `data` is freed with it). Data given: the storage wraps
    // it, size and capacity `length`; with owning it frees the buffer under its label (which the
    // buffer was allocated with) and may grow it, otherwise the buffer stays the caller's, is never
    // written past `length` and must outlive the storage. Data null: an empty storage with `length`
    // bytes of its own reserved.
    ContiguousMemoryStorage(MemoryLabel label, void* data, uint64_t length, bool owning);
    ~ContiguousMemoryStorage() override;

    bool LockContiguous(void** memory) override;
    void UnlockContiguous(void* memory) override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    // A wrapped buffer takes what fits below its capacity; an owned one grows to the larger of the
    // end and twice its capacity.
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    // Growing past the capacity gives an owned buffer of exactly that size (a wrapped buffer is
    // copied into it first); shrinking keeps the capacity. Bytes added read as zeros.
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    DataStorage* Clone() override;

    bool IsOwned() const { return m_Owned; }
    uint64_t GetCapacity() const { return m_Capacity; }

private:
    bool GrowOwnedBuffer(uint64_t capacity);

    uint8_t* m_Data;
    uint64_t m_Size;
    uint64_t m_Capacity;
    // A wrapped buffer is the caller's: never freed, never grown in place.
    bool m_Owned;
    Mutex m_Mutex;
};
