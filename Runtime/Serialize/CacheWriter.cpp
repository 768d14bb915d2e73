#include "Runtime/Serialize/CacheWriter.h"

#include "Runtime/Logging/Log.h"

#include <cstring>

void* CacheWriterBase::GetAddressOfMemory()
{
    EmitLogMessage("GetAddressOfMemory called on CacheWriterBase which does not support it", 0, "", 0,
                   kLogModeError, 0, 0, 0);
    return nullptr;
}

CachedWriter::CachedWriter()
    : m_Cursor(nullptr), m_BlockBegin(nullptr), m_BlockEnd(nullptr), m_Block(-1), m_Cache(nullptr)
{
}

void CachedWriter::InitWrite(CacheWriterBase& cache)
{
    m_Cache = &cache;
    m_Block = 0;
    m_Cache->LockCacheBlock(m_Block, &m_BlockBegin, &m_BlockEnd);
    m_Cursor = m_BlockBegin;
}

void CachedWriter::Write(const void* data, uint32_t size)
{
    const uint8_t* source = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        uint32_t room = static_cast<uint32_t>(m_BlockEnd - m_Cursor);
        uint32_t chunk = size < room ? size : room;
        memcpy(m_Cursor, source, chunk);
        m_Cursor += chunk;
        source += chunk;
        size -= chunk;
        if (m_Cursor == m_BlockEnd)
            MoveToNextBlock();
    }
}

uint32_t CachedWriter::GetPosition() const
{
    return static_cast<uint32_t>(m_Cursor - m_BlockBegin) +
           static_cast<uint32_t>(m_Block) * static_cast<uint32_t>(m_Cache->GetCacheBlockSize());
}

bool CachedWriter::CompleteWriting()
{
    uint32_t position = GetPosition();
    m_Cache->UnlockCacheBlock(m_Block);
    return m_Cache->CompleteWriting(position);
}

void CachedWriter::MoveToNextBlock()
{
    m_Cache->UnlockCacheBlock(m_Block);
    ++m_Block;
    m_Cache->LockCacheBlock(m_Block, &m_BlockBegin, &m_BlockEnd);
    m_Cursor = m_BlockBegin;
}
