#pragma once
// GLFramebufferManager: the render-target requests of the device layer as GL framebuffer objects,
// one manager per GLX context (framebuffer objects are not shared between contexts). It caches one
// framebuffer object per distinct set of attachments, keeps three setups (the back buffer's, the
// one asked for last and the one really bound), binds lazily before the first GL use, sends the
// viewport and scissor only when they change, performs don't-care loads and discard stores, owns
// the records of the window's colour and depth buffers and deletes the framebuffer objects of a
// surface that goes away, at once in its own context and at the next activation in the others.
//
// Device thread with the manager's context current; no locks.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/Objects/GLBlitProgram.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContext.h"
#include "Runtime/GfxDevice/opengles/Objects/GLHandles.h"
#include "Runtime/GfxDevice/opengles/Objects/GLRenderState.h"
#include "Runtime/GfxDevice/opengles/Objects/GLRenderSurface.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class GLContextDataMap;
class GLStateCache;
struct GLTextureRecord;

// The window-system framebuffer.
constexpr GLFramebufferHandle kGLDefaultFramebuffer = {0, kGLDeletedContext};

// What the manager reaches of the device: the texture-id table, the device's clear, its list of
// surfaces whose mip chain is built at the next bind, and the screen's size. Any entry may be
// null: no texture is found, clears go straight to the state cache, mips are not generated, the
// back buffer keeps its size.
struct GLFramebufferHooks
{
    void* user;
    GLTextureRecord* (*findTexture)(void* user, TextureID texture);
    // flags: bit 0 colour, 1 depth, 2 stencil.
    void (*clear)(void* user, uint32_t flags, const float color[4], float depth, int stencil);
    // The same clear with the blend, depth and stencil states current again afterwards (the clear
    // of a load action, which runs inside a draw); null uses clear.
    void (*clearKeepingState)(void* user, uint32_t flags, const float color[4], float depth, int stencil);
    void (*generatePendingMips)(void* user);
    void (*addPendingMip)(void* user, GLRenderSurface* surface);
    void (*dropPendingMip)(void* user, GLRenderSurface* surface);
    bool (*getScreenSize)(void* user, int* width, int* height);
    // The load actions turned pending: the next draw applies them.
    void (*loadActionsPending)(void* user);
};

// The attachments a framebuffer object is made of. Entries at and beyond the colour count, and
// the depth entries without depth, are 0, so equal attachment sets give equal keys.
struct GLFramebufferKey
{
    uint32_t colorCount;
    uint32_t colorTextures[kMaxSupportedRenderTargets];
    uint32_t colorRenderbuffers[kMaxSupportedRenderTargets];
    uint32_t depthTexture;
    uint32_t depthRenderbuffer;
    uint32_t stencilRenderbuffer;
    uint32_t mipLevel;
    int32_t depthSlice;
    int32_t cubeFace;
    uint8_t hasDepth;
};
bool operator<(const GLFramebufferKey& a, const GLFramebufferKey& b);
bool operator==(const GLFramebufferKey& a, const GLFramebufferKey& b);

// A single dummy colour surface counts as none; a dummy depth surface as no depth.
GLFramebufferKey MakeFramebufferKey(const RenderTargetSetup& setup);
// Whether the key names one of the surface's GL objects.
bool FramebufferKeyUses(const GLFramebufferKey& key, const GLRenderSurface& surface);

// The manager answers the render-state objects' target questions about its current setup (the
// device installs the manager of the current context).
class GLFramebufferManager : public GLRenderTargetQueries
{
public:
    enum
    {
        kBackBufferDescription = 0,
        kCurrentDescription = 1,
        kBoundDescription = 2,
    };
    // Built on first use of its context: every setup names the manager's own back-buffer records,
    // load actions are pending, neither the current nor the bound setup is valid.
    GLFramebufferManager(GLStateCache& cache, const GLFramebufferHooks& hooks);
    // Frees the cache without deleting GL objects (the context's objects go with it).
    ~GLFramebufferManager() override;
    GLFramebufferManager(const GLFramebufferManager&) = delete;
    GLFramebufferManager& operator=(const GLFramebufferManager&) = delete;

    // Makes the setup current; nothing is bound until ApplyPendingLoadActions.
    void SetRenderTargets(const RenderTargetSetup& setup);
    // 0 the back buffer, 1 the current setup, other values re-bind what is bound.
    void BindDescription(int which);
    GLFramebufferHandle GetOrCreateFramebuffer(const RenderTargetSetup& setup);
    GLFramebufferHandle GetColorFramebuffer(GLRenderSurface* surface);
    GLFramebufferHandle GetDepthOnlyFramebuffer(GLRenderSurface* surface);
    // Before every GL use that draws, clears, copies or reads.
    void ApplyPendingLoadActions();
    void ApplyStoreActions();
    void Invalidate(const bool colorMask[kMaxSupportedRenderTargets], bool depthAndStencil);
    void InvalidateIfSupported(const bool colorMask[kMaxSupportedRenderTargets], bool depthAndStencil);
    void DiscardBackBufferDepth();
    // flags: bit 0 colour, 1 depth, 2 stencil.
    void Clear(uint32_t flags, const float color[4], float depth, int stencil);
    void SetViewport(const GfxRectInt& rect);
    void SetScissorRect(const GfxRectInt& rect);
    // The render-state objects' questions: placeholders and the colour count of the current setup;
    // the rectangles go the lazy way of SetViewport/SetScissorRect.
    bool IsColorPlaceholder() const override;
    bool IsDepthPlaceholder() const override;
    int GetBoundColorCount() const override;
    void ApplyViewport(const GfxRectInt& rect) override { SetViewport(rect); }
    void ApplyScissor(const GfxRectInt& rect) override { SetScissorRect(rect); }
    // Whether colour attachment 0 of the current setup is a linear (not sRGB) surface.
    bool IsCurrentTargetLinear() const;
    // which: 0 back buffer, 1 current, 2 bound.
    void SetRenderTargetsDontCare(int which, bool dontCare);

    // The surface is going: framebuffers that use it are deleted here and queued in the other
    // contexts; the current setup falls back to the back buffer when it used the surface. The GL
    // objects of the surface are deleted last.
    void DestroySurface(GLRenderSurface* surface, GLContextDataMap& contexts);
    void QueueSurfaceRelease(const GLRenderSurface* surface);
    void ProcessQueuedReleases();

    void InitBackBuffer(GLRenderSurface** outColor, GLRenderSurface** outDepth, GLFramebufferHandle handle);
    void SetBackBufferSurfaces(const GLRenderSurface* color, const GLRenderSurface* depth);
    void UpdateBackBufferSize();
    void RegisterDefaultFramebuffers();
    void OnContextActivated(GLRenderSurface** outColor, GLRenderSurface** outDepth);
    void ResetCachedGLState();
    // Device objects re-made: every cached framebuffer is forgotten without deleting it.
    void Reset();

    // Surface contents not needed (render surfaces): the store action becomes discard when the
    // surface is a current target and invalidation exists; the load action (returned) don't care
    // on tile-based GPUs.
    int FlagSurfaceDiscard(GLRenderSurface* surface);
    // Resolves the multisampled source (a bound colour surface) into the destination's texture.
    void ResolveColor(GLRenderSurface* destination, GLRenderSurface* source);
    void ResolveColorIfSupported(GLRenderSurface* destination, GLRenderSurface* source);
    void ResolveDepth(GLRenderSurface* destination);

    // Built by its first Create (the read-back asks for variant 1 without conversion).
    GLBlitProgram& GetBlitProgram() { return m_BlitProgram; }

    const RenderTargetSetup& GetCurrent() const { return m_Current; }
    const RenderTargetSetup& GetBound() const { return m_Bound; }
    const RenderTargetSetup& GetBackBufferSetup() const { return m_BackBuffer; }
    GLFramebufferHandle GetCurrentHandle() const { return m_CurrentHandle; }
    GLFramebufferHandle GetBoundHandle() const { return m_BoundHandle; }
    GLFramebufferHandle GetBackBufferHandle() const { return m_BackBufferHandle; }
    bool IsCurrentValid() const { return m_CurrentValid; }
    bool IsBoundValid() const { return m_BoundValid; }
    bool AreLoadActionsPending() const { return m_LoadActionsPending; }
    size_t GetFramebufferCount() const { return m_Cache.size(); }
    uint32_t GetTag() const { return m_Tag; }
    GLRenderSurface* GetBackBufferColor() { return &m_BackBufferColor; }
    GLRenderSurface* GetBackBufferDepth() { return &m_BackBufferDepth; }
    GLStateCache& GetStateCache() { return m_StateCache; }

private:
    struct Entry
    {
        GLFramebufferKey key;
        GLFramebufferHandle handle;
    };
    Entry* Find(const GLFramebufferKey& key);
    void Enter(const GLFramebufferKey& key, GLFramebufferHandle handle);
    GLTextureRecord* FindTexture(TextureID texture) const;
    const GLFormatDesc& FormatOf(const GLRenderSurface& surface) const;
    void AttachColor(uint32_t target, int index, GLRenderSurface& surface, int mipLevel, int cubeFace, int depthSlice);
    void AttachDepth(uint32_t target, GLRenderSurface& surface);
    void LabelFramebuffer(const RenderTargetSetup& setup, int colorCount, GLFramebufferHandle handle);
    // Detaches and deletes the entry's framebuffer (the back buffer as fallback binding).
    void DeleteEntryFramebuffer(Entry& entry);
    // Deletes the entries the predicate picks; re-binds the draw binding unless it went.
    template <typename Predicate>
    void DeleteEntries(Predicate picks);
    void ResetBackBufferSetup();
    void ReestablishTargets();
    void MarkLoadActionsPending();
    void SendViewportAndScissor();
    bool IsInvalidationSupported() const;
    void DeviceClear(uint32_t flags, const float color[4], float depth, int stencil);

    dynamic_array<Entry> m_Cache;
    uint32_t m_Tag = 0;
    RenderTargetSetup m_BackBuffer = {};

    RenderTargetSetup m_Bound = {};
    GLFramebufferHandle m_BoundHandle = kGLDefaultFramebuffer;
    GfxRectInt m_GLViewport = {};
    GfxRectInt m_GLScissor = {};
    bool m_BoundValid = false;

    RenderTargetSetup m_Current = {};
    GLFramebufferHandle m_CurrentHandle = kGLDefaultFramebuffer;
    GfxRectInt m_Viewport = {};
    GfxRectInt m_Scissor = {};
    bool m_CurrentValid = false;
    bool m_LoadActionsPending = true;

    GLStateCache& m_StateCache;
    GLBlitProgram m_BlitProgram;
    GLFramebufferHooks m_Hooks;
    GLFramebufferHandle m_BackBufferHandle = kGLDefaultFramebuffer;
    GLRenderSurface m_BackBufferColor = {};
    GLRenderSurface m_BackBufferDepth = {};
    dynamic_array<uint32_t> m_ReleasedTextures;
    dynamic_array<uint32_t> m_ReleasedRenderbuffers;
    bool m_DefaultFramebuffersRegistered = false;
};
