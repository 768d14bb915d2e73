#include "Runtime/Files/MemoryFileData.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cstring>

void MemoryFileData::Release(MemoryLabel objectLabel)
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ZANTH_DELETE(this, objectLabel);
}

// ---------------------------------------------------------------------------------------------
// Block-organised contents

BlockMemoryFileData::BlockMemoryFileData(MemoryLabel label, uint32_t blockSize)
    : m_Blocks(label), m_Size(0), m_BlockSize(blockSize != 0 ? blockSize : uint32_t(kDefaultBlockSize)), m_Label(label)
{
    m_Blocks.reserve(kReservedBlockEntries);
}

BlockMemoryFileData::~BlockMemoryFileData()
{
    FreeBlocksFrom(0);
}

void BlockMemoryFileData::FreeBlocksFrom(size_t firstBlock)
{
    for (size_t i = firstBlock; i < m_Blocks.size(); ++i)
    {
        if (m_Blocks[i] != nullptr)
            FreeWithLabel(m_Blocks[i], m_Label);
    }
    if (firstBlock < m_Blocks.size())
        m_Blocks.resize(firstBlock);
}

bool BlockMemoryFileData::LockMemory(void** memory)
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
    // Contents spread over several blocks (or never written) are handed out as one copy.
    if (m_Size > SIZE_MAX)
        return true;
    void* copy = MallocWithLabel(static_cast<size_t>(m_Size), 16, m_Label, 0, __FILE__, __LINE__);
    if (copy != nullptr)
        ReadAt(0, m_Size, copy);
    *memory = copy;
    return true;
}

void BlockMemoryFileData::UnlockMemory(void* memory)
{
    bool isBlockZero = !m_Blocks.empty() && memory == m_Blocks[0];
    if (memory != nullptr && !isBlockZero)
        FreeWithLabel(memory, m_Label);
    m_Mutex.Unlock();
}

uint64_t BlockMemoryFileData::ReadAt(uint64_t position, uint64_t length, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    uint64_t count = length < m_Size - position ? length : m_Size - position;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < count)
    {
        uint64_t at = position + done;
        uint64_t block = at / m_BlockSize;
        uint32_t offset = static_cast<uint32_t>(at % m_BlockSize);
        uint64_t piece = m_BlockSize - offset;
        if (piece > count - done)
            piece = count - done;
        const uint8_t* source = block < m_Blocks.size() ? m_Blocks[static_cast<size_t>(block)] : nullptr;
        if (source != nullptr)
            memcpy(out + done, source + offset, static_cast<size_t>(piece));
        else
            memset(out + done, 0, static_cast<size_t>(piece));
        done += piece;
    }
    return count;
}

uint64_t BlockMemoryFileData::WriteAt(uint64_t position, uint64_t length, const void* data)
{
    Mutex::AutoLock lock(m_Mutex);
    if (length == 0)
        return 0;
    // A write that would run past the largest position is cut at it.
    if (length > UINT64_MAX - position)
        length = UINT64_MAX - position;
    uint64_t end = position + length;
    uint64_t blocksNeeded = end / m_BlockSize + (end % m_BlockSize != 0 ? 1 : 0);
    if (blocksNeeded > dynamic_array<uint8_t*>::max_capacity())
        return 0;
    if (blocksNeeded > m_Blocks.size())
    {
        m_Blocks.resize(static_cast<size_t>(blocksNeeded));
        if (m_Blocks.size() < blocksNeeded)
            return 0;
    }

    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint64_t done = 0;
    while (done < length)
    {
        uint64_t at = position + done;
        size_t block = static_cast<size_t>(at / m_BlockSize);
        uint32_t offset = static_cast<uint32_t>(at % m_BlockSize);
        uint64_t piece = m_BlockSize - offset;
        if (piece > length - done)
            piece = length - done;
        if (m_Blocks[block] == nullptr)
        {
            // Zeroed, so that the parts of a block nobody wrote still read as zeros.
            m_Blocks[block] = static_cast<uint8_t*>(CallocWithLabel(1, m_BlockSize, 16, m_Label, 0, __FILE__, __LINE__));
            if (m_Blocks[block] == nullptr)
                break;
        }
        memcpy(m_Blocks[block] + offset, in + done, static_cast<size_t>(piece));
        done += piece;
    }
    if (position + done > m_Size)
        m_Size = position + done;
    return done;
}

void BlockMemoryFileData::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size < m_Size)
    {
        // Bytes cut off must read as zeros when the file grows again, so the blocks beyond the new
        // end go and the tail of the last kept block is cleared.
        size_t keptBlocks = static_cast<size_t>(size / m_BlockSize + (size % m_BlockSize != 0 ? 1 : 0));
        FreeBlocksFrom(keptBlocks);
        uint32_t tail = static_cast<uint32_t>(size % m_BlockSize);
        if (tail != 0 && keptBlocks > 0 && keptBlocks <= m_Blocks.size() && m_Blocks[keptBlocks - 1] != nullptr)
            memset(m_Blocks[keptBlocks - 1] + tail, 0, m_BlockSize - tail);
    }
    m_Size = size;
}

uint64_t BlockMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

MemoryFileData* BlockMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    BlockMemoryFileData* copy = ZANTH_NEW(BlockMemoryFileData, kMemFile)(m_Label, m_BlockSize);
    copy->m_Blocks.resize(m_Blocks.size());
    if (copy->m_Blocks.size() != m_Blocks.size())
        return copy;
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        if (m_Blocks[i] == nullptr)
            continue;
        copy->m_Blocks[i] = static_cast<uint8_t*>(MallocWithLabel(m_BlockSize, 16, m_Label, 0, __FILE__, __LINE__));
        if (copy->m_Blocks[i] == nullptr)
            break;
        memcpy(copy->m_Blocks[i], m_Blocks[i], m_BlockSize);
    }
    copy->m_Size = m_Size;
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Contiguous contents

ContiguousMemoryFileData::ContiguousMemoryFileData(MemoryLabel label, void* buffer, uint64_t size, bool takeOwnership)
    : m_Buffer(static_cast<uint8_t*>(buffer)), m_Size(buffer != nullptr ? size : 0), m_Capacity(buffer != nullptr ? size : 0),
      m_Label(label), m_OwnsBuffer(takeOwnership)
{
}

ContiguousMemoryFileData::~ContiguousMemoryFileData()
{
    if (m_OwnsBuffer && m_Buffer != nullptr)
        FreeWithLabel(m_Buffer, m_Label);
}

bool ContiguousMemoryFileData::LockMemory(void** memory)
{
    m_Mutex.Lock();
    *memory = m_Size != 0 ? m_Buffer : nullptr;
    return true;
}

void ContiguousMemoryFileData::UnlockMemory(void*)
{
    m_Mutex.Unlock();
}

uint64_t ContiguousMemoryFileData::ReadAt(uint64_t position, uint64_t length, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    uint64_t count = length < m_Size - position ? length : m_Size - position;
    memcpy(buffer, m_Buffer + position, static_cast<size_t>(count));
    return count;
}

uint64_t ContiguousMemoryFileData::WriteAt(uint64_t position, uint64_t length, const void* data)
{
    Mutex::AutoLock lock(m_Mutex);
    // The buffer is the caller's and has no room past its size.
    if (position >= m_Capacity)
        return 0;
    uint64_t count = length < m_Capacity - position ? length : m_Capacity - position;
    if (position > m_Size)
        memset(m_Buffer + m_Size, 0, static_cast<size_t>(position - m_Size));
    memcpy(m_Buffer + position, data, static_cast<size_t>(count));
    if (position + count > m_Size)
        m_Size = position + count;
    return count;
}

void ContiguousMemoryFileData::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size > m_Capacity)
        size = m_Capacity;
    if (size > m_Size)
        memset(m_Buffer + m_Size, 0, static_cast<size_t>(size - m_Size));
    m_Size = size;
}

uint64_t ContiguousMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

MemoryFileData* ContiguousMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    BlockMemoryFileData* copy = ZANTH_NEW(BlockMemoryFileData, kMemFile)(m_Label, BlockMemoryFileData::kDefaultBlockSize);
    if (m_Size != 0)
        copy->WriteAt(0, m_Size, m_Buffer);
    return copy;
}
