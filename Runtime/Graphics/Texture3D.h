#pragma once
// Texture3D: the volume texture. width x height x depth texels of one uncompressed format, with an
// optional mip chain in which all three sides halve. The pixel buffer holds the levels largest
// first, each depth slices of height tightly packed rows, followed by one spare pixel. A texture
// that is not readable drops its CPU copy once uploaded. Sides are powers of two up to 2048 and the
// chain at most 2^31 - 1 bytes. Without device support nothing is uploaded and the CPU copy stays.
//
// Made by loading, by scripts, by the built-in textures and by the light-probe proxy volumes.
// Main thread only, like every texture (the read transfers also run on the loading thread).

#include "Runtime/Graphics/OwnedPixelsTexture.h"

#include <cstdint>

struct ColorRGBA;
struct ColorRGBA32;

class Texture3D : public OwnedPixelsTexture
{
public:
    // Sides 0, format 5, no pixels, readable, not uploaded, one mip.
    Texture3D(MemoryLabel label, ObjectCreationMode mode);
    ~Texture3D() override = default;

    const ClassRecord* GetClassRecord() const override;

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetImageCount() const override { return m_Depth; }
    int GetDimension() const override { return kTexDim3D; }

    // Validates (power-of-two sides, a valid uncompressed format, sides 0-2048, a chain of at most
    // 2^31 - 1 bytes, in this order) and creates new storage filled with 0xCD. Each refusal is
    // logged with the instance id and changes nothing. Nothing is uploaded.
    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipChain);
    void RebuildMipMap() override;
    // A texture that is not readable frees its CPU copy afterwards.
    void UploadTexture() override;

    // Whole levels, seen as one image w(m) wide and h(m) x d(m) high. The getters need room for the
    // level (not checked here) and a non-null destination; the setters write the CPU copy only, and
    // SetPixels32 needs exactly one colour per texel. Failures are logged and write nothing.
    bool GetPixels(ColorRGBA* colors, int mip) const;
    bool GetPixels32(ColorRGBA32* colors, int mip) const;
    void SetPixels(int colorCount, const ColorRGBA* colors, int mip);
    void SetPixels32(int colorCount, const ColorRGBA32* colors, int mip);

    int GetDepth() const { return m_Depth; }

    static void InstallClassHooks();

    // Version 2: sizes, format, mip count (version 1 stored an "m_MipMap" flag in its place), byte
    // count, sampler settings, readability, then the pixel bytes (never reordered across byte
    // orders). Readers keep the bytes only when the stored description is valid and the bytes hold
    // its whole chain; otherwise the texture is left without pixels and is not uploaded.
    DECLARE_OBJECT_SERIALIZE();

private:
    // The device has volume textures and there are pixels: loaded data that was refused leaves
    // none, and such a texture gets no device texture either.
    bool CanUpload() const override;
    static uint64_t ChainByteSize(int width, int height, int depth, TextureFormat format, int levelCount);
    // The first byte of a level and its sides, or null with the reason logged (no data, a level
    // outside the chain).
    uint8_t* AccessibleLevel(int mip, int& width, int& rows) const;

    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Depth;
};

extern ClassRecord g_Texture3DClassRecord;
