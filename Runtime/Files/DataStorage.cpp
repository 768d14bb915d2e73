#include "Runtime/Files/DataStorage.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cstring>

namespace
{
// Sizes and positions come from callers that may have read them from outside; memory they ask
// for is refused quietly rather than ending the process.
void* AllocateStorageBytes(uint64_t size, MemoryLabel label)
{
    if (size > SIZE_MAX)
        return nullptr;
    return MallocWithLabel(static_cast<size_t>(size), 16, label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}
} // namespace

void DataStorage::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        MemoryLabel label = m_Label;
        ZANTH_DELETE(this, label);
    }
}

// ---------------------------------------------------------------------------------------------
// Blocks

BlockMemoryStorage::BlockMemoryStorage(MemoryLabel label, uint32_t blockSize)
    : DataStorage(label), m_BlockSize(blockSize != 0 ? blockSize : uint32_t(kDefaultBlockSize)), m_Blocks(label), m_Size(0)
{
    m_Blocks.reserve(kReservedBlockEntries);
}

BlockMemoryStorage::~BlockMemoryStorage()
{
    FreeBlocksFrom(0);
}

size_t BlockMemoryStorage::GetBlockTableLength()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Blocks.size();
}

size_t BlockMemoryStorage::GetBlockTableCapacity()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Blocks.capacity();
}

bool BlockMemoryStorage::GrowTable(uint64_t length)
{
    if (length <= m_Blocks.size())
        return true;
    if (length > dynamic_array<uint8_t*>::max_capacity())
        return false;
    size_t wanted = static_cast<size_t>(length);
    // Doubling, and only once the entries are used up, keeps a file written piece by piece from
    // reallocating its table on every block; doubling at every growth would double it per block.
    if (wanted > m_Blocks.capacity())
    {
        size_t doubled = m_Blocks.capacity() * 2;
        if (!m_Blocks.reserve(wanted > doubled ? wanted : doubled) && !m_Blocks.reserve(wanted))
            return false;
    }
    m_Blocks.resize(wanted, nullptr);
    return m_Blocks.size() == wanted;
}

void BlockMemoryStorage::FreeBlocksFrom(size_t firstBlock)
{
    for (size_t i = firstBlock; i < m_Blocks.size(); ++i)
    {
        if (m_Blocks[i] != nullptr)
            FreeWithLabel(m_Blocks[i], m_Label);
    }
    if (firstBlock < m_Blocks.size())
        m_Blocks.resize(firstBlock);
}

bool BlockMemoryStorage::LockContiguous(void** memory)
{
    m_Mutex.Lock();
    *memory = nullptr;
    if (m_Size == 0)
        return true;
    if (m_Size <= m_BlockSize && !m_Blocks.empty() && m_Blocks[0] != nullptr)
    {
        *memory = m_Blocks[0];
        return true;
    }
    // Content spread over several blocks, or a size raised without writing, is handed out as a copy.
    void* copy = AllocateStorageBytes(m_Size, m_Label);
    if (copy == nullptr)
    {
        m_Mutex.Unlock();
        return false;
    }
    Read(0, m_Size, copy);
    *memory = copy;
    return true;
}

void BlockMemoryStorage::UnlockContiguous(void* memory)
{
    bool isFirstBlock = !m_Blocks.empty() && memory == m_Blocks[0];
    if (memory != nullptr && !isFirstBlock)
        FreeWithLabel(memory, m_Label);
    m_Mutex.Unlock();
}

uint64_t BlockMemoryStorage::Read(uint64_t position, uint64_t size, void* destination)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    if (size > m_Size - position)
        size = m_Size - position;
    if (size == 0)
        return 0;
    uint64_t index = position / m_BlockSize;
    uint64_t offset = position - index * m_BlockSize;
    if (index >= m_Blocks.size())
        return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t copied = 0;
    for (;;)
    {
        uint64_t piece = m_BlockSize - offset;
        if (piece > size - copied)
            piece = size - copied;
        const uint8_t* block = m_Blocks[static_cast<size_t>(index)];
        if (block != nullptr)
            memcpy(out + copied, block + offset, static_cast<size_t>(piece));
        else
            memset(out + copied, 0, static_cast<size_t>(piece));
        copied += piece;
        if (copied == size || index + 1 >= m_Blocks.size())
            break;
        ++index;
        offset = 0;
    }
    return copied;
}

uint64_t BlockMemoryStorage::Write(uint64_t position, uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    // A write that would run past the largest position is cut at it.
    if (size > UINT64_MAX - position)
        size = UINT64_MAX - position;
    uint64_t last = (position + size) / m_BlockSize;
    if (!GrowTable(last + 1))
        return 0;
    uint64_t written = 0;
    if (size != 0)
    {
        const uint8_t* in = static_cast<const uint8_t*>(source);
        uint64_t index = position / m_BlockSize;
        uint64_t offset = position - index * m_BlockSize;
        while (written < size)
        {
            uint64_t piece = m_BlockSize - offset;
            if (piece > size - written)
                piece = size - written;
            uint8_t*& block = m_Blocks[static_cast<size_t>(index)];
            if (block == nullptr)
            {
                // Zeroed, so that the parts of a block nobody wrote still read as zeros.
                block = static_cast<uint8_t*>(
                    CallocWithLabel(1, m_BlockSize, 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
                if (block == nullptr)
                    break;
            }
            memcpy(block + offset, in + written, static_cast<size_t>(piece));
            written += piece;
            ++index;
            offset = 0;
        }
    }
    if (position + written > m_Size)
        m_Size = position + written;
    return written;
}

void BlockMemoryStorage::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    uint64_t kept = size / m_BlockSize + (size % m_BlockSize != 0 ? 1 : 0);
    if (kept < m_Blocks.size())
        FreeBlocksFrom(static_cast<size_t>(kept));
    else if (!GrowTable(kept))
        return; // the table cannot cover the size: the storage stays as it was
    // Bytes cut off must read as zeros when the storage grows again.
    uint32_t tail = static_cast<uint32_t>(size % m_BlockSize);
    if (size < m_Size && tail != 0 && m_Blocks[static_cast<size_t>(kept - 1)] != nullptr)
        memset(m_Blocks[static_cast<size_t>(kept - 1)] + tail, 0, m_BlockSize - tail);
    m_Size = size;
}

uint64_t BlockMemoryStorage::GetSize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

DataStorage* BlockMemoryStorage::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    BlockMemoryStorage* copy = ZANTH_NEW(BlockMemoryStorage, kMemFile)(kMemFile, m_BlockSize);
    if (!copy->GrowTable(m_Blocks.size()))
    {
        copy->Release();
        return nullptr;
    }
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        if (m_Blocks[i] == nullptr)
            continue;
        copy->m_Blocks[i] = static_cast<uint8_t*>(AllocateStorageBytes(m_BlockSize, kMemFile));
        if (copy->m_Blocks[i] == nullptr)
        {
            copy->Release();
            return nullptr;
        }
        memcpy(copy->m_Blocks[i], m_Blocks[i], m_BlockSize);
    }
    copy->m_Size = m_Size;
    return copy;
}

// ---------------------------------------------------------------------------------------------
// One buffer

ContiguousMemoryStorage::ContiguousMemoryStorage(MemoryLabel label, void* data, uint64_t length, bool owning)
    : DataStorage(label), m_Data(nullptr), m_Size(0), m_Capacity(0), m_Owned(true)
{
    if (data != nullptr)
    {
        m_Data = static_cast<uint8_t*>(data);
        m_Size = length;
        m_Capacity = length;
        m_Owned = owning;
    }
    else if (length != 0)
    {
        m_Data = static_cast<uint8_t*>(AllocateStorageBytes(length, m_Label));
        m_Capacity = m_Data != nullptr ? length : 0;
    }
}

ContiguousMemoryStorage::~ContiguousMemoryStorage()
{
    if (m_Owned && m_Data != nullptr)
        FreeWithLabel(m_Data, m_Label);
}

bool ContiguousMemoryStorage::GrowOwnedBuffer(uint64_t capacity)
{
    if (capacity > SIZE_MAX)
        return false;
    uint8_t* grown;
    if (m_Owned && m_Data != nullptr)
    {
        grown = static_cast<uint8_t*>(ReallocWithLabel(m_Data, static_cast<size_t>(capacity), 16, m_Label,
                                                       kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    }
    else
    {
        // A wrapped buffer stays the caller's: its content moves into a buffer of this storage.
        grown = static_cast<uint8_t*>(AllocateStorageBytes(capacity, m_Label));
        if (grown != nullptr && m_Size != 0)
            memcpy(grown, m_Data, static_cast<size_t>(m_Size));
    }
    if (grown == nullptr)
        return false;
    m_Data = grown;
    m_Capacity = capacity;
    m_Owned = true;
    return true;
}

bool ContiguousMemoryStorage::LockContiguous(void** memory)
{
    m_Mutex.Lock();
    *memory = m_Size != 0 ? m_Data : nullptr;
    return true;
}

void ContiguousMemoryStorage::UnlockContiguous(void*)
{
    m_Mutex.Unlock();
}

uint64_t ContiguousMemoryStorage::Read(uint64_t position, uint64_t size, void* destination)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    uint64_t count = size < m_Size - position ? size : m_Size - position;
    memcpy(destination, m_Data + position, static_cast<size_t>(count));
    return count;
}

uint64_t ContiguousMemoryStorage::Write(uint64_t position, uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size > UINT64_MAX - position)
        size = UINT64_MAX - position;
    if (!m_Owned && position + size > m_Capacity)
    {
        if (position >= m_Capacity)
            return 0;
        size = m_Capacity - position;
    }
    if (size == 0)
        return 0;
    uint64_t end = position + size;
    if (end > m_Capacity)
    {
        uint64_t doubled = m_Capacity > UINT64_MAX / 2 ? UINT64_MAX : m_Capacity * 2;
        if (!GrowOwnedBuffer(end > doubled ? end : doubled) && !GrowOwnedBuffer(end))
            return 0;
    }
    // Bytes between the old end and a write beyond it read as zeros.
    if (position > m_Size)
        memset(m_Data + m_Size, 0, static_cast<size_t>(position - m_Size));
    memcpy(m_Data + position, source, static_cast<size_t>(size));
    if (end > m_Size)
        m_Size = end;
    return size;
}

void ContiguousMemoryStorage::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size > m_Capacity && !GrowOwnedBuffer(size))
        return;
    if (size > m_Size)
        memset(m_Data + m_Size, 0, static_cast<size_t>(size - m_Size));
    m_Size = size;
}

uint64_t ContiguousMemoryStorage::GetSize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

DataStorage* ContiguousMemoryStorage::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    ContiguousMemoryStorage* copy = ZANTH_NEW(ContiguousMemoryStorage, kMemFile)(kMemFile, nullptr, m_Size, true);
    if (m_Size != 0 && copy->m_Capacity < m_Size)
    {
        copy->Release();
        return nullptr;
    }
    if (m_Size != 0)
        memcpy(copy->m_Data, m_Data, static_cast<size_t>(m_Size));
    copy->m_Size = m_Size;
    return copy;
}
