#include "Runtime/Graphics/Image/TextureDecompression.h"

#include "Runtime/Graphics/Image/BPTCDecompression.h"
#include "Runtime/Graphics/Image/ImageMessages.h"
#include "Runtime/Graphics/Image/PixelBits.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <algorithm>
#include <cstring>

namespace
{
inline uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}


// The colour half of DXT1, DXT3 and DXT5 alike: the three-colour mode applies to all three formats.
void DecodeColorBlock(const uint8_t* block, uint32_t pixels[16])
{
    const uint32_t c0 = block[0] | (block[1] << 8);
    const uint32_t c1 = block[2] | (block[3] << 8);
    const uint32_t r0 = WidenChannel5(c0 >> 11), g0 = WidenChannel6((c0 >> 5) & 63), b0 = WidenChannel5(c0 & 31);
    const uint32_t r1 = WidenChannel5(c1 >> 11), g1 = WidenChannel6((c1 >> 5) & 63), b1 = WidenChannel5(c1 & 31);
    uint32_t palette[4];
    palette[0] = Rgba(r0, g0, b0, 255);
    palette[1] = Rgba(r1, g1, b1, 255);
    if (c0 > c1)
    {
        palette[2] = Rgba((2 * r0 + r1) / 3, (2 * g0 + g1) / 3, (2 * b0 + b1) / 3, 255);
        palette[3] = Rgba((r0 + 2 * r1) / 3, (g0 + 2 * g1) / 3, (b0 + 2 * b1) / 3, 255);
    }
    else
    {
        palette[2] = Rgba((r0 + r1) >> 1, (g0 + g1) >> 1, (b0 + b1) >> 1, 255);
        palette[3] = 0;
    }
    for (int y = 0; y < 4; ++y)
    {
        const uint32_t rowBits = block[4 + y];
        for (int x = 0; x < 4; ++x)
            pixels[y * 4 + x] = palette[(rowBits >> (2 * x)) & 3];
    }
}

// DXT5 alpha, and the channels of BC4 and BC5: eight values, or six plus 0 and 255.
void DecodeValueBlock(const uint8_t* block, uint8_t values[16])
{
    const uint32_t e0 = block[0];
    const uint32_t e1 = block[1];
    uint32_t palette[8];
    palette[0] = e0;
    palette[1] = e1;
    if (e0 > e1)
    {
        for (uint32_t i = 1; i < 7; ++i)
            palette[i + 1] = ((7 - i) * e0 + i * e1 + 3) / 7;
    }
    else
    {
        for (uint32_t i = 1; i < 5; ++i)
            palette[i + 1] = ((5 - i) * e0 + i * e1 + 2) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    uint64_t indices = 0;
    for (int i = 0; i < 6; ++i)
        indices |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int p = 0; p < 16; ++p)
        values[p] = static_cast<uint8_t>(palette[(indices >> (3 * p)) & 7]);
}

void StoreBlock(uint8_t* destination, size_t rowBytes, int bx, int by, const uint32_t pixels[16])
{
    for (int y = 0; y < 4; ++y)
        memcpy(destination + (static_cast<size_t>(by) * 4 + y) * rowBytes + static_cast<size_t>(bx) * 16, pixels + y * 4, 16);
}

enum BlockKind
{
    kBlockDXT1,
    kBlockDXT3,
    kBlockDXT5,
    kBlockBC4,
    kBlockBC5,
};

template<BlockKind Kind>
void DecodeBlock(const uint8_t* block, uint32_t pixels[16])
{
    if (Kind == kBlockDXT1)
        DecodeColorBlock(block, pixels);
    else if (Kind == kBlockDXT3)
    {
        DecodeColorBlock(block + 8, pixels);
        for (int y = 0; y < 4; ++y)
        {
            const uint32_t rowBits = block[2 * y] | (block[2 * y + 1] << 8);
            for (int x = 0; x < 4; ++x)
                pixels[y * 4 + x] = (pixels[y * 4 + x] & 0x00FFFFFFu) | ((((rowBits >> (4 * x)) & 15) * 17) << 24);
        }
    }
    else if (Kind == kBlockDXT5)
    {
        DecodeColorBlock(block + 8, pixels);
        uint8_t alpha[16];
        DecodeValueBlock(block, alpha);
        for (int p = 0; p < 16; ++p)
            pixels[p] = (pixels[p] & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha[p]) << 24);
    }
    else
    {
        uint8_t first[16];
        DecodeValueBlock(block, first);
        uint8_t second[16] = {};
        if (Kind == kBlockBC5)
            DecodeValueBlock(block + 8, second);
        for (int p = 0; p < 16; ++p)
            pixels[p] = first[p] | (static_cast<uint32_t>(second[p]) << 8);
    }
}

template<BlockKind Kind>
void DecodeBlocks(int blocksX, int blocksY, int destinationRowPixels, const uint8_t* source, void* destination)
{
    const size_t blockBytes = (Kind == kBlockDXT1 || Kind == kBlockBC4) ? 8 : 16;
    const size_t rowBytes = static_cast<size_t>(destinationRowPixels) * 4;
    uint8_t* output = static_cast<uint8_t*>(destination);
    uint32_t pixels[16];
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx, source += blockBytes)
        {
            DecodeBlock<Kind>(source, pixels);
            StoreBlock(output, rowBytes, bx, by, pixels);
        }
}

const char* DecompressionWarningFor(int format)
{
    if (format >= 10 && format <= 12)
        return ImageMessages::kDecompressingDXT;
    if (format >= 30 && format <= 33)
        return ImageMessages::kDecompressingPVRTC;
    if (format == 34)
        return ImageMessages::kDecompressingETC;
    if (format == 35 || format == 36)
        return ImageMessages::kDecompressingATC;
    if (format >= 41 && format <= 44)
        return ImageMessages::kDecompressingEAC;
    if (format >= 45 && format <= 47)
        return ImageMessages::kDecompressingETC2;
    if (format >= 48 && format <= 59)
        return ImageMessages::kDecompressingASTC;
    if (format == 28 || format == 29)
        return ImageMessages::kDecompressingCrunch;
    if (format == 26 || format == 27)
        return ImageMessages::kDecompressingBC4BC5;
    if (format == 24 || format == 25)
        return ImageMessages::kDecompressingBC6HBC7;
    return nullptr;
}
}

void PrintDecompressionWarning(int format)
{
    if (const char* line = DecompressionWarningFor(format))
        ConsolePrintf("%s", line);
    else
        ConsolePrintf(ImageMessages::kDecompressingOther, format);
}

bool DecompressNativeTextureFormat(int sourceFormat, int targetFormat, int width, int height, const void* source,
                                   int destinationRowPixels, int /*destinationRows*/, void* destination)
{
    const int blocksX = std::max(0, (width + 3) / 4);
    const int blocksY = std::max(0, (height + 3) / 4);
    const uint8_t* blocks = static_cast<const uint8_t*>(source);
    switch (sourceFormat)
    {
        case 10: DecodeBlocks<kBlockDXT1>(blocksX, blocksY, destinationRowPixels, blocks, destination); return true;
        case 11: DecodeBlocks<kBlockDXT3>(blocksX, blocksY, destinationRowPixels, blocks, destination); return true;
        case 12: DecodeBlocks<kBlockDXT5>(blocksX, blocksY, destinationRowPixels, blocks, destination); return true;
        case 24: DecodeBC6HBlocks(blocksX, blocksY, destinationRowPixels, blocks, destination, targetFormat); return true;
        case 25: DecodeBC7Blocks(blocksX, blocksY, destinationRowPixels, blocks, destination); return true;
        case 26: DecodeBlocks<kBlockBC4>(blocksX, blocksY, destinationRowPixels, blocks, destination); return true;
        case 27: DecodeBlocks<kBlockBC5>(blocksX, blocksY, destinationRowPixels, blocks, destination); return true;
        default: return false;
    }
}

bool DecompressNativeTextureFormatWithMipLevel(int sourceFormat, int targetFormat, int width, int height, int /*mipLevel*/,
                                               const void* source, int destinationRowPixels, int destinationRows,
                                               void* destination)
{
    return DecompressNativeTextureFormat(sourceFormat, targetFormat, width, height, source, destinationRowPixels, destinationRows,
                                         destination);
}

void DecodeDXT1Blocks(int blocksX, int blocksY, int destinationRowPixels, const uint8_t* source, uint32_t* destination)
{
    DecodeBlocks<kBlockDXT1>(blocksX, blocksY, destinationRowPixels, source, destination);
}

void DecodeDXT3Blocks(int blocksX, int blocksY, int destinationRowPixels, const uint8_t* source, uint32_t* destination)
{
    DecodeBlocks<kBlockDXT3>(blocksX, blocksY, destinationRowPixels, source, destination);
}

void DecodeDXT5Blocks(int blocksX, int blocksY, int destinationRowPixels, const uint8_t* source, uint32_t* destination)
{
    DecodeBlocks<kBlockDXT5>(blocksX, blocksY, destinationRowPixels, source, destination);
}

void DecodeBC4BC5Blocks(int blocksX, int blocksY, int destinationRowPixels, const uint8_t* source, uint32_t* destination, bool isBC5)
{
    if (isBC5)
        DecodeBlocks<kBlockBC5>(blocksX, blocksY, destinationRowPixels, source, destination);
    else
        DecodeBlocks<kBlockBC4>(blocksX, blocksY, destinationRowPixels, source, destination);
}
