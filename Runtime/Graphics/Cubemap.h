#pragma once
// Cubemap: the environment-map texture. Six square faces of one power-of-two side, each with the
// same format and mip chain, kept in the 2D texture's shared pixel record with an image count of 6:
// image k is face k (+X, -X, +Y, -Y, +Z, -Z), and a face holds its levels largest first. What the
// class adds to Texture2D: the square and six-face checks, mip rebuilding face by face, the upload
// of all faces as one cube texture (always clamped), the cube requests of the asynchronous upload,
// and the stored list of the 2D textures the faces were made from.
//
// Main thread only, except UploadFromAsyncData, which runs where the upload queue calls it.

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

// A stored reference to the 2D texture a face was made from: an instance id in memory, a
// "PPtr<Texture2D>" (file id, path id) on disk; 0 for none.
struct CubemapSourceTexture
{
    int32_t instanceID = 0;
};

template<>
struct SerializeTraits<CubemapSourceTexture>
{
    static const char* GetTypeName() { return "PPtr<Texture2D>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    // A 32-bit file id and a 64-bit path id.
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(CubemapSourceTexture& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

class Cubemap : public Texture2D
{
public:
    enum
    {
        kFaceCount = 6,
    };

    // A Texture2D with six null source references.
    Cubemap(MemoryLabel label, ObjectCreationMode mode);
    ~Cubemap() override = default;

    const ClassRecord* GetClassRecord() const override;
    int GetImageCount() const override { return kFaceCount; }
    int GetDimension() const override { return kTexDimCube; }

    // Sides must be powers of two (0 passes) and equal; then the 2D storage with six images. The
    // caller's image count is ignored. False with the reason logged; the storage stays.
    bool InitTexture(int width, int height, TextureFormat format, uint32_t flags, int imageCount, int mipCount,
                     intptr_t nativeTexture) override;
    // Each face's chain from its level 0; refused (logged) for compressed formats and for pixels
    // that are not six faces.
    void RebuildMipMap() override;
    // All six faces as one cube texture: crunched data is unpacked first, other data is handed over
    // with the record's reference (the device keeps it while it reads). A device size that is not
    // square, missing pixels or not six faces is logged and the texture still made, then without
    // pixel data. Then the id is registered, wrapping forced to clamp, the sampler state applied,
    // the debug name set; a non-readable cube map drops its CPU pixels.
    void UploadTexture() override;
    // The cube part of an upload request: all six faces read and uploaded as one image, never
    // converted or padded; wrapping becomes clamp here and in the request.
    bool FillAsyncUploadRequest(AsyncUploadRequest& request) override;

    // The upload of a cube request the queue has read: crunched data is unpacked (false when that
    // fails; the device then got nothing), anything else goes to the device as it is. The height is
    // only needed for unpacking.
    static bool UploadFromAsyncData(TextureID textureID, const uint8_t* data, size_t dataSize, size_t bytesPerFace,
                                    int width, int height, int mipCount, TextureFormat format, uint32_t uploadFlags,
                                    int colorSpace, TextureDevice& device);

    // Makes neighbouring faces agree along their seams, level by level, with a smooth band of
    // `width` texels behind each edge (sRGB data is smoothed as linear colour). Only the CPU copy
    // changes; Apply shows it. Nothing happens without mips or with width 0; a level whose pixels
    // cannot be reached (none kept, or compressed) is logged and skipped.
    void SmoothEdges(int width);

    // The instance id of the 2D texture face `face` was made from; the caller keeps the index within
    // GetSourceTextureCount().
    int32_t GetSourceTexture(int face) const { return m_SourceTextures[static_cast<size_t>(face)].instanceID; }
    void SetSourceTexture(int face, int32_t instanceID) { m_SourceTextures[static_cast<size_t>(face)].instanceID = instanceID; }
    int GetSourceTextureCount() const { return static_cast<int>(m_SourceTextures.size()); }

    static void InstallClassHooks();

    // The 2D texture's fields, then "m_SourceTextures" (a "vector" of "PPtr<Texture2D>", aligned
    // after); a read resizes the list to the stored count.
    DECLARE_OBJECT_SERIALIZE();
    // The source references pass through the remapper.
    void SerializeRemap(PPtrRemapper& transfer) override;

private:
    dynamic_array<CubemapSourceTexture> m_SourceTextures;
};

extern ClassRecord g_CubemapClassRecord;
