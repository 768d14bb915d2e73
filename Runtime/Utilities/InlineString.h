#pragma once
// The engine's main string: a byte string (normally UTF-8) that carries the memory label of its
// heap text and keeps up to 15 characters without allocating. It has three storage modes:
//   inline   - no text pointer; the text and its terminator live in the 16-byte area;
//   heap     - the text pointer owns a block of capacity + 1 bytes (label, alignment 16) and the
//              area's first word holds the capacity (never 0);
//   borrowed - the text pointer refers to text that belongs to someone else (capacity word 0);
//              it is never freed or written through, and the string copies it into storage of its
//              own before any change.
// Assigning from a borrowing string borrows the same text; every other assignment copies, taking a
// heap block of exactly length + 1 bytes when the current storage is too small. Appending grows the
// capacity to the larger of twice the old one and the needed size.
//
// Every operation that would need more memory than can be had leaves the string as it was (the
// memory manager has reported the failure). Not thread-safe: one owner at a time.

#include "Runtime/Allocator/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class InlineString
{
public:
    static constexpr size_t npos = size_t(-1);
    enum { kInlineCapacity = 15 };
    // The length is a 32-bit field; longer texts are refused.
    static constexpr size_t kMaxLength = 0xFFFFFFFEu;

    InlineString() : m_Text(nullptr), m_Length(0), m_Label(kMemString) { m_Area.inlineText[0] = '\0'; }
    explicit InlineString(MemoryLabel label) : m_Text(nullptr), m_Length(0), m_Label(label) { m_Area.inlineText[0] = '\0'; }
    InlineString(const char* text);
    InlineString(const char* text, MemoryLabel label);
    // A counted text always names its label: a (text, integer) pair is read as text and label.
    InlineString(const char* text, size_t length, MemoryLabel label);
    InlineString(const char* text, size_t length) = delete;
    // A copy takes the source's label and borrows what the source borrows.
    InlineString(const InlineString& other);
    InlineString(const InlineString& other, MemoryLabel label);
    InlineString(InlineString&& other) noexcept;
    ~InlineString() { FreeHeapText(); }

    // Assignment keeps the destination's label.
    InlineString& operator=(const InlineString& other) { return assign(other); }
    InlineString& operator=(InlineString&& other) noexcept;
    InlineString& operator=(const char* text) { return assign(text); }

    InlineString& assign(const InlineString& other);
    InlineString& assign(const char* text);
    // A text that lies inside this string's own text is moved, cut to the current length.
    InlineString& assign(const char* text, size_t length);
    // Borrows text owned elsewhere, which must stay alive, unchanged and NUL-terminated at length
    // for as long as this string refers to it.
    void assign_external(const char* text, size_t length);
    void assign_external(const char* text);
    bool is_borrowed() const { return m_Text != nullptr && m_Area.capacity == 0; }
    bool is_inline() const { return m_Text == nullptr; }

    const char* c_str() const { return m_Text != nullptr ? m_Text : m_Area.inlineText; }
    const char* data() const { return c_str(); }
    // Writable text; a borrowed text is first copied into storage of its own.
    char* data();
    size_t size() const { return m_Length; }
    size_t length() const { return m_Length; }
    bool empty() const { return m_Length == 0; }
    // 15 for inline and borrowed text.
    size_t capacity() const { return m_Text != nullptr && m_Area.capacity != 0 ? m_Area.capacity : size_t(kInlineCapacity); }
    const char* begin() const { return c_str(); }
    const char* end() const { return c_str() + m_Length; }

    char operator[](size_t index) const { return c_str()[index]; }
    char& operator[](size_t index) { return data()[index]; }
    char front() const { return c_str()[0]; }
    char back() const { return c_str()[m_Length - 1]; }

    InlineString& append(const char* text, size_t length);
    InlineString& append(const char* text);
    InlineString& append(const InlineString& other) { return append(other.c_str(), other.m_Length); }
    InlineString& append(size_t count, char character);
    void push_back(char character) { append(1, character); }
    InlineString& operator+=(const char* text) { return append(text); }
    InlineString& operator+=(const InlineString& other) { return append(other); }
    InlineString& operator+=(char character) { return append(1, character); }

    // Bytes compared as unsigned values over the common length, then the shorter text first.
    int compare(const InlineString& other) const { return compare(other.c_str(), other.m_Length); }
    int compare(const char* text) const;
    int compare(const char* text, size_t length) const;

    // npos when absent. An empty needle is found at pos when pos is within the text.
    size_t find(const char* text, size_t pos = 0) const;
    size_t find(const char* text, size_t pos, size_t length) const;
    size_t find(const InlineString& other, size_t pos = 0) const { return find(other.c_str(), pos, other.m_Length); }
    size_t find(char character, size_t pos = 0) const;
    size_t rfind(const char* text, size_t pos = npos) const;
    size_t rfind(const char* text, size_t pos, size_t length) const;
    size_t rfind(char character, size_t pos = npos) const;
    // A position beyond the end gives an empty string; the result carries this string's label.
    InlineString substr(size_t pos, size_t count = npos) const;

    // Empties the text and keeps an owned heap block for reuse.
    void clear();
    // Grows owned storage to exactly count characters when it holds fewer; never shrinks.
    void reserve(size_t count);
    void resize(size_t count, char character = '\0');

    MemoryLabel get_memory_label() const { return m_Label; }
    // An owned heap text moves into a block under the new label.
    void set_memory_label(MemoryLabel label);

private:
    bool OwnsHeapText() const { return m_Text != nullptr && m_Area.capacity != 0; }
    char* WritableText() { return m_Text != nullptr ? m_Text : m_Area.inlineText; }
    void FreeHeapText();
    bool IsInsideOwnText(const char* text) const;
    // Makes the storage owned and able to hold needed characters, keeping the current text.
    // exact asks for a heap block of exactly needed + 1 bytes, otherwise the growth rule applies.
    bool MakeRoom(size_t needed, bool exact);
    void CopyConstruct(const char* text, size_t length);

    // Null while the text is inline.
    char* m_Text;
    union Area
    {
        char inlineText[kInlineCapacity + 1];
        uint32_t capacity;
    } m_Area;
    uint32_t m_Length;
    MemoryLabel m_Label;
};

bool operator==(const InlineString& a, const InlineString& b);
bool operator==(const InlineString& a, const char* b);
inline bool operator==(const char* a, const InlineString& b) { return b == a; }
inline bool operator!=(const InlineString& a, const InlineString& b) { return !(a == b); }
inline bool operator!=(const InlineString& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const InlineString& b) { return !(b == a); }
inline bool operator<(const InlineString& a, const InlineString& b) { return a.compare(b) < 0; }
inline bool operator<(const InlineString& a, const char* b) { return a.compare(b) < 0; }
inline bool operator<(const char* a, const InlineString& b) { return b.compare(a) > 0; }
inline bool operator>(const InlineString& a, const InlineString& b) { return b < a; }
inline bool operator<=(const InlineString& a, const InlineString& b) { return !(b < a); }
inline bool operator>=(const InlineString& a, const InlineString& b) { return !(a < b); }

// The result carries the left operand's label.
InlineString operator+(const InlineString& a, const InlineString& b);
InlineString operator+(const InlineString& a, const char* b);
InlineString operator+(const char* a, const InlineString& b);
