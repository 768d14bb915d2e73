#include "Runtime/Graphics/SparseTexture.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Logging/Log.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Every text the sparse texture prints.
const char* const kSparseInvalidFormatMessage = "Invalid texture format for SparseTexture";
const char* const kSparseNotSupportedMessage = "Sparse textures are not supported";
const char* const kSparseOutOfRangeMessage = "SparseTexture has out of range width / height";
const char* const kSparseFormatNotSupportedMessage = "SparseTexture format is not supported on this platform";
const char* const kSparseInvalidMipMessage = "Invalid mip level for sparse texture tile upload";
const char* const kSparseInvalidTileXMessage = "Invalid tile X index for sparse texture tile upload";
const char* const kSparseInvalidTileYMessage = "Invalid tile Y index for sparse texture tile upload";
const char* const kSparseNotEnoughDataMessage = "Not enough data passed for sparse texture tile upload";
const char* const kSparseNotCreatedMessage = "Uploading sparse texture tile before the texture is initialized!";
const char* const kSparseCompressedColorsMessage = "Can't upload color data into a compressed sparse texture";
const char* const kSparseUnconvertibleColorsMessage = "Can't upload color data into a sparse texture of format %d";

constexpr int kSparseLargestSide = 16384;

void LogSparseTextureError(const char* message, int32_t instanceID)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, instanceID, 0, 0);
}

int SparseLevelSide(int side, int mip)
{
    return std::max(1, side >> std::clamp(mip, 0, 31));
}
} // namespace

SparseTexture::SparseTexture(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode), m_Width(0), m_Height(0), m_TileWidth(1), m_TileHeight(1), m_Format(kTexFormatARGB32),
      m_IsCreated(false)
{
}

SparseTexture::~SparseTexture()
{
    DestroyDeviceTexture();
}

const ClassRecord* SparseTexture::GetClassRecord() const
{
    return &g_SparseTextureClassRecord;
}

void SparseTexture::InstallClassHooks()
{
    InstallCoreClassHooks(g_SparseTextureClassRecord,
                          CoreClassHooks{&ObjectFactory<SparseTexture>, nullptr, nullptr, nullptr});
}

void SparseTexture::PrepareForDestruction()
{
    DestroyDeviceTexture();
    UnregisterTextureID();
}

void SparseTexture::UnloadFromGfxDevice(bool)
{
    DestroyDeviceTexture();
}

bool SparseTexture::Create(int width, int height, TextureFormat format, int mipCount, bool linear)
{
    const TextureDeviceCaps& caps = GetTextureDeviceCaps();
    // The format comes first: a bad one is reported even where sparse textures do not exist.
    if (!TextureFormatIsValid(format))
    {
        LogSparseTextureError(kSparseInvalidFormatMessage, 0);
        return false;
    }
    if (!caps.hasSparseTextures)
    {
        LogSparseTextureError(kSparseNotSupportedMessage, 0);
        return false;
    }
    if (width < 1 || width > kSparseLargestSide || height < 1 || height > kSparseLargestSide)
    {
        LogSparseTextureError(kSparseOutOfRangeMessage, 0);
        return false;
    }
    if (!IsTextureFormatSupported(format))
    {
        LogSparseTextureError(kSparseFormatNotSupportedMessage, 0);
        return false;
    }
    const int fullChain = MipLevelCount(width, height, 1);
    if (mipCount == -1 || mipCount > fullChain)
        mipCount = fullChain;
    else if (mipCount < 1)
        mipCount = 1;

    m_MipCount = mipCount;
    m_Height = height;
    m_Format = format;
    m_ColorSpace = linear ? kTexColorSpaceLinear : kTexColorSpaceSRGB;
    m_IsCreated = true;
    m_Width = width;
    int tileWidth = 1;
    int tileHeight = 1;
    GetTextureDeviceForThreadOrMain().CreateSparseTexture(m_TexID, width, height, format, mipCount,
                                                          GetActiveTextureColorSpace(), &tileWidth, &tileHeight);
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    // A device that answers no tile would make every tile count a division by zero.
    m_TileWidth = std::max(1, tileWidth);
    m_TileHeight = std::max(1, tileHeight);
    return true;
}

bool SparseTexture::ValidateTile(int tileX, int tileY, int mip) const
{
    if (mip < 0 || mip >= m_MipCount)
    {
        LogSparseTextureError(kSparseInvalidMipMessage, GetInstanceID());
        return false;
    }
    // Tiles are counted at level 0 whatever the level.
    const int tilesAcross = (m_Width + m_TileWidth - 1) / m_TileWidth;
    const int tilesDown = (m_Height + m_TileHeight - 1) / m_TileHeight;
    if (tileX < 0 || tileX >= tilesAcross)
    {
        LogSparseTextureError(kSparseInvalidTileXMessage, GetInstanceID());
        return false;
    }
    if (tileY < 0 || tileY >= tilesDown)
    {
        LogSparseTextureError(kSparseInvalidTileYMessage, GetInstanceID());
        return false;
    }
    return true;
}

void SparseTexture::GetTileSizeForMip(int mip, int& tileWidth, int& tileHeight) const
{
    tileWidth = std::min(m_TileWidth, SparseLevelSide(m_Width, mip));
    tileHeight = std::min(m_TileHeight, SparseLevelSide(m_Height, mip));
}

bool SparseTexture::CheckTileUpload() const
{
    if (!GetTextureDeviceCaps().hasSparseTextures)
        return false;
    if (!m_IsCreated)
    {
        LogSparseTextureError(kSparseNotCreatedMessage, GetInstanceID());
        return false;
    }
    return true;
}

void SparseTexture::UploadTileToDevice(int tileX, int tileY, int mip, const uint8_t* data, uint32_t byteCount)
{
    int tileWidth = 1;
    int tileHeight = 1;
    GetTileSizeForMip(mip, tileWidth, tileHeight);
    const uint64_t tileBytes = ImageByteSize(tileWidth, tileHeight, m_Format);
    if (data != nullptr && byteCount < tileBytes)
    {
        LogSparseTextureError(kSparseNotEnoughDataMessage, GetInstanceID());
        return;
    }
    GetTextureDeviceForThreadOrMain().UploadSparseTextureTile(m_TexID, tileX, tileY, mip, data, byteCount,
                                                              static_cast<int>(tileBytes / static_cast<uint32_t>(tileHeight)));
}

void SparseTexture::UpdateTileRaw(int tileX, int tileY, int mip, const uint8_t* data, uint32_t byteCount)
{
    if (!CheckTileUpload() || !ValidateTile(tileX, tileY, mip))
        return;
    UploadTileToDevice(tileX, tileY, mip, data, byteCount);
}

void SparseTexture::UpdateTile(int tileX, int tileY, int mip, const ColorRGBA32* colors, int colorCount)
{
    if (!CheckTileUpload() || !ValidateTile(tileX, tileY, mip))
        return;
    if (TextureFormatIsCompressed(m_Format))
    {
        LogSparseTextureError(kSparseCompressedColorsMessage, GetInstanceID());
        return;
    }
    if (colors == nullptr)
    {
        UploadTileToDevice(tileX, tileY, mip, nullptr, 0);
        return;
    }
    int tileWidth = 1;
    int tileHeight = 1;
    GetTileSizeForMip(mip, tileWidth, tileHeight);
    if (static_cast<int64_t>(colorCount) < static_cast<int64_t>(tileWidth) * tileHeight)
    {
        LogSparseTextureError(kSparseNotEnoughDataMessage, GetInstanceID());
        return;
    }
    const uint8_t* colorBytes = reinterpret_cast<const uint8_t*>(colors);
    if (m_Format == kTexFormatRGBA32)
    {
        // The device reads one tile; a count beyond what 32 bits of bytes say is passed as their most.
        const uint64_t bytes = std::min<uint64_t>(static_cast<uint64_t>(colorCount) * 4u, 0x7FFFFFFFu);
        UploadTileToDevice(tileX, tileY, mip, colorBytes, static_cast<uint32_t>(bytes));
        return;
    }
    // Colours convert only into formats an image view carries; anything else would send the
    // conversion buffer's unwritten bytes.
    if (!IsValidImageFormat(m_Format))
    {
        char message[96];
        snprintf(message, sizeof(message), kSparseUnconvertibleColorsMessage, m_Format);
        LogSparseTextureError(message, GetInstanceID());
        return;
    }
    const int rowBytes = GetRowBytesForFormat(tileWidth, m_Format);
    const uint32_t byteCount = static_cast<uint32_t>(rowBytes) * static_cast<uint32_t>(tileHeight);
    uint8_t* converted = static_cast<uint8_t*>(ZANTH_MALLOC_ALIGNED(kMemTempAlloc, byteCount, 1));
    if (converted == nullptr)
        return;
    const ImageView source(tileWidth, tileHeight, tileWidth * 4, kTexFormatRGBA32, const_cast<uint8_t*>(colorBytes));
    const ImageView destination(tileWidth, tileHeight, rowBytes, m_Format, converted);
    ImageView::Blit(destination, source, kImageBlitCopy);
    UploadTileToDevice(tileX, tileY, mip, converted, byteCount);
    ZANTH_FREE(kMemTempAlloc, converted);
}

void SparseTexture::DestroyDeviceTexture()
{
    if (!m_IsCreated)
        return;
    GetTextureDeviceForThreadOrMain().DeleteTexture(m_TexID);
    m_IsCreated = false;
}

template<class TransferFunction>
void SparseTexture::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_MipCount, "m_MipCount");
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

IMPLEMENT_OBJECT_SERIALIZE(SparseTexture);
