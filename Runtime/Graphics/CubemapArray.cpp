#include "Runtime/Graphics/CubemapArray.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImagePixelAccess.h"
#include "Runtime/Graphics/Image/ImageResample.h"
#include "Runtime/Graphics/OwnedPixelsTextureTransfer.h"
#include "Runtime/Logging/Log.h"

#include <cstdio>
#include <cstring>

namespace
{
// Every text the cube-map array prints.
const char* const kCubeArrayNotSupportedMessage = "TextureCubeArray is not supported on this platform/GPU";
const char* const kCubeArrayNonPowerOfTwoMessage = "TextureCubeArray has non-power of two size";
const char* const kCubeArrayInvalidFormatMessage = "Invalid texture format (%i) for TextureCubeArray";
const char* const kCubeArrayWidthMessage = "TextureCubeArray has out of range width (got %i max supported %i)";
const char* const kCubeArrayHeightMessage = "TextureCubeArray has out of range height (got %i max supported %i)";
const char* const kCubeArrayCountMessage = "TextureCubeArray has out of range cubemap count (got %i max supported %i)";
const char* const kCubeArrayTooLargeMessage = "TextureCubeArray is too large; only support up to 2GB sizes";
const char* const kCubeArrayFaceMessage = "Invalid CubemapArray face %i";
const char* const kCubeArrayElementMessage = "Invalid CubemapArray array element (has %i elements, got index %i)";
const char* const kCubeArrayMipMessage = "Invalid CubemapArray mip level (has %i mips, got mip %i)";
const char* const kCubeArrayNoDataMessage = "CubemapArray has no data";
const char* const kCubeArrayCompressedMipsMessage = "Rebuilding mipmaps of compressed CubemapArray textures is not supported";
const char* const kCubeArrayDamagedDataMessage =
    "CubemapArray data of %u bytes does not hold %d cubemaps of %d x %d format %d with %d mips; the data is damaged";

constexpr int kFacesPerCube = 6;
constexpr int kCubeArrayLargestSide = 16384;

} // namespace

CubemapArray::CubemapArray(MemoryLabel label, ObjectCreationMode mode)
    : OwnedPixelsTexture(label, mode), m_Width(0), m_CubemapCount(0)
{
}

const ClassRecord* CubemapArray::GetClassRecord() const
{
    return &g_CubemapArrayClassRecord;
}

void CubemapArray::InstallClassHooks()
{
    InstallCoreClassHooks(g_CubemapArrayClassRecord, CoreClassHooks{&ObjectFactory<CubemapArray>, nullptr, nullptr, nullptr});
}

bool CubemapArray::InitTexture(int width, int height, int cubemapCount, TextureFormat format, bool mipChain)
{
    static const ArrayRequestMessages kMessages = {kCubeArrayNotSupportedMessage, kCubeArrayNonPowerOfTwoMessage,
                                                   kCubeArrayInvalidFormatMessage, kCubeArrayWidthMessage,
                                                   kCubeArrayHeightMessage, kCubeArrayCountMessage};
    if (!CheckArrayRequest(kMessages, GetTextureDeviceCaps().hasCubeArrayTextures, width, height, format, cubemapCount,
                           kFacesPerCube))
        return false;

    m_CubemapCount = cubemapCount;
    m_Width = width;
    m_Format = format;
    m_MipCount = mipChain ? MipLevelCount(width, width, 1) : 1;

    const uint64_t faceBytes = MipChainByteSize(width, width, format, m_MipCount);
    const uint64_t total = faceBytes * kFacesPerCube * static_cast<uint64_t>(cubemapCount);
    if (total > kLargestDataBytes)
    {
        LogTextureError(kCubeArrayTooLargeMessage);
        return false;
    }
    uint8_t* data = AllocatePixels(total);
    if (data == nullptr)
        return false;
    std::memset(data, 0xFF, static_cast<size_t>(total));
    ReleaseData();
    m_Data = data;
    m_DataSize = static_cast<uint32_t>(total);
    m_ImageDataSize = static_cast<uint32_t>(faceBytes);
    SetTexelSize(width, width);
    return true;
}

bool CubemapArray::CheckFaceElementMip(int face, int cubemapIndex, int mip) const
{
    char message[160];
    if (static_cast<uint32_t>(face) >= static_cast<uint32_t>(kFacesPerCube))
    {
        snprintf(message, sizeof(message), kCubeArrayFaceMessage, face);
        LogTextureError(message);
        return false;
    }
    return CheckElementIndexAndMip(cubemapIndex, m_CubemapCount, mip, kCubeArrayElementMessage, kCubeArrayMipMessage);
}

uint8_t* CubemapArray::LevelData(int face, int cubemapIndex, int mip) const
{
    const uint64_t faceStart = static_cast<uint64_t>(face + kFacesPerCube * cubemapIndex) * m_ImageDataSize;
    return m_Data + faceStart + MipChainByteSize(m_Width, m_Width, m_Format, mip);
}

uint8_t* CubemapArray::AccessibleLevel(const void* colors, int colorCount, int face, int cubemapIndex, int mip,
                                       int& side) const
{
    if (colors == nullptr || colorCount == 0)
        return nullptr;
    if (m_Data == nullptr)
    {
        LogTextureError(kCubeArrayNoDataMessage);
        return nullptr;
    }
    if (!CheckFaceElementMip(face, cubemapIndex, mip))
        return nullptr;
    side = LevelSide(m_Width, mip);
    return LevelData(face, cubemapIndex, mip);
}

bool CubemapArray::SetPixels(int colorCount, const ColorRGBA* colors, int face, int cubemapIndex, int mip)
{
    int side = 0;
    uint8_t* level = AccessibleLevel(colors, colorCount, face, cubemapIndex, mip, side);
    if (level == nullptr)
        return false;
    return SetImagePixelBlock(level, side, side, m_Format, 0, 0, side, side, colorCount, colors);
}

bool CubemapArray::SetPixels32(int colorCount, const ColorRGBA32* colors, int face, int cubemapIndex, int mip)
{
    int side = 0;
    uint8_t* level = AccessibleLevel(colors, colorCount, face, cubemapIndex, mip, side);
    return level != nullptr && SetLevelColors32(level, side, side, colorCount, colors);
}

bool CubemapArray::GetPixels(int colorCount, ColorRGBA* colors, int face, int cubemapIndex, int mip) const
{
    int side = 0;
    const uint8_t* level = AccessibleLevel(colors, colorCount, face, cubemapIndex, mip, side);
    return GetLevelColors(level, side, side, colorCount, colors);
}

bool CubemapArray::GetPixels32(int colorCount, ColorRGBA32* colors, int face, int cubemapIndex, int mip) const
{
    int side = 0;
    const uint8_t* level = AccessibleLevel(colors, colorCount, face, cubemapIndex, mip, side);
    return GetLevelColors(level, side, side, colorCount, colors);
}

void CubemapArray::RebuildMipMap()
{
    if (!CanRebuildMips(kCubeArrayCompressedMipsMessage))
        return;
    for (int face = 0; face < kFacesPerCube * m_CubemapCount; ++face)
        BuildMipChain(m_Data + static_cast<uint64_t>(face) * m_ImageDataSize, m_Width, m_Width, 1, m_Format);
}

void CubemapArray::UploadTexture()
{
    TextureDevice& device = GetTextureDeviceForThreadOrMain();
    device.UploadTextureCubeArray(m_TexID, m_Data, m_ImageDataSize, m_Width, m_CubemapCount, m_Format, m_MipCount, 0,
                                  GetActiveTextureColorSpace());
    FinishUpload(device);
}

bool CubemapArray::CanUpload() const
{
    return CanUploadImages(GetTextureDeviceCaps().hasCubeArrayTextures);
}

// The faces are square: the width stands for both sides.
template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width", kMetaFlagDescriptive);
    transfer.Transfer(m_CubemapCount, "m_CubemapCount", kMetaFlagDescriptive);
    TransferImageArray(transfer, m_Width, m_Width, m_CubemapCount, kFacesPerCube, kCubeArrayLargestSide,
                       kCubeArrayDamagedDataMessage);
}

IMPLEMENT_OBJECT_SERIALIZE(CubemapArray);
