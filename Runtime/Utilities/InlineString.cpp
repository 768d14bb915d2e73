#include "Runtime/Utilities/InlineString.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <cstdio>
#include <cstring>

namespace
{
const char kInlineStringTooLongText[] = "InlineString: text of %zu characters exceeds the length limit";
const size_t kHeapTextAlignment = 16;

char* AllocateInlineStringText(size_t capacity, MemoryLabel label)
{
    return static_cast<char*>(MallocWithLabel(capacity + 1, kHeapTextAlignment, label, 0, __FILE__, __LINE__));
}

bool InlineStringLengthFits(size_t length)
{
    if (length <= InlineString::kMaxLength)
        return true;
    char message[128];
    snprintf(message, sizeof(message), kInlineStringTooLongText, length);
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
    return false;
}

size_t SafeStrlen(const char* text)
{
    return text != nullptr ? strlen(text) : 0;
}
}

InlineString::InlineString(const char* text) : InlineString(kMemString)
{
    CopyConstruct(text, SafeStrlen(text));
}

InlineString::InlineString(const char* text, MemoryLabel label) : InlineString(label)
{
    CopyConstruct(text, SafeStrlen(text));
}

InlineString::InlineString(const char* text, size_t length, MemoryLabel label) : InlineString(label)
{
    CopyConstruct(text, length);
}

InlineString::InlineString(const InlineString& other) : InlineString(other.m_Label)
{
    if (other.is_borrowed())
        assign_external(other.m_Text, other.m_Length);
    else
        CopyConstruct(other.c_str(), other.m_Length);
}

InlineString::InlineString(const InlineString& other, MemoryLabel label) : InlineString(label)
{
    if (other.is_borrowed())
        assign_external(other.m_Text, other.m_Length);
    else
        CopyConstruct(other.c_str(), other.m_Length);
}

InlineString::InlineString(InlineString&& other) noexcept
    : m_Text(other.m_Text), m_Area(other.m_Area), m_Length(other.m_Length), m_Label(other.m_Label)
{
    other.m_Text = nullptr;
    other.m_Length = 0;
    other.m_Area.inlineText[0] = '\0';
}

InlineString& InlineString::operator=(InlineString&& other) noexcept
{
    if (this == &other)
        return *this;
    // A heap block can change hands only between strings of one label, since it is freed with it.
    if (other.OwnsHeapText() && other.m_Label == m_Label)
    {
        FreeHeapText();
        m_Text = other.m_Text;
        m_Area = other.m_Area;
        m_Length = other.m_Length;
        other.m_Text = nullptr;
        other.m_Length = 0;
        other.m_Area.inlineText[0] = '\0';
        return *this;
    }
    return assign(other);
}

void InlineString::CopyConstruct(const char* text, size_t length)
{
    if (length == 0 || text == nullptr || !InlineStringLengthFits(length))
        return;
    if (length > kInlineCapacity)
    {
        char* block = AllocateInlineStringText(length, m_Label);
        if (block == nullptr)
            return;
        m_Text = block;
        m_Area.capacity = static_cast<uint32_t>(length);
    }
    char* target = WritableText();
    memcpy(target, text, length);
    target[length] = '\0';
    m_Length = static_cast<uint32_t>(length);
}

InlineString& InlineString::assign(const InlineString& other)
{
    if (this == &other)
        return *this;
    if (other.is_borrowed())
    {
        assign_external(other.m_Text, other.m_Length);
        return *this;
    }
    return assign(other.c_str(), other.m_Length);
}

InlineString& InlineString::assign(const char* text)
{
    return assign(text, SafeStrlen(text));
}

InlineString& InlineString::assign(const char* text, size_t length)
{
    if (text == nullptr)
        length = 0;
    if (length != 0 && IsInsideOwnText(text))
    {
        char* own = WritableText();
        size_t available = static_cast<size_t>(own + m_Length - text);
        if (length > available)
            length = available;
        memmove(own, text, length);
        own[length] = '\0';
        m_Length = static_cast<uint32_t>(length);
        return *this;
    }
    if (!InlineStringLengthFits(length))
        return *this;

    // A borrowed text is never written through: the string takes storage of its own.
    if (is_borrowed() || capacity() < length)
    {
        char* block = nullptr;
        if (length > kInlineCapacity)
        {
            block = AllocateInlineStringText(length, m_Label);
            if (block == nullptr)
                return *this;
        }
        FreeHeapText();
        m_Text = block;
        if (block != nullptr)
            m_Area.capacity = static_cast<uint32_t>(length);
    }
    char* target = WritableText();
    if (length != 0)
        memcpy(target, text, length);
    target[length] = '\0';
    m_Length = static_cast<uint32_t>(length);
    return *this;
}

void InlineString::assign_external(const char* text, size_t length)
{
    FreeHeapText();
    if (text == nullptr || !InlineStringLengthFits(length))
    {
        m_Text = nullptr;
        m_Length = 0;
        m_Area.inlineText[0] = '\0';
        return;
    }
    m_Text = const_cast<char*>(text);
    m_Area.capacity = 0;
    m_Length = static_cast<uint32_t>(length);
}

void InlineString::assign_external(const char* text)
{
    assign_external(text, SafeStrlen(text));
}

char* InlineString::data()
{
    if (is_borrowed())
        MakeRoom(m_Length, true);
    return WritableText();
}

InlineString& InlineString::append(const char* text, size_t length)
{
    if (text == nullptr || length == 0)
        return *this;
    if (length > kMaxLength - m_Length)
    {
        InlineStringLengthFits(static_cast<size_t>(m_Length) + length);
        return *this;
    }
    size_t newLength = m_Length + length;
    // The source may lie in our own text, which MakeRoom may move: remember where.
    bool fromOwnText = IsInsideOwnText(text);
    size_t ownOffset = fromOwnText ? static_cast<size_t>(text - c_str()) : 0;
    if (fromOwnText)
    {
        if (!MakeRoom(newLength, false))
            return *this;
        text = c_str() + ownOffset;
    }
    else if (!MakeRoom(newLength, false))
    {
        return *this;
    }
    char* target = WritableText();
    memmove(target + m_Length, text, length);
    target[newLength] = '\0';
    m_Length = static_cast<uint32_t>(newLength);
    return *this;
}

InlineString& InlineString::append(const char* text)
{
    return append(text, SafeStrlen(text));
}

InlineString& InlineString::append(size_t count, char character)
{
    if (count == 0)
        return *this;
    if (count > kMaxLength - m_Length)
    {
        InlineStringLengthFits(static_cast<size_t>(m_Length) + count);
        return *this;
    }
    size_t newLength = m_Length + count;
    if (!MakeRoom(newLength, false))
        return *this;
    char* target = WritableText();
    memset(target + m_Length, character, count);
    target[newLength] = '\0';
    m_Length = static_cast<uint32_t>(newLength);
    return *this;
}

int InlineString::compare(const char* text) const
{
    return compare(text, SafeStrlen(text));
}

int InlineString::compare(const char* text, size_t length) const
{
    size_t common = m_Length < length ? m_Length : length;
    int result = common != 0 ? memcmp(c_str(), text, common) : 0;
    if (result != 0)
        return result;
    if (m_Length == length)
        return 0;
    return m_Length < length ? -1 : 1;
}

size_t InlineString::find(const char* text, size_t pos) const
{
    return find(text, pos, SafeStrlen(text));
}

size_t InlineString::find(const char* text, size_t pos, size_t length) const
{
    if (pos > m_Length || length > m_Length - pos)
        return npos;
    if (length == 0)
        return pos;
    const char* haystack = c_str();
    size_t last = m_Length - length;
    for (size_t i = pos; i <= last; ++i)
    {
        if (haystack[i] == text[0] && memcmp(haystack + i, text, length) == 0)
            return i;
    }
    return npos;
}

size_t InlineString::find(char character, size_t pos) const
{
    if (pos >= m_Length)
        return npos;
    const void* found = memchr(c_str() + pos, character, m_Length - pos);
    return found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - c_str()) : npos;
}

size_t InlineString::rfind(const char* text, size_t pos) const
{
    return rfind(text, pos, SafeStrlen(text));
}

size_t InlineString::rfind(const char* text, size_t pos, size_t length) const
{
    if (length > m_Length)
        return npos;
    size_t start = m_Length - length;
    if (pos < start)
        start = pos;
    const char* haystack = c_str();
    for (size_t i = start + 1; i-- > 0;)
    {
        if (length == 0 || memcmp(haystack + i, text, length) == 0)
            return i;
    }
    return npos;
}

size_t InlineString::rfind(char character, size_t pos) const
{
    if (m_Length == 0)
        return npos;
    size_t start = pos < m_Length ? pos : m_Length - 1;
    const char* text = c_str();
    for (size_t i = start + 1; i-- > 0;)
    {
        if (text[i] == character)
            return i;
    }
    return npos;
}

InlineString InlineString::substr(size_t pos, size_t count) const
{
    if (pos >= m_Length)
        return InlineString(m_Label);
    size_t available = m_Length - pos;
    return InlineString(c_str() + pos, count < available ? count : available, m_Label);
}

void InlineString::clear()
{
    if (is_borrowed())
        m_Text = nullptr;
    WritableText()[0] = '\0';
    m_Length = 0;
}

void InlineString::reserve(size_t count)
{
    if (count > capacity() || is_borrowed())
    {
        if (!InlineStringLengthFits(count))
            return;
        MakeRoom(count < m_Length ? m_Length : count, true);
    }
}

void InlineString::resize(size_t count, char character)
{
    if (count > m_Length)
    {
        append(count - m_Length, character);
        return;
    }
    if (count == m_Length)
        return;
    if (is_borrowed() && !MakeRoom(count, true))
        return;
    WritableText()[count] = '\0';
    m_Length = static_cast<uint32_t>(count);
}

void InlineString::set_memory_label(MemoryLabel label)
{
    if (label == m_Label)
        return;
    if (!OwnsHeapText())
    {
        m_Label = label;
        return;
    }
    char* block = AllocateInlineStringText(m_Area.capacity, label);
    if (block == nullptr)
        return;
    memcpy(block, m_Text, static_cast<size_t>(m_Length) + 1);
    FreeWithLabel(m_Text, m_Label);
    m_Text = block;
    m_Label = label;
}

void InlineString::FreeHeapText()
{
    if (OwnsHeapText())
        FreeWithLabel(m_Text, m_Label);
    m_Text = nullptr;
}

bool InlineString::IsInsideOwnText(const char* text) const
{
    if (is_borrowed())
        return false;
    const char* own = c_str();
    uintptr_t address = reinterpret_cast<uintptr_t>(text);
    return address >= reinterpret_cast<uintptr_t>(own) && address <= reinterpret_cast<uintptr_t>(own + m_Length);
}

bool InlineString::MakeRoom(size_t needed, bool exact)
{
    bool borrowed = is_borrowed();
    size_t current = capacity();
    if (!borrowed && needed <= current)
        return true;

    const char* oldText = c_str();
    size_t keep = m_Length < needed ? m_Length : needed;
    if (needed <= kInlineCapacity)
    {
        // Only a borrowed text reaches here: its characters move into the inline area.
        memcpy(m_Area.inlineText, oldText, keep);
        m_Area.inlineText[keep] = '\0';
        m_Text = nullptr;
        m_Length = static_cast<uint32_t>(keep);
        return true;
    }

    size_t newCapacity = needed;
    if (!exact)
    {
        size_t doubled = current * 2;
        if (doubled > kMaxLength)
            doubled = kMaxLength;
        if (doubled > newCapacity)
            newCapacity = doubled;
    }
    char* block = AllocateInlineStringText(newCapacity, m_Label);
    if (block == nullptr)
        return false;
    memcpy(block, oldText, keep);
    block[keep] = '\0';
    FreeHeapText();
    m_Text = block;
    m_Area.capacity = static_cast<uint32_t>(newCapacity);
    m_Length = static_cast<uint32_t>(keep);
    return true;
}

bool operator==(const InlineString& a, const InlineString& b)
{
    return a.size() == b.size() && memcmp(a.c_str(), b.c_str(), a.size()) == 0;
}

bool operator==(const InlineString& a, const char* b)
{
    size_t length = b != nullptr ? strlen(b) : 0;
    return a.size() == length && memcmp(a.c_str(), b != nullptr ? b : "", length) == 0;
}

InlineString operator+(const InlineString& a, const InlineString& b)
{
    InlineString result(a, a.get_memory_label());
    result.append(b);
    return result;
}

InlineString operator+(const InlineString& a, const char* b)
{
    InlineString result(a, a.get_memory_label());
    result.append(b);
    return result;
}

InlineString operator+(const char* a, const InlineString& b)
{
    InlineString result(a, b.get_memory_label());
    result.append(b);
    return result;
}
