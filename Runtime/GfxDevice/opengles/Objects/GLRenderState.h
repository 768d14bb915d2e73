#pragma once
// The fixed-function render state of the OpenGL device: one GL state object per distinct blend,
// depth, stencil and raster description (equal descriptions give equal pointers), the current
// object of each kind, and the apply steps that compare a new object with the current one field by
// field so that only changed values reach GL (through the state cache, which also skips redundant
// enables). Beside them: the front face from the user and per-object winding, the cull override and
// depth-bias offsets folded into raster states, the sRGB-write switch, viewport and scissor, the
// states a clear needs, and the reset of every current state when GL's state was forced to its
// defaults.
//
// State objects hold no GL object: they live until the owner is destroyed and survive context
// changes. Device thread with the device's context current; lookups allocate only for a new
// description.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class GLStateCache;
struct GLDeviceCaps;
struct GraphicsCaps;

// One render target's GL blend values: the four factors, the two equations and the equation flags.
// The GL values are 32-bit so that the sentinel of the logical operations reaches GL unchanged.
struct GLBlendTargetValues
{
    uint32_t sourceColor;
    uint32_t destinationColor;
    uint32_t sourceAlpha;
    uint32_t destinationAlpha;
    uint32_t colorEquation;
    uint32_t alphaEquation;
    uint32_t equationFlags;
};

// The factors and the equations GL holds for every colour target alike, as the calls for all
// targets last set them, each known until a per-target call or a state reset: GL keeps them while
// blending is off, so that an enable after a disable sends only what differs.
struct GLSentBlendValues
{
    GLBlendTargetValues values;
    bool factorsKnown;
    bool equationsKnown;
};

enum
{
    // An operation of the target is min or max; one is an advanced equation (21-35).
    kGLBlendEquationMinMax = 1 << 0,
    kGLBlendEquationAdvanced = 1 << 1,
};

struct GLBlendState
{
    GfxBlendState description;
    GLBlendTargetValues targets[kMaxSupportedRenderTargets];
    uint8_t blendEnabled;
};

// The whole object is the key of its cache.
struct GLDepthState
{
    uint8_t depthWrite;
    uint8_t compareFunction;
    uint16_t glCompareFunction;
};

// Starts with its description: the state cache's stencil apply reads the object as one.
struct GLStencilState
{
    GfxStencilState description;
    uint16_t frontCompare;
    uint16_t frontPass;
    uint16_t frontFail;
    uint16_t frontDepthFail;
    uint16_t backCompare;
    uint16_t backPass;
    uint16_t backFail;
    uint16_t backDepthFail;
};

typedef GfxRasterState GLRasterState;

// What the render state asks of the current render target; the framebuffer manager answers it.
// Without one the device draws into the back buffer: no placeholders, one colour target, and
// viewport and scissor go straight to GL.
class GLRenderTargetQueries
{
public:
    virtual ~GLRenderTargetQueries() {}
    // Colour attachment 0, or the depth surface, is a placeholder without storage.
    virtual bool IsColorPlaceholder() const = 0;
    virtual bool IsDepthPlaceholder() const = 0;
    virtual int GetBoundColorCount() const = 0;
    // Converts the rectangle for the current target and applies it.
    virtual void ApplyViewport(const GfxRectInt& rect) = 0;
    virtual void ApplyScissor(const GfxRectInt& rect) = 0;
};

class GLRenderState
{
public:
    GLRenderState();
    // Frees every state object.
    ~GLRenderState();
    GLRenderState(const GLRenderState&) = delete;
    GLRenderState& operator=(const GLRenderState&) = delete;

    // The cache every GL call goes through (its device capabilities are read), the device layer's
    // capabilities, and the target queries (null: none). Makes the default depth state and the
    // null blend state, then the default objects current.
    void Attach(GLStateCache& cache, const GraphicsCaps& caps);
    void SetTargetQueries(GLRenderTargetQueries* queries) { m_Target = queries; }
    bool IsAttached() const { return m_Cache != nullptr; }
    // The device layer's capabilities given to Attach (null before).
    const GraphicsCaps* GetDeviceLayerCaps() const { return m_Caps; }

    // Unique objects; null only when memory runs out.
    const GLBlendState* CreateBlendState(const GfxBlendState& description);
    const GLDepthState* CreateDepthState(const GfxDepthState& description);
    const GLStencilState* CreateStencilState(const GfxStencilState& description);
    const GLRasterState* CreateRasterState(const GfxRasterState& description);

    // A placeholder colour target applies the state with every write mask 0; a first-target write
    // mask of 0 applies the null blend state. Null is ignored.
    void SetBlendState(const GLBlendState* state);
    // A placeholder depth surface applies the default depth state instead. Null is ignored.
    void SetDepthState(const GLDepthState* state);
    void SetStencilState(const GLStencilState* state, int reference);
    // Null re-applies the caller's last state; non-zero bias offsets and the cull override replace the
    // state by the looked-up sum before it is compared.
    void SetRasterState(const GLRasterState* state, float depthBiasOffset, float slopeBiasOffset);
    // -1 removes the override; a change re-applies the current raster state at once.
    void SetCullOverride(int cullMode, float depthBiasOffset, float slopeBiasOffset);
    int GetCullOverride() const { return m_CullOverride; }

    // Front face: clockwise while the user inversion equals the per-object winding. Each call
    // issues glFrontFace only when its flag changed; ApplyFrontFace always does.
    void SetUserInvertedCulling(bool inverted);
    void SetInvertedWinding(bool inverted);
    void ApplyFrontFace();

    void SetSRGBWrite(bool enable);
    bool GetSRGBWrite() const;
    // After a render-target change: whether the target is linear (-1 unknown), then the apply step.
    void SetLinearTarget(int linear) { m_LinearTarget = linear; }
    // -1 until a target told it (and after ResetStateObjects).
    int GetLinearTarget() const { return m_LinearTarget; }
    void ApplySRGBWrite();

    void SetViewport(const GfxRectInt& rect);
    GfxRectInt GetViewport() const { return m_Viewport; }
    void SetScissorRect(const GfxRectInt& rect);
    void DisableScissor();
    bool IsScissorEnabled() const { return m_ScissorEnabled != 0; }
    GfxRectInt GetScissorRect() const { return m_Scissor; }

    // The blend barrier of non-coherent advanced blending; nothing otherwise.
    void RenderTargetBarrier();
    void SetLineSmooth(bool on);

    // A state equal to the given one (the current one for null) with all eight write masks
    // replaced; the given state itself when nothing changed.
    const GLBlendState* GetBlendStateWithMask(const GLBlendState* state, uint8_t mask);
    // The framebuffer manager's clear: makes the write masks the asked buffers need current, then
    // clears them through the state cache. The masks stay until the next state change.
    void PrepareClearState(bool clearColor, bool clearDepth, bool clearStencil, const float color[4], float depth,
                           int stencil);
    // The same clear, after which the blend, depth and stencil states that were current are current
    // again: for a clear that runs inside a draw, after the draw set its own.
    void ClearKeepingState(bool clearColor, bool clearDepth, bool clearStencil, const float color[4], float depth,
                           int stencil);

    // After the state cache forced GL to its defaults: the current objects become the defaults
    // without GL calls, stencil reference -1, winding, user inversion, cull override, sRGB and
    // scissor flags reset.
    void ResetStateObjects();

    const GLBlendState* GetCurrentBlendState() const { return m_Blend; }
    const GLDepthState* GetCurrentDepthState() const { return m_Depth; }
    const GLStencilState* GetCurrentStencilState() const { return m_Stencil; }
    const GLRasterState* GetCurrentRasterState() const { return m_Raster; }
    int GetStencilReference() const { return m_StencilReference; }
    const GLBlendState* GetNullBlendState() const { return m_NullBlend; }
    const GLDepthState* GetDefaultDepthState() const { return m_DefaultDepth; }
    size_t GetBlendStateCount() const { return m_BlendStates.size(); }
    size_t GetRasterStateCount() const { return m_RasterStates.size(); }

private:
    void ApplyBlendState(const GLBlendState* state, int colorCount);
    void ApplyDepthState(const GLDepthState* state);
    const GLDepthState* FindDepthState(uint8_t depthWrite, uint8_t compareFunction);
    const GLRasterState* FindRasterState(int32_t cullMode, int32_t depthBias, float slopeBias);
    void IssueFrontFace();
    int BoundColorCount() const;

    // Each cache: objects sorted by memcmp of their leading key bytes; each object is its own
    // allocation so that the pointers stay valid while the arrays grow.
    dynamic_array<GLBlendState*> m_BlendStates;
    dynamic_array<GLDepthState*> m_DepthStates;
    dynamic_array<GLStencilState*> m_StencilStates;
    dynamic_array<GLRasterState*> m_RasterStates;

    GLStateCache* m_Cache = nullptr;
    const GraphicsCaps* m_Caps = nullptr;
    GLRenderTargetQueries* m_Target = nullptr;

    // Current objects and the values beside them.
    const GLBlendState* m_Blend = nullptr;
    const GLDepthState* m_Depth = nullptr;
    const GLStencilState* m_Stencil = nullptr;
    const GLRasterState* m_Raster = nullptr;
    // The raster state the caller set last, before offsets and override: what they re-apply.
    const GLRasterState* m_RequestedRaster = nullptr;
    int32_t m_StencilReference = -1;
    const GLDepthState* m_DefaultDepth = nullptr;
    const GLBlendState* m_NullBlend = nullptr;
    const GLBlendState* m_DefaultBlend = nullptr;
    GLSentBlendValues m_SentBlend = {};
    const GLStencilState* m_DefaultStencil = nullptr;
    const GLRasterState* m_DefaultRaster = nullptr;

    uint8_t m_UserInvertedCulling = 0;
    uint8_t m_WorldWindingInverted = 0;
    int32_t m_CullOverride = -1;
    uint8_t m_ScissorEnabled = 0;
    GfxRectInt m_Viewport = {0, 0, 0, 0};
    GfxRectInt m_Scissor = {0, 0, 0, 0};
    uint8_t m_SRGBWriteRequested = 0;
    int32_t m_SRGBWriteApplied = -1;
    int32_t m_LinearTarget = -1;
};
