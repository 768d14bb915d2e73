#include "Runtime/Graphics/Texture3D.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImagePixelAccess.h"
#include "Runtime/Graphics/Image/ImageResample.h"
#include "Runtime/Graphics/OwnedPixelsTextureTransfer.h"
#include "Runtime/Logging/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Every text the volume texture prints.
const char* const kVolumeNonPowerOfTwoMessage = "Texture3D has non-power of two size (%dx%dx%d)";
const char* const kVolumeInvalidFormatMessage = "Invalid texture format (%d) for Texture3D";
const char* const kVolumeCompressedFormatMessage = "Texture3D does not support compressed formats (format %d)";
const char* const kVolumeOutOfRangeMessage = "Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)";
const char* const kVolumeTooLargeMessage = "Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed";
const char* const kVolumeNoDataMessage = "Texture has no data";
const char* const kVolumeInvalidMipMessage = "Invalid mip level";
const char* const kVolumeCompressedMipsMessage = "Rebuilding mipmaps of compressed textures is not supported";
const char* const kVolumeDamagedDataMessage =
    "Texture3D data of %u bytes does not hold %d x %d x %d format %d with %d mips; the data is damaged";

constexpr int kVolumeLargestSide = 2048;
constexpr uint8_t kVolumeNewDataFill = 0xCD;
} // namespace

// Levels 0 to levelCount - 1, each d(i) slices of w(i) x h(i) in the format's encoding, summed in 64
// bits so that no product wraps.
uint64_t Texture3D::ChainByteSize(int width, int height, int depth, TextureFormat format, int levelCount)
{
    uint64_t total = 0;
    for (int mip = 0; mip < levelCount; ++mip)
        total += ImageByteSize(LevelSide(width, mip), LevelSide(height, mip), format) *
                 static_cast<uint64_t>(LevelSide(depth, mip));
    return total;
}

Texture3D::Texture3D(MemoryLabel label, ObjectCreationMode mode)
    : OwnedPixelsTexture(label, mode), m_Width(0), m_Height(0), m_Depth(0)
{
}

const ClassRecord* Texture3D::GetClassRecord() const
{
    return &g_Texture3DClassRecord;
}

void Texture3D::InstallClassHooks()
{
    InstallCoreClassHooks(g_Texture3DClassRecord, CoreClassHooks{&ObjectFactory<Texture3D>, nullptr, nullptr, nullptr});
}

bool Texture3D::CanUpload() const
{
    return GetTextureDeviceCaps().has3DTextures && m_Data != nullptr;
}

bool Texture3D::InitTexture(int width, int height, int depth, TextureFormat format, bool mipChain)
{
    char message[192];
    if (!IsPowerOfTwoSide(width) || !IsPowerOfTwoSide(height) || !IsPowerOfTwoSide(depth))
    {
        snprintf(message, sizeof(message), kVolumeNonPowerOfTwoMessage, width, height, depth);
        LogTextureError(message);
        return false;
    }
    if (!TextureFormatIsValid(format))
    {
        snprintf(message, sizeof(message), kVolumeInvalidFormatMessage, format);
        LogTextureError(message);
        return false;
    }
    if (TextureFormatIsCompressed(format))
    {
        snprintf(message, sizeof(message), kVolumeCompressedFormatMessage, format);
        LogTextureError(message);
        return false;
    }
    if (width < 0 || width > kVolumeLargestSide || height < 0 || height > kVolumeLargestSide || depth < 0 ||
        depth > kVolumeLargestSide)
    {
        snprintf(message, sizeof(message), kVolumeOutOfRangeMessage, width, height, depth, kVolumeLargestSide);
        LogTextureError(message);
        return false;
    }
    // A texture without texels still has one level.
    const int mipCount = mipChain ? std::max(1, MipLevelCount(width, height, depth)) : 1;
    const uint64_t total = ChainByteSize(width, height, depth, format, mipCount);
    if (total > kLargestDataBytes)
    {
        snprintf(message, sizeof(message), kVolumeTooLargeMessage, width, height, depth);
        LogTextureError(message);
        return false;
    }

    uint8_t* data = AllocatePixels(total + static_cast<uint64_t>(GetBytesPerPixel(format)));
    if (data == nullptr)
        return false;
    std::memset(data, kVolumeNewDataFill, static_cast<size_t>(total) + static_cast<size_t>(GetBytesPerPixel(format)));
    ReleaseData();
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    m_Data = data;
    m_DataSize = static_cast<uint32_t>(total);
    SetTexelSize(width, height);
    return true;
}

void Texture3D::RebuildMipMap()
{
    if (!CanRebuildMips(kVolumeCompressedMipsMessage))
        return;
    BuildMipChain(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

void Texture3D::UploadTexture()
{
    TextureDevice& device = GetTextureDeviceForThreadOrMain();
    device.UploadTexture3D(m_TexID, m_Data, m_DataSize, m_Width, m_Height, m_Depth, m_Format, GetMipmapCount(), 0);
    FinishUpload(device);
    // The upload copied the bytes (flag bit 0 clear): the device now holds the only copy it needs.
    if (!m_IsReadable && m_Data != nullptr)
    {
        ZANTH_FREE(kMemTexture, m_Data);
        m_Data = nullptr;
        m_DataSize = 0;
    }
}

uint8_t* Texture3D::AccessibleLevel(int mip, int& width, int& rows) const
{
    if (m_Data == nullptr)
    {
        LogTextureError(kVolumeNoDataMessage);
        return nullptr;
    }
    if (mip < 0 || mip >= GetMipmapCount())
    {
        LogTextureError(kVolumeInvalidMipMessage);
        return nullptr;
    }
    width = LevelSide(m_Width, mip);
    rows = LevelSide(m_Height, mip) * LevelSide(m_Depth, mip);
    return m_Data + ChainByteSize(m_Width, m_Height, m_Depth, m_Format, mip);
}

bool Texture3D::GetPixels(ColorRGBA* colors, int mip) const
{
    int width = 0;
    int rows = 0;
    const uint8_t* level = colors != nullptr ? AccessibleLevel(mip, width, rows) : nullptr;
    return level != nullptr && GetImagePixelBlock(level, width, rows, m_Format, 0, 0, width, rows, colors);
}

bool Texture3D::GetPixels32(ColorRGBA32* colors, int mip) const
{
    int width = 0;
    int rows = 0;
    const uint8_t* level = colors != nullptr ? AccessibleLevel(mip, width, rows) : nullptr;
    return level != nullptr && GetImagePixelBlock32(level, width, rows, m_Format, 0, 0, width, rows, colors);
}

void Texture3D::SetPixels(int colorCount, const ColorRGBA* colors, int mip)
{
    if (colors == nullptr || colorCount == 0)
        return;
    int width = 0;
    int rows = 0;
    uint8_t* level = AccessibleLevel(mip, width, rows);
    if (level == nullptr)
        return;
    SetImagePixelBlock(level, width, rows, m_Format, 0, 0, width, rows, colorCount, colors);
}

void Texture3D::SetPixels32(int colorCount, const ColorRGBA32* colors, int mip)
{
    if (colors == nullptr || colorCount == 0)
        return;
    int width = 0;
    int rows = 0;
    uint8_t* level = AccessibleLevel(mip, width, rows);
    if (level == nullptr)
        return;
    SetLevelColors32(level, width, rows, colorCount, colors);
}

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Width, "m_Width", kMetaFlagDescriptive);
    transfer.Transfer(m_Height, "m_Height", kMetaFlagDescriptive);
    transfer.Transfer(m_Depth, "m_Depth", kMetaFlagDescriptive);
    transfer.Transfer(m_Format, "m_Format");
    if (transfer.IsStoredVersionAtMost(1))
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        m_MipCount = mipMap ? std::max(1, MipLevelCount(m_Width, m_Height, m_Depth)) : 1;
    }
    else
    {
        transfer.Transfer(m_MipCount, "m_MipCount", kMetaFlagDescriptive);
    }
    // Version 1's flag needs the padding; the count of version 2 leaves the stream aligned.
    transfer.Align();
    const uint32_t byteCount = TransferSettingsAndPixelCount(transfer, false);
    if constexpr (TransferFunction::kIsReading)
    {
        // Pixel access, mip rebuilds and the upload walk the chain the description gives: the stored
        // bytes must hold all of it before anything is allocated for them.
        const bool described = TextureFormatIsValid(m_Format) && m_Width >= 0 && m_Width <= kVolumeLargestSide &&
                               m_Height >= 0 && m_Height <= kVolumeLargestSide && m_Depth >= 0 &&
                               m_Depth <= kVolumeLargestSide && m_MipCount >= 1 &&
                               m_MipCount <= std::max(1, MipLevelCount(m_Width, m_Height, m_Depth));
        char refusal[192];
        const bool valid = described && ChainByteSize(m_Width, m_Height, m_Depth, m_Format, m_MipCount) <= byteCount;
        if (!valid)
            snprintf(refusal, sizeof(refusal), kVolumeDamagedDataMessage, byteCount, m_Width, m_Height, m_Depth, m_Format,
                     m_MipCount);
        // One spare pixel behind the chain, as storage made here has.
        ReadPixelBytes(transfer, byteCount, valid ? nullptr : refusal, static_cast<size_t>(GetBytesPerPixel(m_Format)));
        SetTexelSize(m_Width, m_Height);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Texture3D);
