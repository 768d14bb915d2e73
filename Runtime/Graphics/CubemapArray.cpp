#include "Runtime/Graphics/CubemapArray.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImagePixelAccess.h"
#include "Runtime/Graphics/Image/ImageResample.h"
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
const char* const kCubeArraySetPixels32CountMessage = "SetPixels32 called with invalid number of pixels in the array";
const char* const kCubeArrayGetPixelsSizeMessage = "GetPixels called with insufficient pixel buffer size (%d), must be at least %dx%d";
const char* const kCubeArrayGetPixels32SizeMessage =
    "GetPixels32 called with insufficient pixel buffer size (%d), must be at least %dx%d";
const char* const kCubeArrayCompressedMipsMessage = "Rebuilding mipmaps of compressed CubemapArray textures is not supported";
const char* const kCubeArrayDamagedDataMessage =
    "CubemapArray data of %u bytes does not hold %d cubemaps of %d x %d format %d with %d mips; the data is damaged";
const char* const kDefaultCubeArrayName = "ZanthDefaultCubeArray";

constexpr int kFacesPerCube = 6;
constexpr uint64_t kLargestCubeArrayBytes = 0x7FFFFFFF;
constexpr size_t kCubeArrayDataAlignment = 32;
constexpr int kCubeArrayLargestSide = 16384;

void LogCubemapArrayError(const char* message, int32_t instanceID)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, instanceID, 0, 0);
}

// Whether a buffer of colorCount colors holds a face of side x side; logs sizeMessage (formatted with
// the count and the side twice) when it does not.
bool BufferHoldsFace(int colorCount, int side, const char* sizeMessage, int32_t instanceID)
{
    if (static_cast<int64_t>(colorCount) >= static_cast<int64_t>(side) * side)
        return true;
    char message[160];
    snprintf(message, sizeof(message), sizeMessage, colorCount, side, side);
    LogCubemapArrayError(message, instanceID);
    return false;
}

int CubemapArrayLevelSide(int width, int mip)
{
    const int side = width >> mip;
    return side > 1 ? side : 1;
}
} // namespace

CubemapArray::CubemapArray(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode), m_Width(0), m_CubemapCount(0), m_Format(kTexFormatARGB32), m_Data(nullptr), m_DataSize(0),
      m_FaceDataSize(0), m_IsUploaded(false), m_IsReadable(true), m_KeepOnDevice(false)
{
}

CubemapArray::~CubemapArray()
{
    ReleaseData();
}

const ClassRecord* CubemapArray::GetClassRecord() const
{
    return &g_CubemapArrayClassRecord;
}

void CubemapArray::InstallClassHooks()
{
    InstallCoreClassHooks(g_CubemapArrayClassRecord, CoreClassHooks{&ObjectFactory<CubemapArray>, nullptr, nullptr, nullptr});
}

void CubemapArray::AfterLoad(int32_t mode)
{
    Texture::AfterLoad(mode);
    if (CanUpload())
        UploadTexture();
}

void CubemapArray::ResetToDefaults()
{
    Texture::ResetToDefaults();
    m_TextureSettings.Reset();
}

bool CubemapArray::CanReupload() const
{
    return m_Data != nullptr || CanReloadFromDisk();
}

void CubemapArray::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if ((m_KeepOnDevice && !forceUnloadAll) || !m_IsUploaded)
        return;
    DeleteDeviceTexture();
}

void CubemapArray::UploadToGfxDevice()
{
    if (m_KeepOnDevice)
        return;
    // This texture never uses the shared CPU-data pointer: only readability decides.
    if (ReloadFromDiskIfNeeded(nullptr, m_IsReadable))
        return;
    if (CanUpload())
        UploadTexture();
}

bool CubemapArray::ExtractImage(const ImageView& destination, int blitMode, bool, int) const
{
    if (m_Data == nullptr)
        return false;
    const ImageView face(m_Width, m_Width, GetRowBytesForFormat(m_Width, m_Format), m_Format, m_Data);
    ImageView::Blit(destination, face, blitMode);
    return true;
}

bool CubemapArray::InitTexture(int width, int height, int cubemapCount, TextureFormat format, bool mipChain)
{
    const TextureDeviceCaps& caps = GetTextureDeviceCaps();
    char message[160];
    if (!caps.hasCubeArrayTextures)
    {
        LogCubemapArrayError(kCubeArrayNotSupportedMessage, GetInstanceID());
        return false;
    }
    if (!IsPowerOfTwoSide(width) || !IsPowerOfTwoSide(height))
    {
        LogCubemapArrayError(kCubeArrayNonPowerOfTwoMessage, GetInstanceID());
        return false;
    }
    if (!TextureFormatIsValid(format))
    {
        snprintf(message, sizeof(message), kCubeArrayInvalidFormatMessage, format);
        LogCubemapArrayError(message, GetInstanceID());
        return false;
    }
    if (width < 1 || width > caps.maxTextureSize)
    {
        snprintf(message, sizeof(message), kCubeArrayWidthMessage, width, caps.maxTextureSize);
        LogCubemapArrayError(message, GetInstanceID());
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        snprintf(message, sizeof(message), kCubeArrayHeightMessage, height, caps.maxTextureSize);
        LogCubemapArrayError(message, GetInstanceID());
        return false;
    }
    if (cubemapCount < 1 || static_cast<int64_t>(cubemapCount) * kFacesPerCube > caps.maxTextureArraySlices)
    {
        snprintf(message, sizeof(message), kCubeArrayCountMessage, cubemapCount, caps.maxTextureArraySlices / kFacesPerCube);
        LogCubemapArrayError(message, GetInstanceID());
        return false;
    }

    m_CubemapCount = cubemapCount;
    m_Width = width;
    m_Format = format;
    m_MipCount = mipChain ? MipLevelCount(width, width, 1) : 1;

    const uint64_t faceBytes = MipChainByteSize(width, width, format, m_MipCount);
    const uint64_t total = faceBytes * kFacesPerCube * static_cast<uint64_t>(cubemapCount);
    if (total > kLargestCubeArrayBytes)
    {
        LogCubemapArrayError(kCubeArrayTooLargeMessage, GetInstanceID());
        return false;
    }
    uint8_t* data = static_cast<uint8_t*>(ZANTH_MALLOC_ALIGNED(kMemTexture, static_cast<size_t>(total), kCubeArrayDataAlignment));
    if (data == nullptr)
        return false;
    std::memset(data, 0xFF, static_cast<size_t>(total));
    ReleaseData();
    m_Data = data;
    m_DataSize = static_cast<uint32_t>(total);
    m_FaceDataSize = static_cast<uint32_t>(faceBytes);
    m_TexelSizeX = 1.0f / static_cast<float>(width);
    m_TexelSizeY = 1.0f / static_cast<float>(width);
    return true;
}

bool CubemapArray::CheckFaceElementMip(int face, int cubemapIndex, int mip) const
{
    char message[160];
    if (static_cast<uint32_t>(face) >= static_cast<uint32_t>(kFacesPerCube))
    {
        snprintf(message, sizeof(message), kCubeArrayFaceMessage, face);
        LogCubemapArrayError(message, GetInstanceID());
        return false;
    }
    if (cubemapIndex < 0 || cubemapIndex >= m_CubemapCount)
    {
        snprintf(message, sizeof(message), kCubeArrayElementMessage, m_CubemapCount, cubemapIndex);
        LogCubemapArrayError(message, GetInstanceID());
        return false;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        snprintf(message, sizeof(message), kCubeArrayMipMessage, m_MipCount, mip);
        LogCubemapArrayError(message, GetInstanceID());
        return false;
    }
    return true;
}

uint8_t* CubemapArray::LevelData(int face, int cubemapIndex, int mip) const
{
    const uint64_t faceStart = static_cast<uint64_t>(face + kFacesPerCube * cubemapIndex) * m_FaceDataSize;
    return m_Data + faceStart + MipChainByteSize(m_Width, m_Width, m_Format, mip);
}

uint8_t* CubemapArray::AccessibleLevel(const void* colors, int colorCount, int face, int cubemapIndex, int mip,
                                       int& side) const
{
    if (colors == nullptr || colorCount == 0)
        return nullptr;
    if (m_Data == nullptr)
    {
        LogCubemapArrayError(kCubeArrayNoDataMessage, GetInstanceID());
        return nullptr;
    }
    if (!CheckFaceElementMip(face, cubemapIndex, mip))
        return nullptr;
    side = CubemapArrayLevelSide(m_Width, mip);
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
    if (level == nullptr)
        return false;
    if (static_cast<int64_t>(colorCount) != static_cast<int64_t>(side) * side)
    {
        LogCubemapArrayError(kCubeArraySetPixels32CountMessage, GetInstanceID());
        return false;
    }
    const ImageView source(side, side, side * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    // Block formats have no image view: nothing is written into them.
    const ImageView destination(side, side, GetRowBytesForFormat(side, m_Format), m_Format, level);
    if (!destination.HasPixels())
        return false;
    ImageView::Blit(destination, source, kImageBlitCopy);
    return true;
}

bool CubemapArray::GetPixels(int colorCount, ColorRGBA* colors, int face, int cubemapIndex, int mip) const
{
    int side = 0;
    const uint8_t* level = AccessibleLevel(colors, colorCount, face, cubemapIndex, mip, side);
    if (level == nullptr)
        return false;
    if (!BufferHoldsFace(colorCount, side, kCubeArrayGetPixelsSizeMessage, GetInstanceID()))
        return false;
    GetImagePixelBlock(level, side, side, m_Format, 0, 0, side, side, colors);
    return true;
}

bool CubemapArray::GetPixels32(int colorCount, ColorRGBA32* colors, int face, int cubemapIndex, int mip) const
{
    int side = 0;
    const uint8_t* level = AccessibleLevel(colors, colorCount, face, cubemapIndex, mip, side);
    if (level == nullptr)
        return false;
    if (!BufferHoldsFace(colorCount, side, kCubeArrayGetPixels32SizeMessage, GetInstanceID()))
        return false;
    GetImagePixelBlock32(level, side, side, m_Format, 0, 0, side, side, colors);
    return true;
}

void CubemapArray::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMap();
    if (CanUpload())
        UploadTexture();
}

void CubemapArray::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (TextureFormatIsCompressed(m_Format))
    {
        LogCubemapArrayError(kCubeArrayCompressedMipsMessage, GetInstanceID());
        return;
    }
    for (int face = 0; face < kFacesPerCube * m_CubemapCount; ++face)
        BuildMipChain(m_Data + static_cast<uint64_t>(face) * m_FaceDataSize, m_Width, m_Width, 1, m_Format);
}

void CubemapArray::UploadTexture()
{
    TextureDevice& device = GetTextureDeviceForThreadOrMain();
    device.UploadTextureCubeArray(m_TexID, m_Data, m_FaceDataSize, m_Width, m_CubemapCount, m_Format, m_MipCount, 0,
                                  GetActiveTextureColorSpace());
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    device.SetTextureName(m_TexID, GetName());
    m_IsUploaded = true;
}

void CubemapArray::ReleaseDeviceResources()
{
    DeleteDeviceTexture();
    UnregisterTextureID();
}

void CubemapArray::ReleaseData()
{
    if (m_Data != nullptr)
        ZANTH_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
    m_DataSize = 0;
    m_FaceDataSize = 0;
    DeleteDeviceTexture();
}

void CubemapArray::DeleteDeviceTexture()
{
    if (!m_IsUploaded)
        return;
    GetTextureDeviceForThreadOrMain().DeleteTexture(m_TexID);
    m_IsUploaded = false;
}

bool CubemapArray::CanUpload() const
{
    return GetTextureDeviceCaps().hasCubeArrayTextures && m_Data != nullptr && m_FaceDataSize != 0;
}

template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width", kMetaFlagDescriptive);
    transfer.Transfer(m_CubemapCount, "m_CubemapCount", kMetaFlagDescriptive);
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_MipCount, "m_MipCount", kMetaFlagDescriptive);
    uint32_t storedDataSize = m_DataSize;
    transfer.Transfer(storedDataSize, "m_DataSize", kMetaFlagDescriptive);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();

    uint32_t byteCount = m_Data != nullptr ? m_DataSize : 0;
    transfer.TransferTypeless(&byteCount, "image data", kMetaFlagHidden);
    if constexpr (!TransferFunction::kIsReading)
    {
        transfer.TransferTypelessData(byteCount, m_Data);
    }
    else
    {
        ReleaseData();
        // The stored description is checked before anything is allocated: a face size of n / 6N
        // must hold each face's whole chain, or level access would leave the buffer.
        const bool described = TextureFormatIsValid(m_Format) && m_Width >= 1 && m_Width <= kCubeArrayLargestSide &&
                               m_CubemapCount >= 1 && m_MipCount >= 1 && m_MipCount <= MipLevelCount(m_Width, m_Width, 1);
        const uint64_t needed = described ? MipChainByteSize(m_Width, m_Width, m_Format, m_MipCount) * kFacesPerCube *
                                                static_cast<uint64_t>(m_CubemapCount)
                                          : 0;
        const bool valid = described && byteCount != 0 && byteCount >= needed;
        if (!valid && byteCount != 0)
        {
            char message[192];
            snprintf(message, sizeof(message), kCubeArrayDamagedDataMessage, byteCount, m_CubemapCount, m_Width, m_Width,
                     m_Format, m_MipCount);
            LogCubemapArrayError(message, GetInstanceID());
        }
        if (valid)
            m_Data = static_cast<uint8_t*>(ZANTH_MALLOC_ALIGNED(kMemTexture, byteCount, kCubeArrayDataAlignment));
        if (!valid)
            m_MipCount = 1;
        if (m_Data != nullptr)
        {
            m_DataSize = byteCount;
            m_FaceDataSize = byteCount / (kFacesPerCube * static_cast<uint32_t>(m_CubemapCount));
        }
        if (m_Width > 0)
        {
            m_TexelSizeX = 1.0f / static_cast<float>(m_Width);
            m_TexelSizeY = 1.0f / static_cast<float>(m_Width);
        }
        transfer.TransferTypelessData(byteCount, m_Data);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(CubemapArray);

CubemapArray* CreateDefaultCubemapArray()
{
    if (!GetTextureDeviceCaps().hasCubeArrayTextures)
        return nullptr;
    Object* object = Object::CreateByFactory(&g_CubemapArrayClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    if (object == nullptr)
        return nullptr;
    CubemapArray* array = static_cast<CubemapArray*>(object);
    array->ResetToDefaults();
    array->SetName(kDefaultCubeArrayName);
    if (!array->InitTexture(1, 1, 1, kTexFormatRGBA32, false))
    {
        DestroyObjectNow(array);
        return nullptr;
    }
    std::memset(array->GetPixelData(), 128, array->GetDataSize());
    array->Apply(false);
    return array;
}
