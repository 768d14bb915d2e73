#pragma once
// SharedTextureData: the CPU copy of a texture's pixels. One or more images of equal size (one for
// a 2D texture, six faces for a cube map), each a full mip chain from level 0 down, in one texture
// format, in one buffer: image i starts at i x image size, level m of an image at
// MipChainByteSize(width, height, format, m) into it, max(1, width >> m) by max(1, height >> m).
//
// Reference-counted and shared copy-on-write: a texture holds one reference while it has pixels,
// upload preparation and the device hold more while an upload may still read them, and a texture
// that is about to write its pixels makes its record private first (Texture2D::UnshareImageData).
// The count is the only field changed concurrently (references are dropped on the device's and the
// loading threads); the holder that drops the last reference destroys the record. The record is a
// device shared object: an upload may hand a reference to the device with the pixels, and the
// device's ReleaseSharedTextureData drops it once it has read them (on its own thread, for a
// threaded device), destroying the record through its virtual destructor and freeing it with label
// Texture, as Release does.
//
// Every level walk here stays inside the record: a level whose bytes do not lie inside its image
// and the buffer is refused, whatever the stored counts say, since the counts come from files.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image/Image.h"

#include <cstddef>
#include <cstdint>

class SharedTextureData final : public GfxSharedObject
{
public:
    // A record with reference count 1, freed with label Texture when the count drops to 0. With
    // allocate the buffer is imageCount x imageSize bytes under `label`, plus one pixel's bytes
    // behind the last image for formats that are not compressed; with fill as well its bytes are
    // 0xCD. Without allocate (or when the sizes are negative or the allocation fails) the record
    // only describes pixels. Null only when the record itself cannot be allocated.
    static SharedTextureData* Create(MemoryLabel label, int width, int height, TextureFormat format, int imageSize,
                                     int imageCount, int mipCount, bool fill, bool allocate);
    // A record over the caller's imageCount x imageSize bytes: nothing is copied, no margin added,
    // and the bytes are never freed by the record.
    static SharedTextureData* WrapExternal(MemoryLabel label, int width, int height, TextureFormat format, int imageSize,
                                           int imageCount, int mipCount, void* data);
    // A record without pixels and with a zero description; its creator completes it once with
    // SetDescription and AdoptBuffer.
    static SharedTextureData* CreateEmpty(MemoryLabel label);
    // A private copy: a new record with a copy of the bytes (same label, no spare capacity) and the
    // same description. This record is not touched; the caller drops its reference.
    SharedTextureData* Clone() const;

    // AddRef and GetRefCount are the shared object's. Destroys the record when this was the last
    // reference.
    void Release();

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    int GetImageSize() const { return m_ImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    int GetMipCount() const { return m_MipCount; }
    uint8_t* GetData() const { return m_Data; }
    size_t GetDataSize() const { return m_DataSize; }
    MemoryLabel GetDataLabel() const { return m_DataLabel; }
    bool OwnsData() const { return m_OwnsData; }

    // Completes an empty record (or replaces the description of one whose buffer is replaced next).
    void SetDescription(int width, int height, TextureFormat format, int imageSize, int imageCount, int mipCount);
    // Takes a buffer the record owns from now on, freed with `label`; the old bytes are freed when
    // the record owned them.
    void AdoptBuffer(void* data, size_t size, MemoryLabel label);

    // Where level mipLevel of image imageIndex lies: its bytes, or null when the record holds no
    // bytes or the level is not wholly inside its image and the buffer.
    uint8_t* GetLevelBytes(int imageIndex, int mipLevel) const;

    // A view over one level, row bytes width x bytes per pixel. False (view untouched) when the
    // record holds no bytes, its format is compressed or the level lies outside the record.
    bool GetImageView(ImageView& view, int imageIndex, int mipLevel) const;

    // Converts one image into the destination: crunched records are unpacked first, compressed
    // levels decoded (BC6H into half floats where the device takes them), then blitted with
    // blitMode; mode 0 repeats the last column and row of the source out to the destination's
    // edges. pickMipForSize starts from the level whose size best fits the destination. False when
    // unpacking or decoding fails or the level lies outside the record.
    bool ExtractImage(const ImageView& destination, int blitMode, bool pickMipForSize, int imageIndex) const;
    // Fills level mipLevel of image imageIndex of another record from this one: compressed blocks
    // copied as they are (zero padding) when keepFormat is set and the destination is compressed;
    // else extracted into the destination's level, bilinear with extractMode, a copy with extended
    // edges without. False when this record has a zero side or nothing could be written.
    bool CopyMipInto(SharedTextureData& destination, int imageIndex, int mipLevel, bool keepFormat, bool extractMode) const;
    // Copies the compressed blocks of the level of image imageIndex that best fits width x height
    // into destination bytes laid out for width x height in this format (destinationSize bytes at
    // most), zero-filling what the source does not cover. False when nothing was copied.
    bool CopyBlocksForSize(uint8_t* destination, size_t destinationSize, int width, int height, int imageIndex) const;

private:
    SharedTextureData(MemoryLabel label, int width, int height, TextureFormat format, int imageSize, int imageCount,
                      int mipCount);
    ~SharedTextureData() override;
    SharedTextureData(const SharedTextureData&) = delete;
    SharedTextureData& operator=(const SharedTextureData&) = delete;

    void Allocate(bool fill);
    void FreeData();
    bool ExtractDecoded(const ImageView& destination, int blitMode, bool pickMipForSize, int imageIndex) const;

    // The pixels. A wrapped buffer belongs to someone else and is never freed here.
    uint8_t* m_Data;
    size_t m_DataSize;
    MemoryLabel m_DataLabel;
    bool m_OwnsData;
    // The description every level walk starts from.
    int32_t m_Width;
    int32_t m_Height;
    TextureFormat m_Format;
    int32_t m_ImageSize;
    int32_t m_ImageCount;
    int32_t m_MipCount;
};

// Unpacks a crunched record (28 or 29) into plain block data: the destination takes the source's
// description, then the unpacked bytes (owned) with image size = total / image count and the
// unpacked format. On failure logs "Decrunching failed." and the destination keeps the description
// without bytes.
bool DecrunchTextureData(SharedTextureData& destination, const SharedTextureData& source);

// The level of a source whose size best fits a target: max(0, L(sw) - L(tw), L(sh) - L(th)), with
// L(x) the base-2 logarithm of the smallest power of two not below x.
int ChooseMipLevelForSize(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);

// Copies the block rows of a block-compressed image into a larger image of the same format, whose
// block rows are ceil(destinationWidth / d) blocks apart (d the format's block side); rows and
// columns beyond the destination are not copied. With zeroRest the rest of each destination row
// and the destination rows below the source are cleared.
void CopyCompressedBlocks(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
                          uint8_t* destination, int destinationWidth, int destinationHeight, bool zeroRest);
// Each DXT1 block becomes a DXT5 block with an opaque alpha block in front of it.
void CopyDXT1BlocksAsDXT5(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                          int destinationWidth, int destinationHeight);
// Bytes of one block of a block-compressed format, and the side of its blocks in pixels.
int GetCompressedBlockBytes(TextureFormat format);
int GetCompressedBlockSide(TextureFormat format);
