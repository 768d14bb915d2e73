#pragma once
// The order of glyph keys that every font's lookup table and the character request lists share:
// index ascending (unsigned), size ascending, style descending (unsigned), scale ascending; two
// records whose keys neither orders are equal. Inline: every search of a request compares with it.

#include "Runtime/TextRendering/Font.h"

#include <cstdint>

inline bool CharacterKeyLess(const CharacterInfo& a, const CharacterInfo& b)
{
    if (a.index != b.index)
        return a.index < b.index;
    if (a.size != b.size)
        return a.size < b.size;
    // More style bits first.
    if (a.style != b.style)
        return a.style > b.style;
    return a.scale < b.scale;
}

// The order as a function object, which the searches inline.
struct CharacterKeyOrder
{
    bool operator()(const CharacterInfo& a, const CharacterInfo& b) const { return CharacterKeyLess(a, b); }
};

// The time manager's frame count, which stamps the glyphs used in a frame; 0 without one.
int32_t GetCurrentFrameCount();
