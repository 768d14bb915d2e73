#include "Runtime/Graphics/TextureDevice.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIDCounter.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/SharedTextureData.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
// The device layer's byte counts are 32-bit signed: larger uploads are not passed on.
bool FitsDeviceSize(size_t bytes)
{
    return bytes <= static_cast<size_t>(INT_MAX);
}

// Stands in while no texture device is installed: every call goes to the graphics device (the
// real one, or the calling thread's), and does nothing while none exists; ids then come from the
// device layer's counter. The pixel records textures hand over are device shared objects: the
// device drops them itself after the upload, so an upload's flag bit 0 (the pointer stays valid)
// reaches it unchanged.
class GfxDeviceTextureBridge final : public TextureDevice
{
public:
    explicit constexpr GfxDeviceTextureBridge(bool real) : m_Real(real) {}

    TextureID AllocTextureID() override
    {
        GfxDevice* device = Device();
        return device != nullptr ? device->AllocTextureID() : MintTextureID();
    }
    void FreeTextureID(TextureID textureID) override
    {
        if (GfxDevice* device = Device())
            device->FreeTextureID(textureID);
    }
    void SetTextureParams(TextureID textureID, int dimension, int filterMode, int wrapMode, int anisoLevel, float mipBias,
                          bool hasMipMaps, int colorSpace, int compareMode) override
    {
        if (GfxDevice* device = Device())
            device->SetTextureParams(textureID, dimension, filterMode, wrapMode, anisoLevel, mipBias, hasMipMaps, colorSpace,
                                     compareMode);
    }
    void UploadTexture2D(TextureID textureID, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
                         TextureFormat format, int mipCount, uint32_t uploadFlags, int usage, int colorSpace) override
    {
        GfxDevice* device = Device();
        if (device != nullptr && FitsDeviceSize(dataSize))
            device->UploadTexture2D(textureID, dimension, data, static_cast<int>(dataSize), width, height, format, mipCount,
                                    uploadFlags, usage, colorSpace);
    }
    void UploadTextureCube(TextureID textureID, const uint8_t* data, size_t dataSize, size_t faceDataSize, int faceSize,
                           TextureFormat format, int mipCount, uint32_t uploadFlags, int colorSpace) override
    {
        GfxDevice* device = Device();
        if (device != nullptr && FitsDeviceSize(dataSize) && FitsDeviceSize(faceDataSize))
            device->UploadTextureCube(textureID, data, static_cast<int>(dataSize), static_cast<int>(faceDataSize), faceSize,
                                      format, mipCount, uploadFlags, colorSpace);
    }
    void UploadTextureCubeArray(TextureID textureID, const uint8_t* data, size_t faceDataSize, int faceSize, int cubeCount,
                                TextureFormat format, int mipCount, uint32_t uploadFlags, int colorSpace) override
    {
        GfxDevice* device = Device();
        if (device != nullptr && FitsDeviceSize(faceDataSize))
            device->UploadTextureCubeArray(textureID, data, static_cast<int>(faceDataSize), faceSize, cubeCount, format,
                                           mipCount, uploadFlags, colorSpace);
    }
    void UploadTexture3D(TextureID textureID, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         TextureFormat format, int mipCount, uint32_t uploadFlags) override
    {
        GfxDevice* device = Device();
        if (device != nullptr && FitsDeviceSize(dataSize))
            device->UploadTexture3D(textureID, data, static_cast<int>(dataSize), width, height, depth, format, mipCount,
                                    uploadFlags);
    }
    void UploadTexture2DArray(TextureID textureID, const uint8_t* data, size_t elementSize, int width, int height,
                              int elementCount, TextureFormat format, int mipCount, uint32_t uploadFlags,
                              int colorSpace) override
    {
        GfxDevice* device = Device();
        if (device != nullptr && FitsDeviceSize(elementSize))
            device->UploadTexture2DArray(textureID, data, static_cast<int>(elementSize), width, height, elementCount, format,
                                         mipCount, uploadFlags, colorSpace);
    }
    void CreateSparseTexture(TextureID textureID, int width, int height, TextureFormat format, int mipCount,
                             int colorSpace, int* outTileWidth, int* outTileHeight) override
    {
        if (GfxDevice* device = Device())
            device->CreateSparseTexture(textureID, width, height, format, mipCount, colorSpace, outTileWidth, outTileHeight);
        else
            TextureDevice::CreateSparseTexture(textureID, width, height, format, mipCount, colorSpace, outTileWidth,
                                               outTileHeight);
    }
    void UploadSparseTextureTile(TextureID textureID, int tileX, int tileY, int mip, const uint8_t* data,
                                 size_t dataSize, int rowBytes) override
    {
        GfxDevice* device = Device();
        if (device != nullptr && FitsDeviceSize(dataSize))
            device->UploadSparseTextureTile(textureID, tileX, tileY, mip, data, static_cast<int>(dataSize), rowBytes);
    }
    void DeleteTexture(TextureID textureID) override
    {
        if (GfxDevice* device = Device())
            device->DeleteTexture(textureID);
    }
    void SetTextureName(TextureID textureID, const char* name) override
    {
        if (GfxDevice* device = Device())
            device->SetTextureName(textureID, name);
    }
    void RegisterNativeTexture(TextureID textureID, intptr_t nativeTexture, int dimension) override
    {
        if (GfxDevice* device = Device())
            device->RegisterNativeTexture(textureID, nativeTexture, dimension);
    }
    void UnregisterNativeTexture(TextureID textureID) override
    {
        if (GfxDevice* device = Device())
            device->UnregisterNativeTexture(textureID);
    }
    intptr_t GetNativeTexturePointer(TextureID textureID) override
    {
        GfxDevice* device = Device();
        return device != nullptr ? device->GetNativeTexturePointer(textureID) : 0;
    }
    bool IsInsideFrame() const override
    {
        GfxDevice* device = Device();
        return device != nullptr && device->IsInsideFrame();
    }
    bool IsBackBufferBound() const override
    {
        GfxDevice* device = Device();
        if (device == nullptr)
            return true;
        const RenderSurfaceHandle color = device->GetActiveRenderColorSurface(0);
        return color == nullptr || color->backBuffer != 0;
    }
    int GetRendererType() const override
    {
        GfxDevice* device = Device();
        return device != nullptr ? device->GetRenderer() : 0;
    }
    bool ReadbackImage(const ImageView& destination, int left, int bottom, int width, int height, int destinationX,
                       int destinationY) override
    {
        GfxDevice* device = Device();
        if (device == nullptr)
            return false;
        // The device writes through the view's pointer: the texture's own pixels.
        ImageReference image(destination);
        return device->ReadbackImage(image, left, bottom, width, height, destinationX, destinationY);
    }
    void ReleaseSharedTextureData(SharedTextureData* data) override
    {
        if (data == nullptr)
            return;
        if (GfxDevice* device = Device())
            device->ReleaseSharedTextureData(data);
        else
            data->Release();
    }
    int GetDefaultRTFormat() const override
    {
        GfxDevice* device = Device();
        return device != nullptr ? device->GetDefaultRTFormat() : TextureDevice::GetDefaultRTFormat();
    }
    int GetDefaultHDRRTFormat() const override
    {
        GfxDevice* device = Device();
        return device != nullptr ? device->GetDefaultHDRRTFormat() : TextureDevice::GetDefaultHDRRTFormat();
    }

private:
    GfxDevice* Device() const { return m_Real ? GetRealGfxDeviceOrMain() : GetGfxDeviceForThreadOrMain(); }
    bool m_Real;
};

constinit GfxDeviceTextureBridge g_RealDeviceBridge{true};
constinit GfxDeviceTextureBridge g_ThreadDeviceBridge{false};
constinit TextureDevice* g_InstalledTextureDevice = nullptr;
constinit TextureDeviceCaps g_TextureDeviceCaps;
}

TextureID TextureDevice::AllocTextureID()
{
    return MintTextureID();
}

void TextureDevice::FreeTextureID(TextureID)
{
}

void TextureDevice::UploadTexture3D(TextureID, const uint8_t*, size_t, int, int, int, TextureFormat, int, uint32_t)
{
}

void TextureDevice::UploadTexture2DArray(TextureID, const uint8_t*, size_t, int, int, int, TextureFormat, int, uint32_t, int)
{
}

void TextureDevice::CreateSparseTexture(TextureID, int, int, TextureFormat, int, int, int* outTileWidth, int* outTileHeight)
{
    if (outTileWidth != nullptr)
        *outTileWidth = 1;
    if (outTileHeight != nullptr)
        *outTileHeight = 1;
}

void TextureDevice::UploadSparseTextureTile(TextureID, int, int, int, const uint8_t*, size_t, int)
{
}

void TextureDevice::SetTextureName(TextureID, const char*)
{
}

void TextureDevice::RegisterNativeTexture(TextureID, intptr_t, int)
{
}

void TextureDevice::UnregisterNativeTexture(TextureID)
{
}

intptr_t TextureDevice::GetNativeTexturePointer(TextureID)
{
    return 0;
}

bool TextureDevice::ReadbackImage(const ImageView&, int, int, int, int, int, int)
{
    return false;
}

bool TextureDevice::IsInsideFrame() const
{
    return false;
}

bool TextureDevice::IsBackBufferBound() const
{
    return true;
}

int TextureDevice::GetRendererType() const
{
    return 0;
}

int TextureDevice::GetDefaultRTFormat() const
{
    return 0;
}

int TextureDevice::GetDefaultHDRRTFormat() const
{
    return 2;
}

void TextureDevice::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (data != nullptr)
        data->Release();
}

TextureDevice& GetRealTextureDevice()
{
    return g_InstalledTextureDevice != nullptr ? *g_InstalledTextureDevice : g_RealDeviceBridge;
}

TextureDevice& GetTextureDeviceForThreadOrMain()
{
    return g_InstalledTextureDevice != nullptr ? *g_InstalledTextureDevice : g_ThreadDeviceBridge;
}

bool IsTextureDeviceInstalled()
{
    return g_InstalledTextureDevice != nullptr;
}

void SetTextureDevice(TextureDevice* device)
{
    g_InstalledTextureDevice = device;
}

TextureDeviceCaps& GetTextureDeviceCaps()
{
    return g_TextureDeviceCaps;
}

bool IsTextureFormatSupported(TextureFormat format)
{
    return format >= 0 && format < kTextureFormatTableSize && g_TextureDeviceCaps.supportsTextureFormat[format] != 0;
}

void CopyGraphicsCapsToTextureDeviceCaps()
{
    const GraphicsCaps* graphics = GetGraphicsCaps();
    if (graphics == nullptr)
        return;
    TextureDeviceCaps& caps = g_TextureDeviceCaps;
    caps.npotSupport = graphics->npotSupport;
    caps.maxTextureSize = graphics->maxTextureSize;
    caps.maxCubeMapSize = graphics->maxCubeMapSize;
    caps.maxTextureArraySlices = graphics->maxTextureArraySlices;
    caps.hasHalfFloatTextureFiltering = graphics->hasHalfFloatTextureFiltering;
    caps.hasFloatTextureFiltering = graphics->hasFloatTextureFiltering;
    caps.hasCubeArrayTextures = graphics->hasCubeArrayTextures;
    caps.has3DTextures = graphics->has3DTextures;
    caps.has2DArrayTextures = graphics->has2DArrayTextures;
    caps.hasSparseTextures = graphics->hasSparseTextures != 0;
    caps.maxRenderTextureSize = graphics->maxRenderTextureSize;
    caps.npotRenderTextureSupport = graphics->npotRenderTextureSupport;
    caps.hasRenderToMipmaps = graphics->hasRenderToMipmaps;
    caps.hasNativeDepthTexture = graphics->hasNativeDepthTexture;
    caps.hasNativeShadowMap = graphics->hasNativeShadowMap;
    caps.usesOpenGLTextureCoords = graphics->usesOpenGLTextureCoords;
    caps.hasRenderToCubemap = graphics->hasRenderToCubemap;
    caps.hasRenderTo3DTexture = graphics->hasRenderTo3DTexture;
    caps.hasMultiSample = graphics->hasMultiSample;
    caps.hasMultiSampleAutoResolve = graphics->hasMultiSampleAutoResolve;
    static_assert(int(kRenderTextureFormatTableSize) == int(kRenderTextureFormatCount) &&
                      int(kDepthBufferFormatTableSize) == int(kDepthBufferFormatCount),
                  "the render-texture tables have the graphics capabilities' sizes");
    memcpy(caps.supportsRenderTextureFormat, graphics->supportsRenderTextureFormat, sizeof(caps.supportsRenderTextureFormat));
    memcpy(caps.supportsRandomWriteRenderTextureFormat, graphics->supportsRandomWriteRenderTextureFormat,
           sizeof(caps.supportsRandomWriteRenderTextureFormat));
    memcpy(caps.sampleCountMasks, graphics->sampleCountMasks, sizeof(caps.sampleCountMasks));
    memcpy(caps.depthSampleCountMasks, graphics->depthSampleCountMasks, sizeof(caps.depthSampleCountMasks));
    const int formats = std::min<int>(kTextureFormatTableSize, kTextureFormatCount);
    for (int format = 0; format < formats; ++format)
        caps.supportsTextureFormat[format] = graphics->supportsTextureFormat[format];
}
