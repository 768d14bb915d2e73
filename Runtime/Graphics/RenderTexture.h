#pragma once
// RenderTexture: the texture the device renders into. Cameras, image effects, command buffers,
// shadow and reflection rendering, VR eye buffers and scripts draw into it and then sample it. It is
// described by its size, colour and depth formats, dimension, slices, sample count, mip mode, sRGB,
// VR usage and a few flags; its device surfaces (a colour surface, a depth surface, and for
// anti-aliased textures on devices that do not resolve by themselves a single-sample surface the
// colour surface resolves into) are made on first use and again after every release. The
// description is frozen while the surfaces exist: its setters refuse, with an error, until the
// texture is released.
//
// The active render texture is not stored: it is the owner of the surfaces the device has bound,
// found through the surface owner map (RenderSurfaceOwnerMap.h). Binding targets is RenderTargets.h.
//
// Main thread only; the device calls go to the calling thread's device (recorded for the render
// thread when rendering is threaded).

#include "Runtime/Graphics/Texture.h"

struct RenderSurfaceBase;

enum : int32_t
{
    kRTFormatDepth = 1,
    kRTFormatShadowMap = 3,
    kRTFormatDefault = 7,
    kRTFormatDefaultHDR = 9,
};

// Flags of SetRenderTargets, ApplyRenderTargetSetup and RenderTexture::ActivateTarget.
enum : uint32_t
{
    // The viewport stays as it is.
    kRenderTargetKeepViewport = 1,
    // Anti-aliased targets that stay bound are resolved as well.
    kRenderTargetResolveStaying = 2,
    // The load actions of the colour surfaces, and of the depth surface, become "don't care".
    kRenderTargetColorDontCare = 4,
    kRenderTargetDepthDontCare = 8,
    // Passed into the setup: the device binds at once; the targets being replaced are not resolved.
    kRenderTargetApplyNow = 0x10,
    kRenderTargetNoResolve = 0x20,
};

// Surface flags the render texture sets; the device decides what they mean beyond their names.
enum : uint32_t
{
    kRenderSurfaceMipMaps = 0x2,
    kRenderSurfaceSRGB = 0x4,
    kRenderSurfaceShadowMap = 0x8,
    kRenderSurfaceRandomWrite = 0x10,
    kRenderSurfaceDepthOption = 0x20,
    kRenderSurfaceNoStorage = 0x40,
    kRenderSurfaceGenerateMips = 0x80,
    kRenderSurfaceVR = 0x400,
    kRenderSurfaceNoDepth = 0x1000,
};

// Bytes of a description's surfaces in 32-bit arithmetic: the colour part (none for depth and
// shadow-map formats the device renders as their depth surface) with a third more for a mip chain
// the device can render, times the slices or six faces, plus one depth buffer. Formats outside the
// tables (colour 0-22, depth 0-2) count 0 bytes.
int ComputeRenderTextureMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat, int dimension,
                                   bool mipMap);
// Render textures that passed their after-load step and are not destroyed.
int GetRenderTextureCount();
// The bytes of every created render texture's surfaces (the render-texture statistic).
int64_t GetRenderTextureMemoryTotal();
// RenderTexture::ReleaseAll.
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

class RenderTexture;
// The colour and depth surfaces of a texture (its resolve surface as well), or of the back buffer
// for null: their contents need not be kept (each only when it exists).
void DiscardRenderTargetContents(RenderTexture* texture, bool color, bool depth);
// The device copies a rectangle of the current target into the colour surface (nothing for a null
// or back-buffer surface); one grab in the frame statistics while they are recorded.
void GrabIntoRenderSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height);

class RenderTexture : public Texture
{
public:
    RenderTexture(MemoryLabel label, ObjectCreationMode mode);
    // Releases the depth texture id.
    ~RenderTexture() override;

    const ClassRecord* GetClassRecord() const override;
    // The active test (with its error and the back buffer bound), the surfaces, the cameras told,
    // out of the list and the id map.
    void PrepareForDestruction() override;
    // Repairs a loaded description: sides, slices and samples into range, no mips on depth-like
    // formats, square cubes, clamp for non-power-of-two sides; then into the list, texel size and
    // mip count.
    void AfterLoad(int32_t mode) override;

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return m_Dimension; }
    int GetVRUsage() const override { return m_VRUsage; }
    // Render textures have no pixels to upload: the device reload and unload pass them by; their
    // surfaces go with ReleaseAll.
    void UnloadFromGfxDevice(bool) override {}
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
    // The texture (null: the back buffer) has a stencil buffer: its depth format, or the back
    // buffer's, is 24-bit with stencil.
    static bool SupportsStencil(const RenderTexture* texture);
    // Sets the global shader texture property to this texture, scale (1, 1) and offset (0, 0).
    void SetGlobalShaderProperty(int32_t name);

    // Setters of the description; they take effect at the next creation and refuse, with an error
    // naming the texture, while it is created. Width, height, mip mode and colour format refuse even
    // an unchanged value; the others pass an unchanged value silently. The sample count must be
    // 1, 2, 4 or 8; colour format 7 means the device's default and formats above 22 are refused;
    // depth formats above 2 are refused; dimensions outside 2-6 are refused. The colour format is
    // set before sRGB, the dimension before the mip mode: each reads the other.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetColorFormat(int format);
    void SetDepthFormat(int format);
    void SetDimension(int dimension);
    // Stored only as far as it means something: linear rendering and not the default HDR format.
    void SetSRGB(bool sRGB);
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
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    bool GetSRGB() const { return m_SRGB; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    // Made for scripts (the scripting constructor, the pool's script requests): the device is told
    // so of its surfaces.
    void SetScriptOwned(bool scriptOwned) { m_ScriptOwned = scriptOwned; }
    bool GetScriptOwned() const { return m_ScriptOwned; }
    // The pool's creation option: a flag for the depth surface.
    void SetDepthSurfaceOption(bool option) { m_DepthSurfaceOption = option; }
    bool GetDepthSurfaceOption() const { return m_DepthSurfaceOption; }
    bool GetFlipState() const { return m_FlipState; }
    // Where texture rows run top-down, the texel height's sign says whether the contents are
    // flipped: positive for true, negative for false. Nothing where rows run bottom-up.
    void SetFlipState(bool flipped);

    // --- Device surfaces ---
    // Makes the surfaces when they do not exist, wrapping the given surfaces instead of making new
    // ones where they are given (VR eye buffers); true when they exist afterwards. Each refusal logs
    // one error naming the texture ("RenderTexture.Create failed: ..."). A power-of-two size the
    // device refuses is halved (sides at least 4) until it takes it, and stays lowered.
    bool Create(RenderSurfaceBase* aliasColor = nullptr, RenderSurfaceBase* aliasDepth = nullptr);
    bool EnsureCreated() { return Create(); }
    // Null for null or a texture that cannot be created, else the texture.
    static RenderTexture* EnsureCreatedOrNull(RenderTexture* texture);
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }
    // The surfaces go; the description and the place in the list stay. A texture that is active
    // logs "Releasing render texture that is set to be RenderTexture.active!" and the back buffer is
    // bound first. (Texture::Release, the usage count, is reached through the base.)
    void Release();
    // Every render texture's surfaces, oldest first, after binding the back buffer (device resets,
    // window changes).
    static void ReleaseAll();
    // The internal release: owners unregistered, bytes uncounted, cameras told of each surface, the
    // surfaces destroyed.
    void DestroySurfaces();
    void DestroySurfacesIfCreated();
    // The surfaces, null while the texture is not created.
    RenderSurfaceBase* GetColorSurfaceHandle() const { return m_ColorSurface; }
    RenderSurfaceBase* GetResolveSurfaceHandle() const { return m_ResolveSurface; }
    RenderSurfaceBase* GetDepthSurfaceHandle() const { return m_DepthSurface; }

    // --- The active render texture ---
    // Makes the texture (created on demand) the single render target at the mip level (counted only
    // when it has mips), cube face (-1 none) and depth slice; null, or a texture that cannot be
    // created, binds the back buffer at mip 0. Flags as for SetRenderTargets.
    static void ActivateTarget(RenderTexture* texture, int mipLevel, int cubeFace, int depthSlice, uint32_t flags);
    // ActivateTarget with cube face -1, slice 0 and no flags.
    static void SetActive(RenderTexture* texture, int mipLevel = 0);
    // The owner of the colour surface bound at the index, or of the bound depth surface when no
    // colour surface is bound there; null for the back buffer.
    static RenderTexture* GetActive(int index = 0);

    // --- Requests after rendering ---
    // Copies the rectangle of the current target into the texture (created first): into the colour
    // surface, or the resolve surface when anti-aliased (nothing without one), clipped as
    // ClampRectToSize does.
    void GrabPixels(int x, int y, int width, int height);
    // A negative origin shortens the side and moves to 0; the sides are limited to the texture's.
    void ClampRectToSize(int& x, int& y, int& width, int& height) const;
    // The contents need not be kept; only while created.
    void DiscardContents(bool color, bool depth);
    void DiscardAllContents() { DiscardContents(true, true); }
    // Discards while keeping whatever is bound bound: a texture that is not bound is bound for the
    // discard and the bound surfaces are put back after it.
    void DiscardContentsKeepingTargets();
    // The next restore of the surfaces' contents is expected.
    void MarkRestoreExpected();
    // Resolves the anti-aliased colour surface into the resolve surface, when there is one.
    void ResolveAntiAliasedSurface();
    // Builds the mip chain of the colour surface; refused, with an error naming the texture, without
    // a colour surface, without mips, or while the device generates them itself.
    void GenerateMips();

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
    // The texture owns the colour surface bound at index 0, or the depth surface when none is.
    bool IsActive() const;
    // The active test of the release paths: the error, and the back buffer bound.
    void LeaveActiveBeforeRelease();
    // Creation after the first checks: the surfaces, their flags, ids and registration.
    bool CreateSurfaces(RenderSurfaceBase* aliasColor, RenderSurfaceBase* aliasDepth);
    void LogError(const char* message) const;

public:
    // Depth (1) and shadow-map (3) formats the device renders as their depth surface, without colour
    // storage.
    static bool RendersDepthAsTexture(int colorFormat);

private:

    // Description.
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_AntiAliasing;
    int32_t m_VolumeDepth;
    int32_t m_ColorFormat;
    int32_t m_DepthFormat;
    int32_t m_Dimension;
    int32_t m_ShadowSamplingMode;
    int32_t m_VRUsage;
    bool m_MipMap;
    bool m_GenerateMips;
    bool m_SRGB;
    bool m_EyeTexture;
    bool m_RandomWrite;
    bool m_ScriptOwned;
    bool m_DepthSurfaceOption;
    bool m_FlipProjection;
    bool m_FlipState;
    bool m_DepthIsSampled;
    TextureID m_DepthTextureID;

    // The device surfaces, while created.
    RenderSurfaceBase* m_ColorSurface;
    RenderSurfaceBase* m_ResolveSurface;
    RenderSurfaceBase* m_DepthSurface;
    int32_t m_RegisteredMemorySize;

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
