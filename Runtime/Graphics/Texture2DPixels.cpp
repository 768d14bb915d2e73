#include "Runtime/Graphics/Texture2D.h"

#include "Runtime/Graphics/Image/DXTCompression.h"
#include "Runtime/Graphics/Image/ImagePixelAccess.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/ImageLoading.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Every text the pixel API prints.
const char* const kDegenerateMessage = "Texture '%s' is degenerate (dimensions %dx%d)";
const char* const kNoDataMessage = "Texture '%s' has no data";
const char* const kNotReadableMessage = "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings.";
const char* const kUndefinedImageMessage = "%s called on an undefined image (valid values are 0 - %d";
const char* const kPixelFormatUnsupportedMessage = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
const char* const kNoImageReferenceMessage = "Unable to retrieve image reference";
const char* const kInvalidMipLevelMessage = "Invalid mip level";
const char* const kDegenerateGetPixels32Message = "GetPixels32 called on a degenerate image (dimensions %dx%d)";
const char* const kInsufficientBufferMessage = "GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d";
const char* const kReadOutOfBoundsMessage = "Trying to read pixels out of bounds";
const char* const kNegativeReadMessage = "Negative read pixels rectangle width|height";
const char* const kReadOutsideFrameMessage = "ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.";
const char* const kReadUndefinedImageMessage = "ReadPixels called on undefined image %d (valid values are 0 - %d";
const char* const kReadUnsupportedFormatMessage = "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf";
const char* const kResizeNotReadableMessage = "Texture is not readable.";
const char* const kResizeCompressedMessage = "Can't resize to a compressed texture format";
const char* const kCompressNotReadableMessage = "Texture '%s' is not readable, Compress will not work. You can make the texture readable in the Texture Import Settings.";
const char* const kCompressInitFailedMessage = "Unable to create destination texture";
const char* const kEncodeFailedMessage = "Failed to encode to %s";
const char* const kCompressSourceNotAccessibleMessage = "Texture is not accessible.";

const ColorRGBA kOpaqueWhite(1.0f, 1.0f, 1.0f, 1.0f);

void LogPixelError(const char* message, int instanceID)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, instanceID, 0, 0);
}

void LogUndefinedImage(const char* operation, int highestIndex, int instanceID)
{
    char message[160];
    snprintf(message, sizeof(message), kUndefinedImageMessage, operation, highestIndex);
    LogPixelError(message, instanceID);
}

int PixelLevelSide(int side, int level)
{
    return std::max(1, side >> std::clamp(level, 0, 31));
}

bool IsReadPixelsFormat(TextureFormat format, int rendererType)
{
    switch (format)
    {
        case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32: case kTexFormatARGBFloat:
        case kTexFormatRGBAHalf: case kTexFormatRGBAFloat:
            return true;
        case kTexFormatAlpha8:
            return rendererType == 8 || rendererType == 11 || rendererType == 16;
        default:
            return false;
    }
}
}

bool Texture2D::CheckReadable() const
{
    char message[512];
    const char* name = GetName();
    if (m_TexData != nullptr && m_TexData->GetWidth() != 0 && m_TexData->GetHeight() != 0)
        return true;
    if (m_TexData != nullptr)
        snprintf(message, sizeof(message), kDegenerateMessage, name, m_TexData->GetWidth(), m_TexData->GetHeight());
    else if (m_IsReadable)
        snprintf(message, sizeof(message), kNoDataMessage, name);
    else
        snprintf(message, sizeof(message), kNotReadableMessage, name);
    LogMessageOnce(message, kLogModeScriptingError, GetInstanceID());
    return false;
}

void Texture2D::SetPixel(int imageIndex, int x, int y, const ColorRGBA& color)
{
    if (!CheckReadable())
        return;
    if (imageIndex < 0 || imageIndex >= m_TexData->GetImageCount())
    {
        LogUndefinedImage("SetPixel", m_TexData->GetImageCount() - 1, GetInstanceID());
        return;
    }
    UnshareImageData();
    ImageView view;
    if (!m_TexData->GetImageView(view, imageIndex, 0))
    {
        LogPixelError(TextureFormatIsCompressed(m_TexData->GetFormat()) ? kPixelFormatUnsupportedMessage : kNoImageReferenceMessage,
                      GetInstanceID());
        return;
    }
    SetImagePixel(view, x, y, GetWrapMode() == kTexWrapClamp, color);
}

ColorRGBA Texture2D::GetPixel(int imageIndex, int x, int y) const
{
    if (!CheckReadable())
        return kOpaqueWhite;
    const uint8_t* level = m_TexData->GetLevelBytes(imageIndex, 0);
    if (level == nullptr)
    {
        LogUndefinedImage("GetPixel", m_TexData->GetImageCount() - 1, GetInstanceID());
        return kOpaqueWhite;
    }
    return GetImagePixel(level, m_TexData->GetWidth(), m_TexData->GetHeight(), m_TexData->GetFormat(),
                         GetWrapMode() == kTexWrapClamp, x, y);
}

ColorRGBA Texture2D::GetPixelBilinear(int imageIndex, float u, float v) const
{
    if (!CheckReadable())
        return kOpaqueWhite;
    const uint8_t* level = m_TexData->GetLevelBytes(imageIndex, 0);
    if (level == nullptr)
    {
        LogUndefinedImage("GetPixelBilinear", m_TexData->GetImageCount() - 1, GetInstanceID());
        return kOpaqueWhite;
    }
    return GetImagePixelBilinear(level, m_TexData->GetWidth(), m_TexData->GetHeight(), m_TexData->GetFormat(),
                                 GetWrapMode() == kTexWrapClamp, u, v);
}

void Texture2D::SetPixels(int x, int y, int blockWidth, int blockHeight, const ColorRGBA* colors, int colorCount,
                          int mipLevel, int imageIndex)
{
    if (blockWidth == 0 || blockHeight == 0 || !CheckReadable())
        return;
    if (mipLevel < 0 || mipLevel >= m_MipCount)
    {
        LogPixelError(kInvalidMipLevelMessage, GetInstanceID());
        return;
    }
    if (imageIndex < 0 || imageIndex >= m_TexData->GetImageCount())
    {
        LogUndefinedImage("SetPixels", m_TexData->GetImageCount() - 1, GetInstanceID());
        return;
    }
    UnshareImageData();
    uint8_t* level = m_TexData->GetLevelBytes(imageIndex, mipLevel);
    if (level == nullptr)
    {
        LogPixelError(kNoImageReferenceMessage, GetInstanceID());
        return;
    }
    SetImagePixelBlock(level, PixelLevelSide(m_TexData->GetWidth(), mipLevel), PixelLevelSide(m_TexData->GetHeight(), mipLevel),
                       m_TexData->GetFormat(), x, y, blockWidth, blockHeight, colorCount, colors);
}

// The bytes of a level that pixel reads may use; null, with the reason logged, when the texture is
// not readable, the level does not exist or the image holds no such level.
const uint8_t* Texture2D::ReadablePixelLevel(int mipLevel, int imageIndex) const
{
    if (!CheckReadable())
        return nullptr;
    if (mipLevel < 0 || mipLevel >= m_MipCount)
    {
        LogPixelError(kInvalidMipLevelMessage, GetInstanceID());
        return nullptr;
    }
    const uint8_t* level = m_TexData->GetLevelBytes(imageIndex, mipLevel);
    if (level == nullptr)
        LogUndefinedImage("GetPixels", m_TexData->GetImageCount() - 1, GetInstanceID());
    return level;
}

bool Texture2D::GetPixels(int x, int y, int blockWidth, int blockHeight, int mipLevel, ColorRGBA* colors,
                          int imageIndex) const
{
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    const uint8_t* level = ReadablePixelLevel(mipLevel, imageIndex);
    if (level == nullptr)
        return false;
    return GetImagePixelBlock(level, PixelLevelSide(m_TexData->GetWidth(), mipLevel), PixelLevelSide(m_TexData->GetHeight(), mipLevel),
                              m_TexData->GetFormat(), x, y, blockWidth, blockHeight, colors);
}

bool Texture2D::GetPixels32Block(int x, int y, int blockWidth, int blockHeight, int mipLevel, ColorRGBA32* colors,
                                 int imageIndex) const
{
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    const uint8_t* level = ReadablePixelLevel(mipLevel, imageIndex);
    if (level == nullptr)
        return false;
    return GetImagePixelBlock32(level, PixelLevelSide(m_TexData->GetWidth(), mipLevel),
                                PixelLevelSide(m_TexData->GetHeight(), mipLevel), m_TexData->GetFormat(), x, y, blockWidth,
                                blockHeight, colors);
}

bool Texture2D::GetPixels32(int mipLevel, ColorRGBA32* colors, int capacity) const
{
    if (m_TexData == nullptr)
        return false;
    char message[192];
    if (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0)
    {
        snprintf(message, sizeof(message), kDegenerateGetPixels32Message, m_TexData->GetWidth(), m_TexData->GetHeight());
        LogPixelError(message, GetInstanceID());
        return false;
    }
    const int width = PixelLevelSide(m_TexData->GetWidth(), mipLevel);
    const int height = PixelLevelSide(m_TexData->GetHeight(), mipLevel);
    ImageView level;
    if (m_TexData->GetImageView(level, 0, mipLevel))
    {
        if (static_cast<int64_t>(capacity) < static_cast<int64_t>(width) * height)
        {
            snprintf(message, sizeof(message), kInsufficientBufferMessage, capacity, width, height);
            LogPixelError(message, GetInstanceID());
            return false;
        }
        ImageView::Blit(ImageView(width, height, width * 4, kTexFormatRGBA32, colors), level, kImageBlitCopy);
        return true;
    }
    if (!TextureFormatIsCompressed(m_TexData->GetFormat()))
        return false;

    // Compressed levels: crunched data is unpacked into a temporary record first.
    const SharedTextureData* source = m_TexData;
    SharedTextureData* unpacked = nullptr;
    if (m_TexData->GetFormat() == kTexFormatDXT1Crunched || m_TexData->GetFormat() == kTexFormatDXT5Crunched)
    {
        unpacked = SharedTextureData::CreateEmpty(kMemTexture);
        if (unpacked == nullptr || !DecrunchTextureData(*unpacked, *m_TexData))
        {
            if (unpacked != nullptr)
                unpacked->Release();
            return false;
        }
        source = unpacked;
    }
    const TextureFormat format = source->GetFormat();
    const int minimum = GetMinimumMipSizeForFormat(format);
    const int paddedWidth = std::max(minimum, width);
    const int paddedHeight = std::max(minimum, height);
    bool result = false;
    const uint8_t* bytes = source->GetLevelBytes(0, mipLevel);
    if (static_cast<int64_t>(capacity) < static_cast<int64_t>(paddedWidth) * paddedHeight)
    {
        snprintf(message, sizeof(message), kInsufficientBufferMessage, capacity, paddedWidth, paddedHeight);
        LogPixelError(message, GetInstanceID());
    }
    else if (bytes != nullptr && minimum > 0 && paddedWidth % minimum == 0 && paddedHeight % minimum == 0)
    {
        result = DecompressNativeTextureFormatWithMipLevel(format, kTexFormatRGBA32, paddedWidth, paddedHeight, mipLevel, bytes,
                                                           paddedWidth, paddedHeight, colors);
    }
    else if (bytes != nullptr && minimum > 0)
    {
        const int blockWidth = (paddedWidth + minimum - 1) / minimum * minimum;
        const int blockHeight = (paddedHeight + minimum - 1) / minimum * minimum;
        PixelImage decoded(blockWidth, blockHeight, kTexFormatRGBA32);
        if (decoded.HasPixels() &&
            DecompressNativeTextureFormatWithMipLevel(format, kTexFormatRGBA32, paddedWidth, paddedHeight, mipLevel, bytes,
                                                      blockWidth, blockHeight, decoded.GetPixels()))
        {
            ImageView::Blit(ImageView(paddedWidth, paddedHeight, paddedWidth * 4, kTexFormatRGBA32, colors),
                            decoded.SubImage(0, 0, paddedWidth, paddedHeight), kImageBlitCopy);
            result = true;
        }
    }
    if (unpacked != nullptr)
        unpacked->Release();
    return result;
}

void Texture2D::SetAllPixels32(int mipLevel, const ColorRGBA32* colors, int count)
{
    if (m_TexData == nullptr)
        return;
    ImageView level;
    if (!m_TexData->GetImageView(level, 0, mipLevel) ||
        static_cast<int64_t>(count) != static_cast<int64_t>(level.GetWidth()) * level.GetHeight())
        return;
    UnshareImageData();
    m_TexData->GetImageView(level, 0, mipLevel);
    ImageView::Blit(level, ImageView(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32,
                                     const_cast<ColorRGBA32*>(colors)),
                    kImageBlitCopy);
}

bool Texture2D::SetBlockOfPixels32(int x, int y, int blockWidth, int blockHeight, int mipLevel, const ColorRGBA32* colors)
{
    ImageView level;
    if (blockWidth <= 0 || blockHeight <= 0 || m_TexData == nullptr || !m_TexData->GetImageView(level, 0, mipLevel) ||
        x < 0 || y < 0 || static_cast<int64_t>(x) + blockWidth > level.GetWidth() ||
        static_cast<int64_t>(y) + blockHeight > level.GetHeight())
        return false;
    UnshareImageData();
    m_TexData->GetImageView(level, 0, mipLevel);
    level.PasteImage(x, y, ImageView(blockWidth, blockHeight, blockWidth * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors)));
    return true;
}

void Texture2D::ReadPixels(int imageIndex, int sourceX, int sourceY, int width, int height, int destinationX,
                           int destinationY, bool flipVertically, bool recalculateMipMaps)
{
    if (destinationX < 0 || destinationY < 0 || destinationX >= m_Width || destinationY >= m_Height)
    {
        LogPixelError(kReadOutOfBoundsMessage, GetInstanceID());
        return;
    }
    if (width < 0 || height < 0)
    {
        LogPixelError(kNegativeReadMessage, GetInstanceID());
        return;
    }
    TextureDevice& device = GetTextureDeviceForThreadOrMain();
    // Reading the back buffer outside a frame may still be meaningful: the read goes on.
    if (!device.IsInsideFrame() && device.IsBackBufferBound())
        LogPixelError(kReadOutsideFrameMessage, GetInstanceID());
    char message[160];
    if (m_TexData == nullptr || imageIndex < 0 || imageIndex >= m_TexData->GetImageCount())
    {
        snprintf(message, sizeof(message), kReadUndefinedImageMessage, imageIndex,
                 m_TexData != nullptr ? m_TexData->GetImageCount() - 1 : -1);
        LogPixelError(message, GetInstanceID());
        return;
    }
    if (!IsReadPixelsFormat(m_TexData->GetFormat(), device.GetRendererType()))
    {
        LogPixelError(kReadUnsupportedFormatMessage, GetInstanceID());
        return;
    }
    UnshareImageData();
    ImageView view;
    if (!m_TexData->GetImageView(view, imageIndex, 0))
    {
        LogPixelError(kNoImageReferenceMessage, GetInstanceID());
        return;
    }
    if (sourceX < 0)
    {
        width += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0)
    {
        height += sourceY;
        sourceY = 0;
    }
    if (destinationX + width > m_Width)
        width = m_Width - destinationX;
    if (destinationY + height > m_Height)
        height = m_Height - destinationY;
    // A source origin far to the left or below can leave nothing: nothing is read.
    if (width <= 0 || height <= 0)
        return;
    device.ReadbackImage(view, sourceX, sourceY, width, height, destinationX, destinationY);
    if (flipVertically)
    {
        ImageView flipped = view.SubImage(destinationX, destinationY, width, height);
        flipped.FlipVertical();
    }
    if (recalculateMipMaps && ((m_CreationFlags & kTexCreateMipMaps) != 0 || HasMipMap()))
        RebuildMipMap();
}

bool Texture2D::Resize(int width, int height, TextureFormat format, bool hasMipMap)
{
    if (!m_IsReadable)
    {
        LogPixelError(kResizeNotReadableMessage, GetInstanceID());
        return false;
    }
    if (TextureFormatIsCompressed(format))
    {
        LogPixelError(kResizeCompressedMessage, GetInstanceID());
        return false;
    }
    return InitTexture(width, height, format, hasMipMap ? uint32_t(kTexCreateMipMaps) : 0u, 1, -1, 0);
}

void Texture2D::Compress(bool highQuality)
{
    if (!m_IsReadable)
    {
        char message[256];
        snprintf(message, sizeof(message), kCompressNotReadableMessage, GetName());
        LogPixelError(message, GetInstanceID());
        return;
    }
    const TextureFormat oldFormat = GetTextureFormat();
    if (!IsTextureFormatSupported(kTexFormatDXT5) || TextureFormatIsCompressed(oldFormat))
        return;
    const bool mipMaps = HasMipMap();
    const int width = m_Width;
    const int height = m_Height;
    const int levels = mipMaps ? MipLevelCount(width, height, 1) : 1;
    const uint64_t scratchBytes = mipMaps ? FullMipChainByteSize(width, height, kTexFormatRGBA32)
                                          : ImageByteSize(width, height, kTexFormatRGBA32);
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    scratch.resize_uninitialized(static_cast<size_t>(scratchBytes));
    if (scratch.size() != scratchBytes)
        return;
    for (int level = 0; level < levels; ++level)
    {
        const int levelWidth = PixelLevelSide(width, level);
        const int levelHeight = PixelLevelSide(height, level);
        uint8_t* target = scratch.data() + MipChainByteSize(width, height, kTexFormatRGBA32, level);
        if (m_TexData == nullptr)
            LogPixelError(kCompressSourceNotAccessibleMessage, GetInstanceID());
        else
            m_TexData->ExtractImage(ImageView(levelWidth, levelHeight, levelWidth * 4, kTexFormatRGBA32, target),
                                    kImageBlitCopy, true, 0);
    }

    const bool alpha = TextureFormatHasAlpha(oldFormat);
    const TextureFormat newFormat = alpha ? kTexFormatDXT5 : kTexFormatDXT1;
    if (!InitTexture(width, height, newFormat, mipMaps ? uint32_t(kTexCreateMipMaps) : 0u, 1, -1, 0) || m_TexData == nullptr)
    {
        LogPixelError(kCompressInitFailedMessage, 0);
        return;
    }
    for (int level = 0; level < std::min(levels, m_MipCount); ++level)
    {
        uint8_t* destination = m_TexData->GetLevelBytes(0, level);
        if (destination == nullptr)
            break;
        CompressImageDXT(PixelLevelSide(width, level), PixelLevelSide(height, level),
                         scratch.data() + MipChainByteSize(width, height, kTexFormatRGBA32, level), destination, alpha,
                         highQuality);
    }
    Reupload();
}

namespace
{
bool EncodeTexture(Texture2D& texture, dynamic_array<uint8_t>& output, bool png, int quality)
{
    if (TextureFormatIsCompressed(texture.GetTextureFormat()))
    {
        LogPixelError(kPixelFormatUnsupportedMessage, texture.GetInstanceID());
        return false;
    }
    ImageView view;
    if (!texture.GetImageReference(view, 0, 0))
    {
        LogPixelError(kNoImageReferenceMessage, texture.GetInstanceID());
        return false;
    }
    const bool encoded = png ? EncodeImageToPNG(view, output) : EncodeImageToJPG(view, output, quality);
    if (!encoded)
    {
        char message[64];
        snprintf(message, sizeof(message), kEncodeFailedMessage, png ? "PNG" : "JPG");
        LogPixelError(message, texture.GetInstanceID());
    }
    return encoded;
}
}

bool Texture2D::EncodeToPNG(dynamic_array<uint8_t>& output)
{
    return EncodeTexture(*this, output, true, 0);
}

bool Texture2D::EncodeToJPG(dynamic_array<uint8_t>& output, int quality)
{
    return EncodeTexture(*this, output, false, quality);
}
