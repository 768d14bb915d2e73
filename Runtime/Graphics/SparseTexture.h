#pragma once
// SparseTexture: a 2D texture whose device storage is committed tile by tile. Creation asks the
// device for the sparse texture and its tile size for the format; scripts then upload the tiles they
// need at the levels they need, and unload them again. There are no CPU pixels. The device texture
// is made only by Create: a loaded texture has its description but none, and once the device
// texture is gone (device unload, destruction) nothing brings it back.
//
// Main thread only; nothing is locked. Without device support the tile operations do nothing.

#include "Runtime/Graphics/Texture.h"

#include <cstdint>

struct ColorRGBA32;

class SparseTexture : public Texture
{
public:
    // Sides 0, a 1 x 1 tile, format 5, not created.
    SparseTexture(MemoryLabel label, ObjectCreationMode mode);
    ~SparseTexture() override;

    const ClassRecord* GetClassRecord() const override;
    // Destruction's first step: the device texture is deleted and the id released.
    void PrepareForDestruction() override;

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return kTexDim2D; }
    // Deletes the device texture whatever the force argument.
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    // Nothing: a sparse texture's tiles exist only on the device.
    void UploadToGfxDevice() override {}
    bool ExtractImage(const ImageView&, int, bool, int) const override { return false; }

    // Validates (a valid format first, then device support, sides 1-16384 and a format the device
    // takes) and creates the device texture with the mip count given (-1 the full chain, 0 or below
    // one level, more than the full chain the full chain) and the device's tile size. Each refusal is
    // logged and changes nothing.
    bool Create(int width, int height, TextureFormat format, int mipCount, bool linear);
    // One tile from colours (bytes R, G, B, A): at least a tile's worth, converted when the format is
    // not RGBA32; null colours unload the tile. Compressed formats and formats without a colour
    // conversion are refused with a logged message.
    void UpdateTile(int tileX, int tileY, int mip, const ColorRGBA32* colors, int colorCount);
    // One tile in the texture's own format: at least a tile's bytes; null data unloads the tile.
    void UpdateTileRaw(int tileX, int tileY, int mip, const uint8_t* data, uint32_t byteCount);
    // The level exists and the tile lies within the tiles of level 0; false with the reason logged.
    bool ValidateTile(int tileX, int tileY, int mip) const;
    // The tile's sides at a level: the tile size clamped to the level's sides.
    void GetTileSizeForMip(int mip, int& tileWidth, int& tileHeight) const;

    TextureFormat GetTextureFormat() const { return m_Format; }
    int GetTileWidth() const { return m_TileWidth; }
    int GetTileHeight() const { return m_TileHeight; }
    bool IsCreated() const { return m_IsCreated; }

    static void InstallClassHooks();

    // Sizes, mip count, format, colour space, sampler settings; neither tiles nor the created flag.
    DECLARE_OBJECT_SERIALIZE();

private:
    // Without sparse support false silently; before creation false with the creation message.
    bool CheckTileUpload() const;
    void UploadTileToDevice(int tileX, int tileY, int mip, const uint8_t* data, uint32_t byteCount);
    void DestroyDeviceTexture();

    int32_t m_Width;
    int32_t m_Height;
    int32_t m_TileWidth;
    int32_t m_TileHeight;
    TextureFormat m_Format;
    bool m_IsCreated;
};

extern ClassRecord g_SparseTextureClassRecord;
