#pragma once
// ProceduralTexture (class 186): a texture whose pixels come from one output of a
// ProceduralMaterial. The texture describes its output (which output of which material, its kind,
// its alpha source, the requested format) in one ProceduralOutputRecord that the owning material
// mirrors; the generation thread works on copies of those records, never on the textures.
//
// It holds the description, its records, the owner, the copies made for cloned materials, its
// stored form, and the three uploads: generated pixels (in place when the size and format stay),
// baked pixels read with the asset, and the 1x1 placeholder shown until one of them is there.
// Main thread only.

#include "Platform/ProceduralKit/ProceduralKit.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class ProceduralMaterial;
class ProceduralTexture;

// Size, mip levels and texture format of a set of pixels. The default's format, 62, is one no
// upload produces, so a default never equals real parameters.
struct TextureParameters
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    int32_t textureFormat = 62;

    static const char* GetTypeName() { return "TextureParameters"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool operator==(const TextureParameters& other) const
    {
        return width == other.width && height == other.height && mipLevels == other.mipLevels &&
               textureFormat == other.textureFormat;
    }
};

// Bits of a texture's flags word.
enum ProceduralTextureFlags : uint32_t
{
    kProceduralTextureDeviceTextureCreated = 0x2,
    kProceduralTextureRepointMaterial = 0x4,
};

// What the device texture holds.
enum ProceduralTextureUploadState : int32_t
{
    kUploadStateNothing = 0,
    kUploadStatePlaceholder = 1,
    kUploadStateBaked = 3,
    kUploadStateGenerated = 4,
};

// One output of a material as the material and the generation thread see it. A texture keeps the
// same fields as its output description (its own instance id in the first, the record-generated
// flag in `generated`, the previous lightmap format in `lightmapFormat`).
struct ProceduralOutputRecord
{
    // Default: AlphaSourceIsGrayscale set, everything else zero.
    ProceduralOutputRecord() = default;
    // The texture's description, with generated = its generated flag and a non-zero width and the
    // texture's lightmap format; null gives the default record.
    explicit ProceduralOutputRecord(const ProceduralTexture* texture);

    // The low half of m_SubstanceTextureUID is the output's id in the kit, the high half its stable id.
    uint32_t GetEngineOutputUID() const { return static_cast<uint32_t>(m_SubstanceTextureUID); }
    uint32_t GetStableOutputUID() const { return static_cast<uint32_t>(m_SubstanceTextureUID >> 32); }
    void SetEngineOutputUID(uint32_t uid) { m_SubstanceTextureUID = (m_SubstanceTextureUID & 0xFFFFFFFF00000000ull) | uid; }
    uint32_t GetAlphaSourceEngineUID() const { return static_cast<uint32_t>(m_AlphaSourceUID); }
    uint32_t GetAlphaSourceStableUID() const { return static_cast<uint32_t>(m_AlphaSourceUID >> 32); }
    void SetAlphaSourceEngineUID(uint32_t uid) { m_AlphaSourceUID = (m_AlphaSourceUID & 0xFFFFFFFF00000000ull) | uid; }
    void SetAlphaSourceStableUID(uint32_t uid) { m_AlphaSourceUID = (m_AlphaSourceUID & 0xFFFFFFFFull) | (uint64_t(uid) << 32); }

    int32_t textureInstanceID = 0;
    int32_t Type = 0;
    uint32_t flags = 0;
    int32_t AlphaSource = 0;
    uint32_t m_ShuffleSourceUID = 0;
    int32_t textureFormat = 0;
    int32_t Format = 0;
    bool AlphaSourceIsGrayscale = true;
    bool m_AlphaSourceIsInverted = false;
    int32_t m_Mipmaps = 0;
    uint64_t m_SubstanceTextureUID = 0;
    uint64_t m_AlphaSourceUID = 0;
    int32_t uploadState = kUploadStateNothing;
    bool generated = false;
    int32_t lightmapFormat = 0;
};

class ProceduralTexture : public Texture
{
public:
    ProceduralTexture(MemoryLabel label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    const ClassRecord* GetClassRecord() const override;
    // Releases the device texture, then the id.
    void PrepareForDestruction() override;
    // Own id = the instance id; unless the mode has bit 0x2, the owning material is made loaded;
    // then the format update.
    void AfterLoad(int32_t mode) override;
    // The after-read step: the texture format from Format and the previous lightmap format.
    void AfterLoadThreaded() override { UpdateTextureFormat(); }

    // The name, the owner reference, the output description, the sampler settings, the baked pixels
    // with both parameter sets, the usage and colour-space words. Every kind leaves Format in 0-3.
    DECLARE_OBJECT_SERIALIZE();
    // The owner reference only.
    void SerializeRemap(PPtrRemapper& transfer) override;

    int GetDataWidth() const override { return m_TextureParameters.width; }
    int GetDataHeight() const override { return m_TextureParameters.height; }
    int GetDimension() const override { return 2; }
    bool HasMipMap() const override { return m_TextureParameters.mipLevels != 1; }
    int GetMipmapCount() const override { return m_TextureParameters.mipLevels; }
    // Releases the device texture when one was created; the upload state becomes 0.
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    // Nothing without baked parameters; the baked pixels when they are in memory, else the object
    // is read again from its file (whose after-load uploads them).
    void UploadToGfxDevice() override;
    bool ExtractImage(const ImageView& destination, int blitMode, bool pickMipForSize, int imageIndex) const override;

    // 12 for Format 0, 10 for 2 (12 when the previous lightmap format is 3 or 4), else 4; then the
    // previous lightmap format becomes the current one.
    void UpdateTextureFormat();
    // A copy for another material (null for none): a new object with the source's output
    // description, name, lightmap format and colour space and its own instance id; RepointMaterial
    // set. Null when no object could be made.
    ProceduralTexture* Clone(ProceduralMaterial* newOwner) const;
    // Stores the owner when none is stored.
    void SetOwner(ProceduralMaterial* material);
    ProceduralMaterial* GetOwner() const { return m_Owner; }
    void ClearGeneratedFlag() { m_Generated = false; }
    bool IsGenerated() const { return m_Generated; }
    // Uploads generated pixels (a mip count of 0 becomes the full chain and is written back); the
    // buffer stays the caller's. False, with nothing uploaded, when the descriptor is not one the
    // kit can produce (zero or oversized sides, more mips than the chain has).
    bool UploadSubstanceTexture(ProceduralKit::SubstanceOutputTexture& output);
    // Uploads m_BakedData as m_BakedParameters describe it (only the levels the bytes hold), then
    // drops the bytes; the parameters stay. Upload state 3.
    void UploadBakedData();
    // A 1x1 texture of the bytes FF 00 00 FF (ARGB32: opaque blue) under the texture id; the texel size and m_TextureParameters stay.
    // Upload state 1.
    void UploadPlaceholder();
    // Every texture property of the owner that shows the source texture shows this one; the
    // RepointMaterial flag is cleared.
    void RepointMaterialTextures();
    // Converts the stored RAW copy of the first level into `capacity` 32-bit pixels: false after a
    // warning when the output is not RAW or its material not readable, silently without a copy,
    // and refused when the destination is smaller than the copy (the whole level is written).
    bool GetPixels32(void* destination, size_t capacity) const;
    // The record's description, keeping this texture's own flags word and upload state.
    void ApplyOutputRecord(const ProceduralOutputRecord& record);

    const ProceduralOutputRecord& GetDescription() const { return m_Description; }
    ProceduralOutputRecord& GetDescription() { return m_Description; }
    int32_t GetUploadState() const { return m_Description.uploadState; }
    TextureID GetSourceTextureID() const { return m_SourceTextureID; }

    // The owning material (instance id; 0 none).
    int32_t m_SubstanceMaterial = 0;
    // What the device holds, and the CPU pixels with their parameters (width 0: none).
    TextureParameters m_TextureParameters;
    dynamic_array<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;

private:
    // Deletes the device texture when one was created; upload state 0.
    void ReleaseDeviceTexture();

    ProceduralMaterial* m_Owner = nullptr;
    TextureID m_SourceTextureID;
    ProceduralOutputRecord m_Description;
    // The device texture holds generated data described by m_TextureParameters.
    bool m_Generated = false;
};

extern ClassRecord g_ProceduralTextureClassRecord;
