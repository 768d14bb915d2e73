#pragma once
// A texture device for tests: it records every call it receives, mints ids from its own counter
// and drops the shared pixel records handed to it, and installs itself with capability presets for
// the lifetime of the object (putting the previous device and capabilities back afterwards).

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/TextureDevice.h"

#include <string>
#include <utility>
#include <vector>

struct RecordedTextureParams
{
    TextureID textureID;
    int dimension;
    int filterMode;
    int wrapMode;
    int anisoLevel;
    float mipBias;
    bool hasMipMaps;
    int colorSpace;
    int compareMode;
};

struct RecordedUpload
{
    TextureID textureID;
    int dimension;
    const uint8_t* data;
    size_t dataSize;
    int width;
    int height;
    TextureFormat format;
    int mipCount;
    uint32_t uploadFlags;
    int usage;
    int colorSpace;
    // The bytes as they were at the call.
    std::vector<uint8_t> bytes;
};

struct RecordedCubeUpload
{
    TextureID textureID;
    const uint8_t* data;
    size_t dataSize;
    size_t faceDataSize;
    int faceSize;
    TextureFormat format;
    int mipCount;
    uint32_t uploadFlags;
    int colorSpace;
    // The bytes as they were at the call.
    std::vector<uint8_t> bytes;
};

// A volume or array upload: depth is the slice count of arrays, elementSize the bytes of one slice
// (0 for volumes), bytes the whole buffer as it was at the call.
struct RecordedVolumeUpload
{
    TextureID textureID;
    const uint8_t* data;
    size_t dataSize;
    size_t elementSize;
    int width;
    int height;
    int depth;
    TextureFormat format;
    int mipCount;
    uint32_t uploadFlags;
    int colorSpace;
    std::vector<uint8_t> bytes;
};

struct RecordedSparseTexture
{
    TextureID textureID;
    int width;
    int height;
    TextureFormat format;
    int mipCount;
    int colorSpace;
};

struct RecordedSparseTile
{
    TextureID textureID;
    int tileX;
    int tileY;
    int mip;
    const uint8_t* data;
    size_t dataSize;
    int rowBytes;
    std::vector<uint8_t> bytes;
};

// Capability presets: what tests vary.
struct TextureCapsPreset
{
    int npotSupport = 2;
    bool compressedTexturesRequirePowerOfTwo = false;
    int maxTextureSize = 16384;
    int maxTextureArraySlices = 2048;
    bool hasHalfFloatTextureFiltering = true;
    bool hasFloatTextureFiltering = true;
    bool hasFilterableDepthTextures = true;
    bool hasCubeArrayTextures = true;
    bool has3DTextures = true;
    bool has2DArrayTextures = true;
    bool hasSparseTextures = true;
    int maxRenderTextureSize = 16384;
    bool hasRenderToMipmaps = true;
    bool no3DRenderTextureMips = false;
    bool hasNativeDepthTexture = false;
    bool hasNativeShadowMap = true;
    bool hasSampledDepthBuffer = false;
    bool usesOpenGLTextureCoords = false;
    int npotRenderTextureSupport = 1;
    bool hasRenderToCubemap = true;
    bool hasRenderTo3DTexture = true;
    bool hasMultiSample = true;
    bool hasMultiSampleAutoResolve = true;
    // Formats the device takes; every valid one by default, and every render-texture format for
    // rendering and random writes with every sample count.
    bool allFormats = true;
};

class RecordingTextureDevice final : public TextureDevice
{
public:
    explicit RecordingTextureDevice(const TextureCapsPreset& preset = TextureCapsPreset())
        : m_PreviousDevice(IsTextureDeviceInstalled() ? &GetRealTextureDevice() : nullptr), m_PreviousCaps(GetTextureDeviceCaps())
    {
        TextureDeviceCaps& caps = GetTextureDeviceCaps();
        caps.npotSupport = preset.npotSupport;
        caps.compressedTexturesRequirePowerOfTwo = preset.compressedTexturesRequirePowerOfTwo;
        caps.maxTextureSize = preset.maxTextureSize;
        caps.maxTextureArraySlices = preset.maxTextureArraySlices;
        caps.hasHalfFloatTextureFiltering = preset.hasHalfFloatTextureFiltering;
        caps.hasFloatTextureFiltering = preset.hasFloatTextureFiltering;
        caps.hasFilterableDepthTextures = preset.hasFilterableDepthTextures;
        caps.hasCubeArrayTextures = preset.hasCubeArrayTextures;
        caps.has3DTextures = preset.has3DTextures;
        caps.has2DArrayTextures = preset.has2DArrayTextures;
        caps.hasSparseTextures = preset.hasSparseTextures;
        caps.maxRenderTextureSize = preset.maxRenderTextureSize;
        caps.hasRenderToMipmaps = preset.hasRenderToMipmaps;
        caps.no3DRenderTextureMips = preset.no3DRenderTextureMips;
        caps.hasNativeDepthTexture = preset.hasNativeDepthTexture;
        caps.hasNativeShadowMap = preset.hasNativeShadowMap;
        caps.hasSampledDepthBuffer = preset.hasSampledDepthBuffer;
        caps.usesOpenGLTextureCoords = preset.usesOpenGLTextureCoords;
        caps.npotRenderTextureSupport = preset.npotRenderTextureSupport;
        caps.hasRenderToCubemap = preset.hasRenderToCubemap;
        caps.hasRenderTo3DTexture = preset.hasRenderTo3DTexture;
        caps.hasMultiSample = preset.hasMultiSample;
        caps.hasMultiSampleAutoResolve = preset.hasMultiSampleAutoResolve;
        for (int format = 0; format < kRenderTextureFormatTableSize; ++format)
        {
            caps.supportsRenderTextureFormat[format] = preset.allFormats ? 1 : 0;
            caps.supportsRandomWriteRenderTextureFormat[format] = preset.allFormats ? 1 : 0;
        }
        for (uint32_t& mask : caps.sampleCountMasks)
            mask = ~0u;
        for (uint32_t& mask : caps.depthSampleCountMasks)
            mask = ~0u;
        for (int format = 0; format < kTextureFormatTableSize; ++format)
            caps.supportsTextureFormat[format] = preset.allFormats && TextureFormatIsValid(format) ? 1 : 0;
        SetTextureDevice(this);
    }
    ~RecordingTextureDevice()
    {
        SetTextureDevice(m_PreviousDevice);
        GetTextureDeviceCaps() = m_PreviousCaps;
    }
    RecordingTextureDevice(const RecordingTextureDevice&) = delete;
    RecordingTextureDevice& operator=(const RecordingTextureDevice&) = delete;

    TextureID AllocTextureID() override { return ++m_LastID; }
    void FreeTextureID(TextureID textureID) override { freedIDs.push_back(textureID); }
    void SetTextureParams(TextureID textureID, int dimension, int filterMode, int wrapMode, int anisoLevel, float mipBias,
                          bool hasMipMaps, int colorSpace, int compareMode) override
    {
        params.push_back({textureID, dimension, filterMode, wrapMode, anisoLevel, mipBias, hasMipMaps, colorSpace, compareMode});
    }
    void UploadTexture2D(TextureID textureID, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
                         TextureFormat format, int mipCount, uint32_t uploadFlags, int usage, int colorSpace) override
    {
        uploads.push_back({textureID, dimension, data, dataSize, width, height, format, mipCount, uploadFlags, usage,
                           colorSpace, keepBytes && data != nullptr ? std::vector<uint8_t>(data, data + dataSize) : std::vector<uint8_t>()});
    }
    void UploadTextureCubeArray(TextureID textureID, const uint8_t* data, size_t faceDataSize, int faceSize, int cubeCount,
                                TextureFormat format, int mipCount, uint32_t uploadFlags, int colorSpace) override
    {
        const size_t total = faceDataSize * 6 * static_cast<size_t>(cubeCount > 0 ? cubeCount : 0);
        cubeArrayUploads.push_back({textureID, kCubeArrayDimension, data, faceDataSize, faceSize, cubeCount, format, mipCount,
                                    uploadFlags, 0, colorSpace,
                                    keepBytes && data != nullptr ? std::vector<uint8_t>(data, data + total) : std::vector<uint8_t>()});
    }
    void UploadTextureCube(TextureID textureID, const uint8_t* data, size_t dataSize, size_t faceDataSize, int faceSize,
                           TextureFormat format, int mipCount, uint32_t uploadFlags, int colorSpace) override
    {
        cubeUploads.push_back({textureID, data, dataSize, faceDataSize, faceSize, format, mipCount, uploadFlags, colorSpace,
                               keepBytes && data != nullptr ? std::vector<uint8_t>(data, data + dataSize) : std::vector<uint8_t>()});
    }
    void UploadTexture3D(TextureID textureID, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         TextureFormat format, int mipCount, uint32_t uploadFlags) override
    {
        volumeUploads.push_back({textureID, data, dataSize, 0, width, height, depth, format, mipCount, uploadFlags, 0,
                                 keepBytes && data != nullptr ? std::vector<uint8_t>(data, data + dataSize) : std::vector<uint8_t>()});
    }
    void UploadTexture2DArray(TextureID textureID, const uint8_t* data, size_t elementSize, int width, int height,
                              int elementCount, TextureFormat format, int mipCount, uint32_t uploadFlags,
                              int colorSpace) override
    {
        const size_t total = elementSize * static_cast<size_t>(elementCount > 0 ? elementCount : 0);
        arrayUploads.push_back({textureID, data, total, elementSize, width, height, elementCount, format, mipCount,
                                uploadFlags, colorSpace,
                                keepBytes && data != nullptr ? std::vector<uint8_t>(data, data + total) : std::vector<uint8_t>()});
    }
    void CreateSparseTexture(TextureID textureID, int width, int height, TextureFormat format, int mipCount,
                             int colorSpace, int* outTileWidth, int* outTileHeight) override
    {
        sparseTextures.push_back({textureID, width, height, format, mipCount, colorSpace});
        *outTileWidth = sparseTileWidth;
        *outTileHeight = sparseTileHeight;
    }
    void UploadSparseTextureTile(TextureID textureID, int tileX, int tileY, int mip, const uint8_t* data,
                                 size_t dataSize, int rowBytes) override
    {
        sparseTiles.push_back({textureID, tileX, tileY, mip, data, dataSize, rowBytes,
                               data != nullptr ? std::vector<uint8_t>(data, data + dataSize) : std::vector<uint8_t>()});
    }
    void DeleteTexture(TextureID textureID) override { deletedIDs.push_back(textureID); }
    void RegisterNativeTexture(TextureID textureID, intptr_t nativeTexture, int dimension) override
    {
        nativeTextures.push_back({textureID, nativeTexture, dimension});
    }
    void SetTextureName(TextureID textureID, const char* name) override { names.push_back({textureID, name}); }
    intptr_t GetNativeTexturePointer(TextureID textureID) override { return static_cast<intptr_t>(textureID) * 16; }
    // Read-back fills the rectangle with a pattern of its source coordinates: pixel (sx, sy) of the
    // target is (sx, sy, 77, 255) in RGBA bytes, written where the destination's format allows.
    bool ReadbackImage(const ImageView& destination, int left, int bottom, int width, int height, int destinationX,
                       int destinationY) override
    {
        readbacks.push_back({left, bottom, width, height, destinationX, destinationY});
        if (!destination.HasPixels() || GetBytesPerPixel(destination.GetFormat()) != 4)
            return true;
        for (int y = 0; y < height && destinationY + y < destination.GetHeight(); ++y)
            for (int x = 0; x < width && destinationX + x < destination.GetWidth(); ++x)
            {
                uint8_t* p = destination.GetRowPtr(destinationY + y) + (destinationX + x) * 4;
                p[0] = static_cast<uint8_t>(left + x);
                p[1] = static_cast<uint8_t>(bottom + y);
                p[2] = 77;
                p[3] = 255;
            }
        return true;
    }
    int GetDefaultRTFormat() const override { return defaultRTFormat; }
    int GetDefaultHDRRTFormat() const override { return 2; }
    bool IsInsideFrame() const override { return insideFrame; }
    bool IsBackBufferBound() const override { return backBufferBound; }
    int GetRendererType() const override { return rendererType; }

    void ReleaseSharedTextureData(SharedTextureData* data) override
    {
        ++releasedRecords;
        TextureDevice::ReleaseSharedTextureData(data);
    }

    // Cube-array uploads use the fields as: width = face size, height = cube count, dataSize = bytes
    // of one face.
    enum { kCubeArrayDimension = 6 };

    std::vector<RecordedTextureParams> params;
    std::vector<RecordedUpload> uploads;
    std::vector<RecordedUpload> cubeArrayUploads;
    std::vector<RecordedCubeUpload> cubeUploads;
    std::vector<RecordedVolumeUpload> volumeUploads;
    std::vector<RecordedVolumeUpload> arrayUploads;
    std::vector<RecordedSparseTexture> sparseTextures;
    std::vector<RecordedSparseTile> sparseTiles;
    // The tile size sparse textures are given.
    int sparseTileWidth = 256;
    int sparseTileHeight = 256;
    std::vector<TextureID> deletedIDs;
    struct NativeTexture
    {
        TextureID textureID;
        intptr_t nativeTexture;
        int dimension;
    };
    std::vector<NativeTexture> nativeTextures;
    std::vector<std::pair<TextureID, std::string>> names;
    struct Readback
    {
        int left, bottom, width, height, destinationX, destinationY;
    };
    std::vector<Readback> readbacks;
    int defaultRTFormat = 0;
    bool insideFrame = true;
    bool backBufferBound = false;
    int rendererType = 17;
    // Benchmarks turn the byte copies off.
    bool keepBytes = true;
    std::vector<TextureID> freedIDs;
    int releasedRecords = 0;

private:
    TextureDevice* m_PreviousDevice;
    TextureDeviceCaps m_PreviousCaps;
    TextureID m_LastID = 1000;
};
