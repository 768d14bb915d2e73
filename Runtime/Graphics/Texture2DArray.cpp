#include "Runtime/Graphics/Texture2DArray.h"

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
// Every text the array texture prints.
const char* const kArrayNotSupportedMessage = "Texture2DArray is not supported on this platform/GPU";
const char* const kArrayNonPowerOfTwoMessage = "Texture2DArray has non-power of two size";
const char* const kArrayInvalidFormatMessage = "Invalid texture format (%i) for Texture2DArray";
const char* const kArrayWidthMessage = "Texture2DArray has out of range width (got %i max supported %i)";
const char* const kArrayHeightMessage = "Texture2DArray has out of range height (got %i max supported %i)";
const char* const kArrayDepthMessage = "Texture2DArray has out of range depth (got %i max supported %i)";
const char* const kArrayTooLargeMessage = "Texture2DArray is too large; only support up to 2GB sizes";
const char* const kArrayNoDataMessage = "Texture2DArray has no data";
const char* const kArrayElementMessage = "Invalid Texture2DArray array element (has %i elements, got index %i)";
const char* const kArrayMipMessage = "Invalid Texture2DArray mip level (has %i mips, got mip %i)";
const char* const kArrayCompressedMipsMessage = "Rebuilding mipmaps of compressed 2DArray textures is not supported";
const char* const kArrayDamagedDataMessage =
    "Texture2DArray data of %u bytes does not hold %d slices of %d x %d format %d with %d mips; the data is damaged";

constexpr uint8_t kArrayNewDataFill = 0xFF;
// The largest side any device takes; stored sides beyond it are damaged.
constexpr int kArrayLargestStoredSide = 16384;

} // namespace

Texture2DArray::Texture2DArray(MemoryLabel label, ObjectCreationMode mode)
    : OwnedPixelsTexture(label, mode), m_Width(0), m_Height(0), m_SliceCount(0)
{
}

const ClassRecord* Texture2DArray::GetClassRecord() const
{
    return &g_Texture2DArrayClassRecord;
}

void Texture2DArray::InstallClassHooks()
{
    InstallCoreClassHooks(g_Texture2DArrayClassRecord,
                          CoreClassHooks{&ObjectFactory<Texture2DArray>, nullptr, nullptr, nullptr});
}

bool Texture2DArray::InitTexture(int width, int height, int sliceCount, TextureFormat format, bool mipChain)
{
    static const ArrayRequestMessages kMessages = {kArrayNotSupportedMessage, kArrayNonPowerOfTwoMessage,
                                                   kArrayInvalidFormatMessage, kArrayWidthMessage,
                                                   kArrayHeightMessage, kArrayDepthMessage};
    if (!CheckArrayRequest(kMessages, GetTextureDeviceCaps().has2DArrayTextures, width, height, format, sliceCount, 1))
        return false;
    const int mipCount = mipChain ? MipLevelCount(width, height, 1) : 1;
    // Both in 64 bits: a 4 GiB slice must not wrap to a small buffer.
    const uint64_t sliceBytes = MipChainByteSize(width, height, format, mipCount);
    const uint64_t total = sliceBytes * static_cast<uint64_t>(sliceCount);
    if (total > kLargestDataBytes)
    {
        LogTextureError(kArrayTooLargeMessage);
        return false;
    }
    uint8_t* data = AllocatePixels(total);
    if (data == nullptr)
        return false;
    std::memset(data, kArrayNewDataFill, static_cast<size_t>(total));
    ReleaseData();
    m_Width = width;
    m_Height = height;
    m_SliceCount = sliceCount;
    m_Format = format;
    m_MipCount = mipCount;
    m_Data = data;
    m_DataSize = static_cast<uint32_t>(total);
    m_ImageDataSize = static_cast<uint32_t>(sliceBytes);
    SetTexelSize(width, height);
    return true;
}

bool Texture2DArray::CheckElementAndMip(int element, int mip) const
{
    return CheckElementIndexAndMip(element, m_SliceCount, mip, kArrayElementMessage, kArrayMipMessage);
}

uint8_t* Texture2DArray::AccessibleLevel(const void* colors, int colorCount, int element, int mip, int& width,
                                         int& height) const
{
    if (colors == nullptr || colorCount == 0)
        return nullptr;
    if (m_Data == nullptr)
    {
        LogTextureError(kArrayNoDataMessage);
        return nullptr;
    }
    if (!CheckElementAndMip(element, mip))
        return nullptr;
    width = LevelSide(m_Width, mip);
    height = LevelSide(m_Height, mip);
    return m_Data + static_cast<uint64_t>(element) * m_ImageDataSize + MipChainByteSize(m_Width, m_Height, m_Format, mip);
}

bool Texture2DArray::GetPixels(int colorCount, ColorRGBA* colors, int element, int mip) const
{
    int width = 0;
    int height = 0;
    const uint8_t* level = AccessibleLevel(colors, colorCount, element, mip, width, height);
    return GetLevelColors(level, width, height, colorCount, colors);
}

bool Texture2DArray::GetPixels32(int colorCount, ColorRGBA32* colors, int element, int mip) const
{
    int width = 0;
    int height = 0;
    const uint8_t* level = AccessibleLevel(colors, colorCount, element, mip, width, height);
    return GetLevelColors(level, width, height, colorCount, colors);
}

bool Texture2DArray::SetPixels(int colorCount, const ColorRGBA* colors, int element, int mip)
{
    int width = 0;
    int height = 0;
    uint8_t* level = AccessibleLevel(colors, colorCount, element, mip, width, height);
    if (level == nullptr)
        return false;
    return SetImagePixelBlock(level, width, height, m_Format, 0, 0, width, height, colorCount, colors);
}

bool Texture2DArray::SetPixels32(int colorCount, const ColorRGBA32* colors, int element, int mip)
{
    int width = 0;
    int height = 0;
    uint8_t* level = AccessibleLevel(colors, colorCount, element, mip, width, height);
    return level != nullptr && SetLevelColors32(level, width, height, colorCount, colors);
}

void Texture2DArray::RebuildMipMap()
{
    if (!CanRebuildMips(kArrayCompressedMipsMessage))
        return;
    for (int slice = 0; slice < m_SliceCount; ++slice)
        BuildMipChain(m_Data + static_cast<uint64_t>(slice) * m_ImageDataSize, m_Width, m_Height, 1, m_Format);
}

void Texture2DArray::UploadTexture()
{
    TextureDevice& device = GetTextureDeviceForThreadOrMain();
    device.UploadTexture2DArray(m_TexID, m_Data, m_ImageDataSize, m_Width, m_Height, m_SliceCount, m_Format, m_MipCount, 0,
                                GetActiveTextureColorSpace());
    FinishUpload(device);
}

bool Texture2DArray::CanUpload() const
{
    return CanUploadImages(GetTextureDeviceCaps().has2DArrayTextures);
}

// Level access walks each slice's chain from its share of the bytes (n / count, as stored).
template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width", kMetaFlagDescriptive);
    transfer.Transfer(m_Height, "m_Height", kMetaFlagDescriptive);
    transfer.Transfer(m_SliceCount, "m_Depth", kMetaFlagDescriptive);
    TransferImageArray(transfer, m_Width, m_Height, m_SliceCount, 1, kArrayLargestStoredSide, kArrayDamagedDataMessage);
}

IMPLEMENT_OBJECT_SERIALIZE(Texture2DArray);
