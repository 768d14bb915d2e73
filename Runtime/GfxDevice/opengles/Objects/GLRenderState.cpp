#include "Runtime/GfxDevice/opengles/Objects/GLRenderState.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLDeviceCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTranslationTables.h"

#include <cstring>
#include <new>

namespace
{
constexpr uint32_t kCoverageBufferBit = 0x8000;
constexpr int kBlendOpMin = 3;
constexpr int kBlendOpMax = 4;
constexpr int kFirstAdvancedBlendOp = 21;
constexpr int kLastAdvancedBlendOp = 35;

bool IsMinMax(int op)
{
    return op == kBlendOpMin || op == kBlendOpMax;
}

bool IsAdvanced(int op)
{
    return op >= kFirstAdvancedBlendOp && op <= kLastAdvancedBlendOp;
}

// The index of the first object whose key bytes are not below the key.
template <typename Object>
size_t LowerBound(const dynamic_array<Object*>& objects, const void* key, size_t keySize)
{
    size_t first = 0;
    size_t count = objects.size();
    while (count > 0)
    {
        const size_t half = count / 2;
        if (memcmp(objects[first + half], key, keySize) < 0)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

// The object whose leading keySize bytes equal the key; a new one made by `make` (which fills the
// key bytes and the translated values) otherwise. Null when memory runs out.
template <typename Object, typename Make>
Object* FindOrInsert(dynamic_array<Object*>& objects, const void* key, size_t keySize, Make make)
{
    const size_t index = LowerBound(objects, key, keySize);
    if (index < objects.size() && memcmp(objects[index], key, keySize) == 0)
        return objects[index];
    void* memory = ZANTH_MALLOC(kMemGfxDevice, sizeof(Object));
    if (memory == nullptr)
        return nullptr;
    memset(memory, 0, sizeof(Object));
    Object* object = new (memory) Object();
    make(*object);
    objects.insert(objects.begin() + index, object);
    return object;
}

template <typename Object>
void FreeAll(dynamic_array<Object*>& objects)
{
    for (Object* object : objects)
        ZANTH_FREE(kMemGfxDevice, object);
    objects.clear();
}

void TranslateBlendState(GLBlendState& state, const GfxBlendState& description)
{
    state.description = description;
    state.blendEnabled = (description.flags & kBlendStateSeparateMRTBlend) != 0 ? 1 : 0;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        const GfxRenderTargetBlendState& source = description.renderTarget[i];
        GLBlendTargetValues& values = state.targets[i];
        values.sourceColor = GLTranslationTables::GetBlendFactor(source.srcBlend);
        values.destinationColor = GLTranslationTables::GetBlendFactor(source.dstBlend);
        values.sourceAlpha = GLTranslationTables::GetBlendFactor(source.srcBlendAlpha);
        values.destinationAlpha = GLTranslationTables::GetBlendFactor(source.dstBlendAlpha);
        values.colorEquation = GLTranslationTables::GetBlendEquation(source.blendOp);
        values.alphaEquation = GLTranslationTables::GetBlendEquation(source.blendOpAlpha);
        values.equationFlags = 0;
        if (IsMinMax(source.blendOp) || IsMinMax(source.blendOpAlpha))
            values.equationFlags |= kGLBlendEquationMinMax;
        if (IsAdvanced(source.blendOp) || IsAdvanced(source.blendOpAlpha))
            values.equationFlags |= kGLBlendEquationAdvanced;
        // Every entry counts, used or not.
        if (values.sourceColor != GL_ONE || values.destinationColor != GL_ZERO || values.sourceAlpha != GL_ONE ||
            values.destinationAlpha != GL_ZERO || values.colorEquation != GL_FUNC_ADD ||
            values.alphaEquation != GL_FUNC_ADD)
            state.blendEnabled = 1;
    }
}

GfxBlendState DescriptionWithMask(uint8_t mask)
{
    GfxBlendState description;
    for (GfxRenderTargetBlendState& target : description.renderTarget)
        target = GfxRenderTargetBlendState();
    for (GfxRenderTargetBlendState& target : description.renderTarget)
        target.writeMask = mask;
    description.flags = 0;
    return description;
}

GLboolean MaskBit(uint8_t mask, int bit)
{
    return (mask & (1u << bit)) != 0 ? GL_TRUE : GL_FALSE;
}

bool FactorsDiffer(const GLBlendTargetValues& a, const GLBlendTargetValues& b)
{
    return a.sourceColor != b.sourceColor || a.destinationColor != b.destinationColor ||
           a.sourceAlpha != b.sourceAlpha || a.destinationAlpha != b.destinationAlpha;
}
} // namespace

GLRenderState::GLRenderState()
    : m_BlendStates(kMemGfxDevice), m_DepthStates(kMemGfxDevice), m_StencilStates(kMemGfxDevice),
      m_RasterStates(kMemGfxDevice)
{
}

GLRenderState::~GLRenderState()
{
    FreeAll(m_BlendStates);
    FreeAll(m_DepthStates);
    FreeAll(m_StencilStates);
    FreeAll(m_RasterStates);
}

void GLRenderState::Attach(GLStateCache& cache, const GraphicsCaps& caps)
{
    m_Cache = &cache;
    m_Caps = &caps;
    GfxDepthState defaultDepth;
    defaultDepth.depthWrite = 0;
    defaultDepth.depthFunc = 0;
    m_DefaultDepth = CreateDepthState(defaultDepth);
    m_NullBlend = CreateBlendState(DescriptionWithMask(0));
    m_DefaultBlend = CreateBlendState(DescriptionWithMask(15));
    GfxStencilState stencil;
    stencil.stencilEnable = 0;
    stencil.readMask = 255;
    stencil.writeMask = 255;
    stencil.front = GfxStencilFaceState{8, 0, 0, 0};
    stencil.back = GfxStencilFaceState{8, 0, 0, 0};
    m_DefaultStencil = CreateStencilState(stencil);
    m_DefaultRaster = FindRasterState(2, 0, 0.0f);
    ResetStateObjects();
}

// --- Creation ---

const GLBlendState* GLRenderState::CreateBlendState(const GfxBlendState& description)
{
    return FindOrInsert(m_BlendStates, &description, sizeof(GfxBlendState),
                        [&](GLBlendState& state) { TranslateBlendState(state, description); });
}

const GLDepthState* GLRenderState::CreateDepthState(const GfxDepthState& description)
{
    return FindDepthState(description.depthWrite, description.depthFunc);
}

const GLDepthState* GLRenderState::FindDepthState(uint8_t depthWrite, uint8_t compareFunction)
{
    GLDepthState key;
    key.depthWrite = depthWrite;
    key.compareFunction = compareFunction;
    key.glCompareFunction = static_cast<uint16_t>(GLTranslationTables::GetCompareFunction(compareFunction));
    return FindOrInsert(m_DepthStates, &key, sizeof(GLDepthState), [&](GLDepthState& state) { state = key; });
}

const GLStencilState* GLRenderState::CreateStencilState(const GfxStencilState& description)
{
    return FindOrInsert(m_StencilStates, &description, sizeof(GfxStencilState),
                        [&](GLStencilState& state)
                        {
                            state.description = description;
                            const GfxStencilFaceState& front = description.front;
                            const GfxStencilFaceState& back = description.back;
                            state.frontCompare = static_cast<uint16_t>(GLTranslationTables::GetCompareFunction(front.func));
                            state.frontPass = static_cast<uint16_t>(GLTranslationTables::GetStencilOp(front.pass));
                            state.frontFail = static_cast<uint16_t>(GLTranslationTables::GetStencilOp(front.fail));
                            state.frontDepthFail = static_cast<uint16_t>(GLTranslationTables::GetStencilOp(front.depthFail));
                            state.backCompare = static_cast<uint16_t>(GLTranslationTables::GetCompareFunction(back.func));
                            state.backPass = static_cast<uint16_t>(GLTranslationTables::GetStencilOp(back.pass));
                            state.backFail = static_cast<uint16_t>(GLTranslationTables::GetStencilOp(back.fail));
                            state.backDepthFail = static_cast<uint16_t>(GLTranslationTables::GetStencilOp(back.depthFail));
                        });
}

const GLRasterState* GLRenderState::CreateRasterState(const GfxRasterState& description)
{
    return FindRasterState(description.cullMode, description.depthBias, description.slopeScaledDepthBias);
}

const GLRasterState* GLRenderState::FindRasterState(int32_t cullMode, int32_t depthBias, float slopeBias)
{
    GfxRasterState key;
    key.cullMode = cullMode;
    key.depthBias = depthBias;
    key.slopeScaledDepthBias = slopeBias;
    return FindOrInsert(m_RasterStates, &key, sizeof(GfxRasterState), [&](GLRasterState& state) { state = key; });
}

// --- Blend ---

void GLRenderState::SetBlendState(const GLBlendState* state)
{
    if (state == nullptr)
        return;
    if (m_Target != nullptr && m_Target->IsColorPlaceholder())
        state = GetBlendStateWithMask(state, 0);
    else if (state->description.renderTarget[0].writeMask == 0)
        state = m_NullBlend;
    // Only a state that blends each target its own way reads how many targets are bound.
    const bool perTarget = state != nullptr && (state->description.flags & kBlendStateSeparateMRTBlend) != 0;
    ApplyBlendState(state, perTarget ? BoundColorCount() : 1);
}

const GLBlendState* GLRenderState::GetBlendStateWithMask(const GLBlendState* state, uint8_t mask)
{
    if (state == nullptr)
        state = m_Blend;
    if (state == nullptr)
        return nullptr;
    GfxBlendState description = state->description;
    bool changed = false;
    for (GfxRenderTargetBlendState& target : description.renderTarget)
    {
        changed = changed || target.writeMask != mask;
        target.writeMask = mask;
    }
    if (!changed)
        return state;
    const GLBlendState* found = CreateBlendState(description);
    return found != nullptr ? found : state;
}

namespace
{
// One target's colour mask, factors and equations where they changed from the old state's (all of
// them where the old state did not blend or the per-target flag changed) and, for the calls of all
// targets, from what GL holds for all of them; the per-target calls with its index, which leave what
// GL holds for all targets unknown.
template <bool perTarget>
inline void ApplyTargetBlend(GLEntryPoints& gl, const GraphicsCaps* caps, const GLBlendState& state,
                             const GLBlendState* old, int i, bool separateChanged, bool oldBlending,
                             GLSentBlendValues& sent)
{
    const GLBlendTargetValues& values = state.targets[i];
    const uint8_t mask = state.description.renderTarget[i].writeMask;
    const bool maskChanged = old == nullptr || old->description.renderTarget[i].writeMask != mask;
    const GLuint index = static_cast<GLuint>(i);
    if (maskChanged || separateChanged)
    {
        if (perTarget)
            gl.glColorMaski(index, MaskBit(mask, 3), MaskBit(mask, 2), MaskBit(mask, 1), MaskBit(mask, 0));
        else
            gl.glColorMask(MaskBit(mask, 3), MaskBit(mask, 2), MaskBit(mask, 1), MaskBit(mask, 0));
    }
    if (!oldBlending || separateChanged || FactorsDiffer(values, old->targets[i]))
    {
        if (perTarget)
        {
            gl.glBlendFuncSeparatei(index, values.sourceColor, values.destinationColor, values.sourceAlpha,
                                    values.destinationAlpha);
            sent.factorsKnown = false;
        }
        else if (!sent.factorsKnown || FactorsDiffer(values, sent.values))
        {
            gl.glBlendFuncSeparate(values.sourceColor, values.destinationColor, values.sourceAlpha,
                                   values.destinationAlpha);
            sent.values.sourceColor = values.sourceColor;
            sent.values.destinationColor = values.destinationColor;
            sent.values.sourceAlpha = values.sourceAlpha;
            sent.values.destinationAlpha = values.destinationAlpha;
            sent.factorsKnown = true;
        }
    }
    if (oldBlending && !separateChanged && values.colorEquation == old->targets[i].colorEquation &&
        values.alphaEquation == old->targets[i].alphaEquation)
        return;
    // The same equations and flags make the same call (or none).
    if (!perTarget && sent.equationsKnown && values.colorEquation == sent.values.colorEquation &&
        values.alphaEquation == sent.values.alphaEquation && values.equationFlags == sent.values.equationFlags)
        return;
    // Separate equations by default; advanced ones take the single form where the driver has them
    // and none otherwise; min and max need their capability.
    int mode = 2;
    if ((values.equationFlags & kGLBlendEquationAdvanced) != 0)
        mode = caps->hasBlendAdvanced ? 1 : 0;
    if (!caps->hasBlendMinMax && (values.equationFlags & kGLBlendEquationMinMax) != 0)
        mode = 0;
    if (mode == 0)
        return;
    if (perTarget)
    {
        if (mode == 2)
            gl.glBlendEquationSeparatei(index, values.colorEquation, values.alphaEquation);
        else
            gl.glBlendEquationi(index, values.colorEquation);
        sent.equationsKnown = false;
        return;
    }
    if (mode == 2)
        gl.glBlendEquationSeparate(values.colorEquation, values.alphaEquation);
    else
        gl.glBlendEquation(values.colorEquation);
    sent.values.colorEquation = values.colorEquation;
    sent.values.alphaEquation = values.alphaEquation;
    sent.values.equationFlags = values.equationFlags;
    sent.equationsKnown = true;
}

// The targets of a per-target state, as many as are bound (at least one), out of line: most states
// blend every target alike.
[[gnu::noinline]] void ApplyPerTargetBlends(GLEntryPoints& gl, const GraphicsCaps* caps, const GLBlendState& state,
                                            const GLBlendState* old, int colorCount, bool separateChanged,
                                            bool oldBlending, GLSentBlendValues& sent)
{
    const int targetCount = colorCount < 1 ? 1 : colorCount;
    for (int i = 0; i < targetCount && i < kMaxSupportedRenderTargets; ++i)
        ApplyTargetBlend<true>(gl, caps, state, old, i, separateChanged, oldBlending, sent);
}
} // namespace

void GLRenderState::ApplyBlendState(const GLBlendState* state, int colorCount)
{
    const GLBlendState* old = m_Blend;
    if (state == nullptr || state == old)
        return;
    m_Blend = state;
    const uint32_t newFlags = state->description.flags;
    const bool separateChanged =
        old == nullptr || ((newFlags ^ old->description.flags) & kBlendStateSeparateMRTBlend) != 0;
    const bool oldBlending = old != nullptr && old->blendEnabled != 0;

    if (state->blendEnabled == 0)
    {
        if (oldBlending)
            m_Cache->Disable(kGLCapBlend);
        const uint8_t mask0 = state->description.renderTarget[0].writeMask;
        const bool mask0Changed = old == nullptr || old->description.renderTarget[0].writeMask != mask0;
        if (mask0Changed || separateChanged)
            m_Cache->gl.glColorMask(MaskBit(mask0, 3), MaskBit(mask0, 2), MaskBit(mask0, 1), MaskBit(mask0, 0));
    }
    else
    {
        if (!oldBlending)
            m_Cache->Enable(kGLCapBlend);
        if ((newFlags & kBlendStateSeparateMRTBlend) != 0)
            ApplyPerTargetBlends(m_Cache->gl, m_Caps, *state, old, colorCount, separateChanged, oldBlending,
                                 m_SentBlend);
        else
            ApplyTargetBlend<false>(m_Cache->gl, m_Caps, *state, old, 0, separateChanged, oldBlending, m_SentBlend);
    }
    if ((newFlags & kBlendStateAlphaToCoverage) != 0)
        m_Cache->Enable(kGLCapSampleAlphaToCoverage);
    else
        m_Cache->Disable(kGLCapSampleAlphaToCoverage);
}

int GLRenderState::BoundColorCount() const
{
    return m_Target != nullptr ? m_Target->GetBoundColorCount() : 1;
}

// --- Depth and stencil ---

void GLRenderState::SetDepthState(const GLDepthState* state)
{
    if (state == nullptr)
        return;
    if (m_Target != nullptr && m_Target->IsDepthPlaceholder())
        state = m_DefaultDepth;
    ApplyDepthState(state);
}

void GLRenderState::ApplyDepthState(const GLDepthState* state)
{
    const GLDepthState* old = m_Depth;
    if (state == nullptr || state == old)
        return;
    m_Depth = state;
    // A test that always passes and writes nothing leaves the depth buffer out of the drawing, so
    // the test is switched off: software rasterisers then skip the depth stage of every fragment
    // (a full-target copy quad draws about a tenth faster on one). The stencil test is untouched:
    // a disabled depth test passes, as an always-passing one does.
    if (state->glCompareFunction == GL_ALWAYS && state->depthWrite == 0)
        m_Cache->Disable(kGLCapDepthTest);
    else
        m_Cache->Enable(kGLCapDepthTest);
    if (old == nullptr || old->compareFunction != state->compareFunction)
        m_Cache->gl.glDepthFunc(state->glCompareFunction);
    if (old == nullptr || old->depthWrite != state->depthWrite)
        m_Cache->gl.glDepthMask(state->depthWrite != 0 ? GL_TRUE : GL_FALSE);
}

void GLRenderState::SetStencilState(const GLStencilState* state, int reference)
{
    if (state == nullptr || (state == m_Stencil && reference == m_StencilReference))
        return;
    m_Stencil = state;
    m_StencilReference = reference;
    m_Cache->SetStencilState(&state->description, reference);
}

// --- Raster and front face ---

void GLRenderState::SetRasterState(const GLRasterState* state, float depthBiasOffset, float slopeBiasOffset)
{
    if (state == nullptr)
        state = m_RequestedRaster;
    if (state == nullptr)
        return;
    m_RequestedRaster = state;
    if (depthBiasOffset != 0.0f || slopeBiasOffset != 0.0f)
    {
        // The sum is truncated: a bias of 1 with an offset of 0.5 stays 1.
        const int32_t bias = static_cast<int32_t>(static_cast<float>(state->depthBias) + depthBiasOffset);
        const GLRasterState* biased =
            FindRasterState(state->cullMode, bias, state->slopeScaledDepthBias + slopeBiasOffset);
        if (biased != nullptr)
            state = biased;
    }
    if (m_CullOverride != -1)
    {
        const GLRasterState* overridden = FindRasterState(m_CullOverride, state->depthBias, state->slopeScaledDepthBias);
        if (overridden != nullptr)
            state = overridden;
    }
    const GLRasterState* old = m_Raster;
    if (state == old)
        return;
    m_Raster = state;
    if (old == nullptr || old->cullMode != state->cullMode)
        m_Cache->SetCullMode(state->cullMode);
    const float bias = static_cast<float>(state->depthBias);
    if (old != nullptr && static_cast<float>(old->depthBias) == bias &&
        old->slopeScaledDepthBias == state->slopeScaledDepthBias)
        return;
    m_Cache->gl.glPolygonOffset(state->slopeScaledDepthBias, bias);
    if (bias == 0.0f && state->slopeScaledDepthBias == 0.0f)
        m_Cache->Disable(kGLCapPolygonOffsetFill);
    else
        m_Cache->Enable(kGLCapPolygonOffsetFill);
}

void GLRenderState::SetCullOverride(int cullMode, float depthBiasOffset, float slopeBiasOffset)
{
    if (cullMode == m_CullOverride)
        return;
    m_CullOverride = cullMode;
    // From the caller's state, not the current object: that one already holds the previous
    // override and the bias offsets, which would stay (or be added twice).
    SetRasterState(m_RequestedRaster, depthBiasOffset, slopeBiasOffset);
}

void GLRenderState::SetUserInvertedCulling(bool inverted)
{
    const uint8_t value = inverted ? 1 : 0;
    if (value == m_UserInvertedCulling)
        return;
    m_UserInvertedCulling = value;
    IssueFrontFace();
}

void GLRenderState::SetInvertedWinding(bool inverted)
{
    const uint8_t value = inverted ? 1 : 0;
    if (value == m_WorldWindingInverted)
        return;
    m_WorldWindingInverted = value;
    IssueFrontFace();
}

void GLRenderState::ApplyFrontFace()
{
    IssueFrontFace();
}

void GLRenderState::IssueFrontFace()
{
    m_Cache->gl.glFrontFace(m_UserInvertedCulling == m_WorldWindingInverted ? GL_CW : GL_CCW);
}

// --- sRGB write ---

void GLRenderState::SetSRGBWrite(bool enable)
{
    m_SRGBWriteRequested = enable ? 1 : 0;
    ApplySRGBWrite();
}

bool GLRenderState::GetSRGBWrite() const
{
    return m_Caps->hasSRGBReadWrite && m_Cache->GetDeviceCaps()->hasSRGBWriteControl && m_SRGBWriteRequested != 0;
}

void GLRenderState::ApplySRGBWrite()
{
    if (!m_Caps->hasSRGBReadWrite)
        return;
    // The device layer's rule against sRGB writes into linear targets is off on this device, so
    // the linear-target flag never lowers the request.
    const int32_t effective = m_SRGBWriteRequested;
    if (effective == m_SRGBWriteApplied)
        return;
    if (m_Cache->GetDeviceCaps()->hasSRGBWriteControl)
    {
        if (effective != 0)
            m_Cache->Enable(kGLCapFramebufferSRGB);
        else
            m_Cache->Disable(kGLCapFramebufferSRGB);
    }
    m_SRGBWriteApplied = effective;
}

// --- Viewport, scissor and the small switches ---

void GLRenderState::SetViewport(const GfxRectInt& rect)
{
    m_Viewport = rect;
    if (m_Target != nullptr)
        m_Target->ApplyViewport(rect);
    else
        m_Cache->gl.glViewport(rect.x, rect.y, rect.width, rect.height);
}

void GLRenderState::SetScissorRect(const GfxRectInt& rect)
{
    if (m_ScissorEnabled == 0)
    {
        m_Cache->Enable(kGLCapScissorTest);
        m_ScissorEnabled = 1;
    }
    m_Scissor = rect;
    if (m_Target != nullptr)
        m_Target->ApplyScissor(rect);
    else
        m_Cache->gl.glScissor(rect.x, rect.y, rect.width, rect.height);
}

void GLRenderState::DisableScissor()
{
    if (m_ScissorEnabled == 0)
        return;
    m_Cache->Disable(kGLCapScissorTest);
    m_ScissorEnabled = 0;
}

void GLRenderState::RenderTargetBarrier()
{
    if (m_Caps->hasBlendAdvanced && !m_Caps->hasBlendAdvancedCoherent && m_Cache->gl.glBlendBarrier != nullptr)
        m_Cache->gl.glBlendBarrier();
}

void GLRenderState::SetLineSmooth(bool on)
{
    if (!m_Cache->GetDeviceCaps()->hasPolygonMode)
        return;
    if (on)
        m_Cache->Enable(kGLCapLineSmooth);
    else
        m_Cache->Disable(kGLCapLineSmooth);
}

// --- Clears and reset ---

void GLRenderState::PrepareClearState(bool clearColor, bool clearDepth, bool clearStencil, const float color[4],
                                      float depth, int stencil)
{
    GLbitfield flags = 0;
    if (clearColor)
    {
        ApplyBlendState(GetBlendStateWithMask(m_Blend, 15), 1);
        flags |= GL_COLOR_BUFFER_BIT;
        if (m_Cache->GetDeviceCaps()->hasCoverageSample)
            flags |= kCoverageBufferBit;
    }
    if (clearDepth)
    {
        if (m_Depth != nullptr && m_Depth->depthWrite == 0)
            ApplyDepthState(FindDepthState(1, m_Depth->compareFunction));
        flags |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearStencil)
    {
        const GLStencilState* state = m_Stencil;
        if (state != nullptr && state->description.writeMask != 255)
        {
            GfxStencilState description = state->description;
            description.writeMask = 255;
            const GLStencilState* writing = CreateStencilState(description);
            if (writing != nullptr)
                state = writing;
        }
        SetStencilState(state, m_StencilReference);
        flags |= GL_STENCIL_BUFFER_BIT;
    }
    m_Cache->Clear(flags, color, false, depth, stencil);
}

void GLRenderState::ClearKeepingState(bool clearColor, bool clearDepth, bool clearStencil, const float color[4],
                                      float depth, int stencil)
{
    const GLBlendState* blend = m_Blend;
    const GLDepthState* depthState = m_Depth;
    const GLStencilState* stencilState = m_Stencil;
    const int reference = m_StencilReference;
    PrepareClearState(clearColor, clearDepth, clearStencil, color, depth, stencil);
    if (blend != nullptr)
        ApplyBlendState(blend, BoundColorCount());
    ApplyDepthState(depthState);
    SetStencilState(stencilState, reference);
}

void GLRenderState::ResetStateObjects()
{
    m_StencilReference = -1;
    m_WorldWindingInverted = 0;
    m_SRGBWriteRequested = 0;
    m_SRGBWriteApplied = -1;
    m_LinearTarget = -1;
    m_Depth = m_DefaultDepth;
    m_Blend = m_DefaultBlend;
    // GL's factors and equations are whatever the reset left.
    m_SentBlend = {};
    m_Stencil = m_DefaultStencil;
    m_Raster = m_DefaultRaster;
    m_RequestedRaster = m_DefaultRaster;
    m_ScissorEnabled = 0;
    // The device layer's reset clears the user inversion and the cull override with it.
    m_UserInvertedCulling = 0;
    m_CullOverride = -1;
}
