#include "Runtime/Allocator/GrowableBuffer.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cstring>

bool GrowableBuffer::Init(MemoryLabel label, size_t capacity, size_t growthStep)
{
    m_Label = label;
    m_Size = 0;
    m_GrowthStep = growthStep;
    m_Data = static_cast<uint8_t*>(MallocWithLabel(capacity, kAlignment, label, 0, __FILE__, __LINE__));
    m_Capacity = m_Data != nullptr ? capacity : 0;
    return m_Data != nullptr;
}

bool GrowableBuffer::CopyFrom(const GrowableBuffer& other)
{
    if (&other == this)
        return true;
    Free();
    m_Label = other.m_Label;
    m_GrowthStep = other.m_GrowthStep;
    m_Data = static_cast<uint8_t*>(MallocWithLabel(other.m_Capacity, kAlignment, m_Label, 0, __FILE__, __LINE__));
    if (m_Data == nullptr)
    {
        m_Capacity = 0;
        m_Size = 0;
        return false;
    }
    m_Capacity = other.m_Capacity;
    m_Size = other.m_Size;
    if (m_Size != 0)
        memcpy(m_Data, other.m_Data, m_Size);
    return true;
}

void GrowableBuffer::Free()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, m_Label);
    m_Data = nullptr;
    m_Capacity = 0;
    m_Size = 0;
}

bool GrowableBuffer::Grow(size_t from, size_t to)
{
    size_t needed = to > from ? to - from : 0;
    size_t step = needed > m_GrowthStep ? needed : m_GrowthStep;
    if (step > size_t(-1) - m_Capacity)
        return false;
    size_t capacity = m_Capacity + step;
    uint8_t* data = static_cast<uint8_t*>(ReallocWithLabel(m_Data, capacity, kAlignment, m_Label, 0, __FILE__, __LINE__));
    if (data == nullptr)
        return false;
    m_Data = data;
    m_Capacity = capacity;
    return true;
}
