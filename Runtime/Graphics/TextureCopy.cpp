#include "Runtime/Graphics/TextureCopy.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
void LogCopyMessage(const char* message, const Texture* context, uint32_t mode)
{
    EmitLogMessage(message, 0, "", 0, mode, context != nullptr ? context->GetInstanceID() : 0, 0, 0);
}

template<typename... Args>
void LogCopyFormatted(uint32_t mode, const Texture* context, const char* format, Args... args)
{
    char message[512];
    snprintf(message, sizeof(message), format, args...);
    LogCopyMessage(message, context, mode);
}

template<typename... Args>
void LogCopyError(const Texture* context, const char* format, Args... args)
{
    LogCopyFormatted(kLogModeError, context, format, args...);
}

bool CheckNotNull(const Texture* source, const Texture* destination)
{
    if (source == nullptr)
    {
        LogCopyMessage("Graphics.CopyTexture called with null source texture", nullptr, kLogModeError);
        return false;
    }
    if (destination == nullptr)
    {
        LogCopyMessage("Graphics.CopyTexture called with null destination texture", nullptr, kLogModeError);
        return false;
    }
    return true;
}

// The id the texture was created with, not that of a copy made for another size.
TextureID OwnTextureID(const Texture& texture)
{
    return texture.Texture::GetTextureID();
}

int LevelSide(int side, int mip)
{
    return std::max(1, side >> mip);
}

bool IsTexture2DFamily(const Texture& texture)
{
    return texture.IsDerivedFrom(g_Texture2DClassRecord);
}

// Readable pixels of one element: where they start, how many bytes of the record lie behind that
// start, and their format.
struct CopyableData
{
    uint8_t* data = nullptr;
    uint64_t bytes = 0;
    TextureFormat format = -1;
};

CopyableData FindCopyableData(Texture& texture, int element)
{
    CopyableData found;
    if (IsTexture2DFamily(texture))
    {
        Texture2D& texture2D = static_cast<Texture2D&>(texture);
        texture2D.UnshareImageData();
        found.format = texture2D.GetTextureFormat();
        const SharedTextureData* record = texture2D.GetTexData();
        if (record == nullptr || record->GetData() == nullptr || element < 0 || element >= record->GetImageCount() ||
            record->GetImageSize() <= 0)
            return found;
        // A loaded record may claim more images than its buffer holds.
        const uint64_t start = static_cast<uint64_t>(element) * static_cast<uint64_t>(record->GetImageSize());
        if (start >= record->GetDataSize())
            return found;
        found.data = record->GetData() + start;
        found.bytes = std::min<uint64_t>(record->GetImageSize(), record->GetDataSize() - start);
        return found;
    }
    if (texture.IsDerivedFrom(g_Texture2DArrayClassRecord))
    {
        Texture2DArray& array = static_cast<Texture2DArray&>(texture);
        found.format = array.GetTextureFormat();
        const uint64_t sliceBytes = array.GetSliceDataSize();
        const uint64_t start = static_cast<uint64_t>(std::max(element, 0)) * sliceBytes;
        if (array.GetPixelData() == nullptr || element < 0 || element >= array.GetSliceCount() ||
            start + sliceBytes > array.GetDataSize())
            return found;
        found.data = array.GetPixelData() + start;
        found.bytes = sliceBytes;
        return found;
    }
    if (texture.IsDerivedFrom(g_Texture3DClassRecord))
    {
        Texture3D& volume = static_cast<Texture3D&>(texture);
        found.format = volume.GetTextureFormat();
        found.data = volume.GetPixelData();
        found.bytes = found.data != nullptr ? volume.GetDataSize() : 0;
        return found;
    }
    return found;
}

// One mip level of an element inside its readable pixels: null when the level lies outside them.
// Volume textures keep each level as its slices one after another; the element is the slice, and a
// level with fewer slices than that holds none of it.
uint8_t* FindCopyableLevel(Texture& texture, const CopyableData& data, int element, int mip, uint64_t& levelBytes)
{
    levelBytes = 0;
    if (data.data == nullptr)
        return nullptr;
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    uint64_t offset = 0;
    if (texture.IsDerivedFrom(g_Texture3DClassRecord))
    {
        const int depth = texture.GetImageCount();
        if (element >= LevelSide(depth, mip))
            return nullptr;
        for (int level = 0; level < mip; ++level)
            offset += MipLevelByteSize(width, height, data.format, level) * static_cast<uint64_t>(LevelSide(depth, level));
        offset += MipLevelByteSize(width, height, data.format, mip) * static_cast<uint64_t>(element);
    }
    else
        offset = MipChainByteSize(width, height, data.format, mip);
    levelBytes = MipLevelByteSize(width, height, data.format, mip);
    if (offset > data.bytes || levelBytes > data.bytes - offset)
    {
        levelBytes = 0;
        return nullptr;
    }
    return data.data + offset;
}

// The bytes every element of a whole texture copy compares and copies, with their start.
struct WholeData
{
    uint8_t* data = nullptr;
    uint64_t compared = 0;
    uint64_t copied = 0;
};

WholeData FindWholeData(Texture& texture)
{
    WholeData whole;
    if (IsTexture2DFamily(texture))
    {
        Texture2D& texture2D = static_cast<Texture2D&>(texture);
        texture2D.UnshareImageData();
        const SharedTextureData* record = texture2D.GetTexData();
        if (record == nullptr || record->GetData() == nullptr || record->GetImageSize() <= 0)
            return whole;
        whole.data = record->GetData();
        // One image is compared; every image the record holds is copied (all faces of a cube map).
        whole.compared = static_cast<uint64_t>(record->GetImageSize());
        whole.copied = std::min<uint64_t>(static_cast<uint64_t>(record->GetImageSize()) * std::max(record->GetImageCount(), 0),
                                          record->GetDataSize());
        return whole;
    }
    OwnedPixelsTexture& owned = static_cast<OwnedPixelsTexture&>(texture);
    whole.data = owned.GetPixelData();
    whole.compared = whole.data != nullptr ? owned.GetDataSize() : 0;
    whole.copied = whole.compared;
    return whole;
}

bool SameReadableClass(const Texture& source, const Texture& destination)
{
    if (IsTexture2DFamily(source) && IsTexture2DFamily(destination))
        return true;
    for (const ClassRecord* record : {&g_Texture2DArrayClassRecord, &g_Texture3DClassRecord})
        if (source.IsDerivedFrom(*record) && destination.IsDerivedFrom(*record))
            return true;
    return false;
}
} // namespace

bool ValidateCopyTextureElements(const Texture& source, int sourceElement, int sourceMip, const Texture& destination,
                                 int destinationElement, int destinationMip)
{
    const int sourceMips = source.GetMipmapCount();
    if (sourceMip < 0 || sourceMip >= sourceMips)
    {
        LogCopyError(&source, "Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)",
                     sourceMip, sourceMips);
        return false;
    }
    const int destinationMips = destination.GetMipmapCount();
    if (destinationMip < 0 || destinationMip >= destinationMips)
    {
        LogCopyError(&destination,
                     "Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)",
                     destinationMip, destinationMips);
        return false;
    }
    const int sourceElements = source.GetImageCount();
    if (sourceElement < 0 || sourceElement >= sourceElements)
    {
        LogCopyError(&source,
                     "Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)",
                     sourceElement, sourceElements);
        return false;
    }
    const int destinationElements = destination.GetImageCount();
    if (destinationElement < 0 || destinationElement >= destinationElements)
    {
        LogCopyError(&destination,
                     "Graphics.CopyTexture called with invalid destination element index (got %i, have %i "
                     "elements/layers)",
                     destinationElement, destinationElements);
        return false;
    }
    if (OwnTextureID(source) == OwnTextureID(destination) && sourceElement == destinationElement &&
        sourceMip == destinationMip)
    {
        LogCopyError(&source,
                     "Graphics.CopyTexture called with identical source and destination element (srcElement %i, "
                     "srcMip %i, dstElement %i, dstMip %i).",
                     sourceElement, sourceMip, destinationElement, destinationMip);
        return false;
    }
    return true;
}

uint8_t* GetCopyableImageData(Texture& texture, int element, TextureFormat& format)
{
    const CopyableData data = FindCopyableData(texture, element);
    format = data.format;
    return data.data;
}

bool CopyTextureFull(Texture* source, Texture* destination)
{
    if (!CheckNotNull(source, destination))
        return false;
    if (source->GetDimension() != destination->GetDimension())
    {
        LogCopyError(source, "Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)",
                     source->GetDimension(), destination->GetDimension());
        return false;
    }
    if (source->GetGLWidth() != destination->GetGLWidth() || source->GetGLHeight() != destination->GetGLHeight() ||
        source->GetImageCount() != destination->GetImageCount())
    {
        LogCopyError(source, "Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)",
                     source->GetGLWidth(), source->GetGLHeight(), source->GetImageCount(), destination->GetGLWidth(),
                     destination->GetGLHeight(), destination->GetImageCount());
        return false;
    }
    if (source->GetMipmapCount() != destination->GetMipmapCount())
    {
        LogCopyError(source, "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)",
                     source->GetMipmapCount(), destination->GetMipmapCount());
        return false;
    }
    if (OwnTextureID(*source) == OwnTextureID(*destination))
    {
        LogCopyMessage("Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.",
                       source, kLogModeError);
        return false;
    }
    if (SameReadableClass(*source, *destination))
    {
        const WholeData from = FindWholeData(*source);
        const WholeData to = FindWholeData(*destination);
        if (from.data != nullptr && to.data != nullptr)
        {
            if (from.compared != to.compared)
            {
                LogCopyError(source,
                             "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are "
                             "incompatible? (srcsize=%i dstsize=%i)",
                             static_cast<int>(from.compared), static_cast<int>(to.compared));
                return false;
            }
            memcpy(to.data, from.data, std::min(from.copied, to.copied));
        }
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    device->CopyTexture(OwnTextureID(*source), OwnTextureID(*destination));
    return true;
}

bool CopyTextureSlice(Texture* source, int sourceElement, int sourceMip, Texture* destination, int destinationElement,
                      int destinationMip)
{
    if (!CheckNotNull(source, destination) ||
        !ValidateCopyTextureElements(*source, sourceElement, sourceMip, *destination, destinationElement, destinationMip))
        return false;
    const int sourceWidth = LevelSide(source->GetGLWidth(), sourceMip);
    const int sourceHeight = LevelSide(source->GetGLHeight(), sourceMip);
    const int destinationWidth = LevelSide(destination->GetGLWidth(), destinationMip);
    const int destinationHeight = LevelSide(destination->GetGLHeight(), destinationMip);
    if (sourceHeight != destinationHeight || sourceWidth != destinationWidth)
    {
        LogCopyError(source, "Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", sourceWidth,
                     sourceHeight, destinationWidth, destinationHeight);
        return false;
    }
    const CopyableData from = FindCopyableData(*source, sourceElement);
    const CopyableData to = FindCopyableData(*destination, destinationElement);
    if (from.data != nullptr && to.data != nullptr)
    {
        uint64_t fromBytes = 0;
        uint64_t toBytes = 0;
        const uint8_t* fromLevel = FindCopyableLevel(*source, from, sourceElement, sourceMip, fromBytes);
        uint8_t* toLevel = FindCopyableLevel(*destination, to, destinationElement, destinationMip, toBytes);
        if (fromLevel != nullptr && toLevel != nullptr)
        {
            if (fromBytes != toBytes)
            {
                LogCopyError(source,
                             "Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are "
                             "incompatible? (srcsize=%i dstsize=%i)",
                             static_cast<int>(fromBytes), static_cast<int>(toBytes));
                return false;
            }
            memcpy(toLevel, fromLevel, fromBytes);
        }
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    device->CopyTextureElement(OwnTextureID(*source), sourceElement, sourceMip, OwnTextureID(*destination),
                               destinationElement, destinationMip);
    return true;
}

bool CopyTextureRegion(Texture* source, int sourceElement, int sourceMip, int srcX, int srcY, int srcWidth,
                       int srcHeight, Texture* destination, int destinationElement, int destinationMip, int dstX,
                       int dstY)
{
    if (!CheckNotNull(source, destination) ||
        !ValidateCopyTextureElements(*source, sourceElement, sourceMip, *destination, destinationElement, destinationMip))
        return false;
    if (srcY < 0 || srcX < 0 || srcHeight < 0 || srcWidth < 0 || dstY < 0 || dstX < 0)
    {
        LogCopyError(source,
                     "Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, srcWidth "
                     "%i, srcHeight %i, dstX %i, dstY %i)",
                     srcX, srcY, srcWidth, srcHeight, dstX, dstY);
        return false;
    }
    // In 64 bits: an origin and a size near the integer limit must not wrap into a fit.
    const int64_t sourceWidth = LevelSide(source->GetGLWidth(), sourceMip);
    const int64_t sourceHeight = LevelSide(source->GetGLHeight(), sourceMip);
    if (srcY > sourceHeight || srcX > sourceWidth || int64_t(srcX) + srcWidth > sourceWidth ||
        int64_t(srcY) + srcHeight > sourceHeight)
    {
        LogCopyError(source,
                     "Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, "
                     "srcWidth %i, srcHeight %i, srcMip %i)",
                     srcX, srcY, srcWidth, srcHeight, sourceMip);
        return false;
    }
    const int64_t destinationWidth = LevelSide(destination->GetGLWidth(), destinationMip);
    const int64_t destinationHeight = LevelSide(destination->GetGLHeight(), destinationMip);
    if (dstY > destinationHeight || dstX > destinationWidth || int64_t(dstX) + srcWidth > destinationWidth ||
        int64_t(dstY) + srcHeight > destinationHeight)
    {
        LogCopyError(destination,
                     "Graphics.CopyTexture called with region not fitting in destination element (dstX %i, dstY %i, "
                     "srcWidth %i, srcHeight %i, dstMip %i)",
                     dstX, dstY, srcWidth, srcHeight, destinationMip);
        return false;
    }
    const CopyableData from = FindCopyableData(*source, sourceElement);
    const CopyableData to = FindCopyableData(*destination, destinationElement);
    if (from.data != nullptr && to.data != nullptr)
    {
        if (TextureFormatIsCompressed(from.format))
            LogCopyFormatted(kLogModeWarning, source,
                         "Graphics.CopyTexture with a region will not copy readable texture data for compressed "
                         "formats (source texture format %i)",
                         from.format);
        else if (TextureFormatIsCompressed(to.format))
            LogCopyFormatted(kLogModeWarning, destination,
                         "Graphics.CopyTexture with a region will not copy readable texture data for compressed "
                         "formats (destination texture format %i)",
                         to.format);
        else
        {
            uint64_t fromBytes = 0;
            uint64_t toBytes = 0;
            uint8_t* fromLevel = FindCopyableLevel(*source, from, sourceElement, sourceMip, fromBytes);
            uint8_t* toLevel = FindCopyableLevel(*destination, to, destinationElement, destinationMip, toBytes);
            if (fromLevel != nullptr && toLevel != nullptr)
            {
                const int fromWidth = LevelSide(source->GetDataWidth(), sourceMip);
                const int toWidth = LevelSide(destination->GetDataWidth(), destinationMip);
                const ImageView fromView(fromWidth, LevelSide(source->GetDataHeight(), sourceMip),
                                         GetRowBytesForFormat(fromWidth, from.format), from.format, fromLevel);
                const ImageView toView(toWidth, LevelSide(destination->GetDataHeight(), destinationMip),
                                       GetRowBytesForFormat(toWidth, to.format), to.format, toLevel);
                ImageView::Blit(toView.SubImage(dstX, dstY, srcWidth, srcHeight),
                                fromView.SubImage(srcX, srcY, srcWidth, srcHeight), 0);
            }
        }
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    device->CopyTextureRegion(OwnTextureID(*source), sourceElement, sourceMip, srcX, srcY, srcWidth, srcHeight,
                              OwnTextureID(*destination), destinationElement, destinationMip, dstX, dstY);
    return true;
}
