#include "Runtime/Utilities/UTF16Buffer.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cstring>

namespace
{
const size_t kUTF16BufferAlignment = 16;

UTF16* AllocateUTF16Units(size_t count, MemoryLabel label)
{
    if (count > size_t(-1) / sizeof(UTF16))
        return nullptr;
    return static_cast<UTF16*>(MallocWithLabel(count * sizeof(UTF16), kUTF16BufferAlignment, label, 0, __FILE__, __LINE__));
}
}

UTF16Buffer::UTF16Buffer(UTF16Buffer&& other) noexcept
    : m_Data(other.m_Data), m_Length(other.m_Length), m_Owned(other.m_Owned), m_Label(other.m_Label)
{
    other.m_Data = nullptr;
    other.m_Length = 0;
    other.m_Owned = false;
}

UTF16Buffer::~UTF16Buffer()
{
    FreeIfOwned(*this);
}

void UTF16Buffer::SetText(const char* text)
{
    UTF8ToUTF16Buffer(*this, text, kMemUTF16String);
}

void UTF16Buffer::CopyFrom(const UTF16Buffer& other, MemoryLabel label)
{
    if (&other == this)
        return;
    FreeIfOwned(*this);
    m_Label = label;
    if (other.m_Length == 0)
        return;
    UTF16* units = AllocateUTF16Units(other.m_Length, label);
    if (units == nullptr)
        return;
    memcpy(units, other.m_Data, other.m_Length * sizeof(UTF16));
    m_Data = units;
    m_Length = other.m_Length;
    m_Owned = true;
}

void UTF16Buffer::Assign(const UTF16* units, size_t length)
{
    // The units may be this buffer's own: copy before freeing.
    UTF16* copy = nullptr;
    if (length != 0 && units != nullptr)
    {
        copy = AllocateUTF16Units(length, m_Label);
        if (copy == nullptr)
            return;
        memcpy(copy, units, length * sizeof(UTF16));
    }
    FreeIfOwned(*this);
    if (copy != nullptr)
    {
        m_Data = copy;
        m_Length = length;
        m_Owned = true;
    }
}

void UTF16Buffer::Adopt(UTF16* units, size_t length)
{
    if (units == m_Data && m_Owned)
    {
        m_Length = length;
        return;
    }
    FreeIfOwned(*this);
    m_Data = units;
    m_Length = units != nullptr ? length : 0;
    m_Owned = units != nullptr;
}

void UTF8ToUTF16Buffer(UTF16Buffer& buffer, const char* text, MemoryLabel label)
{
    FreeIfOwned(buffer);
    buffer.m_Label = label;
    size_t byteLength = text != nullptr ? strlen(text) : 0;
    if (byteLength == 0)
        return;
    UTF16* units = AllocateUTF16Units(byteLength, label);
    if (units == nullptr)
        return;
    size_t written = 0;
    UTF8ToUTF16(text, byteLength, units, &written);
    buffer.m_Data = units;
    buffer.m_Length = written;
    buffer.m_Owned = true;
}

void FreeIfOwned(UTF16Buffer& buffer)
{
    if (buffer.m_Owned && buffer.m_Data != nullptr)
        FreeWithLabel(buffer.m_Data, buffer.m_Label);
    buffer.m_Data = nullptr;
    buffer.m_Length = 0;
    buffer.m_Owned = false;
}
