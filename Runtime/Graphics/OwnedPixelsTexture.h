#pragma once
// OwnedPixelsTexture: what the volume, 2D array and cube-map array textures share. Each keeps its
// CPU pixels in one buffer of its own (label "Texture", 32-byte aligned; not the shared pixel record
// of 2D textures) and uploads the whole buffer as one device texture, and all three follow one
// cycle: the scripting Apply that makes a texture unreadable leaves the device the only copy, which
// is then unloaded only when forced and never reloaded; a texture that is not readable is read again
// from its file when its device texture must be made again; destruction deletes the device texture
// and releases the id.
//
// Main thread only, like every texture.

#include "Runtime/Graphics/Texture.h"

#include <cstddef>
#include <cstdint>

struct ColorRGBA;
struct ColorRGBA32;

class OwnedPixelsTexture : public Texture
{
public:
    // Frees the buffer and deletes the device texture.
    ~OwnedPixelsTexture() override;

    // Destruction's first step: the device texture is deleted and the id released.
    void PrepareForDestruction() override;
    // Uploads what the device takes (nothing without pixels).
    void AfterLoad(int32_t mode) override;
    // The usage and colour-space words become 0 and the sampler settings their defaults.
    void ResetToDefaults() override;
    uint32_t GetDataMemorySize() const override { return m_DataSize; }
    bool CanReupload() const override;
    // Nothing while the device holds the only copy (unless forced) or nothing is uploaded. The CPU
    // pixels stay.
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    // A non-readable texture is read again from its file when it can be; otherwise the pixels are
    // uploaded as after loading.
    void UploadToGfxDevice() override;
    // Level 0 of the first image (slice, face) into the destination; false without pixels. The
    // last two arguments are not used.
    bool ExtractImage(const ImageView& destination, int blitMode, bool pickMipForSize, int imageIndex) const override;

    // The whole buffer to the device, then the id map, sampler settings and debug name.
    virtual void UploadTexture() = 0;
    // Levels 1 and up of every image from its level 0; compressed formats are refused with a logged
    // message.
    virtual void RebuildMipMap() = 0;
    // Rebuilds the mip chains when asked, then uploads what the device takes.
    void Apply(bool updateMipmaps);

    TextureFormat GetTextureFormat() const { return m_Format; }
    const uint8_t* GetPixelData() const { return m_Data; }
    uint8_t* GetPixelData() { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_IsUploaded; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // The scripting Apply that makes a texture no longer readable leaves the device the only copy.
    void MakeDeviceCopyOnly()
    {
        m_IsReadable = false;
        m_KeepOnDevice = true;
    }
    bool IsDeviceCopyOnly() const { return m_KeepOnDevice; }

protected:
    // Format 5, no pixels, readable, not uploaded.
    OwnedPixelsTexture(MemoryLabel label, ObjectCreationMode mode);

    // The texts every kind prints alike.
    static const char* const kSetPixels32CountMessage;
    static const char* const kGetPixelsSizeMessage;   // with the count and the sides
    static const char* const kGetPixels32SizeMessage; // with the count and the sides
    // No kind makes a pixel buffer above 2 GB.
    static constexpr uint64_t kLargestDataBytes = 0x7FFFFFFF;

    // The device takes the kind and there is something to send.
    virtual bool CanUpload() const = 0;
    // Frees the buffer (sizes 0), then deletes the device texture.
    virtual void ReleaseData();
    // An array kind that the device takes, with pixels and an image size.
    bool CanUploadImages(bool supported) const { return supported && m_Data != nullptr && m_ImageDataSize != 0; }
    void DeleteDeviceTexture();
    // What follows the device call: the id map, the sampler settings, the debug name, uploaded.
    void FinishUpload(TextureDevice& device);
    // 1 / width, 1 / height; a side without texels keeps the texel size it had.
    void SetTexelSize(int width, int height);
    // byteCount bytes, not filled; null when the memory manager has none.
    static uint8_t* AllocatePixels(uint64_t byteCount);
    // False, silently, without pixels or with one level; false with the message logged for a
    // compressed format; else true.
    bool CanRebuildMips(const char* compressedMessage) const;
    // A side at a mip level: halved per level, at least 1.
    static int LevelSide(int side, int mip);
    // An error with the texture's instance id.
    void LogTextureError(const char* message) const;
    // Whether colorCount colours hold a level of width x height; logs sizeMessage (formatted with the
    // count and the sides) when they do not.
    bool BufferHoldsLevel(int colorCount, int width, int height, const char* sizeMessage) const;
    // Converts width x rows RGBA32 colours into a level of the texture's format; false (nothing
    // written) for formats without an image view, the block formats among them.
    bool BlitColors32(const ColorRGBA32* colors, int width, int rows, uint8_t* level) const;
    // SetPixels32 of a whole level: exactly one colour a texel (else the text is logged), then
    // BlitColors32.
    bool SetLevelColors32(uint8_t* level, int width, int rows, int colorCount, const ColorRGBA32* colors) const;
    // GetPixels and GetPixels32 of a whole level: the colours must hold it (else the getter's text is
    // logged); null levels give false.
    bool GetLevelColors(const uint8_t* level, int width, int rows, int colorCount, ColorRGBA* colors) const;
    bool GetLevelColors(const uint8_t* level, int width, int rows, int colorCount, ColorRGBA32* colors) const;
    // An element from 0 to elementCount - 1, then a level of the chain; the first that is not logs its
    // text (formatted with the count and the index asked for) and gives false.
    bool CheckElementIndexAndMip(int element, int elementCount, int mip, const char* elementMessage,
                                 const char* mipMessage) const;

    // The texts of the request checks of the array kinds, in the order they are made.
    struct ArrayRequestMessages
    {
        const char* notSupported;
        const char* nonPowerOfTwo;
        const char* invalidFormat; // with the format
        const char* width;         // with the width and the device's largest side
        const char* height;        // with the height and the device's largest side
        const char* count;         // with the count and the largest count
    };
    // The request checks of the array kinds: device support, power-of-two sides, a valid format,
    // sides from 1 to the device's largest, a count from 1 to the device's layers over the layers one
    // element takes. The first refusal is logged; true when there is none.
    bool CheckArrayRequest(const ArrayRequestMessages& messages, bool supported, int width, int height,
                           TextureFormat format, int count, int layersPerElement) const;

    // The reading half of the stored pixel bytes, once their count is read and the stored
    // description checked: the old pixels go; with no refusal the bytes are read into a new buffer
    // of the count plus spareBytes, otherwise the refusal is logged (when there were bytes), the
    // bytes are passed over and one level remains.
    template<class TransferFunction>
    void ReadPixelBytes(TransferFunction& transfer, uint32_t byteCount, const char* refusal, size_t spareBytes);
    // The stored record after the mip count: byte count, sampler settings, the colour space where
    // the kind stores one, readability, the pixel byte count, and the bytes when writing. Gives the
    // byte count, for the reader to check and read the bytes.
    template<class TransferFunction>
    uint32_t TransferSettingsAndPixelCount(TransferFunction& transfer, bool storesColorSpace);
    // The stored record of the array kinds after their sides and count: format, mip count, byte
    // count, sampler settings, colour space, readability, then the pixel bytes, read through
    // ReadImagePixelBytes with the description just read (OwnedPixelsTextureTransfer.h).
    template<class TransferFunction>
    void TransferImageArray(TransferFunction& transfer, int width, int height, int elementCount, int imagesPerElement,
                            int largestSide, const char* damagedMessage);
    // The reading half of the array kinds' pixel bytes: elementCount elements of imagesPerElement
    // images each, every image a width x height chain. The stored description (sides 1 to
    // largestSide, a valid format and mip count, at least one element) is checked and each image's
    // share of the bytes must hold its whole chain before anything is allocated; a refusal logs
    // damagedMessage (with the byte count, element count, sides, format and mip count).
    template<class TransferFunction>
    void ReadImagePixelBytes(TransferFunction& transfer, uint32_t byteCount, int width, int height, int elementCount,
                             int imagesPerElement, int largestSide, const char* damagedMessage);

    TextureFormat m_Format;
    uint8_t* m_Data;
    uint32_t m_DataSize;
    bool m_IsUploaded;
    bool m_IsReadable;
    bool m_KeepOnDevice;
    // Bytes of one image (a slice or a face, with its whole mip chain) of the array kinds; 0 for the
    // volume and without pixels.
    uint32_t m_ImageDataSize;
};
