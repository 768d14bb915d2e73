#pragma once
// UTF-16 text for fonts, text layout and immediate-mode GUI: code units (Basic Multilingual Plane
// only, no terminator), their count, whether the buffer owns them and the label they are freed
// with. A buffer that does not own its units only views them. Not thread-safe.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/UnicodeConversion.h"

#include <cstddef>

class UTF16Buffer
{
public:
    UTF16Buffer() : m_Data(nullptr), m_Length(0), m_Owned(false), m_Label(kMemUTF16String) {}
    explicit UTF16Buffer(MemoryLabel label) : m_Data(nullptr), m_Length(0), m_Owned(false), m_Label(label) {}
    UTF16Buffer(const UTF16Buffer&) = delete;
    UTF16Buffer& operator=(const UTF16Buffer&) = delete;
    UTF16Buffer(UTF16Buffer&& other) noexcept;
    // Frees owned units, as FreeIfOwned does.
    ~UTF16Buffer();

    // UTF8ToUTF16Buffer with label 69 (`UTF16String`), after freeing owned units.
    void SetText(const char* text);
    // Copies other's units into a new owned buffer under label; an empty other leaves this buffer
    // empty and not owned.
    void CopyFrom(const UTF16Buffer& other, MemoryLabel label);
    // Frees owned units, then copies the given ones like CopyFrom with this buffer's label.
    void Assign(const UTF16* units, size_t length);
    // Frees owned units and takes the given block as its own; it is freed later with this
    // buffer's label, which must be the label it was allocated with.
    void Adopt(UTF16* units, size_t length);

    const UTF16* GetData() const { return m_Data; }
    UTF16* GetData() { return m_Data; }
    size_t GetLength() const { return m_Length; }
    bool IsOwned() const { return m_Owned; }
    bool IsEmpty() const { return m_Length == 0; }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    friend void UTF8ToUTF16Buffer(UTF16Buffer& buffer, const char* text, MemoryLabel label);
    friend void FreeIfOwned(UTF16Buffer& buffer);

    UTF16* m_Data;
    size_t m_Length;
    bool m_Owned;
    MemoryLabel m_Label;
};

// Fills the buffer from NUL-terminated UTF-8 text: units for one per input byte are allocated
// under label (alignment 16) and the text converted into them; invalid UTF-8 leaves length 0 with
// the block still owned. An empty text gives no block, length 0, not owned. Owned units the buffer
// held before are freed first.
void UTF8ToUTF16Buffer(UTF16Buffer& buffer, const char* text, MemoryLabel label);
// Frees owned units with the buffer's label and leaves the buffer empty and not owned.
void FreeIfOwned(UTF16Buffer& buffer);
