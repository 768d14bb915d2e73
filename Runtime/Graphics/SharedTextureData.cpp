#include "Runtime/Graphics/SharedTextureData.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/Image/CrunchUnpacking.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Logging/Log.h"

#include <algorithm>
#include <cstring>

namespace
{
const char* const kDecrunchingFailedMessage = "Decrunching failed.";

// New pixel memory is filled with this, so that unwritten pixels stand out.
constexpr uint8_t kUnwrittenPixelByte = 0xCD;

bool IsCrunchedFormat(TextureFormat format)
{
    return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched;
}

// The margin behind the last image: one pixel for formats read a pixel at a time.
size_t MarginBytes(TextureFormat format)
{
    return TextureFormatIsCompressed(format) ? 0 : static_cast<size_t>(GetBytesPerPixel(format));
}

// log2 of the smallest power of two not below the value (0 for values of 1 and below).
int CeilLog2(int value)
{
    int result = 0;
    while (result < 31 && (1u << result) < static_cast<uint32_t>(std::max(value, 1)))
        ++result;
    return result;
}

int LevelSide(int side, int level)
{
    return std::max(1, side >> std::clamp(level, 0, 31));
}

size_t CeilDiv(int value, int divisor)
{
    return (static_cast<size_t>(std::max(value, 0)) + divisor - 1) / divisor;
}
}

SharedTextureData* SharedTextureData::Create(MemoryLabel label, int width, int height, TextureFormat format,
                                             int imageSize, int imageCount, int mipCount, bool fill, bool allocate)
{
    SharedTextureData* data = ZANTH_NEW(SharedTextureData, kMemTexture)(label, width, height, format, imageSize,
                                                                         imageCount, mipCount);
    if (data != nullptr && allocate)
        data->Allocate(fill);
    return data;
}

SharedTextureData* SharedTextureData::WrapExternal(MemoryLabel label, int width, int height, TextureFormat format,
                                                   int imageSize, int imageCount, int mipCount, void* pixels)
{
    SharedTextureData* data = ZANTH_NEW(SharedTextureData, kMemTexture)(label, width, height, format, imageSize,
                                                                         imageCount, mipCount);
    if (data == nullptr)
        return nullptr;
    data->m_Data = static_cast<uint8_t*>(pixels);
    data->m_DataSize = pixels != nullptr && imageSize > 0 && imageCount > 0
                           ? static_cast<size_t>(imageSize) * static_cast<size_t>(imageCount)
                           : 0;
    data->m_OwnsData = false;
    return data;
}

SharedTextureData* SharedTextureData::CreateEmpty(MemoryLabel label)
{
    return ZANTH_NEW(SharedTextureData, kMemTexture)(label, 0, 0, kTexFormatNone, 0, 0, 0);
}

SharedTextureData* SharedTextureData::Clone() const
{
    SharedTextureData* copy = ZANTH_NEW(SharedTextureData, kMemTexture)(m_DataLabel, m_Width, m_Height, m_Format,
                                                                         m_ImageSize, m_ImageCount, m_MipCount);
    if (copy == nullptr || m_DataSize == 0)
        return copy;
    void* bytes = ZANTH_MALLOC(m_DataLabel, m_DataSize);
    if (bytes == nullptr)
        return copy;
    std::memcpy(bytes, m_Data, m_DataSize);
    copy->AdoptBuffer(bytes, m_DataSize, m_DataLabel);
    return copy;
}

void SharedTextureData::Release()
{
    if (!DropReference())
        return;
    this->~SharedTextureData();
    ZANTH_FREE(kMemTexture, this);
}

void SharedTextureData::SetDescription(int width, int height, TextureFormat format, int imageSize, int imageCount,
                                       int mipCount)
{
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_ImageSize = imageSize;
    m_ImageCount = imageCount;
    m_MipCount = mipCount;
}

void SharedTextureData::AdoptBuffer(void* data, size_t size, MemoryLabel label)
{
    FreeData();
    m_Data = static_cast<uint8_t*>(data);
    m_DataSize = data != nullptr ? size : 0;
    m_DataLabel = label;
    m_OwnsData = true;
}

uint8_t* SharedTextureData::GetLevelBytes(int imageIndex, int mipLevel) const
{
    if (m_Data == nullptr || imageIndex < 0 || imageIndex >= m_ImageCount || mipLevel < 0 || mipLevel > 31 ||
        m_ImageSize <= 0)
        return nullptr;
    const uint64_t offset = MipChainByteSize(m_Width, m_Height, m_Format, mipLevel);
    const uint64_t size = MipLevelByteSize(m_Width, m_Height, m_Format, mipLevel);
    if (size == 0 || offset + size > static_cast<uint64_t>(m_ImageSize))
        return nullptr;
    const uint64_t start = static_cast<uint64_t>(imageIndex) * static_cast<uint64_t>(m_ImageSize) + offset;
    if (start + size > m_DataSize)
        return nullptr;
    return m_Data + start;
}

bool SharedTextureData::GetImageView(ImageView& view, int imageIndex, int mipLevel) const
{
    if (m_DataSize == 0 || TextureFormatIsCompressed(m_Format))
        return false;
    uint8_t* bytes = GetLevelBytes(imageIndex, mipLevel);
    if (bytes == nullptr)
        return false;
    const int width = LevelSide(m_Width, mipLevel);
    view.Init(width, LevelSide(m_Height, mipLevel), GetRowBytesForFormat(width, m_Format), m_Format, bytes);
    return true;
}

bool SharedTextureData::ExtractImage(const ImageView& destination, int blitMode, bool pickMipForSize,
                                     int imageIndex) const
{
    if (!IsCrunchedFormat(m_Format))
        return ExtractDecoded(destination, blitMode, pickMipForSize, imageIndex);
    SharedTextureData* unpacked = CreateEmpty(kMemTexture);
    if (unpacked == nullptr)
        return false;
    const bool extracted = DecrunchTextureData(*unpacked, *this) &&
                           unpacked->ExtractDecoded(destination, blitMode, pickMipForSize, imageIndex);
    unpacked->Release();
    return extracted;
}

bool SharedTextureData::ExtractDecoded(const ImageView& destination, int blitMode, bool pickMipForSize,
                                       int imageIndex) const
{
    int level = pickMipForSize ? ChooseMipLevelForSize(m_Width, m_Height, destination.GetWidth(), destination.GetHeight()) : 0;
    level = std::max(0, std::min(level, m_MipCount - 1));
    const uint8_t* bytes = GetLevelBytes(imageIndex, level);
    if (bytes == nullptr)
        return false;
    const int width = LevelSide(m_Width, level);
    const int height = LevelSide(m_Height, level);

    PixelImage decoded;
    ImageView source;
    if (!TextureFormatIsCompressed(m_Format))
    {
        source.Init(width, height, GetRowBytesForFormat(width, m_Format), m_Format, const_cast<uint8_t*>(bytes));
    }
    else
    {
        const TextureFormat target = m_Format == kTexFormatBC6H && IsTextureFormatSupported(kTexFormatRGBAHalf)
                                         ? kTexFormatRGBAHalf
                                         : kTexFormatRGBA32;
        decoded.Reformat((width + 3) & ~3, (height + 3) & ~3, target, true);
        if (!decoded.HasPixels() ||
            !DecompressNativeTextureFormatWithMipLevel(m_Format, target, width, height, level, bytes, decoded.GetWidth(),
                                                       decoded.GetHeight(), decoded.GetPixels()))
            return false;
        source = decoded.SubImage(0, 0, width, height);
    }
    if (!source.HasPixels())
        return false;

    ImageView::Blit(destination, source, blitMode);
    if (blitMode == kImageBlitCopy)
    {
        ImageView extended = destination;
        extended.ExtendEdges(width, height);
    }
    return true;
}

bool SharedTextureData::CopyMipInto(SharedTextureData& destination, int imageIndex, int mipLevel, bool keepFormat,
                                    bool extractMode) const
{
    if (m_Width == 0 || m_Height == 0)
        return false;
    if (keepFormat && TextureFormatIsCompressed(destination.m_Format))
    {
        uint8_t* bytes = destination.GetLevelBytes(imageIndex, mipLevel);
        if (bytes == nullptr)
            return false;
        const size_t available = destination.m_DataSize - static_cast<size_t>(bytes - destination.m_Data);
        return CopyBlocksForSize(bytes, available, LevelSide(destination.m_Width, mipLevel),
                                 LevelSide(destination.m_Height, mipLevel), imageIndex);
    }
    ImageView view;
    if (!destination.GetImageView(view, imageIndex, mipLevel))
        return false;
    return ExtractImage(view, extractMode ? kImageBlitBilinear : kImageBlitCopy, true, imageIndex);
}

bool SharedTextureData::CopyBlocksForSize(uint8_t* destination, size_t destinationSize, int width, int height,
                                          int imageIndex) const
{
    if (destination == nullptr || !TextureFormatIsCompressed(m_Format))
        return false;
    int level = ChooseMipLevelForSize(m_Width, m_Height, width, height);
    level = std::max(0, std::min(level, m_MipCount - 1));
    const uint8_t* source = GetLevelBytes(imageIndex, level);
    if (source == nullptr)
        return false;
    const int side = GetCompressedBlockSide(m_Format);
    const size_t blockBytes = static_cast<size_t>(GetCompressedBlockBytes(m_Format));
    const int sourceWidth = LevelSide(m_Width, level);
    const int sourceHeight = LevelSide(m_Height, level);
    // The copy reads whole block rows of the source and writes whole rows of the destination: both
    // must lie inside their buffers, whatever the format's own size rule says.
    const size_t sourceAvailable = m_DataSize - static_cast<size_t>(source - m_Data);
    const size_t sourceRead = CeilDiv(std::min(sourceHeight, height), side) * CeilDiv(sourceWidth, side) * blockBytes;
    const size_t destinationWritten = CeilDiv(height, side) * CeilDiv(width, side) * blockBytes;
    if (sourceRead > sourceAvailable || destinationWritten > destinationSize)
        return false;
    CopyCompressedBlocks(m_Format, source, sourceWidth, sourceHeight, destination, width, height, true);
    return true;
}

SharedTextureData::SharedTextureData(MemoryLabel label, int width, int height, TextureFormat format, int imageSize,
                                     int imageCount, int mipCount)
    : m_Data(nullptr), m_DataSize(0), m_DataLabel(label), m_OwnsData(true), m_Width(width),
      m_Height(height), m_Format(format), m_ImageSize(imageSize), m_ImageCount(imageCount), m_MipCount(mipCount)
{
}

SharedTextureData::~SharedTextureData()
{
    FreeData();
}

void SharedTextureData::Allocate(bool fill)
{
    if (m_ImageSize < 0 || m_ImageCount < 0)
        return;
    const size_t total = static_cast<size_t>(m_ImageSize) * static_cast<size_t>(m_ImageCount) + MarginBytes(m_Format);
    if (total == 0)
        return;
    void* bytes = MallocWithLabel(total, 16, m_DataLabel, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (bytes == nullptr)
        return;
    if (fill)
        std::memset(bytes, kUnwrittenPixelByte, total);
    AdoptBuffer(bytes, total, m_DataLabel);
}

void SharedTextureData::FreeData()
{
    if (m_OwnsData && m_Data != nullptr)
        ZANTH_FREE(m_DataLabel, m_Data);
    m_Data = nullptr;
    m_DataSize = 0;
    m_OwnsData = true;
}

bool DecrunchTextureData(SharedTextureData& destination, const SharedTextureData& source)
{
    destination.SetDescription(source.GetWidth(), source.GetHeight(), source.GetFormat(), destination.GetImageSize(),
                               source.GetImageCount(), source.GetMipCount());
    void* unpacked = nullptr;
    uint32_t size = static_cast<uint32_t>(std::min<size_t>(source.GetDataSize(), UINT32_MAX));
    int format = source.GetFormat();
    if (source.GetData() != nullptr && source.GetImageCount() > 0)
        unpacked = DecompressCrunchedData(source.GetData(), size, format, source.GetMipCount(), source.GetWidth(),
                                          source.GetHeight(), source.GetImageCount(), kMemTexture);
    if (unpacked == nullptr)
    {
        EmitLogMessage(kDecrunchingFailedMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return false;
    }
    destination.SetDescription(source.GetWidth(), source.GetHeight(), format,
                               static_cast<int>(size / static_cast<uint32_t>(source.GetImageCount())),
                               source.GetImageCount(), source.GetMipCount());
    destination.AdoptBuffer(unpacked, size, kMemTexture);
    return true;
}

int ChooseMipLevelForSize(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight)
{
    return std::max({0, CeilLog2(sourceWidth) - CeilLog2(targetWidth), CeilLog2(sourceHeight) - CeilLog2(targetHeight)});
}

void CopyCompressedBlocks(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
                          uint8_t* destination, int destinationWidth, int destinationHeight, bool zeroRest)
{
    const int side = GetCompressedBlockSide(format);
    const size_t blockBytes = static_cast<size_t>(GetCompressedBlockBytes(format));
    const size_t sourceRowBytes = CeilDiv(sourceWidth, side) * blockBytes;
    const size_t destinationRowBytes = CeilDiv(destinationWidth, side) * blockBytes;
    const size_t copiedRowBytes = std::min(sourceRowBytes, destinationRowBytes);
    const size_t destinationRows = CeilDiv(destinationHeight, side);
    const size_t copiedRows = std::min(CeilDiv(sourceHeight, side), destinationRows);
    for (size_t row = 0; row < copiedRows; ++row)
    {
        uint8_t* target = destination + row * destinationRowBytes;
        std::memcpy(target, source + row * sourceRowBytes, copiedRowBytes);
        if (zeroRest)
            std::memset(target + copiedRowBytes, 0, destinationRowBytes - copiedRowBytes);
    }
    if (zeroRest && destinationRows > copiedRows)
        std::memset(destination + copiedRows * destinationRowBytes, 0, (destinationRows - copiedRows) * destinationRowBytes);
}

void CopyDXT1BlocksAsDXT5(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                          int destinationWidth, int destinationHeight)
{
    const size_t blocksX = CeilDiv(sourceWidth, 4);
    const size_t destinationBlocksX = CeilDiv(destinationWidth, 4);
    const size_t rows = std::min(CeilDiv(sourceHeight, 4), CeilDiv(destinationHeight, 4));
    const size_t copiedBlocks = std::min(blocksX, destinationBlocksX);
    for (size_t row = 0; row < rows; ++row)
    {
        for (size_t block = 0; block < copiedBlocks; ++block)
        {
            uint8_t* target = destination + (row * destinationBlocksX + block) * 16;
            // Both endpoints 255 and any indices: alpha 255 everywhere.
            std::memset(target, 0xFF, 8);
            std::memcpy(target + 8, source + (row * blocksX + block) * 8, 8);
        }
    }
}

int GetCompressedBlockBytes(TextureFormat format)
{
    switch (format)
    {
        case 10: case 26: case 34: case 35: case 41: case 42: case 45: case 46:
            return 8;
        default:
            return 16;
    }
}

int GetCompressedBlockSide(TextureFormat format)
{
    static const int kASTCSides[] = {5, 6, 8, 10, 12, 4, 5, 6, 8, 10, 12};
    if (format >= 49 && format <= 59)
        return kASTCSides[format - 49];
    return 4;
}
