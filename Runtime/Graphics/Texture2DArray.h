#pragma once
// Texture2DArray: an array of 2D slices of one size, format and mip count, sampled on the device as
// one 2D array texture. In the pixel buffer slice k starts at k x the slice size, and a slice holds
// its own 2D mip chain, levels largest first (block formats in their blocks). The slice count never halves. Compressed formats are allowed, the limits come from the
// device, the colour space travels with the pixels, and the CPU copy is kept after an upload
// whether readable or not. Without device support no array can be created; loaded ones keep their
// CPU copy and are never uploaded.
//
// Main thread only, like every texture (the read transfers also run on the loading thread).

#include "Runtime/Graphics/OwnedPixelsTexture.h"

#include <cstdint>

struct ColorRGBA;
struct ColorRGBA32;

class Texture2DArray : public OwnedPixelsTexture
{
public:
    // Sides and count 0, format 5, no pixels, readable, not uploaded.
    Texture2DArray(MemoryLabel label, ObjectCreationMode mode);
    ~Texture2DArray() override = default;

    const ClassRecord* GetClassRecord() const override;

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetImageCount() const override { return m_SliceCount; }
    int GetDimension() const override { return kTexDim2DArray; }

    // Validates (device support, power-of-two sides, a valid format, sides within the device's
    // maximum, 1 to the device's slice limit, at most 2^31 - 1 bytes, in this order) and creates new
    // storage filled with 0xFF. Each refusal is logged with the instance id; the old storage stays.
    bool InitTexture(int width, int height, int sliceCount, TextureFormat format, bool mipChain);
    // An existing slice, then an existing level; false with the reason logged.
    bool CheckElementAndMip(int element, int mip) const;
    // Whole levels of one slice. A null array or a count of 0 is refused silently. The getters need
    // room for the level; the setters write the CPU copy only (Apply uploads), and SetPixels32 needs
    // exactly one colour per texel and writes nothing into block-compressed arrays.
    bool GetPixels(int colorCount, ColorRGBA* colors, int element, int mip) const;
    bool GetPixels32(int colorCount, ColorRGBA32* colors, int element, int mip) const;
    bool SetPixels(int colorCount, const ColorRGBA* colors, int element, int mip);
    bool SetPixels32(int colorCount, const ColorRGBA32* colors, int element, int mip);
    void RebuildMipMap() override;
    // The pixels are kept, readable or not.
    void UploadTexture() override;

    int GetSliceCount() const { return m_SliceCount; }
    uint32_t GetSliceDataSize() const { return m_ImageDataSize; }

    static void InstallClassHooks();

    // Sizes, count, format, mip count, byte count, sampler settings, colour space, readability, then
    // the pixel bytes (never reordered across byte orders). Readers keep the bytes only when the
    // stored description is valid and every slice's share of them holds its chain; otherwise they
    // pass them over and leave the array without pixels.
    DECLARE_OBJECT_SERIALIZE();

private:
    // The device has 2D arrays and there are pixels with a slice size.
    bool CanUpload() const override;
    // Null when the colours or the count are missing (silently) or there are no pixels or the
    // indices are wrong (logged); otherwise the level and its sides.
    uint8_t* AccessibleLevel(const void* colors, int colorCount, int element, int mip, int& width, int& height) const;

    int32_t m_Width;
    int32_t m_Height;
    int32_t m_SliceCount;
};

extern ClassRecord g_Texture2DArrayClassRecord;
