#pragma once
// The decoders of the two image file formats met at run time, PNG (libpng 1.6) and JPEG
// (libjpeg-turbo, jpeg 6b interface). A decoder is fed by a read callback or a memory block, reads
// the image header at once, and decodes into the caller's buffer in one of a few 8-bit formats:
// 3 (R, G, B; JPEG only), 4 (R, G, B, A), 5 (A, R, G, B), 8 (B, G, R; JPEG only), 14 (B, G, R, A).
// Loading images into textures and the window shell's icons use them.
//
// Failures are not logged here (the libraries print their own messages); the decoder sets its
// failed flag and its width and height become 0. Test it after the source is set and again after
// decoding. A decoder lives on its caller's stack for one image; separate images may be decoded on
// separate threads. File bytes are outside input: a damaged or cut PNG fails, a JPEG cut inside its
// scan data still decodes (the library decides what the missing part holds).

#include <cstdint>

// (user, destination, byte count) -> bytes delivered, 0 to the count.
typedef uint32_t (*ImageReadFunction)(void* user, void* destination, uint32_t count);

// A read callback with its context, as the JPEG stream source pulls bytes through it.
struct ImageReader
{
    void* context;
    ImageReadFunction read;
};

class ImageDecoder
{
public:
    ImageDecoder();
    virtual ~ImageDecoder() {}
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // Stores the source and reads the header.
    virtual void SetSource(void* user, ImageReadFunction read);
    // Reads from a block of memory that must outlive the decoder; null data fails at once.
    void SetSourceMemory(const void* data, uint32_t size);
    virtual void ReadHeader() = 0;
    // Decodes the whole image, one row per rowBytes step; with flip set the first image row goes to
    // the last destination row. Row bytes below one decoded row, and formats other than those above,
    // fail without writing.
    virtual void Decode(void* destination, int rowBytes, bool flipVertically, int targetFormat) = 0;

    bool IsFailed() const { return m_Failed != 0; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }

protected:
    void MarkFailed();
    uint32_t ReadSource(void* destination, uint32_t count);

    uint8_t m_Failed;
    uint32_t m_Width;
    uint32_t m_Height;
    void* m_SourceUser;
    ImageReadFunction m_SourceRead;
    const uint8_t* m_MemoryData;
    uint32_t m_MemoryRemaining;
    // PNG: the read and info structures; JPEG: the decompression object and its error manager.
    void* m_CodecState[2];

private:
    static uint32_t ReadMemory(void* user, void* destination, uint32_t count);
};

class PNGDecoder : public ImageDecoder
{
public:
    PNGDecoder();
    ~PNGDecoder() override;

    void ReadHeader() override;
    void Decode(void* destination, int rowBytes, bool flipVertically, int targetFormat) override;

    // When clear (the default, and what every caller uses), damaged chunk CRCs neither warn nor fail.
    void SetStrictCRC(bool strict) { m_StrictCRC = strict ? 1 : 0; }

private:
    friend struct PNGDecoderAccess;
    void ReleaseCodecState();
    void FreeRowTable();

    uint8_t m_StrictCRC;
    // libpng's row bytes after the transforms, kept from the last decode.
    uint32_t m_DecodedRowBytes;
    // The row pointers of a decode in progress, freed also when libpng jumps out of it.
    void* m_RowTable;
};

class JPEGDecoder : public ImageDecoder
{
public:
    JPEGDecoder();
    ~JPEGDecoder() override;

    void ReadHeader() override;
    void Decode(void* destination, int rowBytes, bool flipVertically, int targetFormat) override;

private:
    void ReleaseCodecState();
    static uint32_t ReadThroughSource(void* decoder, void* destination, uint32_t count);

    // What the stream source pulls through: this decoder's source.
    ImageReader m_Reader;
};
