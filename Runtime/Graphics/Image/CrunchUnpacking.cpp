#include "Runtime/Graphics/Image/CrunchUnpacking.h"

#include "Platform/Crunch/CrunchContainer.h"
#include "Platform/Crunch/CrunchDecompressor.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageMessages.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>

namespace
{
// The texture format of the kit's block format, or 0 when it has no DXT counterpart.
int TextureFormatForCrunchFormat(uint32_t code)
{
    switch (code)
    {
        case kCrunchFormatDXT1: return kTexFormatDXT1;
        case kCrunchFormatDXT3: return kTexFormatDXT3;
        case kCrunchFormatDXT5: return kTexFormatDXT5;
        default: return 0;
    }
}

void* FailAfterInfo(crnd_unpack_context context)
{
    LogImageError(ImageMessages::kCrunchInfoFailed);
    if (context != nullptr)
        crnd_unpack_end(context);
    return nullptr;
}
}

void* DecompressCrunchedData(const void* data, uint32_t& size, int& format, int mipCount, int width, int height, int faceCount,
                             MemoryLabel label)
{
    // A texture has one face and a cube map six; the face pointer list has room for six.
    if (faceCount != 1 && faceCount != static_cast<int>(kCrunchContainerMostFaces))
    {
        char message[128];
        FormatBuffer(message, sizeof(message), ImageMessages::kCrunchFaceCount, faceCount);
        LogImageError(message);
        return nullptr;
    }

    crnd_unpack_context context = crnd_unpack_begin(data, size);
    crn_texture_info info = {};
    info.struct_size = sizeof(crn_texture_info);
    if (!crnd_get_texture_info(data, size, &info))
        return FailAfterInfo(context);

    // A block format without a DXT counterpart would size the buffer by the crunched format, 0
    // bytes, and the unpack would write past it: it fails like unreadable info.
    const int outputFormat = TextureFormatForCrunchFormat(info.format);
    if (outputFormat == 0)
        return FailAfterInfo(context);
    format = outputFormat;

    const uint64_t faceChainBytes = FullMipChainByteSize(width, height, outputFormat);
    const uint64_t totalBytes = faceChainBytes * static_cast<uint64_t>(faceCount);
    if (width < 1 || height < 1 || totalBytes > UINT32_MAX)
        return FailAfterInfo(context);
    size = static_cast<uint32_t>(totalBytes);
    // Levels past the full chain have no room in the buffer: they cannot be unpacked.
    if (mipCount > MipLevelCount(width, height, 1))
    {
        LogImageError(ImageMessages::kCrunchLevelFailed);
        if (context != nullptr)
            crnd_unpack_end(context);
        return nullptr;
    }

    uint8_t* buffer = static_cast<uint8_t*>(MallocWithLabel(static_cast<size_t>(totalBytes), 16, label, 0, __FILE__, __LINE__));
    if (buffer == nullptr)
    {
        if (context != nullptr)
            crnd_unpack_end(context);
        return nullptr;
    }

    const uint32_t bytesPerBlock = CrunchBytesPerBlock(info.format);
    int levelWidth = width;
    int levelHeight = height;
    for (int level = 0; level < mipCount; ++level)
    {
        void* faces[kCrunchContainerMostFaces] = {};
        const uint64_t levelOffset = MipChainByteSize(width, height, outputFormat, level);
        for (int face = 0; face < faceCount; ++face)
            faces[face] = buffer + faceChainBytes * face + levelOffset;
        const uint32_t rowPitch = static_cast<uint32_t>((levelWidth + 3) / 4) * bytesPerBlock;
        const uint32_t levelBytes = static_cast<uint32_t>(MipLevelByteSize(width, height, outputFormat, level));
        if (!crnd_unpack_level(context, faces, levelBytes, rowPitch, static_cast<uint32_t>(level)))
        {
            LogImageError(ImageMessages::kCrunchLevelFailed);
            if (context != nullptr)
                crnd_unpack_end(context);
            FreeWithLabel(buffer, label);
            return nullptr;
        }
        levelWidth = std::max(1, levelWidth / 2);
        levelHeight = std::max(1, levelHeight / 2);
    }

    if (!crnd_unpack_end(context))
    {
        LogImageError(ImageMessages::kCrunchEndFailed);
        FreeWithLabel(buffer, label);
        return nullptr;
    }
    return buffer;
}
