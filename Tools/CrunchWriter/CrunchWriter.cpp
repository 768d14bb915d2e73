#include "Tools/CrunchWriter/CrunchWriter.h"

#include "Platform/Crunch/CrunchContainer.h"
#include "Runtime/Graphics/Image/DXTCompression.h"
#include "Runtime/Graphics/Image/Testing/DXTSizes.h"

#include <cstring>

namespace
{
uint32_t LevelSide(uint32_t side, uint32_t level)
{
    const uint32_t shifted = level < 32 ? side >> level : 0;
    return shifted > 0 ? shifted : 1;
}

void AppendUInt32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The compressed blocks of one level of one face, and where that level's pixels start.
std::vector<uint8_t> CompressLevel(uint32_t width, uint32_t height, uint32_t level, bool dxt5, const uint8_t* pixels, size_t& pixelOffset)
{
    const uint32_t w = LevelSide(width, level);
    const uint32_t h = LevelSide(height, level);
    std::vector<uint8_t> blocks(static_cast<size_t>(CompressedDXTSize(static_cast<int>(w), static_cast<int>(h), dxt5)));
    CompressImageDXT(static_cast<int>(w), static_cast<int>(h), pixels + pixelOffset, blocks.data(), dxt5, false);
    pixelOffset += static_cast<size_t>(w) * h * 4;
    return blocks;
}
}

std::vector<uint8_t> CompressFaceChain(uint32_t width, uint32_t height, uint32_t levels, bool dxt5, const uint8_t* pixels)
{
    std::vector<uint8_t> chain;
    size_t pixelOffset = 0;
    for (uint32_t level = 0; level < levels; ++level)
    {
        const std::vector<uint8_t> blocks = CompressLevel(width, height, level, dxt5, pixels, pixelOffset);
        chain.insert(chain.end(), blocks.begin(), blocks.end());
    }
    return chain;
}

std::vector<uint8_t> WriteCrunchFromRGBA(uint32_t width, uint32_t height, uint32_t levels, bool dxt5,
                                         const std::vector<const uint8_t*>& facePixels)
{
    std::vector<uint8_t> blocks;
    std::vector<size_t> offsets(facePixels.size(), 0);
    for (uint32_t level = 0; level < levels; ++level)
        for (size_t face = 0; face < facePixels.size(); ++face)
        {
            const std::vector<uint8_t> levelBlocks = CompressLevel(width, height, level, dxt5, facePixels[face], offsets[face]);
            blocks.insert(blocks.end(), levelBlocks.begin(), levelBlocks.end());
        }
    return WriteCrunchContainer(width, height, levels, static_cast<uint32_t>(facePixels.size()),
                                dxt5 ? kCrunchFormatDXT5 : kCrunchFormatDXT1, blocks);
}

std::vector<uint8_t> WriteCrunchContainer(uint32_t width, uint32_t height, uint32_t levels, uint32_t faces, uint32_t formatCode,
                                          const std::vector<uint8_t>& blocks)
{
    std::vector<uint8_t> out(kCrunchContainerMagic, kCrunchContainerMagic + sizeof(kCrunchContainerMagic));
    AppendUInt32(out, kCrunchContainerVersion);
    AppendUInt32(out, width);
    AppendUInt32(out, height);
    AppendUInt32(out, levels);
    AppendUInt32(out, faces);
    AppendUInt32(out, formatCode);
    AppendUInt32(out, static_cast<uint32_t>(blocks.size()));
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}
