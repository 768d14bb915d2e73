#include "Platform/Crunch/CrunchDecompressor.h"

#include "Platform/Crunch/CrunchContainer.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <cstring>

namespace
{
const uint32_t kLiveContextTag = 0x5A435458; // "XTCZ"

struct ContainerHeader
{
    uint32_t width;
    uint32_t height;
    uint32_t levels;
    uint32_t faces;
    uint32_t format;
};

struct UnpackContext
{
    uint32_t tag;
    const uint8_t* blocks;
    ContainerHeader header;
};

uint32_t ReadUInt32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t FullChainLevels(uint32_t width, uint32_t height)
{
    const uint32_t largest = width > height ? width : height;
    return 32 - static_cast<uint32_t>(__builtin_clz(largest));
}

// Every field of the header against its limits. The info query reads no further.
bool ParseHeader(const void* data, uint32_t dataSize, ContainerHeader& header, uint32_t& blockBytes)
{
    if (data == nullptr || dataSize < kCrunchContainerHeaderSize)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (memcmp(bytes, kCrunchContainerMagic, sizeof(kCrunchContainerMagic)) != 0 || ReadUInt32(bytes + 4) != kCrunchContainerVersion)
        return false;
    header.width = ReadUInt32(bytes + 8);
    header.height = ReadUInt32(bytes + 12);
    header.levels = ReadUInt32(bytes + 16);
    header.faces = ReadUInt32(bytes + 20);
    header.format = ReadUInt32(bytes + 24);
    blockBytes = ReadUInt32(bytes + 28);
    if (header.width < 1 || header.width > kCrunchContainerLargestSide || header.height < 1 || header.height > kCrunchContainerLargestSide)
        return false;
    if (header.levels < 1 || header.levels > kCrunchContainerMostLevels || header.levels > FullChainLevels(header.width, header.height))
        return false;
    return header.faces >= 1 && header.faces <= kCrunchContainerMostFaces && header.format < kCrunchFormatCount;
}

// The header, and every block it describes present, before anything is read from the blocks.
bool ParseContainer(const void* data, uint32_t dataSize, ContainerHeader& header)
{
    uint32_t blockBytes = 0;
    if (!ParseHeader(data, dataSize, header, blockBytes))
        return false;
    uint64_t expected = 0;
    for (uint32_t level = 0; level < header.levels; ++level)
        expected += CrunchLevelFaceBytes(header.width, header.height, header.format, level) * header.faces;
    return blockBytes == expected && static_cast<uint64_t>(dataSize) - kCrunchContainerHeaderSize == expected;
}

UnpackContext* LiveContext(crnd_unpack_context context)
{
    UnpackContext* live = static_cast<UnpackContext*>(context);
    return live != nullptr && live->tag == kLiveContextTag ? live : nullptr;
}
}

crnd_unpack_context crnd_unpack_begin(const void* data, uint32_t dataSize)
{
    ContainerHeader header;
    if (!ParseContainer(data, dataSize, header))
        return nullptr;
    void* storage = MallocWithLabel(sizeof(UnpackContext), alignof(UnpackContext), kMemTexture, 0, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    UnpackContext* context = static_cast<UnpackContext*>(storage);
    context->tag = kLiveContextTag;
    context->blocks = static_cast<const uint8_t*>(data) + kCrunchContainerHeaderSize;
    context->header = header;
    return context;
}

bool crnd_get_texture_info(const void* data, uint32_t dataSize, crn_texture_info* info)
{
    if (info == nullptr || info->struct_size != sizeof(crn_texture_info))
        return false;
    ContainerHeader header;
    uint32_t blockBytes = 0;
    if (!ParseHeader(data, dataSize, header, blockBytes))
        return false;
    info->width = header.width;
    info->height = header.height;
    info->levels = header.levels;
    info->faces = header.faces;
    info->format = header.format;
    info->bytes_per_block = CrunchBytesPerBlock(header.format);
    info->user_data0 = 0;
    info->user_data1 = 0;
    info->reserved = 0;
    return true;
}

bool crnd_unpack_level(crnd_unpack_context context, void** faces, uint32_t destinationSize, uint32_t rowPitch, uint32_t level)
{
    UnpackContext* live = LiveContext(context);
    if (live == nullptr || faces == nullptr || level >= kCrunchContainerMostLevels || level >= live->header.levels)
        return false;
    const ContainerHeader& header = live->header;
    const uint32_t blockBytes = CrunchBytesPerBlock(header.format);
    const uint32_t levelWidth = (header.width >> level) > 0 ? header.width >> level : 1;
    const uint32_t levelHeight = (header.height >> level) > 0 ? header.height >> level : 1;
    const uint32_t blocksX = (levelWidth + 3) / 4;
    const uint32_t blocksY = (levelHeight + 3) / 4;
    const uint64_t rowBytes = static_cast<uint64_t>(blocksX) * blockBytes;
    if (rowPitch < rowBytes || static_cast<uint64_t>(destinationSize) < static_cast<uint64_t>(rowPitch) * (blocksY - 1) + rowBytes)
        return false;
    for (uint32_t face = 0; face < header.faces; ++face)
        if (faces[face] == nullptr)
            return false;

    const uint8_t* source = live->blocks;
    for (uint32_t earlier = 0; earlier < level; ++earlier)
        source += CrunchLevelFaceBytes(header.width, header.height, header.format, earlier) * header.faces;
    const uint64_t faceBytes = CrunchLevelFaceBytes(header.width, header.height, header.format, level);
    for (uint32_t face = 0; face < header.faces; ++face)
    {
        uint8_t* destination = static_cast<uint8_t*>(faces[face]);
        const uint8_t* faceSource = source + faceBytes * face;
        for (uint32_t row = 0; row < blocksY; ++row)
            memcpy(destination + static_cast<size_t>(row) * rowPitch, faceSource + static_cast<size_t>(row) * rowBytes, rowBytes);
    }
    return true;
}

bool crnd_unpack_end(crnd_unpack_context context)
{
    UnpackContext* live = LiveContext(context);
    if (live == nullptr)
        return false;
    live->tag = 0;
    FreeWithLabel(live, kMemTexture);
    return true;
}
