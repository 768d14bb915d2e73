#include "Runtime/Graphics/Texture2D.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/Image/CrunchUnpacking.h"
#include "Runtime/Graphics/Image/ImageResample.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/PowerOfTwo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Every text the 2D texture's storage and upload print.
const char* const kOutOfRangeSizeMessage = "Texture has out of range width / height";
const char* const kInvalidFormatMessage = "TextureFormat is invalid!";
const char* const kUnsupportedFormatMessage = "TextureFormat %d is not supported on this platform";
const char* const kNoDataToUploadMessage = "No texture data available to upload";
const char* const kCrunchFailedMessage = "Failed to decompress Crunch texture data (size %dx%d format %d mips %d)";
const char* const kCompressedMipRebuildMessage = "Rebuilding mipmaps of compressed textures is not supported";
const char* const kNotAccessibleMessage = "Texture is not accessible.";
const char* const kStoredImageTooLargeMessage = "Texture image size %d x %d images is out of range; the data is damaged";
const char* const kNoStreamedDataMessage =
    "No texture data available. Please mark the texture readable or don't instantiate it.";
const char* const kStoredBytesBeyondImageMessage = "Texture data of %u bytes exceeds its %llu image bytes; the data is damaged";
const char* const kStoredImageSizeMismatchMessage =
    "Texture image size %d is not the %llu bytes of its %d x %d format %d mip chain; the data is damaged";

// Reader flag that asks for a CPU copy of the pixels whatever the readability.
constexpr uint32_t kTransferFlagKeepPixels = 0x1000000;

// Below this many texels on a side the master texture limit makes no level the top one.
constexpr int kSmallestLimitedSide = 8;
// What replaces a texture too large for the device even at its smallest level.
constexpr uint8_t kOversizeReplacementPixel[4] = {0xFF, 0x80, 0x80, 0xFF};
// Image bytes are 32-bit signed counts in the record and in files.
constexpr uint64_t kLargestImageBytes = 0x7FFFFFFF;

void LogTextureError(const char* message, int instanceID)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, instanceID, 0, 0);
}

bool IsCrunched(TextureFormat format)
{
    return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched;
}

bool IsSampledOnlyWhereSupported(TextureFormat format)
{
    return (format >= kTexFormatRHalf && format <= kTexFormatRGBAFloat) || format == kTexFormatTwoBytesUnnamed;
}

// Stored pixels of these formats are 16-bit or 32-bit values in the file's byte order.
void SwapPixelBytes(uint8_t* bytes, size_t count, TextureFormat format)
{
    if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
    {
        for (size_t i = 0; i + 1 < count; i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    }
    else if (format == kTexFormatARGBFloat)
    {
        for (size_t i = 0; i + 3 < count; i += 4)
        {
            std::swap(bytes[i], bytes[i + 3]);
            std::swap(bytes[i + 1], bytes[i + 2]);
        }
    }
}

int HalfSide(int side)
{
    return std::max(1, side >> 1);
}

// The mip count a description keeps: counts outside the device size's chain become one level.
int EffectiveMipCount(int width, int height, TextureFormat format, int mipCount)
{
    const bool mipMaps = mipCount > 1;
    const int chain = MipLevelCount(GetGLTextureSize(width, mipMaps, format), GetGLTextureSize(height, mipMaps, format), 1);
    return mipCount >= 1 && mipCount <= chain ? mipCount : 1;
}

// A stored image is the bytes of its levels, so the description fixes its size and a file cannot
// make the reader allocate more (or hand the device less) than the levels need. Storage made with
// mip maps counts the data size's full chain whatever level count it was given (or the device size
// allows), and older files store that too.
bool IsImageSizeOfChain(int imageSize, int width, int height, TextureFormat format, int mipCount)
{
    const uint64_t size = static_cast<uint64_t>(imageSize);
    return size == MipChainByteSize(width, height, format, EffectiveMipCount(width, height, format, mipCount)) ||
           size == FullMipChainByteSize(width, height, format);
}
}

int GetGLTextureSize(int size, bool hasMips, TextureFormat format)
{
    const TextureDeviceCaps& caps = GetTextureDeviceCaps();
    const uint32_t block = static_cast<uint32_t>(GetBlockSizeForFormat(format));
    uint32_t side = (static_cast<uint32_t>(std::max(size, 0)) + block - 1) / block * block;
    if (TextureFormatIsCompressed(format) && caps.npotSupport < 2 && caps.compressedTexturesRequirePowerOfTwo)
        side = NextPowerOfTwo(side);
    if (!IsNonPowerOfTwoSupported(hasMips))
        side = NextPowerOfTwo(side);
    return static_cast<int>(side);
}

bool IsNonPowerOfTwoSupported(bool hasMips)
{
    const int level = GetTextureDeviceCaps().npotSupport;
    return hasMips ? level == 2 : level > 0;
}

bool UploadTexture2DData(const Texture2DUploadParams& params)
{
    const uint8_t* data = params.data;
    size_t dataSize = params.data != nullptr ? params.dataSize : 0;
    TextureFormat format = params.format;
    uint32_t uploadFlags = params.uploadFlags;
    void* unpacked = nullptr;
    if (IsCrunched(format))
    {
        if (data == nullptr)
            return false;
        uint32_t size = static_cast<uint32_t>(std::min<size_t>(dataSize, UINT32_MAX));
        unpacked = DecompressCrunchedData(data, size, format, params.mipCount, params.width, params.height, 1, kMemTempAlloc);
        if (unpacked == nullptr)
        {
            char message[160];
            snprintf(message, sizeof(message), kCrunchFailedMessage, params.width, params.height, params.format,
                     params.mipCount);
            LogTextureError(message, 0);
            return false;
        }
        data = static_cast<const uint8_t*>(unpacked);
        dataSize = size;
        uploadFlags &= ~kTexUploadDataStaysValid;
    }

    int width = params.width;
    int height = params.height;
    int skip = std::max(0, std::min(params.mipCount - 1, params.masterTextureLimit));
    while (skip > 0 && ((width >> skip) < kSmallestLimitedSide || (height >> skip) < kSmallestLimitedSide))
        --skip;
    // The walk past the skipped levels stops where the bytes end.
    size_t skippedBytes = 0;
    int skipped = 0;
    auto skipLevel = [&]() {
        const uint64_t levelBytes = ImageByteSize(width, height, format);
        if (skippedBytes + levelBytes > dataSize)
            return false;
        skippedBytes += static_cast<size_t>(levelBytes);
        width = HalfSide(width);
        height = HalfSide(height);
        ++skipped;
        return true;
    };
    while (skipped < skip && skipLevel())
    {
    }
    const int maximum = GetTextureDeviceCaps().maxTextureSize;
    while (skipped < params.mipCount - 1 && (width > maximum || height > maximum) && skipLevel())
    {
    }

    int mipCount = params.mipCount - skipped;
    data = data != nullptr ? data + skippedBytes : nullptr;
    dataSize -= skippedBytes;
    if (width > maximum || height > maximum)
    {
        data = kOversizeReplacementPixel;
        dataSize = sizeof(kOversizeReplacementPixel);
        width = 1;
        height = 1;
        format = kTexFormatARGB32;
        mipCount = 1;
    }
    params.device->UploadTexture2D(params.textureID, kTexDim2D, data, dataSize, width, height, format, mipCount,
                                   uploadFlags, params.usage, params.colorSpace);
    if (unpacked != nullptr)
        ZANTH_FREE(kMemTempAlloc, unpacked);
    return true;
}

Texture2D::Texture2D(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode), m_TextureDimension(0), m_Width(0), m_Height(0), m_Format(-1), m_GLWidth(0), m_GLHeight(0),
      m_CreationFlags(0), m_PowerOfTwo(true), m_IsUploaded(false), m_SecondTextureInUse(false), m_IsReadable(true),
      m_DeviceCopyOnly(false), m_SecondTexID(GetRealTextureDevice().AllocTextureID()), m_TexData(nullptr)
{
}

Texture2D::~Texture2D()
{
    ReleaseTexData();
    DestroyDeviceTextures();
}

const ClassRecord* Texture2D::GetClassRecord() const
{
    return &g_Texture2DClassRecord;
}

void Texture2D::InstallClassHooks()
{
    InstallCoreClassHooks(g_Texture2DClassRecord, CoreClassHooks{&ObjectFactory<Texture2D>, nullptr, nullptr, nullptr});
}

void Texture2D::AfterLoad(int32_t mode)
{
    Texture::AfterLoad(mode);
    if ((mode & 0x20) != 0)
        return;
    if (m_StreamData.path.empty())
    {
        if (m_TexData != nullptr)
            UploadTexture();
        return;
    }
    RegisterTextureID(m_TexID, this);
    if (m_TexData != nullptr && (m_TexData->GetWidth() != m_GLWidth || m_TexData->GetHeight() != m_GLHeight) &&
        m_LightmapFormat != kTexUsageLightmapPadded)
        RegisterTextureID(m_SecondTexID, this);
    if (m_AsyncUploadHandle.IsNull())
    {
        LogTextureError(kNoStreamedDataMessage, GetInstanceID());
    }
    else if (!IsAsyncUploadComplete(m_AsyncUploadHandle.request, m_AsyncUploadHandle.generation))
    {
        GfxDevice* device = GetGfxDeviceForThreadOrMain();
        if (device != nullptr)
            device->AsyncUploadWait(m_TexID, m_AsyncUploadHandle.request, m_AsyncUploadHandle.generation,
                                    GetAsyncUploadBufferSizeMB());
    }
    ReleaseTexData();
}

bool Texture2D::RequestAsyncUpload()
{
    AsyncTextureUploadQueue* queue = GetAsyncTextureUploadQueue();
    if (m_StreamData.path.empty() || queue == nullptr || m_TexData == nullptr)
        return false;
    AsyncUploadRequest* request = queue->AcquireRequest();
    request->format = m_TexData->GetFormat();
    request->path = m_StreamData.path;
    request->name = GetName();
    request->fileOffset = m_StreamData.offset;
    request->width = m_Width;
    request->height = m_Height;
    request->sourceMipCount = m_TexData->GetMipCount();
    request->lightmapFormat = static_cast<uint32_t>(m_LightmapFormat) & 0xF;
    request->colorSpace = static_cast<uint32_t>(GetActiveTextureColorSpace()) & 0x3;
    request->dimension = static_cast<uint32_t>(GetDimension()) & 0xF;
    request->hasMips = m_TexData->GetMipCount() > 1 ? 1 : 0;
    FillAsyncUploadRequest(*request);
    request->filterMode = static_cast<uint32_t>(m_TextureSettings.m_FilterMode) & 0x7;
    request->anisoLevel = static_cast<uint32_t>(m_TextureSettings.m_Aniso) & 0x3F;
    request->mipBias = m_TextureSettings.m_MipBias;
    request->textureID = static_cast<int32_t>(m_TexID);
    // The bytes lie in the staging ring only for the duration of the upload call: nothing may keep
    // the pointer.
    request->uploadFlags = 0;
    m_IsUploaded = true;
    m_AsyncUploadHandle = queue->QueueRequest(request);
    return true;
}

bool Texture2D::FillAsyncUploadRequest(AsyncUploadRequest& request)
{
    const TextureFormat format = m_TexData->GetFormat();
    request.dataSize = static_cast<uint32_t>(std::max(m_TexData->GetImageSize(), 0));
    request.imageCount = m_TexData->GetImageCount();
    request.dataWidth = m_Width;
    request.dataHeight = m_Height;
    request.wrapMode = static_cast<uint32_t>(m_TextureSettings.m_WrapMode) & 0x3;

    const int block = GetBlockSizeForFormat(format);
    const bool aligned = m_Width % block == 0 && m_Height % block == 0;
    const bool lightmapPadded = m_LightmapFormat == kTexUsageLightmapPadded;
    if (!(aligned && (m_PowerOfTwo || CanUseNonPowerOfTwo())))
    {
        // The same images the synchronous upload makes: resampled (decoded when compressed) for
        // the main texture, padded in the stored format for the second.
        const bool mipMaps = HasMipMap();
        const int width = GetGLTextureSize(m_Width, mipMaps, format);
        const int height = GetGLTextureSize(m_Height, mipMaps, format);
        const int mipCount = mipMaps ? MipLevelCount(width, height, 1) : 1;
        auto describe = [&](AsyncUploadImage& image, TextureFormat imageFormat) {
            const uint64_t bytes = mipMaps ? FullMipChainByteSize(width, height, imageFormat)
                                           : ImageByteSize(width, height, imageFormat);
            image.imageSize = static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
            image.width = width;
            image.height = height;
            image.imageCount = m_TexData->GetImageCount();
            image.format = imageFormat;
            image.mipCount = mipCount;
        };
        request.converted = 1;
        describe(request.convertedImage, TextureFormatIsCompressed(format) ? kTexFormatRGBA32 : format);
        describe(request.paddedImage, format);
        if (lightmapPadded)
        {
            m_GLWidth = width;
            m_GLHeight = height;
        }
    }
    else
    {
        m_TexelSizeX = 1.0f / static_cast<float>(m_Width);
        m_TexelSizeY = 1.0f / static_cast<float>(m_Height);
    }
    request.mipCount = static_cast<uint32_t>(HasMipMap() ? MipLevelCount(m_GLWidth, m_GLHeight, 1) : 1) & 0xFF;
    if ((m_TexData->GetWidth() != m_GLWidth || m_TexData->GetHeight() != m_GLHeight) && !lightmapPadded)
    {
        m_SecondTextureInUse = true;
        request.secondary = 1;
        request.secondaryTextureID = static_cast<int32_t>(m_SecondTexID);
    }
    if (lightmapPadded)
    {
        m_TexelSizeX = 1.0f / static_cast<float>(m_GLWidth);
        m_TexelSizeY = 1.0f / static_cast<float>(m_GLHeight);
    }
    return lightmapPadded;
}

void Texture2D::ResetToDefaults()
{
    Texture::ResetToDefaults();
    m_TextureSettings.Reset();
}

TextureFormat Texture2D::GetTextureFormat() const
{
    if (m_TexData != nullptr)
        return m_TexData->GetFormat();
    return m_Format == -1 ? kTexFormatARGB32 : m_Format;
}

void Texture2D::ApplySettings()
{
    m_TextureSettings.ClampFilterForTextureFormat(GetTextureFormat());
    const int colorSpace = GetActiveTextureColorSpace();
    ApplyTextureSettingsToDevice(m_TextureSettings, m_TexID, GetDimension(), HasMipMap(), colorSpace,
                                 GetSamplerCompareMode(), !m_PowerOfTwo);
    if (m_SecondTextureInUse)
        ApplyTextureSettingsToDevice(m_TextureSettings, m_SecondTexID, GetDimension(), HasMipMap(), colorSpace,
                                     GetSamplerCompareMode(), !m_PowerOfTwo);
}

TextureID Texture2D::GetTextureID() const
{
    return m_SecondTextureInUse ? m_SecondTexID : m_TexID;
}

Vector2f Texture2D::GetTexelSize() const
{
    if (m_SecondTextureInUse)
        return Vector2f(1.0f / static_cast<float>(m_Width), 1.0f / static_cast<float>(m_Height));
    return Texture::GetTexelSize();
}

bool Texture2D::CanUseNonPowerOfTwo() const
{
    const TextureDeviceCaps& caps = GetTextureDeviceCaps();
    if (caps.npotSupport == 0)
        return false;
    if (caps.npotSupport == 1 && caps.compressedTexturesRequirePowerOfTwo && TextureFormatIsCompressed(GetTextureFormat()))
        return false;
    return IsNonPowerOfTwoSupported(HasMipMap());
}

bool Texture2D::CanReupload() const
{
    if (m_DeviceCopyOnly)
        return false;
    if (m_TexData != nullptr || m_IsReadable)
        return true;
    return CanReloadFromDisk();
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (!m_DeviceCopyOnly || forceUnloadAll)
        DestroyDeviceTextures();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_DeviceCopyOnly)
        return;
    if (ReloadFromDiskIfNeeded(m_TexData, m_IsReadable))
        return;
    UploadTexture();
}

bool Texture2D::ExtractImage(const ImageView& destination, int blitMode, bool pickMipForSize, int imageIndex) const
{
    if (m_TexData == nullptr)
    {
        LogTextureError(kNotAccessibleMessage, GetInstanceID());
        return false;
    }
    return m_TexData->ExtractImage(destination, blitMode, pickMipForSize, imageIndex);
}

bool Texture2D::InitTexture(int width, int height, TextureFormat format, uint32_t flags, int imageCount, int mipCount,
                            intptr_t nativeTexture)
{
    if (height < 0 || static_cast<uint32_t>(width) > kTexMaximumSide || height > kTexMaximumSide)
    {
        LogTextureError(kOutOfRangeSizeMessage, GetInstanceID());
        return false;
    }
    if (!TextureFormatIsValid(format))
    {
        LogTextureError(kInvalidFormatMessage, GetInstanceID());
        return false;
    }
    if (IsSampledOnlyWhereSupported(format) && !IsTextureFormatSupported(format))
    {
        char message[96];
        snprintf(message, sizeof(message), kUnsupportedFormatMessage, format);
        LogTextureError(message, GetInstanceID());
        return false;
    }
    const bool mipMaps = (flags & kTexCreateMipMaps) != 0;
    if (mipCount == -1)
        mipCount = mipMaps ? MipLevelCount(GetGLTextureSize(width, true, format), GetGLTextureSize(height, true, format), 1) : 1;

    int imageSize = 0;
    if (!IsCrunched(format))
    {
        const uint64_t bytes = mipMaps ? FullMipChainByteSize(width, height, format) : ImageByteSize(width, height, format);
        // Sums past 2^31 - 1 would wrap the record's counts (16384 x 16384 RGBA float to 0 bytes):
        // refused like an overflow, without a message.
        const uint64_t total = bytes * static_cast<uint64_t>(std::max(imageCount, 0)) +
                               (TextureFormatIsCompressed(format) ? 0 : static_cast<uint64_t>(GetBytesPerPixel(format)));
        if (imageCount < 0 || bytes > kLargestImageBytes || total > kLargestImageBytes)
            return false;
        imageSize = static_cast<int>(bytes);
    }
    if (nativeTexture != 0)
    {
        // The cube map's storage comes through here too: its native texture is a cube.
        GetTextureDeviceForThreadOrMain().RegisterNativeTexture(m_TexID, nativeTexture,
                                                                GetDimension() == kTexDimCube ? kTexDimCube : kTexDim2D);
        flags |= kTexCreateNativeTexture;
    }
    InitStorage(width, height, format, imageSize, flags, imageCount, mipCount);
    return true;
}

void Texture2D::InitStorage(int width, int height, TextureFormat format, int imageSize, uint32_t flags, int imageCount,
                            int mipCount)
{
    ReleaseTexData();
    if ((flags & kTexCreateKeepDeviceTextures) == 0)
        DestroyDeviceTextures();
    m_TextureDimension = kTexDim2D;
    m_CreationFlags = flags;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    const bool mipMaps = (flags & kTexCreateMipMaps) != 0;
    m_GLWidth = GetGLTextureSize(width, mipMaps, format);
    m_GLHeight = GetGLTextureSize(height, mipMaps, format);
    m_MipCount = mipCount >= 1 && mipCount <= MipLevelCount(m_GLWidth, m_GLHeight, 1) ? mipCount : 1;
    if ((flags & kTexCreateNativeTexture) == 0)
        m_TexData = SharedTextureData::Create(PixelLabel(), width, height, format, imageSize, imageCount, m_MipCount,
                                              (flags & kTexCreateDontFill) == 0, true);
    m_TexelSizeX = 1.0f / static_cast<float>(m_GLWidth);
    m_TexelSizeY = 1.0f / static_cast<float>(m_GLHeight);
    m_PowerOfTwo = IsPowerOfTwoSide(width) && IsPowerOfTwoSide(height);
}

void Texture2D::PrepareUploadImages(SharedTextureData*& main, SharedTextureData*& second)
{
    if (m_TextureDimension == 1)
        m_TextureDimension = kTexDim2D;
    const TextureFormat format = GetTextureFormat();
    const int block = GetBlockSizeForFormat(format);
    const bool aligned = m_Width % block == 0 && m_Height % block == 0;
    if (aligned && (m_PowerOfTwo || CanUseNonPowerOfTwo()))
    {
        m_TexData->AddRef();
        m_TexData->AddRef();
        main = m_TexData;
        second = m_TexData;
        m_TexelSizeX = 1.0f / static_cast<float>(m_Width);
        m_TexelSizeY = 1.0f / static_cast<float>(m_Height);
        return;
    }
    if (m_LightmapFormat != kTexUsageLightmapPadded)
    {
        main = CreateScaledImage(TextureFormatIsCompressed(format) ? kTexFormatRGBA32 : format);
        second = CreateScaledImage(format);
        for (int image = 0; image < m_TexData->GetImageCount(); ++image)
        {
            for (int level = 0; level < m_MipCount; ++level)
            {
                m_TexData->CopyMipInto(*main, image, level, false, true);
                m_TexData->CopyMipInto(*second, image, level, true, false);
            }
        }
        return;
    }
    main = CreateScaledImage(format);
    for (int image = 0; image < m_TexData->GetImageCount(); ++image)
        for (int level = 0; level < m_MipCount; ++level)
            m_TexData->CopyMipInto(*main, image, level, true, false);
    m_TexData->AddRef();
    second = m_TexData;
}

SharedTextureData* Texture2D::CreateScaledImage(TextureFormat format) const
{
    // The device size comes from the texture's own format: a compressed texture that the device
    // needs at a power of two is decoded into an image of that size, not of the decoded format's.
    const bool mipMaps = HasMipMap();
    const int width = GetGLTextureSize(m_Width, mipMaps, GetTextureFormat());
    const int height = GetGLTextureSize(m_Height, mipMaps, GetTextureFormat());
    const uint64_t bytes = mipMaps ? FullMipChainByteSize(width, height, format) : ImageByteSize(width, height, format);
    const int mipCount = mipMaps ? MipLevelCount(width, height, 1) : 1;
    const int imageCount = m_TexData != nullptr ? m_TexData->GetImageCount() : 0;
    return SharedTextureData::Create(kMemTexture, width, height, format,
                                     static_cast<int>(std::min<uint64_t>(bytes, kLargestImageBytes)), imageCount, mipCount,
                                     true, true);
}

void Texture2D::UploadTexture()
{
    if (m_TexData == nullptr)
    {
        LogTextureError(kNoDataToUploadMessage, GetInstanceID());
        return;
    }
    if (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0)
        return;

    SharedTextureData* main = nullptr;
    SharedTextureData* second = nullptr;
    PrepareUploadImages(main, second);
    if (main == nullptr || second == nullptr)
    {
        if (main != nullptr)
            main->Release();
        if (second != nullptr)
            second->Release();
        return;
    }
    if (m_LightmapFormat == kTexUsageLightmapPadded)
    {
        m_GLWidth = main->GetWidth();
        m_GLHeight = main->GetHeight();
        m_TexelSizeX = 1.0f / static_cast<float>(m_GLWidth);
        m_TexelSizeY = 1.0f / static_cast<float>(m_GLHeight);
    }

    TextureDevice& device = GetTextureDeviceForThreadOrMain();
    const int mipCount = HasMipMap() ? MipLevelCount(m_GLWidth, m_GLHeight, 1) : 1;
    const int colorSpace = GetActiveTextureColorSpace();
    auto upload = [&](TextureID id, SharedTextureData& image, uint32_t flags) {
        const Texture2DUploadParams params = {id, image.GetData(), std::min<size_t>(image.GetDataSize(), static_cast<size_t>(std::max(image.GetImageSize(), 0))),
                                              image.GetWidth(), image.GetHeight(), mipCount, image.GetFormat(), flags,
                                              m_LightmapFormat, colorSpace, GetMasterTextureLimit(), &device};
        UploadTexture2DData(params);
        RegisterTextureID(id, this);
        const bool nonPowerOfTwo = !IsPowerOfTwoSide(image.GetWidth()) || !IsPowerOfTwoSide(image.GetHeight());
        ApplyTextureSettingsToDevice(m_TextureSettings, id, GetDimension(), image.GetMipCount() > 1, colorSpace,
                                     GetSamplerCompareMode(), nonPowerOfTwo);
    };

    upload(m_TexID, *main, m_IsReadable ? (kTexUploadReadable | kTexUploadDataStaysValid) : kTexUploadDataStaysValid);
    m_IsUploaded = true;
    device.ReleaseSharedTextureData(main);

    const bool sameSize = m_TexData->GetWidth() == m_GLWidth && m_TexData->GetHeight() == m_GLHeight;
    if (sameSize || m_LightmapFormat == kTexUsageLightmapPadded)
    {
        second->Release();
    }
    else
    {
        m_SecondTextureInUse = true;
        upload(m_SecondTexID, *second, kTexUploadDataStaysValid);
        device.ReleaseSharedTextureData(second);
    }
    device.SetTextureName(m_TexID, GetName());
    if (!m_IsReadable)
        ReleaseTexData();
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_DeviceCopyOnly = true;
    }
    if (TextureFormatIsCompressed(GetTextureFormat()) || !updateMipmaps)
        Reupload();
    else
        RebuildMipMapsAndUpload();
}

void Texture2D::RebuildMipMapsAndUpload()
{
    RebuildMipMap();
    UploadTexture();
}

void Texture2D::RebuildMipMap()
{
    if (((m_CreationFlags & kTexCreateMipMaps) == 0 && !HasMipMap()) || m_TexData == nullptr)
        return;
    const TextureFormat format = m_TexData->GetFormat();
    if (TextureFormatIsCompressed(format))
    {
        LogTextureError(kCompressedMipRebuildMessage, GetInstanceID());
        return;
    }
    UnshareImageData();
    // The builder writes the whole chain: only images that hold it are rebuilt.
    const int width = m_TexData->GetWidth();
    const int height = m_TexData->GetHeight();
    if (FullMipChainByteSize(width, height, format) > static_cast<uint64_t>(std::max(m_TexData->GetImageSize(), 0)))
        return;
    for (int image = 0; image < m_TexData->GetImageCount(); ++image)
    {
        uint8_t* pixels = m_TexData->GetLevelBytes(image, 0);
        if (pixels != nullptr)
            BuildMipChain(pixels, width, height, 1, format);
    }
}

void Texture2D::DestroyDeviceTextures()
{
    TextureDevice& device = GetTextureDeviceForThreadOrMain();
    if ((m_CreationFlags & kTexCreateNativeTexture) != 0 && m_TexID != 0)
        device.UnregisterNativeTexture(m_TexID);
    if (m_IsUploaded)
    {
        device.DeleteTexture(m_TexID);
        m_IsUploaded = false;
    }
    if (m_SecondTextureInUse)
    {
        device.DeleteTexture(m_SecondTexID);
        m_SecondTextureInUse = false;
    }
}

void Texture2D::ReleaseDeviceResources()
{
    DestroyDeviceTextures();
    UnregisterTextureIDFromMap(m_SecondTexID);
    GetRealTextureDevice().FreeTextureID(m_SecondTexID);
    m_SecondTexID = 0;
    UnregisterTextureID();
}

bool Texture2D::LoadRawTextureData(const void* bytes, size_t byteCount)
{
    if (m_TexData != nullptr && IsCrunched(m_TexData->GetFormat()))
        InitStorage(m_Width, m_Height, m_TexData->GetFormat(), static_cast<int>(std::min<size_t>(byteCount, kLargestImageBytes)),
                    0, 1, m_MipCount);
    if (m_TexData == nullptr || m_TexData->GetImageSize() < 0 || byteCount < static_cast<size_t>(m_TexData->GetImageSize()))
        return false;
    UnshareImageData();
    const size_t copied = std::min(static_cast<size_t>(m_TexData->GetImageSize()), m_TexData->GetDataSize());
    if (copied > 0)
        std::memcpy(m_TexData->GetData(), bytes, copied);
    return true;
}

int Texture2D::CountMipLevels() const
{
    return HasMipMap() ? MipLevelCount(m_Width, m_Height, 1) : 1;
}

bool Texture2D::GetImageReference(ImageView& view, int imageIndex, int mipLevel)
{
    if (m_TexData == nullptr)
        return false;
    UnshareImageData();
    return m_TexData->GetImageView(view, imageIndex, mipLevel);
}

void Texture2D::UnshareImageData()
{
    if (m_TexData == nullptr || m_TexData->GetRefCount() == 1)
        return;
    SharedTextureData* copy = m_TexData->Clone();
    if (copy == nullptr)
        return;
    m_TexData->Release();
    m_TexData = copy;
}

MemoryLabel Texture2D::PixelLabel() const
{
    return GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
}

void Texture2D::ReleaseTexData()
{
    if (m_TexData != nullptr)
        m_TexData->Release();
    m_TexData = nullptr;
}

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    UnshareImageData();
    transfer.SetVersion(2);

    // The stored description is the CPU pixels' (zeros and one level without them).
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageSize = 0;
    int32_t format = 0;
    int32_t mipCount = 1;
    int32_t imageCount = 0;
    if constexpr (!TransferFunction::kIsReading)
    {
        if (m_TexData != nullptr)
        {
            width = m_TexData->GetWidth();
            height = m_TexData->GetHeight();
            imageSize = m_TexData->GetImageSize();
            format = m_TexData->GetFormat();
            mipCount = m_TexData->GetMipCount();
            imageCount = m_TexData->GetImageCount();
        }
    }
    transfer.Transfer(width, "m_Width", kMetaFlagDescriptive);
    transfer.Transfer(height, "m_Height", kMetaFlagDescriptive);
    transfer.Transfer(imageSize, "m_CompleteImageSize", kMetaFlagDescriptive);
    transfer.Transfer(format, "m_TextureFormat", kMetaFlagHidden);
    if (transfer.IsStoredVersionAtMost(1))
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        mipCount = mipMap ? MipLevelCount(GetGLTextureSize(width, true, format), GetGLTextureSize(height, true, format), 1) : 1;
    }
    else
    {
        transfer.Transfer(mipCount, "m_MipCount", kMetaFlagDescriptive);
    }
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", kMetaFlagDescriptive);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kMetaFlagHidden);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");

    if constexpr (TransferFunction::kIsReading)
    {
        ReadPixels(transfer, width, height, imageSize, format, mipCount, imageCount);
    }
    else
    {
        uint32_t byteCount = 0;
        const uint8_t* bytes = nullptr;
        // A streamed texture's pixels live in its resource file: none are stored inline.
        if (m_TexData != nullptr && m_TexData->GetData() != nullptr && imageSize > 0 && imageCount > 0 &&
            m_StreamData.path.empty())
        {
            bytes = m_TexData->GetData();
            byteCount = static_cast<uint32_t>(std::min<size_t>(static_cast<size_t>(imageSize) * static_cast<size_t>(imageCount),
                                                               m_TexData->GetDataSize()));
        }
        transfer.TransferTypeless(&byteCount, "image data", kMetaFlagHidden);
        if (transfer.ConvertsByteOrder() && bytes != nullptr)
        {
            // The other byte order stores 16-bit and 32-bit pixel values reversed, as readers expect.
            dynamic_array<uint8_t> swapped(bytes, bytes + byteCount, kMemTempAlloc);
            SwapPixelBytes(swapped.data(), swapped.size(), format);
            transfer.TransferTypelessData(byteCount, swapped.data());
        }
        else
        {
            transfer.TransferTypelessData(byteCount, bytes);
        }
    }
    transfer.Transfer(m_StreamData, "m_StreamData");
}

template<class TransferFunction>
void Texture2D::ReadPixels(TransferFunction& transfer, int width, int height, int imageSize, TextureFormat format,
                           int mipCount, int imageCount)
{
    uint32_t byteCount = 0;
    transfer.TransferTypeless(&byteCount, "image data", kMetaFlagHidden);

    ReleaseTexData();
    DestroyDeviceTextures();
    m_Width = 0;
    m_Height = 0;
    m_Format = -1;
    m_GLWidth = 0;
    m_GLHeight = 0;
    m_MipCount = 1;

    // What a file stores is checked before anything is allocated for it.
    const uint64_t imageBytes = static_cast<uint64_t>(std::max(imageSize, 0)) * static_cast<uint64_t>(std::max(imageCount, 0));
    char message[192];
    bool valid = true;
    if (width < 0 || width > kTexMaximumSide || height < 0 || height > kTexMaximumSide)
    {
        LogTextureError(kOutOfRangeSizeMessage, GetInstanceID());
        valid = false;
    }
    else if (!TextureFormatIsValid(format))
    {
        // A texture stored without pixels has format 0: nothing to complain about.
        if (width != 0 || height != 0 || byteCount != 0)
            LogTextureError(kInvalidFormatMessage, GetInstanceID());
        valid = false;
    }
    else if (imageSize < 0 || imageCount < 0 || imageBytes > kLargestImageBytes)
    {
        snprintf(message, sizeof(message), kStoredImageTooLargeMessage, imageSize, imageCount);
        LogTextureError(message, GetInstanceID());
        valid = false;
    }
    else if (!IsCrunched(format) && !IsImageSizeOfChain(imageSize, width, height, format, mipCount))
    {
        snprintf(message, sizeof(message), kStoredImageSizeMismatchMessage, imageSize,
                 static_cast<unsigned long long>(MipChainByteSize(width, height, format, EffectiveMipCount(width, height, format, mipCount))),
                 width, height, format);
        LogTextureError(message, GetInstanceID());
        valid = false;
    }
    else if (byteCount > imageBytes)
    {
        snprintf(message, sizeof(message), kStoredBytesBeyondImageMessage, byteCount,
                 static_cast<unsigned long long>(imageBytes));
        LogTextureError(message, GetInstanceID());
        valid = false;
    }

    if (valid)
    {
        m_Width = width;
        m_Height = height;
        m_Format = format;
        const bool mipMaps = mipCount > 1;
        m_GLWidth = GetGLTextureSize(width, mipMaps, format);
        m_GLHeight = GetGLTextureSize(height, mipMaps, format);
        m_MipCount = EffectiveMipCount(width, height, format, mipCount);
        const bool allocate = byteCount != 0 || m_IsReadable || transfer.HasFlag(kTransferFlagKeepPixels);
        // The stored bytes overwrite what they cover: only the rest gets the fill pattern, so that
        // reading a texture costs one pass over its pixels, not two.
        m_TexData = SharedTextureData::Create(PixelLabel(), width, height, format, imageSize, imageCount, m_MipCount,
                                              byteCount == 0, allocate);
        if (byteCount != 0 && m_TexData->GetData() != nullptr && byteCount < m_TexData->GetDataSize())
            std::memset(m_TexData->GetData() + byteCount, 0xCD, m_TexData->GetDataSize() - byteCount);
        m_TexelSizeX = 1.0f / static_cast<float>(m_GLWidth);
        m_TexelSizeY = 1.0f / static_cast<float>(m_GLHeight);
        m_PowerOfTwo = IsPowerOfTwoSide(width) && IsPowerOfTwoSide(height);
    }

    uint8_t* destination = m_TexData != nullptr && byteCount <= m_TexData->GetDataSize() ? m_TexData->GetData() : nullptr;
    transfer.TransferTypelessData(byteCount, destination);
    if (destination != nullptr && transfer.ConvertsByteOrder())
        SwapPixelBytes(destination, byteCount, format);
}

IMPLEMENT_OBJECT_SERIALIZE(Texture2D);
