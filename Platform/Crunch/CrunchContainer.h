#pragma once
// The byte layout of crunched texture data as this build stores it: the project's own container,
// since the Crunch kit cannot be installed here. Tools/CrunchWriter writes it; the decompression
// calls (CrunchDecompressor.h) read it. All fields little-endian.
//
//   offset  field
//   0       magic "ZCRN"
//   4       uint32 version, 1
//   8       uint32 width of level 0 in pixels (1 to 16384)
//   12      uint32 height of level 0 (1 to 16384)
//   16      uint32 level count (1 to 16, at most the full chain of the size)
//   20      uint32 face count (1 to 6)
//   24      uint32 format code (CrunchFormatCode)
//   28      uint32 bytes of block data that follow
//   32      block data, level after level, each level face after face, each face's level
//           blocksX x blocksY blocks row by row (blocksX = (level width + 3) / 4), tightly packed
//
// Level l has width max(1, width >> l) and height max(1, height >> l).

#include <cstdint>

inline constexpr char kCrunchContainerMagic[4] = {'Z', 'C', 'R', 'N'};
enum : uint32_t
{
    kCrunchContainerVersion = 1,
    kCrunchContainerHeaderSize = 32,
    kCrunchContainerLargestSide = 16384,
    kCrunchContainerMostLevels = 16,
    kCrunchContainerMostFaces = 6,
};

// The kit's block formats: three DXT layouts and two single- and two-channel layouts that have no
// DXT counterpart.
enum CrunchFormatCode : uint32_t
{
    kCrunchFormatDXT1 = 0,
    kCrunchFormatDXT3 = 1,
    kCrunchFormatDXT5 = 2,
    kCrunchFormatDXT5A = 3,
    kCrunchFormatDXN = 4,
    kCrunchFormatCount = 5,
};

// 8 for DXT1 and DXT5A, 16 for the others; 0 for an unknown code.
inline uint32_t CrunchBytesPerBlock(uint32_t formatCode)
{
    switch (formatCode)
    {
        case kCrunchFormatDXT1:
        case kCrunchFormatDXT5A: return 8;
        case kCrunchFormatDXT3:
        case kCrunchFormatDXT5:
        case kCrunchFormatDXN: return 16;
        default: return 0;
    }
}

// Bytes of one face of level `level`.
inline uint64_t CrunchLevelFaceBytes(uint32_t width, uint32_t height, uint32_t formatCode, uint32_t level)
{
    const uint64_t w = level < 32 && (width >> level) > 0 ? (width >> level) : 1;
    const uint64_t h = level < 32 && (height >> level) > 0 ? (height >> level) : 1;
    return ((w + 3) / 4) * ((h + 3) / 4) * CrunchBytesPerBlock(formatCode);
}
