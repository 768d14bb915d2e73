#pragma once
// The block encoder of stb_dxt, compiled apart from the engine's own files (the library's source
// keeps its own warnings).

#include <cstdint>

// Encodes 16 RGBA pixels (row-major) into 16 bytes (alpha set: DXT5) or 8 (DXT1).
void StbCompressDXTBlock(uint8_t* destination, const uint8_t pixels[64], bool alpha, bool dither);
