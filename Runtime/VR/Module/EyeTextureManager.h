#pragma once
// The render textures the cameras render the two eyes into and the ring of texture sets the VR
// plug-in consumes. In direct mode the cameras render straight into the ring; in copy mode (the
// plug-in does not take the requested layout, or asks always to copy) they render into one render
// set with anti-aliasing and depth, which the device copies into the current ring set each frame.
// Within a ring, the textures of one eye share the first one's depth surface (and, when the device
// cannot resolve multisampled targets by itself, its multisampled colour surface).
//
// Owned by the VR device; main thread only. Creation, clears and destruction go through the
// graphics device, which may forward them to the render thread.

#include "Runtime/VR/Module/VRPluginInterface.h"

#include <cstdint>
#include <vector>

class RenderTexture;
class Texture;
struct RenderSurfaceBase;

struct Vector2f;
struct Rectf;

// Names of the eye textures, each formatted with the set index (the separate ones with "Left" or "Right" first).
extern const char* const kSeparateEyeTextureName;
extern const char* const kDoubleWideEyeTextureName;
extern const char* const kArrayEyeTextureName;

// Eye sizes round to the nearest pixel: add 0.5 and truncate toward zero, a negative sum lowered
// by 0.99999994 first.
int RoundEyeTexturePixels(float value);

struct EyeTextureSet
{
    // Separate: eye 0 and eye 1; double-wide and array: the first only.
    RenderTexture* textures[2] = {nullptr, nullptr};
    RenderSurfaceBase* surfaces[2] = {nullptr, nullptr};
    // The layout the set was made in; 0 while it holds none.
    int32_t layout = 0;
};

class EyeTextureManager
{
public:
    void Init();
    // Anti-aliasing of 0 or below is stored as 1.
    void Configure(int32_t requestedLayout, bool sRGB, int32_t antiAliasing);
    // Keeps a copy; a width or height of 0 takes half the screen width and the screen height.
    void SetDescriptor(const EyeTextureDesc& descriptor);
    // Creates every eye texture at the scale (kept within 0.01 and 10) and clears them; false when
    // a texture fails its memory check or its creation (what was made stays until released).
    bool AllocateEyeTextures(float scale);
    // The set of this frame: ring set frameIndex modulo the ring size (the render set in copy mode).
    void SelectSet(uint32_t frameIndex);

    // The current set's texture of the eye (its single texture for double-wide and array); null
    // before the first selection.
    RenderTexture* GetEyeTexture(int eye) const;
    int32_t GetCurrentLayout() const { return m_Current != nullptr ? m_Current->layout : 0; }
    int32_t GetRingLayout() const { return m_Ring.empty() ? 0 : m_Ring[0].layout; }
    // Pixel sizes of one eye at the current render scale; a mask with the double-wide layout aligns
    // the width to 128 unless the descriptor forbids it.
    int GetEyeTextureWidth(int32_t layouts) const;
    int GetEyeTextureHeight() const;
    // Bytes of the texture's surfaces at the scale times the anti-aliasing, in signed 32-bit
    // arithmetic: a value below 1 means the scale cannot be allocated. 0 for null.
    int32_t EstimateTextureMemory(const RenderTexture* texture, float scale) const;

    // Records a device surface against the ring texture whose id it carries: true with its eye,
    // set index and the always-copy byte; outputs untouched when none matches.
    bool RegisterSurface(RenderSurfaceBase* surface, int& eye, int& setIndex, uint8_t& alwaysCopy);
    bool FindSurface(const RenderSurfaceBase* surface, int& eye, int& setIndex) const;

    // Clears every created eye texture with the flags, to black, depth 1 and stencil 0; the active
    // target is put back afterwards.
    void ClearTextures(uint32_t clearFlags);
    // Destroys every eye texture at once; true when any existed. The sets themselves stay.
    bool ReleaseTextures();
    bool ReleaseSet(EyeTextureSet& set);
    bool CreateTextures(int32_t layouts, bool intoRing, int32_t antiAliasing);
    void FreeRing();

    // --- Resolve and mirror (EyeTextureResolve.cpp); all drawing goes through the copy material ---
    // Copy mode: the render set copied into the target ring set, by the two sets' layouts.
    void ResolveToTarget(float viewportScale);
    void CopyFirstEyeToSecond();
    // The two textures drawn into the left and right halves of the target.
    static void DrawSideBySide(Texture* left, Texture* right, RenderTexture* target);
    // The current set drawn onto the back buffer (mode 3 both eyes, 2 the right eye, else the
    // left) from the normalised source rectangle, cropped to fill the screen at the eyes' aspect.
    void DrawMirror(int mode, const Rectf& sourceRect, float viewportScale);
    void DrawMirrorToTexture(int mode, const Rectf& sourceRect, float viewportScale, RenderTexture* target);
    // Fits a source rectangle and a target rectangle to one aspect: with crop the source shrinks,
    // else the target; both keep their centres. The source corners are then scaled.
    static void FitRects(const Vector2f& sourceSize, const Rectf& sourceRect, const Vector2f& targetSize,
                         const Rectf& targetRect, bool crop, float scale, Vector2f& sourceMin, Vector2f& sourceMax,
                         Vector2f& targetMin, Vector2f& targetMax);
    // The texture's corners smin-smax drawn onto tmin-tmax of the target (null: the back buffer).
    static void DrawTexturedQuad(Texture* texture, Vector2f sourceMin, Vector2f sourceMax, RenderTexture* target,
                                 const Vector2f& targetMin, const Vector2f& targetMax, bool flip);
    // Clears the triangles ((x, y) pairs in the unit square) of the active target to black, with
    // depth and stencil, through the clear shader. A count of 0 draws nothing.
    static void DrawHiddenAreaMesh(const float* vertices, const int32_t* indices, int32_t indexCount);

    bool IsCopyMode() const { return m_CopyMode; }
    float GetRenderScale() const { return m_RenderScale; }
    const EyeTextureDesc& GetDescriptor() const { return m_Desc; }
    const std::vector<EyeTextureSet>& GetRing() const { return m_Ring; }
    const EyeTextureSet& GetRenderSet() const { return m_RenderSet; }
    // The ring set that receives the render set's copy in copy mode.
    const EyeTextureSet* GetTargetSet() const { return m_Target; }
    const EyeTextureSet* GetCurrentSet() const { return m_Current; }

    static constexpr float kMinRenderScale = 0.01f;
    static constexpr float kMaxRenderScale = 10.0f;

private:
    bool CreateRing(int32_t layouts, bool shared, int32_t antiAliasing);
    bool CreateSet(int32_t layouts, bool shared, int32_t antiAliasing, int index, EyeTextureSet& set);
    bool CreateEyeTexture(RenderTexture*& slot, bool shared, int vrUsage, int width, int height, int32_t antiAliasing,
                          bool arrayForm, int eye, const char* name);
    int32_t EstimateSurfaceBytes(int volumeDepth, int colorFormat, int depthFormat, int dimension, bool mipMap, float scale) const;

    std::vector<EyeTextureSet> m_Ring;
    EyeTextureSet m_RenderSet;
    EyeTextureSet* m_Current = nullptr;
    EyeTextureSet* m_Target = nullptr;
    int32_t m_RequestedLayout = 0;
    EyeTextureDesc m_Desc = {};
    // Per eye: the surfaces the first ring texture made, which the later ones reuse.
    RenderSurfaceBase* m_SharedColor[2] = {nullptr, nullptr};
    RenderSurfaceBase* m_SharedDepth[2] = {nullptr, nullptr};
    float m_RenderScale = 1.0f;
    int32_t m_AntiAliasing = 1;
    bool m_CopyMode = false;
    bool m_SRGB = false;
};
