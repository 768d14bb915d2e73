#pragma once
// The order of glyph keys that every font's lookup table and the character request lists share:
// index ascending (unsigned), size ascending, style descending (unsigned), scale ascending; two
// records whose keys neither orders are equal.

#include <cstdint>

struct CharacterInfo;

bool CharacterKeyLess(const CharacterInfo& a, const CharacterInfo& b);

// The time manager's frame count, which stamps the glyphs used in a frame; 0 without one.
int32_t GetCurrentFrameCount();
