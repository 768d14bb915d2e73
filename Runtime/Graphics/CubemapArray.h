#pragma once
// CubemapArray: an array of N cube maps, six square faces each, all of one edge size and format,
// optionally with a mip chain per face. In the pixel buffer face f of cube map c starts at (f + 6c)
// x the face size, and a face holds its levels largest first, each tightly packed. It is uploaded whole as a cube-map
// array when the device has them; without them the CPU buffer and the pixel access still work.
//
// Main thread only, like every texture.

#include "Runtime/Graphics/OwnedPixelsTexture.h"

#include <cstdint>

struct ColorRGBA;
struct ColorRGBA32;

class CubemapArray : public OwnedPixelsTexture
{
public:
    // Sides and count 0, format 5, no pixels, readable, not uploaded.
    CubemapArray(MemoryLabel label, ObjectCreationMode mode);
    ~CubemapArray() override = default;

    const ClassRecord* GetClassRecord() const override;

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Width; }
    int GetImageCount() const override { return 6 * m_CubemapCount; }
    int GetDimension() const override { return kTexDimCubeArray; }

    virtual int GetCubemapCount() const { return m_CubemapCount; }

    // Validates (device support, power-of-two sides, a valid format, sides within the device's
    // maximum, 1 to maximum layers / 6 cube maps, at most 2^31 - 1 bytes) and creates new storage
    // filled with 0xFF. Each refusal is logged with the instance id; the old storage stays. The
    // height is checked but not stored: faces are square.
    bool InitTexture(int width, int height, int cubemapCount, TextureFormat format, bool mipChain);
    // Face 0-5, an existing cube map, an existing level; false with the reason logged.
    bool CheckFaceElementMip(int face, int cubemapIndex, int mip) const;
    // Whole levels of one face. The setters write the CPU copy only (Apply uploads); SetPixels32
    // needs exactly one colour per pixel and writes nothing into block-compressed arrays; the
    // getters need room for the level and decode block formats.
    bool SetPixels(int colorCount, const ColorRGBA* colors, int face, int cubemapIndex, int mip);
    bool SetPixels32(int colorCount, const ColorRGBA32* colors, int face, int cubemapIndex, int mip);
    bool GetPixels(int colorCount, ColorRGBA* colors, int face, int cubemapIndex, int mip) const;
    bool GetPixels32(int colorCount, ColorRGBA32* colors, int face, int cubemapIndex, int mip) const;
    void RebuildMipMap() override;
    void UploadTexture() override;

    uint32_t GetFaceDataSize() const { return m_ImageDataSize; }

    static void InstallClassHooks();

    // Sizes, count, format, mip count, byte count, sampler settings, colour space, readability, then
    // the pixel bytes (never reordered across byte orders). Readers keep the bytes only when the
    // stored description is valid and the bytes hold every face's chain; otherwise they pass them
    // over and leave the array without pixels.
    DECLARE_OBJECT_SERIALIZE();

private:
    // The device has cube-map arrays and there are pixels with a face size.
    bool CanUpload() const override;
    // The first byte of a level of one face; the caller has checked the indices.
    uint8_t* LevelData(int face, int cubemapIndex, int mip) const;
    // Null when the colours or the count are missing (silently) or there are no pixels or the
    // indices are wrong (logged); otherwise the level and its side.
    uint8_t* AccessibleLevel(const void* colors, int colorCount, int face, int cubemapIndex, int mip, int& side) const;

    int32_t m_Width;
    int32_t m_CubemapCount;
};

