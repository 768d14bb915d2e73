#include "Runtime/Graphics/OwnedPixelsTexture.h"

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImagePixelAccess.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr size_t kOwnedPixelsAlignment = 32;
}

const char* const OwnedPixelsTexture::kSetPixels32CountMessage =
    "SetPixels32 called with invalid number of pixels in the array";
const char* const OwnedPixelsTexture::kGetPixelsSizeMessage =
    "GetPixels called with insufficient pixel buffer size (%d), must be at least %dx%d";
const char* const OwnedPixelsTexture::kGetPixels32SizeMessage =
    "GetPixels32 called with insufficient pixel buffer size (%d), must be at least %dx%d";

OwnedPixelsTexture::OwnedPixelsTexture(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode), m_Format(kTexFormatARGB32), m_Data(nullptr), m_DataSize(0), m_IsUploaded(false),
      m_IsReadable(true), m_KeepOnDevice(false), m_ImageDataSize(0)
{
}

OwnedPixelsTexture::~OwnedPixelsTexture()
{
    OwnedPixelsTexture::ReleaseData();
}

void OwnedPixelsTexture::PrepareForDestruction()
{
    DeleteDeviceTexture();
    UnregisterTextureID();
}

void OwnedPixelsTexture::ResetToDefaults()
{
    Texture::ResetToDefaults();
    m_TextureSettings.Reset();
}

void OwnedPixelsTexture::AfterLoad(int32_t mode)
{
    Texture::AfterLoad(mode);
    if (CanUpload())
        UploadTexture();
}

bool OwnedPixelsTexture::ExtractImage(const ImageView& destination, int blitMode, bool, int) const
{
    if (m_Data == nullptr)
        return false;
    const int width = GetDataWidth();
    const ImageView first(width, GetDataHeight(), GetRowBytesForFormat(width, m_Format), m_Format, m_Data);
    ImageView::Blit(destination, first, blitMode);
    return true;
}

void OwnedPixelsTexture::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMap();
    if (CanUpload())
        UploadTexture();
}

bool OwnedPixelsTexture::CanRebuildMips(const char* compressedMessage) const
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return false;
    if (TextureFormatIsCompressed(m_Format))
    {
        LogTextureError(compressedMessage);
        return false;
    }
    return true;
}

bool OwnedPixelsTexture::CanReupload() const
{
    return m_Data != nullptr || CanReloadFromDisk();
}

void OwnedPixelsTexture::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (m_KeepOnDevice && !forceUnloadAll)
        return;
    DeleteDeviceTexture();
}

void OwnedPixelsTexture::UploadToGfxDevice()
{
    if (m_KeepOnDevice)
        return;
    // These textures never use the shared CPU-data pointer: only readability decides.
    if (ReloadFromDiskIfNeeded(nullptr, m_IsReadable))
        return;
    if (CanUpload())
        UploadTexture();
}

void OwnedPixelsTexture::ReleaseData()
{
    if (m_Data != nullptr)
        ZANTH_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
    m_DataSize = 0;
    m_ImageDataSize = 0;
    DeleteDeviceTexture();
}

void OwnedPixelsTexture::DeleteDeviceTexture()
{
    if (!m_IsUploaded)
        return;
    GetTextureDeviceForThreadOrMain().DeleteTexture(m_TexID);
    m_IsUploaded = false;
}

void OwnedPixelsTexture::FinishUpload(TextureDevice& device)
{
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    device.SetTextureName(m_TexID, GetName());
    m_IsUploaded = true;
}

void OwnedPixelsTexture::SetTexelSize(int width, int height)
{
    if (width > 0)
        m_TexelSizeX = 1.0f / static_cast<float>(width);
    if (height > 0)
        m_TexelSizeY = 1.0f / static_cast<float>(height);
}

uint8_t* OwnedPixelsTexture::AllocatePixels(uint64_t byteCount)
{
    return static_cast<uint8_t*>(ZANTH_MALLOC_ALIGNED(kMemTexture, static_cast<size_t>(byteCount), kOwnedPixelsAlignment));
}

int OwnedPixelsTexture::LevelSide(int side, int mip)
{
    return std::max(1, side >> std::clamp(mip, 0, 31));
}

void OwnedPixelsTexture::LogTextureError(const char* message) const
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
}

bool OwnedPixelsTexture::BufferHoldsLevel(int colorCount, int width, int height, const char* sizeMessage) const
{
    if (static_cast<int64_t>(colorCount) >= static_cast<int64_t>(width) * height)
        return true;
    char message[160];
    snprintf(message, sizeof(message), sizeMessage, colorCount, width, height);
    LogTextureError(message);
    return false;
}

bool OwnedPixelsTexture::BlitColors32(const ColorRGBA32* colors, int width, int rows, uint8_t* level) const
{
    const ImageView source(width, rows, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    const ImageView destination(width, rows, GetRowBytesForFormat(width, m_Format), m_Format, level);
    if (!destination.HasPixels())
        return false;
    ImageView::Blit(destination, source, kImageBlitCopy);
    return true;
}

bool OwnedPixelsTexture::SetLevelColors32(uint8_t* level, int width, int rows, int colorCount,
                                          const ColorRGBA32* colors) const
{
    if (static_cast<int64_t>(colorCount) != static_cast<int64_t>(width) * rows)
    {
        LogTextureError(kSetPixels32CountMessage);
        return false;
    }
    return BlitColors32(colors, width, rows, level);
}

bool OwnedPixelsTexture::GetLevelColors(const uint8_t* level, int width, int rows, int colorCount, ColorRGBA* colors) const
{
    if (level == nullptr || !BufferHoldsLevel(colorCount, width, rows, kGetPixelsSizeMessage))
        return false;
    GetImagePixelBlock(level, width, rows, m_Format, 0, 0, width, rows, colors);
    return true;
}

bool OwnedPixelsTexture::GetLevelColors(const uint8_t* level, int width, int rows, int colorCount,
                                        ColorRGBA32* colors) const
{
    if (level == nullptr || !BufferHoldsLevel(colorCount, width, rows, kGetPixels32SizeMessage))
        return false;
    GetImagePixelBlock32(level, width, rows, m_Format, 0, 0, width, rows, colors);
    return true;
}

bool OwnedPixelsTexture::CheckElementIndexAndMip(int element, int elementCount, int mip, const char* elementMessage,
                                                 const char* mipMessage) const
{
    char message[160];
    if (element < 0 || element >= elementCount)
    {
        snprintf(message, sizeof(message), elementMessage, elementCount, element);
        LogTextureError(message);
        return false;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        snprintf(message, sizeof(message), mipMessage, m_MipCount, mip);
        LogTextureError(message);
        return false;
    }
    return true;
}

bool OwnedPixelsTexture::CheckArrayRequest(const ArrayRequestMessages& messages, bool supported, int width, int height,
                                           TextureFormat format, int count, int layersPerElement) const
{
    const TextureDeviceCaps& caps = GetTextureDeviceCaps();
    char message[192];
    if (!supported)
    {
        LogTextureError(messages.notSupported);
        return false;
    }
    if (!IsPowerOfTwoSide(width) || !IsPowerOfTwoSide(height))
    {
        LogTextureError(messages.nonPowerOfTwo);
        return false;
    }
    if (!TextureFormatIsValid(format))
    {
        snprintf(message, sizeof(message), messages.invalidFormat, format);
        LogTextureError(message);
        return false;
    }
    if (width < 1 || width > caps.maxTextureSize)
    {
        snprintf(message, sizeof(message), messages.width, width, caps.maxTextureSize);
        LogTextureError(message);
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        snprintf(message, sizeof(message), messages.height, height, caps.maxTextureSize);
        LogTextureError(message);
        return false;
    }
    if (count < 1 || static_cast<int64_t>(count) * layersPerElement > caps.maxTextureArraySlices)
    {
        snprintf(message, sizeof(message), messages.count, count, caps.maxTextureArraySlices / layersPerElement);
        LogTextureError(message);
        return false;
    }
    return true;
}

template<class TransferFunction>
void OwnedPixelsTexture::ReadPixelBytes(TransferFunction& transfer, uint32_t byteCount, const char* refusal,
                                        size_t spareBytes)
{
    ReleaseData();
    if (refusal != nullptr && byteCount != 0)
        LogTextureError(refusal);
    if (refusal == nullptr && byteCount != 0)
        m_Data = AllocatePixels(static_cast<uint64_t>(byteCount) + spareBytes);
    if (m_Data != nullptr)
        m_DataSize = byteCount;
    else
        m_MipCount = 1;
    transfer.TransferTypelessData(byteCount, m_Data);
}

template<class TransferFunction>
void OwnedPixelsTexture::ReadImagePixelBytes(TransferFunction& transfer, uint32_t byteCount, int width, int height,
                                             int elementCount, int imagesPerElement, int largestSide,
                                             const char* damagedMessage)
{
    const bool described = TextureFormatIsValid(m_Format) && width >= 1 && width <= largestSide && height >= 1 &&
                           height <= largestSide && elementCount >= 1 && m_MipCount >= 1 &&
                           m_MipCount <= MipLevelCount(width, height, 1);
    // In 64 bits: a stored count near the int limit times six faces must not wrap to a small divisor.
    const uint64_t imageCount = described ? static_cast<uint64_t>(elementCount) * static_cast<uint64_t>(imagesPerElement) : 1;
    const uint64_t imageShare = described ? byteCount / imageCount : 0;
    const bool valid = described && MipChainByteSize(width, height, m_Format, m_MipCount) <= imageShare;
    char refusal[192];
    if (!valid)
        snprintf(refusal, sizeof(refusal), damagedMessage, byteCount, elementCount, width, height, m_Format, m_MipCount);
    ReadPixelBytes(transfer, byteCount, valid ? nullptr : refusal, 0);
    if (m_Data != nullptr)
        m_ImageDataSize = static_cast<uint32_t>(imageShare);
    SetTexelSize(width, height);
}

template void OwnedPixelsTexture::ReadPixelBytes<StreamedBinaryReader>(StreamedBinaryReader&, uint32_t, const char*, size_t);
template void OwnedPixelsTexture::ReadPixelBytes<StreamedBinaryReaderSwapped>(StreamedBinaryReaderSwapped&, uint32_t,
                                                                              const char*, size_t);
template void OwnedPixelsTexture::ReadPixelBytes<SafeBinaryReader>(SafeBinaryReader&, uint32_t, const char*, size_t);
template void OwnedPixelsTexture::ReadImagePixelBytes<StreamedBinaryReader>(StreamedBinaryReader&, uint32_t, int, int,
                                                                           int, int, int, const char*);
template void OwnedPixelsTexture::ReadImagePixelBytes<StreamedBinaryReaderSwapped>(StreamedBinaryReaderSwapped&, uint32_t,
                                                                                  int, int, int, int, int, const char*);
template void OwnedPixelsTexture::ReadImagePixelBytes<SafeBinaryReader>(SafeBinaryReader&, uint32_t, int, int, int, int,
                                                                       int, const char*);
