#pragma once
// TextFormatRecord: one rich-text tag occurrence in a displayed string, in text order. The reader of
// the tags fills them; the text generator applies them while it walks the text, and a dynamic font's
// character requests read them to ask for glyphs at the sizes and styles of the markup.

#include "Runtime/Math/Color.h"

#include <cstdint>

// Flags of a record.
enum : uint32_t
{
    kTextFormatBold = 0x1,
    kTextFormatItalic = 0x2,
    kTextFormatColor = 0x4,
    kTextFormatSize = 0x8,
    kTextFormatMaterial = 0x10,
    kTextFormatQuad = 0x20,
    kTextFormatClosing = 0x8000,
};

struct TextFormatRecord
{
    // Index of the tag's "<" in the text (UTF-16 code units).
    int32_t start = 0;
    // Code units covered by the tag, from "<" through its last character; 0 for the implicit
    // closing record of a quad.
    int32_t length = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
    // A quad's texture rectangle.
    float quadX = 0.0f;
    float quadY = 0.0f;
    float quadWidth = 1.0f;
    float quadHeight = 1.0f;
    uint32_t flags = 0;

    bool IsClosing() const { return (flags & kTextFormatClosing) != 0; }
};
