#pragma once
// RenderTexture, as far as the texture library reaches it today: a texture the device renders
// into, described by its size, colour and depth formats, dimension, sRGB, VR usage and sample
// count, whose device surfaces are made on demand (EnsureCreated) and released with it. The
// description is frozen while the surfaces exist: its setters refuse, with an error, until the
// surfaces are released. Read-back, mip resolve and scripting come with the device surfaces.
//
// Main thread only.

#include "Runtime/Graphics/Texture.h"

struct RenderSurfaceBase;
struct RenderTargetSetup;

enum : int32_t
{
    kRTFormatDefault = 7,
    kRTFormatDefaultHDR = 9,
};

// Flags of RenderTexture::ActivateTarget and ActivateSetup.
enum : uint32_t
{
    kActivateKeepViewport = 1,
};

// Surface flag of the creation option.
enum : uint32_t
{
    kRenderSurfaceCreationOption = 0x20,
};

// Bytes of a description's surfaces in 32-bit arithmetic: the colour part (none for depth and
// shadow-map formats the device renders as their depth surface) with a third more for a mip chain
// the device can render, times the slices or six faces, plus one depth buffer.
int ComputeRenderTextureMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat, int dimension,
                                   bool mipMap);
// Render textures that passed their after-load step and are not destroyed.
int GetRenderTextureCount();
// The bytes of every created render texture's surfaces (the device's render-texture statistic).
int64_t GetRenderTextureMemoryTotal();
// Releases the device surfaces of every render texture, oldest first (the screen manager before a
// resolution change, the device layer when it reloads its resources); each is made again on its
// next use.
void ReleaseAllRenderTextures();
// The render-texture id map (render textures by texture id), made when the graphics device is made
// and freed with it; making it twice keeps the first. Main thread.
void CreateRenderTextureIdMap();
void DestroyRenderTextureIdMap();
bool IsRenderTextureIdMapCreated();
// The device layer's texture steps (maps, back buffer, reload, release): installed when the Texture
// class starts and removed when it ends.
void InstallGfxDeviceTextureHooks();
void RemoveGfxDeviceTextureHooks();
// One usage reference more (Retain) or less (Release) on each of two textures named by instance id,
// 0 for none; a texture not in memory is loaded, and the release of the last reference destroys it.
// Ids that name no texture are passed over. Main thread.
void RetainTexturePair(int32_t firstInstanceID, int32_t secondInstanceID);
void ReleaseTexturePair(int32_t firstInstanceID, int32_t secondInstanceID);

class RenderTexture : public Texture
{
public:
    RenderTexture(MemoryLabel label, ObjectCreationMode mode);
    ~RenderTexture() override;

    const ClassRecord* GetClassRecord() const override;
    void PrepareForDestruction() override;
    // Repairs a loaded description: sides, slices and samples into range, no mips on depth-like
    // formats, square cubes, clamp for non-power-of-two sides; then texel size and mip count.
    void AfterLoad(int32_t mode) override;

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return m_Dimension; }
    int GetVRUsage() const override { return m_VRUsage; }
    void UnloadFromGfxDevice(bool) override { ReleaseSurfaces(); }
    void UploadToGfxDevice() override {}
    bool ExtractImage(const ImageView&, int, bool, int) const override { return false; }

    int GetImageCount() const override;
    // Depth and shadow-map formats, sampled depth buffers and eye textures get no anisotropy; the
    // filter is clamped for float formats; the depth texture gets the same state when sampled.
    void ApplySettings() override;
    int GetSamplerCompareMode() const override { return m_ShadowSamplingMode; }
    bool IsDepthFormat() const override;

    // Only shadow-map textures (format 3) take a mode; a change applies the settings.
    void SetShadowSamplingMode(int mode);
    // The request where the device can render mip levels (volumes need more), else false.
    bool MipMapsAllowed(bool requested) const;
    // ComputeRenderTextureMemorySize of the description times the sample count.
    int GetRuntimeMemorySize() const;
    int GetRegisteredMemorySize() const { return m_RegisteredMemorySize; }
    // The id the depth surface carries when the depth buffer is sampled; minted at construction.
    TextureID GetDepthTextureID() const { return m_DepthTextureID; }
    void FreeDepthTextureID();
    bool IsDepthSampled() const { return m_DepthIsSampled; }
    // Rendering into the texture flips the projection (devices with top-down texture rows).
    bool NeedsProjectionFlip() const;
    void SetFlipProjection(bool flip) { m_FlipProjection = flip; }
    // The native object of the sampled depth texture, else of the texture itself.
    intptr_t GetNativeDepthBufferPtr() const;

    // Setters of the description; they take effect at the next creation and refuse, with an error
    // naming the texture, while it is created. Width, height, mip mode and colour format refuse even
    // an unchanged value; the others pass an unchanged value silently. The sample count must be
    // 1, 2, 4 or 8; colour format 7 means the device's default and formats above 22 are refused;
    // depth formats above 2 are refused; dimensions outside 2-6 are refused.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetColorFormat(int format);
    void SetDepthFormat(int format);
    void SetDimension(int dimension);
    void SetSRGBReadWrite(bool sRGB);
    void SetVRUsage(int usage);
    void SetAntiAliasing(int samples);
    void SetVolumeDepth(int depth);
    void SetMipMap(bool mipMap);
    void SetAutoGenerateMips(bool generate);
    void SetEyeTexture(bool eyeTexture);
    void SetRandomWrite(bool randomWrite);
    int GetVolumeDepth() const { return m_VolumeDepth; }
    bool GetMipMap() const { return m_MipMap; }
    bool GetAutoGenerateMips() const { return m_GenerateMips; }
    bool GetEyeTexture() const { return m_EyeTexture; }
    bool GetRandomWrite() const { return m_RandomWrite; }
    void SetCreationOption(bool option) { m_CreationOption = option; }
    void SetDiscardOnCreate(bool discard) { m_DiscardOnCreate = discard; }
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    bool GetSRGBReadWrite() const { return m_SRGB; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    bool GetDiscardOnCreate() const { return m_DiscardOnCreate; }
    bool GetFlipState() const { return m_FlipState; }

    // Makes the device surfaces when they do not exist; true when they exist afterwards. Refused,
    // with an error naming the texture, for sides below 1 and cubes that are not square powers of
    // two; a size the device cannot make is halved (sides at least 4) until it can, when both sides
    // are powers of two, and refused otherwise. A sampled depth buffer carries the depth texture
    // id; the surfaces' bytes are registered and the ids entered in the id map.
    bool EnsureCreated();
    bool IsCreated() const { return m_Created; }
    // The surfaces' contents are no longer needed; only while created.
    void DiscardContents();
    // Where texture rows run top-down, the texel height's sign says whether the contents are
    // flipped: positive for true, negative for false. Nothing where rows run bottom-up.
    void SetFlipState(bool flipped);
    // Releases the device surfaces.
    void ReleaseSurfaces();
    // ReleaseAllRenderTextures.
    static void ReleaseAll();
    // Makes the current device's back buffer (colour and depth, mip 0, every face) the single render
    // target; nothing without a device or a back buffer.
    static void ActivateBackBuffer();
    // Makes the texture (created first when needed) the single render target at that mip level
    // (counted only when the texture has mips, and clamped to its last level), cube face (-1 none)
    // and depth slice; the back buffer for null, or for a texture that cannot be created. Each
    // bound surface's pending load and store actions are taken for this binding and reset. Flags:
    // kActivateKeepViewport. Nothing without a device.
    static void ActivateTarget(RenderTexture* texture, int mipLevel, int cubeFace, int depthSlice, uint32_t flags);
    // Binds a prepared setup as the current render targets. textures[0] is the render texture of
    // the first colour surface (null when it is the back buffer's). Unless kActivateKeepViewport,
    // the viewport becomes the first colour surface's size at the setup's mip level; the projection
    // is flipped as the render texture asks, never for the back buffer. Nothing without a device.
    static void ActivateSetup(const RenderTargetSetup& setup, RenderTexture* const* textures, uint32_t flags);
    // The device surfaces, null while the texture is not created.
    RenderSurfaceBase* GetColorSurfaceHandle() const { return static_cast<RenderSurfaceBase*>(m_ColorSurface); }
    RenderSurfaceBase* GetDepthSurfaceHandle() const { return static_cast<RenderSurfaceBase*>(m_DepthSurface); }

    static void InstallClassHooks();

    // Name, width, height, samples, depth format, colour format, mip mode, mip generation, sRGB
    // (aligned after), the sampler settings. Slices, dimension, VR usage and the flags are not
    // stored: a loaded render texture is two-dimensional with one slice.
    DECLARE_OBJECT_SERIALIZE();

private:
    // Refuses with the setter's message while created.
    bool RefuseWhenCreated(const char* message) const;
    // Mip count 1, or the chain's when mips are on; texel size only when both sides are non-zero.
    void UpdateTexelSizeAndMipCount(bool mips);

    int32_t m_Width;
    int32_t m_Height;
    int32_t m_VolumeDepth;
    int32_t m_ColorFormat;
    int32_t m_DepthFormat;
    int32_t m_Dimension;
    int32_t m_VRUsage;
    int32_t m_AntiAliasing;
    bool m_SRGB;
    bool m_MipMap;
    bool m_GenerateMips;
    bool m_EyeTexture;
    bool m_RandomWrite;
    bool m_CreationOption;
    bool m_DiscardOnCreate;
    bool m_FlipState;
    bool m_Created;
    void* m_ColorSurface;
    void* m_DepthSurface;
    int32_t m_ShadowSamplingMode;
    bool m_FlipProjection;
    bool m_DepthIsSampled;
    int32_t m_RegisteredMemorySize;
    TextureID m_DepthTextureID;
    // Membership in the list of render textures, newest first.
    RenderTexture* m_ListNext;
    RenderTexture* m_ListPrevious;
    bool m_InList;
    // The temporary pool's entry of this texture (in use or free; null when the pool has none), so
    // that the pool finds it without a lookup and forgets it when it is destroyed.
    void* m_TempPoolEntry;
    friend class TempRenderTexturePool;

    void LinkIntoList();
    void UnlinkFromList();
    // Tells the temporary pool that this texture is going away.
    void LeaveTempPool();
};

extern ClassRecord g_RenderTextureClassRecord;
