#include "Runtime/Serialize/MemoryCacheReader.h"

#include "Runtime/Serialize/SerializationMessages.h"

void MemoryCacheReader::DirectRead(void* destination, uint32_t position, uint32_t count)
{
    size_t size = m_Source->size();
    if (position >= size || count == 0)
        return;
    size_t available = size - position;
    memcpy(destination, m_Source->data() + position, count < available ? count : available);
}

void MemoryCacheReader::LockCacheBlock(int block, const uint8_t** begin, const uint8_t** end)
{
    size_t size = m_Source->size();
    size_t offset = static_cast<size_t>(block < 0 ? 0 : block) * kBlockSize;
    ++m_LockCount;
    if (block < 0 || offset >= size)
    {
        *begin = nullptr;
        *end = nullptr;
        return;
    }
    size_t length = size - offset < kBlockSize ? size - offset : size_t(kBlockSize);
    *begin = m_Source->data() + offset;
    *end = *begin + length;
}

void MemoryCacheReader::UnlockCacheBlock(int block)
{
    (void)block;
    --m_LockCount;
}

std::string MemoryCacheReader::GetPathName() const
{
    return kMemoryStreamPathName;
}
