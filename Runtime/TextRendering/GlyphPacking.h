#pragma once
// What glyph packing and the dynamic texture share: the packing cells of a texture plan and the
// font's texture as they reach it.

#include <cstdint>

class Font;
class Texture2D;

// The top-left texel of cell `cellIndex`, computed on unsigned 32-bit values: cells run left to
// right in rows of texWidth / cellSize.
void GetPackingCellOrigin(int32_t cellIndex, int32_t cellSize, int32_t texWidth, uint32_t& x, uint32_t& y);
// floor(texHeight / cellSize) x floor(texWidth / cellSize); 0 for a cell size below 1.
int64_t GetPackingCellCount(int32_t cellSize, int32_t texWidth, int32_t texHeight);

// The font's texture (Font::GetTexture) when it is a Texture2D, else null.
Texture2D* GetDynamicFontTexture(const Font& font);
// The colour space glyph uploads name: the texture's own under a linear active colour space, else 0.
int DynamicFontTextureColorSpace(const Texture2D& texture);
