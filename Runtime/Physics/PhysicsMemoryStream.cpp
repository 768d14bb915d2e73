#include "Runtime/Physics/PhysicsMemoryStream.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cstring>

namespace
{
constexpr size_t kStreamAlignment = 16;
constexpr uint32_t kStreamGrowth = 4096;

uint8_t* AllocateStreamBytes(uint32_t size)
{
    return static_cast<uint8_t*>(MallocWithLabel(size, kStreamAlignment, kMemFile, 0, __FILE__, __LINE__));
}
} // namespace

PhysicsMemoryStream::PhysicsMemoryStream(uint8_t* bytes, uint32_t size)
    : m_OwnsBuffer(bytes == nullptr), m_ReadPosition(0), m_WritePosition(0), m_Size(size), m_Buffer(bytes)
{
    if (m_OwnsBuffer)
    {
        m_Buffer = AllocateStreamBytes(size);
        if (m_Buffer == nullptr)
            m_Size = 0;
    }
}

PhysicsMemoryStream::~PhysicsMemoryStream()
{
    if (m_OwnsBuffer && m_Buffer != nullptr)
        FreeWithLabel(m_Buffer, kMemFile);
}

uint32_t PhysicsMemoryStream::write(const void* source, uint32_t count)
{
    // In 64 bits: neither the end of the write nor twice a large count may wrap.
    const uint64_t end = uint64_t(m_WritePosition) + count;
    if (end >= m_Size)
    {
        const uint64_t increment = count <= kStreamGrowth ? kStreamGrowth : 2 * uint64_t(count);
        const uint64_t grown = uint64_t(m_Size) + increment;
        if (grown > UINT32_MAX)
            return 0;
        uint8_t* buffer = AllocateStreamBytes(uint32_t(grown));
        if (buffer == nullptr)
            return 0;
        if (m_WritePosition > 0)
            std::memcpy(buffer, m_Buffer, m_WritePosition);
        if (m_OwnsBuffer && m_Buffer != nullptr)
            FreeWithLabel(m_Buffer, kMemFile);
        m_Buffer = buffer;
        m_Size = uint32_t(grown);
        m_OwnsBuffer = true;
    }
    if (count > 0)
        std::memcpy(m_Buffer + m_WritePosition, source, count);
    m_WritePosition = uint32_t(end);
    return count;
}

uint32_t PhysicsMemoryStream::read(void* destination, uint32_t count)
{
    const uint32_t limit = m_OwnsBuffer ? m_WritePosition : m_Size;
    if (m_ReadPosition >= limit)
        return 0;
    const uint64_t end = uint64_t(m_ReadPosition) + count;
    const uint32_t n = end > limit ? limit - m_ReadPosition : count;
    if (n > 0)
        std::memcpy(destination, m_Buffer + m_ReadPosition, n);
    m_ReadPosition += n;
    return n;
}
