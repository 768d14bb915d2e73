#include "Runtime/Serialize/MemoryStream.h"

namespace
{
const char kMemoryStreamName[] = "MemoryStream";
}

MemoryStream::MemoryStream(MemoryLabel blockLabel, MemoryLabel tableLabel, size_t tableCapacity)
    : m_Length(0), m_LockCount(0), m_BlockLabel(blockLabel), m_Blocks(tableLabel)
{
    m_Blocks.reserve(tableCapacity);
}

MemoryStream::MemoryStream(MemoryLabel blockLabel, MemoryLabel tableLabel, uint8_t** tableBuffer, size_t tableCapacity)
    : m_Length(0), m_LockCount(0), m_BlockLabel(blockLabel), m_Blocks(tableLabel)
{
    m_Blocks.assign_external(tableBuffer, 0, tableCapacity);
}

MemoryStream::~MemoryStream()
{
    for (uint8_t* block : m_Blocks)
        FreeWithLabel(block, m_BlockLabel);
    // A table buffer that belongs to someone else is only let go.
    m_Blocks.free_memory();
}

bool MemoryStream::SetLength(uint32_t length)
{
    m_Length = length;
    ResizeBlockTable((static_cast<size_t>(length) >> 8) + 1);
    return true;
}

void MemoryStream::LockBlock(int block, uint8_t** begin, uint8_t** end)
{
    // A negative index is a caller's error; it locks block 0 rather than reading before the table.
    size_t index = block < 0 ? 0 : static_cast<size_t>(block);
    if (index + 1 > m_Blocks.size())
        ResizeBlockTable(index + 1);
    *begin = index < m_Blocks.size() ? m_Blocks[index] : nullptr;
    *end = *begin != nullptr ? *begin + kBlockSize : nullptr;
    ++m_LockCount;
}

void MemoryStream::UnlockCacheBlock(int block)
{
    (void)block;
    --m_LockCount;
}

std::string MemoryStream::GetPathName() const
{
    return kMemoryStreamName;
}

void MemoryStream::ResizeBlockTable(size_t count)
{
    size_t oldCount = m_Blocks.size();
    for (size_t i = count; i < oldCount; ++i)
        FreeWithLabel(m_Blocks[i], m_BlockLabel);
    if (count > m_Blocks.capacity())
    {
        // The table grows like a pushed array: doubling when that suffices, else to exactly count.
        size_t doubled = m_Blocks.capacity() * 2;
        if (!m_Blocks.reserve(doubled >= count ? doubled : count))
            count = oldCount;
    }
    m_Blocks.resize(count, nullptr);
    for (size_t i = oldCount; i < count; ++i)
        m_Blocks[i] = static_cast<uint8_t*>(MallocWithLabel(kBlockSize, 16, m_BlockLabel, 0, __FILE__, __LINE__));
}
