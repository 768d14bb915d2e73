#pragma once
// Every CPU pixel operation of the engine works on an ImageView: a format, a size, a row pitch and
// a pointer to the first byte of row 0 (the first row in memory; nothing here flips rows
// implicitly). Texture data, read-back, atlas packing, encoding and decoding, mip-map generation
// and the scripting pixel API describe their buffers this way. PixelImage is the same record owning
// its buffer.
//
// A view is valid when width and height are positive and the format is one of 1-8, 13-21, 23 and
// 1000; a view built from anything else keeps a null pointer even when a buffer was given, and a
// view with a null pointer is inert: every operation on it does nothing. Views never allocate.
// Nothing here keeps state: any thread, each on its own images.
//
// The size rules every texture lays out its data by sit here too. Sizes are 64-bit, so that a
// 16384 x 16384 RGBA float image counts its 4 GiB; callers narrow them only after checking.

#include "Runtime/Graphics/Image/TextureFormat.h"

#include <cstdint>

struct ColorRGBA32;

// Blit modes: 0 converting copy of the common top-left region, 1 nearest, 2 bilinear, 3 filtered
// resample. Other values do nothing.
enum ImageBlitMode
{
    kImageBlitCopy = 0,
    kImageBlitPoint = 1,
    kImageBlitBilinear = 2,
    kImageBlitHighQuality = 3,
};

// Channel mask of ImageView::Clear.
enum : uint32_t
{
    kImageClearColor = 1,
    kImageClearAlpha = 2,
    kImageClearAll = 3,
};

// True for the formats image views carry: 1-8, 13-21, 23 and 1000.
bool IsValidImageFormat(TextureFormat format);
// The bytes of one pixel of an image format: the format table's entry, and 4 for format 1000.
int GetImagePixelSize(TextureFormat format);

class ImageView
{
public:
    ImageView() : m_Format(0), m_Width(0), m_Height(0), m_RowBytes(0), m_Pixels(nullptr) {}
    ImageView(int width, int height, int rowBytes, TextureFormat format, void* pixels) { Init(width, height, rowBytes, format, pixels); }

    // Stores the numbers; the pointer only when it is non-null and the view is valid.
    void Init(int width, int height, int rowBytes, TextureFormat format, void* pixels);

    TextureFormat GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetPixels() const { return m_Pixels; }
    uint8_t* GetRowPtr(int y) const { return m_Pixels + static_cast<intptr_t>(y) * m_RowBytes; }
    bool HasPixels() const { return m_Pixels != nullptr; }

    // The view of a rectangle, clipped to this image: a negative origin moves to 0 without
    // shortening the rectangle. Same format and row pitch; null pixels when the result is empty.
    ImageView SubImage(int x, int y, int width, int height) const;

    void FlipVertical();
    // Fills the image with a colour (bytes R, G, B, A) on the channels of the mask; half and float
    // images are refused with a logged error.
    void Clear(const ColorRGBA32& color, uint32_t channelMask = kImageClearAll);
    // Copies the whole source into this image with its first pixel at (x, y), clipped, converted,
    // never scaled.
    void PasteImage(int x, int y, const ImageView& source);
    // The image holds meaningful pixels only in its top-left validWidth x validHeight rectangle:
    // repeats the last valid column rightwards and the last valid row downwards.
    void ExtendEdges(int validWidth, int validHeight);

    // Does nothing unless both views have pixels and the mode is 0-3.
    static void Blit(const ImageView& destination, const ImageView& source, int mode);

protected:
    TextureFormat m_Format;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_RowBytes;
    uint8_t* m_Pixels;
};

// An ImageView owning its buffer: rows without padding, allocated under memory label NewDelete with
// alignment 16 and 16 zeroed bytes behind the last row (conversion routines may read a few bytes
// past the last pixel). The pixel rows themselves are not cleared. Allocation failure leaves the
// image without pixels. One owner; not copyable.
class PixelImage : public ImageView
{
public:
    PixelImage() {}
    PixelImage(int width, int height, TextureFormat format);
    ~PixelImage();
    PixelImage(const PixelImage&) = delete;
    PixelImage& operator=(const PixelImage&) = delete;

    // Replaces the description. The buffer is kept, contents untouched, when exactSize is set and
    // the old and new requirements (row bytes x height + one pixel) are equal, or when exactSize is
    // clear and the new requirement is not larger; otherwise it is freed and, for a valid new
    // description, a new one allocated.
    void Reformat(int width, int height, TextureFormat format, bool exactSize);
    void CopyFrom(const ImageView& source, bool exactSize);
    // A new buffer for a valid description; with mode >= 0 the old contents are blitted into it with
    // that mode (0 copies, 1 and 2 scale, 3 resamples).
    void Resize(int width, int height, TextureFormat format, int mode);
    void ResizeIfChanged(int width, int height, TextureFormat format, int mode);

private:
    void Describe(int width, int height, TextureFormat format);
    void AllocatePixels();
    void FreePixels();
};

// Bytes of one image of the format by its encoding; 0 for crunched formats, 37-40 and any number
// without a table entry.
uint64_t ComputeImageSize(int width, int height, TextureFormat format);
// 0 when a side is 0 or below, else ComputeImageSize.
uint64_t ImageByteSize(int width, int height, TextureFormat format);
// Levels of a full chain: the highest set bit of the largest side, plus one (sides taken as
// unsigned 32-bit: 1x1 gives 1, 0x0x0 gives 0, a negative side 32).
int MipLevelCount(int width, int height, int depth);
uint64_t MipLevelByteSize(int width, int height, TextureFormat format, int level);
uint64_t MipChainByteSize(int width, int height, TextureFormat format, int levelCount);
uint64_t FullMipChainByteSize(int width, int height, TextureFormat format);
