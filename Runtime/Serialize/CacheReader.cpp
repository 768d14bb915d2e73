#include "Runtime/Serialize/CacheReader.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/SerializationMessages.h"

namespace
{
// Where a cache gives no memory for a block (one past its contents), the cursor points here, so that
// its arithmetic always stays on a real object.
const uint8_t kNoBlockBytes[4] = {};

uint32_t MinUInt32(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}
}

const void* CacheReaderBase::GetAddressOfMemory()
{
    EmitLogMessage(kReaderAddressOfMemoryUnsupported, 0, "", 0, kSerializeLogModeError, 0, 0, 0);
    return nullptr;
}

CachedReader::CachedReader()
    : m_Cursor(kNoBlockBytes), m_BlockBegin(kNoBlockBytes), m_BlockEnd(kNoBlockBytes), m_Cache(nullptr), m_Block(-1),
      m_BlockSize(0), m_FileLength(0), m_RangeStart(0), m_RangeEnd(0), m_BlockPosition(0), m_PositionLimit(0),
      m_OutOfBounds(false),
      m_ActiveResourceImages{nullptr, nullptr, nullptr}
{
}

static_assert(kResourceImageCount == 3, "a reader holds the three images of a file");

void CachedReader::SetActiveResourceImages(const ResourceImageGroup& group)
{
    for (int i = 0; i < kResourceImageCount; ++i)
        m_ActiveResourceImages[i] = group.resourceImages[i];
}

const uint8_t* CachedReader::GetResourceImageData(int index, uint32_t offset, uint32_t size)
{
    ResourceImage* image = index >= 0 && index < kResourceImageCount ? m_ActiveResourceImages[index] : nullptr;
    if (image == nullptr)
    {
        std::string message = kResourceImageMissingPrefix;
        message += m_Cache != nullptr ? m_Cache->GetPathName() : std::string();
        message += kResourceImageMissingSuffix;
        EmitLogMessage(message.c_str(), 0, "", 0, kSerializeLogModeError, 0, 0, 0);
        return nullptr;
    }
    // Offsets and sizes come from object data: a range outside the image is damage, not a pointer.
    if (uint64_t(offset) + size > image->GetSize() || image->GetData() == nullptr)
    {
        std::string message = kCorruptedFilePrefix;
        message += m_Cache != nullptr ? m_Cache->GetPathName() : std::string();
        message += kCorruptedFileSuffix;
        EmitLogMessage(message.c_str(), 0, "", 0, kSerializeLogModeAssertion, 0, 0, 0);
        return nullptr;
    }
    return image->GetData() + offset;
}

void CachedReader::InitRead(CacheReaderBase& cache, uint32_t position, uint32_t size)
{
    m_Cache = &cache;
    m_BlockSize = static_cast<uint32_t>(cache.GetCacheBlockSize());
    m_FileLength = cache.GetFileLength();
    m_RangeStart = position;
    // A window reaching past 4 GiB ends at the last representable position.
    uint64_t rangeEnd = uint64_t(position) + size;
    m_RangeEnd = rangeEnd > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(rangeEnd);
    m_PositionLimit = MinUInt32(m_RangeEnd, m_FileLength);

    LockBlock(static_cast<int>(position / m_BlockSize));
    uint32_t blockStart = static_cast<uint32_t>(m_Block) * m_BlockSize;
    m_Cursor = m_BlockBegin + (position - blockStart);
    // Only this first block is clamped to the window; later blocks are used as the cache gives them.
    uint32_t windowInBlock = m_RangeEnd - blockStart;
    if (static_cast<uintptr_t>(m_BlockEnd - m_BlockBegin) > windowInBlock)
        m_BlockEnd = m_BlockBegin + windowInBlock;

    if (m_OutOfBounds)
    {
        // A reader bound again after damage keeps yielding zeros.
        if (m_Cursor < m_BlockEnd)
            m_BlockEnd = m_Cursor;
        return;
    }
    if (!CheckBounds(position, 0))
        return;
    MoveTo(position);
}

void CachedReader::ReadSlow(void* buffer, uint32_t size)
{
    uint8_t* destination = static_cast<uint8_t*>(buffer);
    if (m_OutOfBounds)
    {
        memset(destination, 0, size);
        return;
    }
    // A read larger than a block is against the contract of Read; it is served as a large read.
    if (size > m_BlockSize)
    {
        ReadLargeSlow(buffer, size);
        return;
    }
    uint32_t position = GetPosition();
    if (!CheckBounds(position, size))
    {
        memset(destination, 0, size);
        return;
    }
    // After an align past a short block or a direct read the cursor lies outside the locked block.
    if (m_Cursor < m_BlockBegin || m_Cursor > m_BlockEnd)
        MoveTo(position);

    const uint8_t* spanEnd = m_Cursor + size;
    if (spanEnd <= m_BlockEnd)
    {
        memcpy(destination, m_Cursor, size);
        m_Cursor = spanEnd;
        return;
    }

    // The read crosses into the next block. It is at most one block long and lies inside the cache,
    // so its end is in the block after the locked one; bytes that a short block does not provide
    // read as zero. A cursor past what a short or absent block gives (a read that ended there) has
    // no bytes of it left to copy.
    uint32_t head = m_Cursor < m_BlockEnd ? static_cast<uint32_t>(m_BlockEnd - m_Cursor) : 0;
    memcpy(destination, m_Cursor, head);
    uint32_t endPosition = position + size;
    uint32_t nextStart = static_cast<uint32_t>(m_Block + 1) * m_BlockSize;
    if (position + head < nextStart)
    {
        uint32_t missing = (endPosition < nextStart ? endPosition : nextStart) - (position + head);
        memset(destination + head, 0, missing);
    }
    if (endPosition <= nextStart)
    {
        m_Cursor = m_BlockBegin + (endPosition - static_cast<uint32_t>(m_Block) * m_BlockSize);
        return;
    }
    m_Cache->UnlockCacheBlock(m_Block);
    LockBlock(m_Block + 1);
    uint32_t tail = endPosition - nextStart;
    uint32_t available = static_cast<uint32_t>(m_BlockEnd - m_BlockBegin);
    uint32_t copied = tail < available ? tail : available;
    memcpy(destination + (nextStart - position), m_BlockBegin, copied);
    if (copied < tail)
        memset(destination + (nextStart - position) + copied, 0, tail - copied);
    m_Cursor = m_BlockBegin + tail;
}

void CachedReader::ReadLargeSlow(void* buffer, uint32_t size)
{
    uint8_t* destination = static_cast<uint8_t*>(buffer);
    if (m_OutOfBounds || !CheckBounds(GetPosition(), size))
    {
        memset(destination, 0, size);
        return;
    }

    uint32_t position = GetPosition();
    uint32_t toBoundary = (m_BlockSize - position % m_BlockSize) % m_BlockSize;
    if (toBoundary != 0)
    {
        uint32_t head = MinUInt32(size, toBoundary);
        Read(destination, head);
        destination += head;
        size -= head;
        position += head;
    }

    uint32_t reachable = MinUInt32(m_FileLength, position + size);
    uint32_t wholeBlocks = reachable > position ? (reachable - position) / m_BlockSize : 0;
    if (wholeBlocks > 0)
    {
        uint32_t bytes = wholeBlocks * m_BlockSize;
        m_Cache->DirectRead(destination, position, bytes);
        destination += bytes;
        size -= bytes;
        position += bytes;
        // Relocking at once keeps the cursor inside a real block; the next read needs that block anyway.
        MoveTo(position);
    }

    while (size > 0)
    {
        uint32_t piece = MinUInt32(size, m_BlockSize);
        Read(destination, piece);
        destination += piece;
        size -= piece;
    }
}

void CachedReader::SkipSlow(uint32_t size)
{
    if (m_OutOfBounds)
        return;
    uint32_t target = GetPosition() + size;
    if (CheckBounds(target, 0))
        MoveTo(target);
}

void CachedReader::SetAbsolutePosition(uint32_t position)
{
    if (m_OutOfBounds)
        return;
    if (CheckBounds(position, 0))
        MoveTo(position);
}

uint32_t CachedReader::End()
{
    uint32_t position = GetPosition();
    if (!m_OutOfBounds)
        CheckBounds(position, 0);
    if (m_Cache != nullptr && m_Block >= 0)
        m_Cache->UnlockCacheBlock(m_Block);
    m_Block = -1;
    return position;
}

uint32_t CachedReader::GetBytesRemaining() const
{
    if (m_OutOfBounds || m_Cache == nullptr)
        return 0;
    uint32_t limit = MinUInt32(m_RangeEnd, m_FileLength);
    uint32_t position = GetPosition();
    if (position < m_RangeStart || position >= limit)
        return 0;
    return limit - position;
}

bool CachedReader::RequireBytesSlow(uint64_t size)
{
    if (m_OutOfBounds)
        return false;
    if (size <= GetBytesRemaining())
        return true;
    if (m_Cache == nullptr)
        return false;
    // The read reaches past the window or the cache, so at least one bound test fails and reports.
    CheckBounds(GetPosition(), size);
    return false;
}

bool CachedReader::CheckBounds(uint32_t position, uint64_t size)
{
    // Sizes come from stored counts and may be anything: the end saturates instead of wrapping.
    uint64_t end = size > ~uint64_t(0) - position ? ~uint64_t(0) : uint64_t(position) + size;
    bool inside = true;
    if (end > m_FileLength)
    {
        ReportOutOfBounds();
        inside = false;
    }
    if (end > m_RangeEnd)
    {
        ReportOutOfBounds();
        inside = false;
    }
    if (position < m_RangeStart)
    {
        ReportOutOfBounds();
        inside = false;
    }
    return inside;
}

void CachedReader::ReportOutOfBounds()
{
    std::string message = kCorruptedFilePrefix;
    message += m_Cache->GetPathName();
    message += kCorruptedFileSuffix;
    EmitLogMessage(message.c_str(), 0, "", 0, kSerializeLogModeAssertion, 0, 0, 0);
    m_OutOfBounds = true;
    // The fast paths do not test the flag; ending the block at the cursor sends every later read to
    // the slow path, which yields zeros, instead of letting smaller reads return the bytes of fields
    // that the failed read did not pass.
    if (m_Cursor < m_BlockEnd)
        m_BlockEnd = m_Cursor;
}

void CachedReader::MoveTo(uint32_t position)
{
    int block = static_cast<int>(position / m_BlockSize);
    if (block != m_Block)
    {
        m_Cache->UnlockCacheBlock(m_Block);
        LockBlock(block);
    }
    m_Cursor = m_BlockBegin + (position - static_cast<uint32_t>(m_Block) * m_BlockSize);
}

void CachedReader::LockBlock(int block)
{
    m_Block = block;
    m_BlockPosition = static_cast<uint32_t>(block) * m_BlockSize;
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    m_Cache->LockCacheBlock(block, &begin, &end);
    if (begin == nullptr || end < begin)
        begin = end = kNoBlockBytes;
    m_BlockBegin = begin;
    m_BlockEnd = end;
}
