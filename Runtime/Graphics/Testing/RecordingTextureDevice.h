#pragma once
// A texture device for tests: it records every call it receives, mints ids from its own counter
// and drops the shared pixel records handed to it, and installs itself with capability presets for
// the lifetime of the object (putting the previous device and capabilities back afterwards).

#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/TextureDevice.h"

#include <string>
#include <vector>

struct RecordedTextureParams
{
    TextureID textureID;
    int dimension;
    int filterMode;
    int wrapMode;
    int anisoLevel;
    float mipBias;
    bool hasMipMaps;
    int colorSpace;
    int compareMode;
};

// Capability presets: what tests vary.
struct TextureCapsPreset
{
    int npotSupport = 2;
    bool compressedTexturesRequirePowerOfTwo = false;
    int maxTextureSize = 16384;
    bool hasHalfFloatTextureFiltering = true;
    bool hasFloatTextureFiltering = true;
    bool hasFilterableDepthTextures = true;
    bool hasCubeArrayTextures = true;
    // Formats the device takes; every valid one by default.
    bool allFormats = true;
};

class RecordingTextureDevice final : public TextureDevice
{
public:
    explicit RecordingTextureDevice(const TextureCapsPreset& preset = TextureCapsPreset())
        : m_PreviousDevice(&GetRealTextureDevice()), m_PreviousCaps(GetTextureDeviceCaps())
    {
        TextureDeviceCaps& caps = GetTextureDeviceCaps();
        caps.npotSupport = preset.npotSupport;
        caps.compressedTexturesRequirePowerOfTwo = preset.compressedTexturesRequirePowerOfTwo;
        caps.maxTextureSize = preset.maxTextureSize;
        caps.hasHalfFloatTextureFiltering = preset.hasHalfFloatTextureFiltering;
        caps.hasFloatTextureFiltering = preset.hasFloatTextureFiltering;
        caps.hasFilterableDepthTextures = preset.hasFilterableDepthTextures;
        caps.hasCubeArrayTextures = preset.hasCubeArrayTextures;
        for (int format = 0; format < kTextureFormatTableSize; ++format)
            caps.supportsTextureFormat[format] = preset.allFormats && TextureFormatIsValid(format) ? 1 : 0;
        SetTextureDevice(this);
    }
    ~RecordingTextureDevice()
    {
        SetTextureDevice(m_PreviousDevice);
        GetTextureDeviceCaps() = m_PreviousCaps;
    }
    RecordingTextureDevice(const RecordingTextureDevice&) = delete;
    RecordingTextureDevice& operator=(const RecordingTextureDevice&) = delete;

    TextureID AllocTextureID() override { return ++m_LastID; }
    void FreeTextureID(TextureID textureID) override { freedIDs.push_back(textureID); }
    void SetTextureParams(TextureID textureID, int dimension, int filterMode, int wrapMode, int anisoLevel, float mipBias,
                          bool hasMipMaps, int colorSpace, int compareMode) override
    {
        params.push_back({textureID, dimension, filterMode, wrapMode, anisoLevel, mipBias, hasMipMaps, colorSpace, compareMode});
    }
    void ReleaseSharedTextureData(SharedTextureData* data) override
    {
        ++releasedRecords;
        TextureDevice::ReleaseSharedTextureData(data);
    }

    std::vector<RecordedTextureParams> params;
    std::vector<TextureID> freedIDs;
    int releasedRecords = 0;

private:
    TextureDevice* m_PreviousDevice;
    TextureDeviceCaps m_PreviousCaps;
    TextureID m_LastID = 1000;
};
