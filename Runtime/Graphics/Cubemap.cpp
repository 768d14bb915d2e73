#include "Runtime/Graphics/Cubemap.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/Image/CrunchUnpacking.h"
#include "Runtime/Graphics/Image/CubemapEdgeFixup.h"
#include "Runtime/Graphics/Image/ImagePixelAccess.h"
#include "Runtime/Graphics/Image/ImageResample.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"

#include <algorithm>
#include <cmath>

namespace
{
// Every text the cube map prints.
const char* const kCubeNonPowerOfTwoMessage = "Texture has non-power of two size";
const char* const kNotSquareMessage = "Cubemap faces must be square";
const char* const kCubeCompressedMipRebuildMessage = "Rebuilding mipmaps of compressed textures is not supported";
const char* const kNotSixFacesMessage = "Cubemap must have 6 faces";
const char* const kUploadShapeMessage = "GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6";
const char* const kDecrunchFailedMessage = "Decrunching failed.";
// The misspelling is kept: it is the text scripts and tools have always seen.
const char* const kSmoothEdgesOutOfMemoryMessage =
    "Unable to allocate enough memory to process 'Fixup Edge Seemless' operation";
const char* const kSmoothEdgesNoPixelsMessage = "Can't draw into cubemap";

void LogCubemapError(const char* message, int instanceID)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, instanceID, 0, 0);
}

bool IsCrunchedCube(TextureFormat format)
{
    return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched;
}

bool IsCubeSideValid(int value)
{
    return (static_cast<uint32_t>(value) & (static_cast<uint32_t>(value) - 1)) == 0;
}

// Crunched faces become an ordinary DXT cube on the device; the unpacked copy is the device's to
// copy (flag bit 0 cleared), and is freed right after.
bool UploadCrunchedCube(TextureID textureID, const uint8_t* data, size_t dataSize, int width, int height, int mipCount,
                        TextureFormat format, uint32_t uploadFlags, int colorSpace, TextureDevice& device)
{
    if (data == nullptr)
        return false;
    uint32_t size = static_cast<uint32_t>(std::min<size_t>(dataSize, UINT32_MAX));
    int unpackedFormat = format;
    void* unpacked = DecompressCrunchedData(data, size, unpackedFormat, mipCount, width, height, Cubemap::kFaceCount,
                                            kMemTempAlloc);
    if (unpacked == nullptr)
        return false;
    device.UploadTextureCube(textureID, static_cast<const uint8_t*>(unpacked), size, size / Cubemap::kFaceCount, width,
                             unpackedFormat, mipCount, uploadFlags & ~kTexUploadDataStaysValid, colorSpace);
    ZANTH_FREE(kMemTempAlloc, unpacked);
    return true;
}
}

namespace
{
}

Cubemap::Cubemap(MemoryLabel label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(label)
{
    m_SourceTextures.resize(kFaceCount);
}

const ClassRecord* Cubemap::GetClassRecord() const
{
    return &g_CubemapClassRecord;
}

void Cubemap::InstallClassHooks()
{
    InstallCoreClassHooks(g_CubemapClassRecord, CoreClassHooks{&ObjectFactory<Cubemap>, nullptr, nullptr, nullptr});
}

bool Cubemap::InitTexture(int width, int height, TextureFormat format, uint32_t flags, int imageCount, int mipCount,
                          intptr_t nativeTexture)
{
    (void)imageCount;
    if (!IsCubeSideValid(width) || !IsCubeSideValid(height))
    {
        LogCubemapError(kCubeNonPowerOfTwoMessage, GetInstanceID());
        return false;
    }
    if (width != height)
    {
        LogCubemapError(kNotSquareMessage, GetInstanceID());
        return false;
    }
    return Texture2D::InitTexture(width, width, format, flags, kFaceCount, mipCount, nativeTexture);
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    if (TextureFormatIsCompressed(GetTextureFormat()))
    {
        LogCubemapError(kCubeCompressedMipRebuildMessage, GetInstanceID());
        return;
    }
    if (m_TexData == nullptr || m_TexData->GetImageCount() != kFaceCount)
    {
        LogCubemapError(kNotSixFacesMessage, GetInstanceID());
        return;
    }
    UnshareImageData();
    // The builder writes a face's whole chain: only faces whose image holds it are rebuilt.
    const int side = m_TexData->GetWidth();
    const TextureFormat format = m_TexData->GetFormat();
    if (FullMipChainByteSize(side, side, format) > static_cast<uint64_t>(std::max(m_TexData->GetImageSize(), 0)))
        return;
    for (int face = 0; face < kFaceCount; ++face)
    {
        uint8_t* pixels = m_TexData->GetLevelBytes(face, 0);
        if (pixels != nullptr)
            BuildMipChain(pixels, side, side, 1, format);
    }
}

void Cubemap::UploadTexture()
{
    if (m_GLWidth != m_GLHeight || m_TexData == nullptr || m_TexData->GetImageCount() != kFaceCount)
        LogCubemapError(kUploadShapeMessage, 0);

    SharedTextureData* uploaded = nullptr;
    const uint8_t* data = nullptr;
    size_t faceBytes = 0;
    TextureFormat format = GetTextureFormat();
    int mipCount = m_MipCount;
    if (m_TexData != nullptr)
    {
        UnshareImageData();
        faceBytes = static_cast<size_t>(std::max(m_TexData->GetImageSize(), 0));
        format = m_TexData->GetFormat();
        mipCount = m_TexData->GetMipCount();
        // The device reads six faces from the pointer (crunched data: the one blob of all faces):
        // a record that holds less hands over no pixels.
        const bool crunched = IsCrunchedCube(format);
        const size_t needed = crunched ? faceBytes : faceBytes * kFaceCount;
        const bool holdsFaces = crunched || m_TexData->GetImageCount() >= kFaceCount;
        if (m_TexData->GetData() != nullptr && holdsFaces && needed <= m_TexData->GetDataSize())
        {
            m_TexData->AddRef();
            uploaded = m_TexData;
            data = m_TexData->GetData();
        }
        else
        {
            faceBytes = 0;
        }
    }

    TextureDevice& device = GetTextureDeviceForThreadOrMain();
    const int colorSpace = GetActiveTextureColorSpace();
    if (IsCrunchedCube(format))
    {
        // The image size of crunched data is the whole blob of all faces.
        if (!UploadCrunchedCube(m_TexID, data, faceBytes, m_GLWidth, m_GLHeight, mipCount, format, 0, colorSpace, device))
        {
            LogCubemapError(kDecrunchFailedMessage, GetInstanceID());
            if (uploaded != nullptr)
                uploaded->Release();
            return;
        }
    }
    else
    {
        device.UploadTextureCube(m_TexID, data, faceBytes * kFaceCount, faceBytes, m_GLWidth, format, mipCount,
                                 kTexUploadDataStaysValid, colorSpace);
    }
    if (uploaded != nullptr)
        device.ReleaseSharedTextureData(uploaded);

    RegisterTextureID(m_TexID, this);
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
    ApplySettings();
    m_IsUploaded = true;
    device.SetTextureName(m_TexID, GetName());
    if (!m_IsReadable)
        ReleaseTexData();
}

bool Cubemap::FillAsyncUploadRequest(AsyncUploadRequest& request)
{
    request.faceDataSize = static_cast<uint32_t>(std::max(m_TexData->GetImageSize(), 0));
    const uint64_t allFaces = static_cast<uint64_t>(request.faceDataSize) *
                              static_cast<uint64_t>(std::max(m_TexData->GetImageCount(), 0));
    request.dataSize = static_cast<uint32_t>(std::min<uint64_t>(allFaces, UINT32_MAX));
    request.imageCount = 1;
    request.width = m_GLWidth;
    request.height = m_GLHeight;
    request.dataWidth = m_Width;
    request.dataHeight = m_Height;
    request.mipCount = static_cast<uint32_t>(m_TexData->GetMipCount()) & 0xFF;
    request.wrapMode = kTexWrapClamp;
    request.converted = 0;
    request.secondary = 0;
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
    return false;
}

bool Cubemap::UploadFromAsyncData(TextureID textureID, const uint8_t* data, size_t dataSize, size_t bytesPerFace, int width,
                                  int height, int mipCount, TextureFormat format, uint32_t uploadFlags, int colorSpace,
                                  TextureDevice& device)
{
    if (IsCrunchedCube(format))
        return UploadCrunchedCube(textureID, data, dataSize, width, height, mipCount, format, uploadFlags, colorSpace,
                                  device);
    device.UploadTextureCube(textureID, data, dataSize, bytesPerFace, width, format, mipCount, uploadFlags, colorSpace);
    return true;
}

template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Texture2D::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Cubemap);

void Cubemap::SerializeRemap(PPtrRemapper& transfer)
{
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
}

void Cubemap::SmoothEdges(int width)
{
    UnshareImageData();
    if (!HasMipMap() || width == 0)
        return;
    int side = GetDataWidth();
    CubemapFaceImage faces[kFaceCount];
    for (CubemapFaceImage& face : faces)
    {
        if (!face.Init(side, side, 4, kMemDefault))
        {
            LogCubemapError(kSmoothEdgesOutOfMemoryMessage, GetInstanceID());
            return;
        }
    }
    const int colorSpace = GetStoredColorSpace();
    for (int mip = 0; mip < GetMipmapCount(); ++mip, side = std::max(1, side / 2))
    {
        // The buffers of the first level hold every smaller one.
        ImageView views[kFaceCount];
        bool reachable = true;
        for (int face = 0; face < kFaceCount; ++face)
        {
            faces[face].width = side;
            faces[face].height = side;
            reachable = reachable && GetImageReference(views[face], face, mip);
        }
        if (!reachable)
        {
            LogCubemapError(kSmoothEdgesNoPixelsMessage, GetInstanceID());
            continue;
        }
        if (colorSpace != 0 && colorSpace != 1)
            continue;
        for (int face = 0; face < kFaceCount; ++face)
        {
            const ImageView& view = views[face];
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                {
                    ColorRGBA color = GetImagePixel(view.GetPixels(), view.GetWidth(), view.GetHeight(), view.GetFormat(),
                                                    true, x, y);
                    if (colorSpace == 1)
                        color = ColorRGBA(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g),
                                          GammaToLinearSpace(color.b), color.a);
                    float* texel = faces[face].GetTexel(x, y);
                    texel[0] = color.r;
                    texel[1] = color.g;
                    texel[2] = color.b;
                    texel[3] = color.a;
                }
        }
        CubemapFixupEdges(faces, kCubemapShiftSmooth, width);
        for (int face = 0; face < kFaceCount; ++face)
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                {
                    const float* texel = faces[face].GetTexel(x, y);
                    ColorRGBA color(texel[0], texel[1], texel[2], texel[3]);
                    if (colorSpace == 1)
                        color = ColorRGBA(LinearToGammaSpace(color.r), LinearToGammaSpace(color.g),
                                          LinearToGammaSpace(color.b), color.a);
                    SetImagePixel(views[face], x, y, true, color);
                }
    }
}
