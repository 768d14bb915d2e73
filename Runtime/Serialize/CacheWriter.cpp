#include "Runtime/Serialize/CacheWriter.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/SerializationMessages.h"

namespace
{
// Where a cache gives no memory for a block, the cursor and the block's ends point here, so that the
// fast paths' arithmetic stays on a real object; the block is empty, so nothing is ever written here.
uint8_t g_NoBlockBytes[4];

// Locks the block; a block the cache could not give becomes the empty one above. False then.
bool LockWritableBlock(CacheWriterBase& cache, int block, uint8_t*& begin, uint8_t*& end)
{
    cache.LockCacheBlock(block, &begin, &end);
    if (begin != nullptr)
        return true;
    begin = end = g_NoBlockBytes;
    return false;
}
} // namespace

void* CacheWriterBase::GetAddressOfMemory()
{
    EmitLogMessage(kWriterAddressOfMemoryUnsupported, 0, "", 0, kSerializeLogModeError, 0, 0, 0);
    return nullptr;
}

CachedWriter::CachedWriter()
    : m_Cursor(nullptr), m_BlockBegin(nullptr), m_BlockEnd(nullptr), m_Block(-1), m_Cache(nullptr), m_BlockSize(0),
      m_LostBytes(false)
{
}

void CachedWriter::InitWrite(CacheWriterBase& cache)
{
    m_Cache = &cache;
    m_BlockSize = static_cast<uint32_t>(cache.GetCacheBlockSize());
    m_Block = 0;
    m_LostBytes = !LockWritableBlock(cache, m_Block, m_BlockBegin, m_BlockEnd);
    m_Cursor = m_BlockBegin;
}

void CachedWriter::WriteSlow(const void* data, uint32_t size)
{
    // A write larger than a block is against the contract of Write; it is served block by block.
    if (size > m_BlockSize)
    {
        WriteLarge(data, size);
        return;
    }
    if (m_LostBytes)
        return;
    const uint8_t* source = static_cast<const uint8_t*>(data);
    uint32_t room = static_cast<uint32_t>(m_BlockEnd - m_Cursor);
    uint32_t head = size < room ? size : room;
    if (head > 0)
        memcpy(m_Cursor, source, head);

    uint32_t target = GetPosition() + size;
    int targetBlock = static_cast<int>(target / m_BlockSize);
    if (targetBlock != m_Block)
        MoveToBlock(targetBlock);
    if (m_LostBytes)
        return;
    m_Cursor = m_BlockBegin + (target - static_cast<uint32_t>(m_Block) * m_BlockSize);
    if (size > head)
        memcpy(m_BlockBegin, source + head, size - head);
}

void CachedWriter::WriteLarge(const void* data, uint32_t size)
{
    // An empty raw block may come with no buffer at all, and memcpy must never see a null pointer.
    if (size == 0)
        return;
    if (m_Cursor + size < m_BlockEnd)
    {
        memcpy(m_Cursor, data, size);
        m_Cursor += size;
        return;
    }
    const uint8_t* source = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        uint32_t piece = size < m_BlockSize ? size : m_BlockSize;
        Write(source, piece);
        source += piece;
        size -= piece;
    }
}

void CachedWriter::Align()
{
    uint32_t padding = (4 - static_cast<uint32_t>(m_Cursor - m_BlockBegin) % 4) % 4;
    const uint8_t zero = 0;
    for (uint32_t i = 0; i < padding && !m_LostBytes; ++i)
    {
        if (m_Cursor + 1 < m_BlockEnd)
            *m_Cursor++ = 0;
        else
            Write(&zero, 1);
    }
}

bool CachedWriter::CompleteWriting()
{
    uint32_t position = GetPosition();
    m_Cache->UnlockCacheBlock(m_Block);
    bool completed = m_Cache->CompleteWriting(position);
    return completed && !m_LostBytes;
}

void CachedWriter::MoveToBlock(int block)
{
    m_Cache->UnlockCacheBlock(m_Block);
    m_Block = block;
    if (!LockWritableBlock(*m_Cache, m_Block, m_BlockBegin, m_BlockEnd))
        m_LostBytes = true;
    m_Cursor = m_BlockBegin;
}
