#include "Runtime/Serialize/MemoryCacheWriter.h"

#include "Runtime/Serialize/SerializationMessages.h"

bool MemoryCacheWriter::CompleteWriting(uint32_t size)
{
    dynamic_array<uint8_t>& target = *m_Target;
    if (size < target.size())
        target.resize_uninitialized(size);
    else if (size > target.size())
        target.resize(size);
    if (target.owns_data() && target.capacity() > target.size())
    {
        // The array has no shrinking operation of its own: the bytes move into an exact block.
        dynamic_array<uint8_t> exact(target.get_memory_label());
        exact.resize_uninitialized(target.size());
        if (exact.size() == target.size())
        {
            if (!exact.empty())
                memcpy(exact.data(), target.data(), exact.size());
            target.swap(exact);
        }
    }
    return true;
}

void MemoryCacheWriter::LockCacheBlock(int block, uint8_t** begin, uint8_t** end)
{
    dynamic_array<uint8_t>& target = *m_Target;
    size_t blockStart = static_cast<size_t>(block < 0 ? 0 : block) * kBlockSize;
    size_t needed = blockStart + kBlockSize;
    if (target.size() < needed)
    {
        if (needed > target.capacity())
        {
            size_t doubled = target.capacity() * 2;
            target.reserve(doubled > needed ? doubled : needed);
        }
        // Every byte up to the final size is written before completion, so new bytes need no zeroing.
        target.resize_uninitialized(needed);
    }
    if (target.size() < needed)
    {
        // Out of memory (already reported): the writer gets an empty block and its writes go nowhere.
        *begin = nullptr;
        *end = nullptr;
    }
    else
    {
        *begin = target.data() + blockStart;
        *end = *begin + kBlockSize;
    }
    ++m_LockCount;
}

void MemoryCacheWriter::UnlockCacheBlock(int block)
{
    (void)block;
    --m_LockCount;
}

std::string MemoryCacheWriter::GetPathName() const
{
    return kMemoryStreamPathName;
}
