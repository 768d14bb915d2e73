#include "Runtime/Graphics/Image/Image.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/ImageClear.h"
#include "Runtime/Graphics/Image/ImageResample.h"
#include "Runtime/Math/Color.h"

#include <algorithm>
#include <cstring>

namespace
{
const int kPixelImageMarginBytes = 16;

int HighestBit(uint32_t value)
{
    return value == 0 ? -1 : 31 - __builtin_clz(value);
}

// Row bytes of an unpadded image; 0 when they do not fit the 32-bit field.
int32_t UnpaddedRowBytes(int width, TextureFormat format)
{
    if (width <= 0)
        return 0;
    const int64_t bytes = static_cast<int64_t>(width) * GetImagePixelSize(format);
    return bytes > INT32_MAX ? 0 : static_cast<int32_t>(bytes);
}

// What an image of this description needs besides its margin, as the reuse rule counts it.
uint64_t ImageRequirement(int rowBytes, int height, TextureFormat format)
{
    if (rowBytes <= 0 || height <= 0)
        return static_cast<uint64_t>(GetImagePixelSize(format));
    return static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height) + static_cast<uint64_t>(GetImagePixelSize(format));
}

bool IsValidDescription(int width, int height, TextureFormat format)
{
    return width > 0 && height > 0 && format > 0 && IsValidImageFormat(format);
}
}

bool IsValidImageFormat(TextureFormat format)
{
    return (format >= 1 && format <= 8) || (format >= 13 && format <= 21) || format == 23 || format == kTexFormatImageABGR32;
}

int GetImagePixelSize(TextureFormat format)
{
    return format == kTexFormatImageABGR32 ? 4 : GetBytesPerPixel(format);
}

void ImageView::Init(int width, int height, int rowBytes, TextureFormat format, void* pixels)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = rowBytes;
    m_Pixels = (pixels != nullptr && IsValidDescription(width, height, format)) ? static_cast<uint8_t*>(pixels) : nullptr;
}

ImageView ImageView::SubImage(int x, int y, int width, int height) const
{
    ImageView result;
    result.m_Format = m_Format;
    if (m_Pixels == nullptr)
        return result;
    const int x0 = x < 0 ? 0 : std::min(x, m_Width);
    const int y0 = y < 0 ? 0 : std::min(y, m_Height);
    // 64-bit sums: a caller's width may be anything.
    const int64_t right = std::min<int64_t>(m_Width, static_cast<int64_t>(x0) + width);
    const int64_t bottom = std::min<int64_t>(m_Height, static_cast<int64_t>(y0) + height);
    const int clippedWidth = static_cast<int>(std::max<int64_t>(0, right - x0));
    const int clippedHeight = static_cast<int>(std::max<int64_t>(0, bottom - y0));
    uint8_t* origin = m_Pixels + static_cast<intptr_t>(y0) * m_RowBytes + static_cast<intptr_t>(x0) * GetImagePixelSize(m_Format);
    result.Init(clippedWidth, clippedHeight, m_RowBytes, m_Format, origin);
    return result;
}

void ImageView::FlipVertical()
{
    if (m_Pixels != nullptr)
        FlipImageRows(*this);
}

void ImageView::Clear(const ColorRGBA32& color, uint32_t channelMask)
{
    if (m_Pixels != nullptr)
        ClearImage(*this, color, channelMask);
}

void ImageView::PasteImage(int x, int y, const ImageView& source)
{
    if (m_Pixels != nullptr && source.m_Pixels != nullptr)
        BlitImageAt(source, *this, x, y);
}

void ImageView::ExtendEdges(int validWidth, int validHeight)
{
    if (m_Pixels == nullptr)
        return;
    // A valid rectangle outside the image would copy from pixels that are not there.
    validWidth = std::clamp(validWidth, 1, m_Width);
    validHeight = std::clamp(validHeight, 1, m_Height);
    const int pixelSize = GetImagePixelSize(m_Format);

    for (int y = 0; y < validHeight; ++y)
    {
        uint8_t* row = GetRowPtr(y);
        const uint8_t* last = row + static_cast<intptr_t>(validWidth - 1) * pixelSize;
        for (int x = validWidth; x < m_Width; ++x)
            memcpy(row + static_cast<intptr_t>(x) * pixelSize, last, pixelSize);
    }
    const uint8_t* lastRow = GetRowPtr(validHeight - 1);
    const uint8_t* corner = lastRow + static_cast<intptr_t>(validWidth - 1) * pixelSize;
    for (int y = validHeight; y < m_Height; ++y)
    {
        uint8_t* row = GetRowPtr(y);
        memcpy(row, lastRow, static_cast<size_t>(validWidth) * pixelSize);
        for (int x = validWidth; x < m_Width; ++x)
            memcpy(row + static_cast<intptr_t>(x) * pixelSize, corner, pixelSize);
    }
}

void ImageView::Blit(const ImageView& destination, const ImageView& source, int mode)
{
    if (destination.m_Pixels == nullptr || source.m_Pixels == nullptr)
        return;
    if (mode >= kImageBlitCopy && mode <= kImageBlitBilinear)
        BlitImage(source, destination, mode);
    else if (mode == kImageBlitHighQuality)
        ResampleImageHighQuality(source, destination);
}

PixelImage::PixelImage(int width, int height, TextureFormat format)
{
    Describe(width, height, format);
    AllocatePixels();
}

PixelImage::~PixelImage()
{
    FreePixels();
}

void PixelImage::Describe(int width, int height, TextureFormat format)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = UnpaddedRowBytes(width, format);
}

void PixelImage::AllocatePixels()
{
    m_Pixels = nullptr;
    if (!IsValidDescription(m_Width, m_Height, m_Format) || m_RowBytes <= 0)
        return;
    const uint64_t rowsBytes = static_cast<uint64_t>(m_RowBytes) * static_cast<uint64_t>(m_Height);
    const uint64_t size = rowsBytes + kPixelImageMarginBytes;
    if (size > SIZE_MAX)
        return;
    uint8_t* block = static_cast<uint8_t*>(MallocWithLabel(static_cast<size_t>(size), 16, kMemNewDelete, 0, __FILE__, __LINE__));
    if (block == nullptr)
        return;
    memset(block + rowsBytes, 0, kPixelImageMarginBytes);
    m_Pixels = block;
}

void PixelImage::FreePixels()
{
    if (m_Pixels != nullptr)
        FreeWithLabel(m_Pixels, kMemNewDelete);
    m_Pixels = nullptr;
}

void PixelImage::Reformat(int width, int height, TextureFormat format, bool exactSize)
{
    const uint64_t oldRequirement = ImageRequirement(m_RowBytes, m_Height, m_Format);
    uint8_t* kept = m_Pixels;
    Describe(width, height, format);
    const uint64_t newRequirement = ImageRequirement(m_RowBytes, m_Height, m_Format);

    // An invalid description owns nothing, so a buffer is kept only for a valid one.
    const bool reuse = kept != nullptr && IsValidDescription(width, height, format) && m_RowBytes > 0 &&
                       (exactSize ? newRequirement == oldRequirement : newRequirement <= oldRequirement);
    if (reuse)
    {
        m_Pixels = kept;
        return;
    }
    if (kept != nullptr)
        FreeWithLabel(kept, kMemNewDelete);
    AllocatePixels();
}

void PixelImage::CopyFrom(const ImageView& source, bool exactSize)
{
    if (&source == this)
        return;
    Reformat(source.GetWidth(), source.GetHeight(), source.GetFormat(), exactSize);
    if (HasPixels() && source.HasPixels())
        ImageView::Blit(*this, source, kImageBlitCopy);
}

void PixelImage::Resize(int width, int height, TextureFormat format, int mode)
{
    PixelImage resized(width, height, format);
    if (resized.HasPixels() && HasPixels() && mode >= 0)
        ImageView::Blit(resized, *this, mode);
    FreePixels();
    Describe(width, height, format);
    m_Pixels = resized.m_Pixels;
    resized.m_Pixels = nullptr;
}

void PixelImage::ResizeIfChanged(int width, int height, TextureFormat format, int mode)
{
    if (width != m_Width || height != m_Height || format != m_Format)
        Resize(width, height, format, mode);
}

uint64_t ComputeImageSize(int width, int height, TextureFormat format)
{
    const uint64_t w = static_cast<uint32_t>(width);
    const uint64_t h = static_cast<uint32_t>(height);
    switch (format)
    {
        case 10: case 26: case 35:
            return ((2 * w + 6) & ~uint64_t(7)) * ((h + 3) >> 2);
        case 11: case 12: case 24: case 25: case 27: case 36: case 48: case 54:
            return ((4 * w + 12) & ~uint64_t(15)) * ((h + 3) >> 2);
        case 21:
            return 2 * w * h;
        case 30: case 31:
            return (std::max<uint64_t>(w, 16) * 2 * std::max<uint64_t>(h, 8) + 7) >> 3;
        case 32: case 33:
            return (std::max<uint64_t>(w, 8) * 4 * std::max<uint64_t>(h, 8) + 7) >> 3;
        case 34: case 41: case 42: case 45: case 46: case 60:
            return (std::max<uint64_t>(w, 4) * 4 * std::max<uint64_t>(h, 4) + 7) >> 3;
        case 43: case 44: case 47: case 61:
            return (std::max<uint64_t>(w, 4) * 8 * std::max<uint64_t>(h, 4)) >> 3;
        case 49: case 55:
            return ((w + 4) / 5) * 16 * ((h + 4) / 5);
        case 50: case 56:
            return ((w + 5) / 6) * 16 * ((h + 5) / 6);
        case 51: case 57:
            return ((2 * w + 14) & ~uint64_t(15)) * ((h + 7) >> 3);
        case 52: case 58:
            return ((w + 9) / 10) * 16 * ((h + 9) / 10);
        case 53: case 59:
            return ((w + 11) / 12) * 16 * ((h + 11) / 12);
        default:
            return h * w * static_cast<uint64_t>(GetImagePixelSize(format));
    }
}

uint64_t ImageByteSize(int width, int height, TextureFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    return ComputeImageSize(width, height, format);
}

int MipLevelCount(int width, int height, int depth)
{
    const int highest = std::max({HighestBit(static_cast<uint32_t>(width)), HighestBit(static_cast<uint32_t>(height)),
                                  HighestBit(static_cast<uint32_t>(depth))});
    return highest + 1;
}

uint64_t MipLevelByteSize(int width, int height, TextureFormat format, int level)
{
    // Past bit 31 every side is 1 (and a negative level counts as level 0).
    const int shift = std::clamp(level, 0, 31);
    return ComputeImageSize(std::max(1, width >> shift), std::max(1, height >> shift), format);
}

uint64_t MipChainByteSize(int width, int height, TextureFormat format, int levelCount)
{
    if (width == 0 || height == 0)
        return 0;
    // Levels from 32 on are all 1 x 1; they are counted, not walked, so a stored count of
    // millions costs nothing.
    const int walked = std::clamp(levelCount, 0, 32);
    uint64_t total = 0;
    for (int level = 0; level < walked; ++level)
        total += MipLevelByteSize(width, height, format, level);
    if (levelCount > walked)
        total += static_cast<uint64_t>(levelCount - walked) * ComputeImageSize(1, 1, format);
    return total;
}

uint64_t FullMipChainByteSize(int width, int height, TextureFormat format)
{
    if (width == 0 || height == 0)
        return 0;
    return MipChainByteSize(width, height, format, MipLevelCount(width, height, 1));
}
