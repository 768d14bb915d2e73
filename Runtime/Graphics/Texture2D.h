#pragma once
// Texture2D: the ordinary two-dimensional texture. Pixels in any texture format, optionally with a
// mip chain, loaded from serialized files or created by scripts, kept on the CPU while readable
// (a SharedTextureData record) and uploaded to the device.
//
// The device texture may be larger than the pixels: a device without (full) non-power-of-two
// support gets the next power of two. The main device texture then receives the pixels resampled
// to that size, and a second device texture the pixels unscaled in its top-left corner with the
// edges repeated; the texture is bound through the second one, with the texel size of the pixels.
// Pixels the device takes as they are go to it without a copy.
//
// Main thread only. The records handed to the device hold their own references and are dropped by
// the device, so a threaded device may read them after the main thread has moved on.

#include "Runtime/Graphics/AsyncUploadHandle.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Texture2D;
struct ColorRGBA;
struct ColorRGBA32;
struct Rectf;

// The atlas packer over distinct, non-null textures: sizes halved to the maximum, placement in
// descending area with a rectangle tree, growth and shrinking, then the atlas's storage and the
// copy (blocks as they are for DXT1/DXT5 sources, converted pixels otherwise). Areas are summed in
// 64 bits, and a side that reaches the maximum is never doubled past it.
bool PackTextureAtlas(Texture2D& atlas, int maxSize, int count, Texture2D* const* textures, Rectf* outRects, int padding,
                      bool forceMipMaps);

// Creation flags of storage initialisation.
enum : uint32_t
{
    kTexCreateMipMaps = 0x1,
    // New pixel memory is left as the allocator returns it (else filled with 0xCD).
    kTexCreateDontFill = 0x4,
    // Storage re-initialisation keeps the device textures.
    kTexCreateKeepDeviceTextures = 0x8,
    // The pixels live in an adopted native texture: no CPU storage.
    kTexCreateNativeTexture = 0x10,
};

// Upload flags handed to the device.
enum : uint32_t
{
    // The bytes stay valid after the call.
    kTexUploadDataStaysValid = 0x01,
    kTexUploadReadable = 0x10,
};

// The usage word that selects the padded single upload (lightmaps).
enum : int32_t
{
    kTexUsageLightmapPadded = 6,
};

enum : int32_t
{
    kTexMaximumSide = 16384,
};

// One device upload.
struct Texture2DUploadParams
{
    TextureID textureID;
    const uint8_t* data;
    size_t dataSize;
    int width;
    int height;
    int mipCount;
    TextureFormat format;
    uint32_t uploadFlags;
    int usage;
    int colorSpace;
    int masterTextureLimit;
    TextureDevice* device;
};

// The device size of one side: rounded up to the format's block size, then to a power of two where
// the device needs one (compressed textures on devices that require it; mip-mapped textures without
// full support; any texture without support).
int GetGLTextureSize(int size, bool hasMips, TextureFormat format);
// Whether the device takes a non-power-of-two side for a texture with or without mips.
bool IsNonPowerOfTwoSupported(bool hasMips);
// Crunched data is unpacked; top levels are skipped by the master texture limit (never making a
// level below 8 on a side the top) and by the device's maximum size; a texture too large even at
// its smallest level becomes 1x1 of format 5 (FF 80 80 FF). The skip never walks past the bytes.
// False when there is nothing to upload or unpacking fails.
bool UploadTexture2DData(const Texture2DUploadParams& params);

class Texture2D : public Texture
{
public:
    // Dimension 0 (storage initialisation makes it 2), format none, readable, a second device id.
    Texture2D(MemoryLabel label, ObjectCreationMode mode);
    ~Texture2D() override;

    const ClassRecord* GetClassRecord() const override;
    // Destruction's first step: device textures and both ids released.
    void PrepareForDestruction() override { ReleaseDeviceResources(); }
    // The after-load step, unless mode has bit 0x20: uploads the CPU pixels; a streamed texture
    // instead registers its ids, waits on the device for its asynchronous upload (logging when none
    // was requested) and drops its byte-less pixel record.
    void AfterLoad(int32_t mode) override;
    // On the reading thread, right after the read: a streamed texture queues its upload.
    void AfterLoadThreaded() override { RequestAsyncUpload(); }
    // The usage and colour-space words become 0 and the sampler settings their defaults.
    void ResetToDefaults() override;

    // Floating-point formats the device cannot filter fall back to point first; then both device
    // textures get their sampler state.
    void ApplySettings() override;
    // The second id while the second texture is in use, else the main one.
    TextureID GetTextureID() const override;
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    Vector2f GetTexelSize() const override;
    bool CanUseNonPowerOfTwo() const override;
    bool CanReupload() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return m_TextureDimension; }
    // Destroys the device textures unless only the device holds the pixels (forceUnloadAll does).
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    // Uploads again from the CPU pixels, or has a persistent texture read again from disk.
    void UploadToGfxDevice() override;
    // Logs "Texture is not accessible." without CPU pixels.
    bool ExtractImage(const ImageView& destination, int blitMode, bool pickMipForSize, int imageIndex) const override;

    virtual void UploadTexture();
    // The format field as stored; -1 when none.
    virtual TextureFormat GetStoredFormat() const { return m_Format; }
    // Validates and initialises storage: sides 0-16384, a valid format the device samples (half
    // and float kinds), image bytes that fit 2^31 - 1. mipCount -1 asks for the default. A native
    // texture is adopted for the main id. False (storage unchanged) otherwise.
    virtual bool InitTexture(int width, int height, TextureFormat format, uint32_t flags, int imageCount, int mipCount,
                             intptr_t nativeTexture);
    virtual void RebuildMipMapsAndUpload();
    virtual void Reupload() { UploadTexture(); }
    virtual void RebuildMipMap();

    void InitStorage(int width, int height, TextureFormat format, int imageSize, uint32_t flags, int imageCount,
                     int mipCount);
    // The scripting "Apply": mips rebuilt unless compressed or not asked for, then uploaded; with
    // makeNoLongerReadable the upload drops the CPU pixels for good.
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    void DestroyDeviceTextures();
    void ReleaseDeviceResources();
    // Replaces the pixels of image 0 with the first image-size bytes; false without pixels or with
    // fewer bytes. Nothing is uploaded.
    bool LoadRawTextureData(const void* bytes, size_t byteCount);
    int CountMipLevels() const;
    // Makes the pixels private and views one level; false without CPU pixels.
    bool GetImageReference(ImageView& view, int imageIndex, int mipLevel);
    // A record shared with another holder is replaced by a private copy before a write.
    void UnshareImageData();

    // The CPU pixels' format, else the format field with -1 read as 5.
    TextureFormat GetTextureFormat() const;
    SharedTextureData* GetTexData() const { return m_TexData; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool IsUploaded() const { return m_IsUploaded; }
    bool IsDeviceCopyOnly() const { return m_DeviceCopyOnly; }
    // Not readable from now on: the next upload leaves the device the only copy.
    void MakeDeviceCopyOnly()
    {
        m_IsReadable = false;
        m_DeviceCopyOnly = true;
    }
    bool IsSecondTextureInUse() const { return m_SecondTextureInUse; }
    TextureID GetMainTextureID() const { return m_TexID; }
    TextureID GetSecondTextureID() const { return m_SecondTexID; }
    uint32_t GetCreationFlags() const { return m_CreationFlags; }

    // Pixel access on the CPU copy; the device texture is left alone until the caller applies.
    // Failures log their message with the texture's instance id and leave the pixels unchanged.
    //
    // True when CPU pixels with non-zero sides exist; otherwise the reason is logged once for the
    // texture (degenerate, no data, or not readable).
    bool CheckReadable() const;
    void SetPixel(int imageIndex, int x, int y, const ColorRGBA& color);
    // Opaque white when the texture cannot be read or the image does not exist.
    ColorRGBA GetPixel(int imageIndex, int x, int y) const;
    ColorRGBA GetPixelBilinear(int imageIndex, float u, float v) const;
    void SetPixels(int x, int y, int blockWidth, int blockHeight, const ColorRGBA* colors, int colorCount, int mipLevel,
                   int imageIndex);
    bool GetPixels(int x, int y, int blockWidth, int blockHeight, int mipLevel, ColorRGBA* colors, int imageIndex) const;
    bool GetPixels32Block(int x, int y, int blockWidth, int blockHeight, int mipLevel, ColorRGBA32* colors,
                          int imageIndex) const;
    // A whole level of image 0 as RGBA bytes; compressed levels are decoded (crunched data unpacked
    // first). capacity is the number of colours the array holds.
    bool GetPixels32(int mipLevel, ColorRGBA32* colors, int capacity) const;
    void SetAllPixels32(int mipLevel, const ColorRGBA32* colors, int count);
    bool SetBlockOfPixels32(int x, int y, int blockWidth, int blockHeight, int mipLevel, const ColorRGBA32* colors);
    // Copies a rectangle of the current render target into image imageIndex at (destinationX,
    // destinationY), clipped to the texture; a rectangle clipped to nothing reads nothing.
    void ReadPixels(int imageIndex, int sourceX, int sourceY, int width, int height, int destinationX, int destinationY,
                    bool flipVertically, bool recalculateMipMaps);
    // New storage of the size and format (pixels discarded); readable, uncompressed targets only.
    bool Resize(int width, int height, TextureFormat format, bool hasMipMap);
    // Replaces the pixels by DXT5 (formats with alpha) or DXT1 and uploads them.
    void Compress(bool highQuality);
    // Level 0 of image 0 as PNG or JPEG bytes appended to output; compressed formats are refused.
    bool EncodeToPNG(dynamic_array<uint8_t>& output);
    bool EncodeToJPG(dynamic_array<uint8_t>& output, int quality);

    // Places the textures into this atlas and writes, per entry, the normalised rectangle it
    // occupies (null entries get an empty one, repeated textures share theirs). The atlas grows in
    // powers of two up to maxAtlasSize (and the device's maximum); past that all textures shrink
    // to three quarters and packing starts again. With apply the atlas is uploaded at the end.
    bool PackTextures(int maxAtlasSize, int count, Texture2D* const* textures, Rectf* outRects, int padding, bool apply,
                      bool makeNoLongerReadable);
    // The finish of atlas packing (and terrain): rebuilds the mips unless the format
    // (GetTextureFormat: the pixels', else the stored one with -1 read as 5) is compressed, drops
    // readability when asked, and runs the after-load step, which uploads.
    void RebuildMipsAndUpload(bool makeNoLongerReadable);

    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    // Where the pixels lie in a resource file; a texture with a stream path stores no pixel bytes
    // of its own (writers emit an empty image).
    void SetStreamData(const StreamingInfo& streamData) { m_StreamData = streamData; }
    // False without a stream path, a pixel description or the upload queue; otherwise fills a request
    // from the description (size and conversion plan, sampler state, ids), queues it and keeps its
    // handle. The texture counts as uploaded from then on.
    bool RequestAsyncUpload();
    // The size and conversion part of a request; true for the padded lightmap upload.
    virtual bool FillAsyncUploadRequest(AsyncUploadRequest& request);
    // The handle of the queued upload; null when none was requested.
    AsyncUploadHandle GetAsyncUploadHandle() const { return m_AsyncUploadHandle; }

    static void InstallClassHooks();

    // Version 2: sizes, format, mip count, readability, image count, dimension, sampler settings,
    // usage and colour space, the image bytes, the stream range. Readers refuse sides outside
    // 0-16384, formats off the table, image bytes beyond 2^31 - 1 and byte counts beyond the image:
    // the texture is left without CPU pixels and the bytes are passed over.
    DECLARE_OBJECT_SERIALIZE();

protected:
    // The memory label of new CPU pixels: the object's when it is TextureCache, else Texture.
    MemoryLabel PixelLabel() const;
    void ReleaseTexData();
    // A for the main id and B for the second, each with a reference the caller drops.
    void PrepareUploadImages(SharedTextureData*& main, SharedTextureData*& second);
    SharedTextureData* CreateScaledImage(TextureFormat format) const;

    int32_t m_TextureDimension;
    int32_t m_Width;
    int32_t m_Height;
    TextureFormat m_Format;
    int32_t m_GLWidth;
    int32_t m_GLHeight;
    uint32_t m_CreationFlags;
    bool m_PowerOfTwo;
    bool m_IsUploaded;
    bool m_SecondTextureInUse;
    bool m_IsReadable;
    bool m_DeviceCopyOnly;
    TextureID m_SecondTexID;
    SharedTextureData* m_TexData;
    // Where the pixels of a streamed texture lie in a resource file.
    StreamingInfo m_StreamData;
    AsyncUploadHandle m_AsyncUploadHandle;

private:
    // The bytes of a level that pixel reads may use; null, with the reason logged, otherwise.
    const uint8_t* ReadablePixelLevel(int mipLevel, int imageIndex) const;
    // The reading half of the transfer, from the stored description on.
    template<class TransferFunction>
    void ReadPixels(TransferFunction& transfer, int width, int height, int imageSize, TextureFormat format,
                    int mipCount, int imageCount);
};

extern ClassRecord g_Texture2DClassRecord;
