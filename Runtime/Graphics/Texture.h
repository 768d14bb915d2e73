#pragma once
// Texture: the abstract base of every texture kind (2D textures, cube maps, volume and array
// textures, render textures, procedural and movie textures). It owns what they all share: the
// sampler settings and their hand-over to the device, the device texture id minted at birth, the
// texel size and mip count, the usage and colour-space words that travel with the pixels, a usage
// count for objects that share a texture, and a process-wide map from texture id back to texture.
//
// It also owns three process-wide settings that every texture obeys: the anisotropic filtering
// mode with its configured limits, and the master texture limit (how many top mip levels every
// upload skips); a change re-applies or re-uploads the loaded textures.
//
// Main thread only; nothing here is locked. Ids are minted and freed on the real device, so that
// an id exists as soon as the object does, whichever thread renders.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/GLTextureSettings.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

class ImageView;
struct ShaderTextureBinding;

class Texture : public NamedObject
{
public:
    // Sampler settings reset, texel size (1, 1), mip count 1, a new id from the real device.
    Texture(MemoryLabel label, ObjectCreationMode mode);
    ~Texture() override;

    const ClassRecord* GetClassRecord() const override;
    // Destruction's first step: the id leaves the map and the device, and becomes 0.
    void PrepareForDestruction() override { UnregisterTextureID(); }
    // Filter into 0-2, wrap into 0-1.
    void CheckConsistency() override;
    // The usage and colour-space words become 0; the sampler settings stay (subclasses reset them).
    void ResetToDefaults() override;

    // Sends the sampler settings of the device texture, with wrap and anisotropy as the device and
    // the process-wide limits allow.
    virtual void ApplySettings();
    virtual TextureID GetTextureID() const { return m_TexID; }
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual Vector2f GetTexelSize() const { return Vector2f(m_TexelSizeX, m_TexelSizeY); }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int GetMipmapCount() const { return m_MipCount; }
    // 0 compare with less-or-equal, 1 no comparison, 2 leave the device's state alone: only render
    // textures answer other than 2.
    virtual int GetSamplerCompareMode() const { return kTexCompareLeaveAlone; }
    virtual bool IsDepthFormat() const { return false; }
    virtual bool CanUseNonPowerOfTwo() const { return false; }
    // Whether the texture can be uploaded again after its device texture was released.
    virtual bool CanReupload() const { return true; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    // 2D images: 1 for 2D textures, 6 for cube maps, the depth or the slice count of the others.
    virtual int GetImageCount() const { return 1; }
    // 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array.
    virtual int GetDimension() const = 0;
    virtual int GetVRUsage() const { return 0; }
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void UploadToGfxDevice() = 0;
    // Converts the CPU pixels of one image into the destination with a blit mode, starting from the
    // level that best fits the destination when pickMipForSize is set.
    virtual bool ExtractImage(const ImageView& destination, int blitMode, bool pickMipForSize, int imageIndex) const = 0;

    // Sampler setters: each stores the value and applies the settings only when it changed (a NaN
    // bias never compares equal, so it always applies).
    void SetFilterMode(int mode);
    void SetAnisoLevel(int level);
    void SetMipMapBias(float bias);
    void SetWrapMode(int mode);
    void SetLightmapFormat(int format);
    void SetColorSpace(int colorSpace);
    // Stores the colour space without applying anything (built-in textures flag themselves sRGB
    // before their first upload).
    void SetStoredColorSpace(int colorSpace) { m_ColorSpace = colorSpace; }

    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    int GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    int GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    float GetMipMapBias() const { return m_TextureSettings.m_MipBias; }
    int GetWrapMode() const { return m_TextureSettings.m_WrapMode; }
    int GetLightmapFormat() const { return m_LightmapFormat; }
    int GetStoredColorSpace() const { return m_ColorSpace; }
    // The colour space the device is told: the stored one while the project renders linear, else 0.
    int GetActiveTextureColorSpace() const;
    int GetUsageCount() const { return m_UsageCount; }

    // The device's native texture for the id, for plug-ins.
    intptr_t GetNativeTexture() const;
    // Usage counts of objects that share the texture; the release that reaches 0 destroys it at once.
    void Retain() { ++m_UsageCount; }
    void Release();
    // Persistent and still available in its serialized file.
    bool CanReloadFromDisk() const;
    // False (nothing done) when the pixels are in memory or the texture is readable. Otherwise a
    // persistent texture is read again from its file; the sampler settings changed at run time are
    // kept and applied, and the answer is true.
    bool ReloadFromDiskIfNeeded(const void* cpuData, bool isReadable);

    // The id map: the texture registered under an id, or null. Subclasses register when they upload.
    static Texture* FindTextureByID(TextureID textureID);
    // Insert-if-absent.
    static void RegisterTextureID(TextureID textureID, Texture* texture);
    // Removes every entry of the id.
    static void UnregisterTextureIDFromMap(TextureID textureID);

    // Anisotropic filtering mode: 0 off, 1 per texture (the initial mode), 2 forced on.
    static int32_t GetAnisotropicFiltering();
    // ApplyAnisotropicFiltering(mode, false).
    static void SetAnisotropicFiltering(int32_t mode);
    // Unless the mode is the stored one and force is false: stores it, sets the device-wide limits
    // to (1, 1) for mode 0, (forced minimum, maximum) for mode 2, (1, maximum) otherwise, and applies
    // every loaded texture's settings again.
    static void ApplyAnisotropicFiltering(int32_t mode, bool force);
    // -1 for either stands for its default (9 and 16). When either differs from the stored value,
    // both are stored and the current mode is applied again (forced).
    static void SetGlobalAnisotropicFilteringLimits(int32_t forcedMinimum, int32_t maximum);

    // The number of top mip levels every upload leaves out (initially 0).
    static int32_t GetMasterTextureLimit();
    // Does nothing for the stored limit; otherwise stores it, and with reloadTextures unloads and
    // uploads again every loaded texture that can be re-uploaded (procedural ones excepted), then
    // has procedural textures and sprites refreshed.
    static void SetMasterTextureLimit(int32_t limit, bool reloadTextures);
    // Every loaded texture in instance-id order (procedural ones excepted): unloaded with
    // forceUnloadAll when unload is set, uploaded when load is set; then the refreshes.
    static void ReloadAllTextures(bool unload, bool load, bool forceUnloadAll);

    // Class start-up and shutdown: the id map.
    static void InitializeClass();
    static void CleanupClass();
    // The class's callbacks for the core registration pass (its factory stays null: abstract).
    static void InstallClassHooks();

    DECLARE_OBJECT_SERIALIZE();

protected:
    // Removes the id's map entries, frees it on the real device and sets it to 0.
    void UnregisterTextureID();

    GLTextureSettings m_TextureSettings;
    TextureID m_TexID;
    // The usage mode handed to the device with the pixels; 6 selects a special upload path.
    int32_t m_LightmapFormat;
    // 1 when the pixels are stored in sRGB.
    int32_t m_ColorSpace;
    int32_t m_UsageCount;
    // Of the device texture.
    float m_TexelSizeX;
    float m_TexelSizeY;
    int32_t m_MipCount;
};

// What texture reloads ask of subsystems above this one: the persistent object manager reads a
// texture again from its file, procedural materials regenerate their textures, sprites rebuild their
// render data. Each owner installs its entry; a null entry does nothing (a reload answers false).
struct TextureReloadHooks
{
    bool (*reloadFromDisk)(Object& object);
    void (*reloadProceduralTextures)(bool unload, bool load);
    void (*refreshSpriteRenderData)();
};
void SetTextureReloadHooks(const TextureReloadHooks& hooks);
const TextureReloadHooks& GetTextureReloadHooks();

// Whether a side is a power of two; 0 counts as one.
inline bool IsPowerOfTwoSide(int side)
{
    return (static_cast<uint32_t>(side) & (static_cast<uint32_t>(side) - 1)) == 0;
}

// What a shader texture binding records of the texture: its id (the stored one with useStoredId),
// dimension, secondary binding word, texel size with its data sides, and the HDR decode values of its
// encoding in the colour space it is sampled in. Property sheets and light cookies use it.
void DescribeTextureForShaderProperty(const Texture& texture, bool useStoredId, ShaderTextureBinding& binding);

extern ClassRecord g_TextureClassRecord;
