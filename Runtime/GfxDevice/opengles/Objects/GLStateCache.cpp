#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContext.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"

#include <cstring>
#include <new>

namespace
{
constinit GLStateCache* g_StateCache = nullptr;
constexpr uint32_t kUnknownBinding = 0xFFFFFFFF;
constexpr uint32_t kMatrixDirtyBits = 0x7;

bool CacheHasExtension(void* cache, const char* name)
{
    return static_cast<const GLStateCache*>(cache)->HasExtension(name);
}

// Whether name is one entry of a space-separated list: an occurrence that starts the text or
// follows a space and ends the text or precedes one. A longer entry containing it earlier in the
// list must not hide a later exact entry, so every occurrence is tried.
bool ListContainsEntry(const char* list, const char* name)
{
    const size_t length = strlen(name);
    if (length == 0)
        return false;
    for (const char* found = strstr(list, name); found != nullptr; found = strstr(found + 1, name))
    {
        const bool starts = found == list || found[-1] == ' ';
        const char end = found[length];
        if (starts && (end == '\0' || end == ' '))
            return true;
    }
    return false;
}
} // namespace

int GLStateCache::ContextLevel() const
{
    return m_Caps != nullptr ? m_Caps->contextLevel : 0;
}

void GLStateCache::LoadEntryPoints(int contextLevel)
{
    // A new table may reach another driver: its list is asked again.
    ForgetExtensions();
    LoadGLEntryPoints(gl, contextLevel, &CacheHasExtension, this);
}

void GLStateCache::ForgetExtensions()
{
    m_ExtensionList.clear();
    m_ExtensionListForm = kExtensionListNone;
}

bool GLStateCache::KeepExtensionList() const
{
    const int form = ContextLevel() == kGLContextLevelES20 ? kExtensionListString : kExtensionListIndexed;
    if (m_ExtensionListForm == form)
        return true;
    // Until the entry points that read the list are loaded there is nothing to keep: the next query
    // asks again.
    if (form == kExtensionListString)
    {
        if (gl.glGetString == nullptr)
            return false;
        const GLubyte* list = gl.glGetString(GL_EXTENSIONS);
        m_ExtensionList.clear();
        if (list != nullptr)
            m_ExtensionList = reinterpret_cast<const char*>(list);
    }
    else
    {
        if (gl.glGetIntegerv == nullptr || gl.glGetStringi == nullptr)
            return false;
        GLint count = 0;
        gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        m_ExtensionList.clear();
        for (GLint i = 0; i < count; ++i)
        {
            const GLubyte* entry = gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
            m_ExtensionList += ' ';
            if (entry != nullptr)
                m_ExtensionList += reinterpret_cast<const char*>(entry);
        }
    }
    m_ExtensionListForm = form;
    return true;
}

bool GLStateCache::HasExtension(const char* name) const
{
    if (m_ExtensionsDisabled || name == nullptr || !KeepExtensionList())
        return false;
    return ListContainsEntry(m_ExtensionList.c_str(), name);
}

LabelledString GLStateCache::GetExtensionString() const
{
    if (!KeepExtensionList())
        return LabelledString();
    return m_ExtensionList;
}

GLStateCache* GetGLStateCache()
{
    return g_StateCache;
}

GLStateCache::GLStateCache()
    : m_Framebuffers{{0, kGLDeletedContext}, {0, kGLDeletedContext}},
      m_VertexArray{0, kGLDeletedContext},
      m_DefaultVertexArray{0, kGLDeletedContext}
{
    for (int& dimension : m_TextureDimensions)
        dimension = 2;
    void* memory = ZANTH_MALLOC(kMemGfxDevice, sizeof(GLTranslationTables));
    m_Tables = memory != nullptr ? new (memory) GLTranslationTables() : nullptr;
}

GLStateCache::~GLStateCache()
{
    Destroy();
}

void GLStateCache::Destroy()
{
    if (m_Tables != nullptr)
    {
        m_Tables->~GLTranslationTables();
        ZANTH_FREE(kMemGfxDevice, m_Tables);
        m_Tables = nullptr;
    }
    if (g_StateCache == this)
        g_StateCache = nullptr;
}

void GLStateCache::Init(GraphicsCaps& caps, GLDeviceCaps& glCaps, int& contextLevel, const GLDetectionOptions& options)
{
    m_OwningContext = GetCurrentGLXContextHandle();
    g_StateCache = this;
    m_Caps = &glCaps;
    m_GraphicsCaps = &caps;
    glCaps.contextLevel = contextLevel;
    m_ExtensionsDisabled = options.noExtensions;
    LoadEntryPoints(contextLevel);
    DetectGLCapabilities(*this, caps, glCaps, contextLevel, options);
    if (m_Tables != nullptr)
        m_Tables->Build(caps, glCaps, contextLevel);
}

int GLStateCache::GetInteger(GLenum name) const
{
    GLint value = 0;
    gl.glGetIntegerv(name, &value);
    return value;
}

void GLStateCache::Submit(int kind)
{
    if (kind == 0)
        gl.glFlush();
    else if (kind == 1)
        gl.glFinish();
    else
        return;
    m_RoomBeforeSubmit = kSubmitAfterDrawnElements;
}

uint32_t GLStateCache::NameForGL(uint32_t name, uintptr_t context) const
{
    if (name == 0)
        return 0;
    return context == m_OwningContext ? name : kGLInvalidName;
}

void GLStateCache::Invalidate(const GLContextDataMap& contexts)
{
    m_Valid = false;
    const GLDeviceCaps& caps = *m_Caps;
    const GraphicsCaps& graphicsCaps = *m_GraphicsCaps;
    const int level = caps.contextLevel;
    const bool core = level >= kGLContextLevelGL32 && level <= kGLContextLevelGL45;

    m_OwningContext = GetCurrentGLXContextHandle();
    m_EnableBits = 0;
    // Clear values are the context's own: the next clear sends them.
    m_ClearValuesKnown = 0;

    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    gl.glDisable(GL_STENCIL_TEST);
    gl.glDisable(GL_POLYGON_OFFSET_FILL);
    gl.glDisable(GL_SCISSOR_TEST);
    if (caps.hasSRGBWriteControl)
        gl.glDisable(GL_FRAMEBUFFER_SRGB);

    gl.glEnable(GL_DITHER);
    m_EnableBits |= 1u << kGLCapDither;
    if (core && graphicsCaps.hasMultiSample)
    {
        gl.glEnable(GL_MULTISAMPLE);
        m_EnableBits |= 1u << kGLCapMultisample;
    }
    if (caps.hasSeamlessCubemap)
    {
        gl.glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
        m_EnableBits |= 1u << kGLCapTextureCubeMapSeamless;
    }

    gl.glDepthMask(GL_FALSE);
    gl.glEnable(GL_DEPTH_TEST);
    m_EnableBits |= 1u << kGLCapDepthTest;
    gl.glDepthFunc(GL_ALWAYS);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);

    for (GLenum face : {GLenum(GL_FRONT), GLenum(GL_BACK)})
    {
        gl.glStencilFuncSeparate(face, GL_ALWAYS, 0, 255);
        gl.glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    gl.glStencilMask(255);
    m_Stencil = nullptr;
    m_StencilApplied = false;

    m_CullMode = 2;
    gl.glCullFace(GL_BACK);
    gl.glEnable(GL_CULL_FACE);
    m_EnableBits |= 1u << kGLCapCullFace;
    gl.glFrontFace(GL_CW);

    if (caps.hasPolygonMode)
    {
        gl.glDisable(GL_POLYGON_OFFSET_LINE);
        gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }

    const int units = graphicsCaps.maxTexUnits < kGLMaxTextureUnits ? graphicsCaps.maxTexUnits : kGLMaxTextureUnits;
    for (uint32_t& sampler : m_Samplers)
        sampler = kUnknownBinding;
    if (caps.hasSamplerObjects)
    {
        for (int unit = 0; unit < units; ++unit)
        {
            gl.glBindSampler(static_cast<GLuint>(unit), 0);
            m_Samplers[unit] = 0;
        }
    }

    for (uint32_t& buffer : m_Buffers)
        buffer = kUnknownBinding;
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (caps.hasDrawIndirect)
        gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    if (caps.hasCopyBuffer)
    {
        gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    if (caps.hasUniformBuffers)
        ResetIndexedBuffers(m_UniformBuffers, GL_UNIFORM_BUFFER, caps.maxUniformBufferBindings);
    m_PatchVertices = -1;
    if (graphicsCaps.hasComputeShaders)
    {
        ResetIndexedBuffers(m_StorageBuffers, GL_SHADER_STORAGE_BUFFER, caps.maxShaderStorageBufferBindings);
        ResetIndexedBuffers(m_AtomicCounterBuffers, GL_ATOMIC_COUNTER_BUFFER, caps.maxAtomicCounterBufferBindings);
        gl.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    }

    m_Program = 0;
    m_ProgramHasTessellation = 0;
    gl.glUseProgram(0);

    m_ActiveUnit = -1;
    for (int unit = units - 1; unit >= 0; --unit)
    {
        m_Textures[unit] = 0;
        gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        m_TextureDimensions[unit] = 2;
    }
    if (units > 0)
        m_ActiveUnit = 0;

    if (level >= kGLContextLevelES30)
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    m_Framebuffers[kGLFramebufferSlotDraw] = {kUnknownBinding, kGLNoContext};
    BindFramebuffer(kGLFramebufferSlotDraw, contexts.GetCurrentBackBufferFramebuffer());
    m_Framebuffers[kGLFramebufferSlotRead] = {kUnknownBinding, kGLNoContext};
    BindFramebuffer(kGLFramebufferSlotRead, {0, kGLDeletedContext});

    m_DefaultVertexArray = contexts.GetCurrentDefaultVertexArray();
    if (caps.hasVertexArrayObject)
    {
        m_VertexArray = {kUnknownBinding, kGLNoContext};
        BindVertexArray(m_DefaultVertexArray);
    }

    for (int index = 0; index < caps.maxVertexAttributes; ++index)
    {
        m_EnabledAttributes &= ~(1u << index);
        gl.glDisableVertexAttribArray(static_cast<GLuint>(index));
    }
    m_EnabledAttributes = 0;
    // What remembered the attribute shadow by its write count (a vertex-input memo) must not take
    // the defaults for the state it saw; the element-array shadow is unknown too.
    CountVertexAttributeWrite();
    for (GLVertexAttributeCacheEntry& entry : m_Attributes)
        entry = {0, 0, 0, 0};

    m_Valid = true;
}

void GLStateCache::ResetIndexedBuffers(uint32_t* slots, GLenum target, int count)
{
    for (int i = 0; i < count; ++i)
    {
        slots[i] = kUnknownBinding;
        gl.glBindBufferBase(target, static_cast<GLuint>(i), 0);
    }
}

void GLStateCache::SetActiveTextureUnit(int unit)
{
    if (m_Valid && m_ActiveUnit == unit)
        return;
    m_ActiveUnit = unit;
    gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

void GLStateCache::BindTexture(uint32_t name, int dimension)
{
    if (m_Valid && m_Textures[m_ActiveUnit] == name)
        return;
    gl.glBindTexture(m_Tables->GetTarget(dimension), name);
    m_Textures[m_ActiveUnit] = name;
    m_TextureDimensions[m_ActiveUnit] = dimension;
}

void GLStateCache::BindSampler(int unit, uint32_t sampler)
{
    if (m_Valid && m_Samplers[unit] == sampler)
        return;
    m_Samplers[unit] = sampler;
    gl.glBindSampler(static_cast<GLuint>(unit), sampler);
}

void GLStateCache::BindBufferSlot(int slot, GLenum target, uint32_t name)
{
    if (m_Valid && m_Buffers[slot] == name)
        return;
    m_Buffers[slot] = name;
    gl.glBindBuffer(target, name);
    if (slot == 0 && m_MatrixDirtyFlags != nullptr)
        *m_MatrixDirtyFlags |= kMatrixDirtyBits | kGLDirtyVertexInput;
}

void GLStateCache::BindBuffer(uint32_t name, int bufferTarget)
{
    // Buffers are rewritten through one target; Mali drivers need the buffer's own target.
    if (!m_Caps->isMaliCopy)
        bufferTarget = m_Caps->bufferUpdateTarget;
    BindBufferSlot(bufferTarget, m_Tables->GetBufferTarget(bufferTarget), name);
}

void GLStateCache::BindArrayBuffer(uint32_t name) { BindBufferSlot(1, GL_ARRAY_BUFFER, name); }
void GLStateCache::BindCopyReadBuffer(uint32_t name) { BindBufferSlot(3, GL_COPY_READ_BUFFER, name); }
void GLStateCache::BindDispatchIndirectBuffer(uint32_t name) { BindBufferSlot(4, GL_DISPATCH_INDIRECT_BUFFER, name); }
void GLStateCache::BindDrawIndirectBuffer(uint32_t name) { BindBufferSlot(5, GL_DRAW_INDIRECT_BUFFER, name); }

void GLStateCache::BindIndexedBuffer(uint32_t* slots, GLenum target, int index, uint32_t name)
{
    if (m_Valid && slots[index] == name)
        return;
    slots[index] = name;
    gl.glBindBufferBase(target, static_cast<GLuint>(index), name);
}

void GLStateCache::BindUniformBufferBase(int index, uint32_t name)
{
    BindIndexedBuffer(m_UniformBuffers, GL_UNIFORM_BUFFER, index, name);
}
void GLStateCache::BindTransformFeedbackBufferBase(int index, uint32_t name)
{
    BindIndexedBuffer(m_TransformFeedbackBuffers, GL_TRANSFORM_FEEDBACK_BUFFER, index, name);
}
void GLStateCache::BindShaderStorageBufferBase(int index, uint32_t name)
{
    BindIndexedBuffer(m_StorageBuffers, GL_SHADER_STORAGE_BUFFER, index, name);
}
void GLStateCache::BindAtomicCounterBufferBase(int index, uint32_t name)
{
    BindIndexedBuffer(m_AtomicCounterBuffers, GL_ATOMIC_COUNTER_BUFFER, index, name);
}

GLVertexArrayHandle GLStateCache::CreateVertexArray()
{
    GLuint name = 0;
    gl.glGenVertexArrays(1, &name);
    return {name, m_OwningContext};
}

void GLStateCache::DeleteVertexArray(GLVertexArrayHandle& handle)
{
    const GLuint name = NameForGL(handle.name, handle.context);
    gl.glDeleteVertexArrays(1, &name);
    handle = {0, kGLDeletedContext};
}

void GLStateCache::BindVertexArray(GLVertexArrayHandle handle)
{
    if (m_Valid && ((handle.name == 0 && m_VertexArray.name == 0) || handle == m_VertexArray))
        return;
    m_VertexArray = handle;
    gl.glBindVertexArray(NameForGL(handle.name, handle.context));
}

bool GLStateCache::IsVertexArray(GLVertexArrayHandle handle)
{
    return gl.glIsVertexArray(NameForGL(handle.name, handle.context)) != 0;
}

void GLStateCache::Enable(int capability)
{
    const uint32_t bit = 1u << capability;
    if (m_Valid && (m_EnableBits & bit) != 0)
        return;
    m_EnableBits |= bit;
    gl.glEnable(GLTranslationTables::GetCapability(capability));
}

void GLStateCache::Disable(int capability)
{
    const uint32_t bit = 1u << capability;
    if (m_Valid && (m_EnableBits & bit) == 0)
        return;
    m_EnableBits &= ~bit;
    gl.glDisable(GLTranslationTables::GetCapability(capability));
}

void GLStateCache::SetCullMode(int mode)
{
    if (m_Valid && m_CullMode == mode)
        return;
    m_CullMode = mode;
    if (mode == 1 || mode == 2)
    {
        gl.glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
        Enable(kGLCapCullFace);
    }
    else if (mode == 0)
        Disable(kGLCapCullFace);
}

void GLStateCache::SetPatchVertices(int count)
{
    if (m_Valid && m_PatchVertices == count)
        return;
    m_PatchVertices = count;
    gl.glPatchParameteri(GL_PATCH_VERTICES, count);
}

void GLStateCache::SetStencilState(const GfxStencilState* description, int reference)
{
    if (m_StencilApplied && m_Stencil == description && m_StencilReference == reference)
        return;
    m_Stencil = description;
    m_StencilReference = reference;
    m_StencilApplied = true;
    if (description->stencilEnable != 0)
        Enable(kGLCapStencilTest);
    else
        Disable(kGLCapStencilTest);
    const GfxStencilFaceState& front = description->front;
    gl.glStencilFuncSeparate(GL_FRONT, GLTranslationTables::GetCompareFunction(front.func), reference,
                             description->readMask);
    gl.glStencilOpSeparate(GL_FRONT, GLTranslationTables::GetStencilOp(front.fail),
                           GLTranslationTables::GetStencilOp(front.depthFail), GLTranslationTables::GetStencilOp(front.pass));
    const GfxStencilFaceState& back = description->back;
    gl.glStencilFuncSeparate(GL_BACK, GLTranslationTables::GetCompareFunction(back.func), reference,
                             description->readMask);
    gl.glStencilOpSeparate(GL_BACK, GLTranslationTables::GetStencilOp(back.fail),
                           GLTranslationTables::GetStencilOp(back.depthFail), GLTranslationTables::GetStencilOp(back.pass));
    gl.glStencilMask(description->writeMask);
}

GLFramebufferHandle GLStateCache::GenFramebuffer()
{
    GLuint name = 0;
    gl.glGenFramebuffers(1, &name);
    return {name, GetCurrentGLXContextHandle()};
}

void GLStateCache::BindFramebuffer(int slot, GLFramebufferHandle handle)
{
    const GLFramebufferHandle held = m_Framebuffers[slot];
    if ((handle.name == 0 && held.name == 0) || handle == held)
        return;
    const GLenum target = m_Tables->GetTarget(slot);
    if (target == GL_FRAMEBUFFER)
    {
        m_Framebuffers[kGLFramebufferSlotDraw] = handle;
        m_Framebuffers[kGLFramebufferSlotRead] = handle;
    }
    else
        m_Framebuffers[slot] = handle;
    uint32_t name = handle.name;
    if (name != 0 && handle.context != GetCurrentGLXContextHandle())
        name = kGLInvalidName;
    gl.glBindFramebuffer(target, name);
}

void GLStateCache::DeleteFramebuffer(GLFramebufferHandle& handle, GLFramebufferHandle replacement)
{
    if (handle.name == 0 || (handle.name == kUnknownBinding && handle.context == kGLNoContext))
        return;
    if (replacement == handle)
        replacement = {0, kGLDeletedContext};
    for (int slot = 0; slot < 2; ++slot)
        if (m_Framebuffers[slot] == handle)
            BindFramebuffer(slot, replacement);
    const GLuint name = handle.context == GetCurrentGLXContextHandle() ? handle.name : kGLInvalidName;
    gl.glDeleteFramebuffers(1, &name);
    handle = {kUnknownBinding, kGLNoContext};
}

bool GLStateCache::CheckFramebufferComplete(GLFramebufferHandle handle)
{
    const GLFramebufferHandle previous = m_Framebuffers[kGLFramebufferSlotDraw];
    BindFramebuffer(kGLFramebufferSlotDraw, handle);
    const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    BindFramebuffer(kGLFramebufferSlotDraw, previous);
    return status == GL_FRAMEBUFFER_COMPLETE;
}

void GLStateCache::BlitFramebuffer(GLFramebufferHandle source, int readBufferIndex, GLFramebufferHandle destination,
                                   GLFramebufferHandle intermediate, const GLBlitRect& sourceRect,
                                   const GLBlitRect& destinationRect, int blitMask)
{
    // GL_SCALED_RESOLVE_NICEST_EXT: resolve and scale in one blit.
    constexpr GLenum kScaledResolveNicest = 0x90BB;
    const GLFramebufferHandle previousDraw = m_Framebuffers[kGLFramebufferSlotDraw];
    const GLFramebufferHandle previousRead = m_Framebuffers[kGLFramebufferSlotRead];
    BindFramebuffer(kGLFramebufferSlotDraw, source);
    const bool multisampled = GetInteger(GL_SAMPLES) != 0;

    const bool sameSize =
        sourceRect.width == destinationRect.width && sourceRect.height == destinationRect.height;
    GLenum filter = GL_NEAREST;
    bool twoPasses = false;
    if (!sameSize)
    {
        if (!multisampled)
            filter = GL_LINEAR;
        else if (m_Caps->hasBlitScaled)
            filter = kScaledResolveNicest;
        else
        {
            filter = GL_LINEAR;
            twoPasses = true;
        }
    }
    const GLbitfield mask = GLTranslationTables::GetBlitMask(blitMask);

    const GLint previousReadBuffer = GetInteger(GL_READ_BUFFER);
    BindFramebuffer(kGLFramebufferSlotRead, source);
    if (readBufferIndex != 1)
        gl.glReadBuffer(GLTranslationTables::GetReadBuffer(source.name != 0 ? readBufferIndex : 2));

    if (twoPasses)
    {
        BindFramebuffer(kGLFramebufferSlotDraw, intermediate);
        gl.glBlitFramebuffer(sourceRect.x, sourceRect.y, sourceRect.x + sourceRect.width, sourceRect.y + sourceRect.height,
                             sourceRect.x, sourceRect.y, sourceRect.x + sourceRect.width, sourceRect.y + sourceRect.height,
                             mask, GL_NEAREST);
        BindFramebuffer(kGLFramebufferSlotRead, intermediate);
    }
    BindFramebuffer(kGLFramebufferSlotDraw, destination);
    gl.glBlitFramebuffer(sourceRect.x, sourceRect.y, sourceRect.x + sourceRect.width, sourceRect.y + sourceRect.height,
                         destinationRect.x, destinationRect.y, destinationRect.x + destinationRect.width,
                         destinationRect.y + destinationRect.height, mask, filter);

    BindFramebuffer(kGLFramebufferSlotRead, previousRead);
    if (readBufferIndex != 1)
        gl.glReadBuffer(static_cast<GLenum>(previousReadBuffer));
    BindFramebuffer(kGLFramebufferSlotDraw, previousDraw);
}

void GLStateCache::Clear(GLbitfield mask, const float color[4], bool alphaOnly, float depth, int stencil)
{
    if (mask == 0)
        return;
    if (alphaOnly)
        gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    // A clear value GL holds already is not sent again; the values are compared as bits, so that
    // -0 and NaN are sent as they come.
    if ((mask & GL_COLOR_BUFFER_BIT) != 0 &&
        !(m_Valid && (m_ClearValuesKnown & kClearColorKnown) != 0 && memcmp(m_ClearColor, color, sizeof(m_ClearColor)) == 0))
    {
        gl.glClearColor(color[0], color[1], color[2], color[3]);
        memcpy(m_ClearColor, color, sizeof(m_ClearColor));
        m_ClearValuesKnown |= kClearColorKnown;
    }
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0 &&
        !(m_Valid && (m_ClearValuesKnown & kClearDepthKnown) != 0 && memcmp(&m_ClearDepth, &depth, sizeof(depth)) == 0))
    {
        if (m_Caps->hasClearDepthf)
            gl.glClearDepthf(depth);
        else
            gl.glClearDepth(static_cast<double>(depth));
        m_ClearDepth = depth;
        m_ClearValuesKnown |= kClearDepthKnown;
    }
    if ((mask & GL_STENCIL_BUFFER_BIT) != 0 &&
        !(m_Valid && (m_ClearValuesKnown & kClearStencilKnown) != 0 && m_ClearStencil == stencil))
    {
        gl.glClearStencil(stencil);
        m_ClearStencil = stencil;
        m_ClearValuesKnown |= kClearStencilKnown;
    }
    gl.glClear(mask);
    if (alphaOnly)
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void GLStateCache::CopyFramebuffer(GLFramebufferHandle source, int readBufferIndex, GLFramebufferHandle destination,
                                   int width, int height, int blitMask)
{
    if (!m_Caps->hasFramebufferBlit)
        return;
    const GLFramebufferHandle previousDraw = m_Framebuffers[kGLFramebufferSlotDraw];
    const GLFramebufferHandle previousRead = m_Framebuffers[kGLFramebufferSlotRead];
    BindFramebuffer(kGLFramebufferSlotDraw, source);
    const GLbitfield mask = GLTranslationTables::GetBlitMask(blitMask);
    const GLint previousReadBuffer = GetInteger(GL_READ_BUFFER);
    BindFramebuffer(kGLFramebufferSlotRead, source);
    if (readBufferIndex != 1)
        gl.glReadBuffer(GLTranslationTables::GetReadBuffer(source.name != 0 ? readBufferIndex : 2));
    BindFramebuffer(kGLFramebufferSlotDraw, destination);
    gl.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, mask, GL_NEAREST);
    BindFramebuffer(kGLFramebufferSlotRead, previousRead);
    if (readBufferIndex != 1)
        gl.glReadBuffer(static_cast<GLenum>(previousReadBuffer));
    BindFramebuffer(kGLFramebufferSlotDraw, previousDraw);
}

void GLStateCache::DrawTransformFeedback(int topology, int vertexCount)
{
    const GLenum primitive = GLTranslationTables::GetPrimitiveType(topology);
    gl.glBeginTransformFeedback(primitive);
    gl.glDrawArrays(m_ProgramHasTessellation != 0 ? GL_PATCHES : primitive, 0, vertexCount);
    gl.glEndTransformFeedback();
}

void GLStateCache::DrawArraysIndirect(int topology, uint32_t buffer, uintptr_t byteOffset)
{
    BindDrawIndirectBuffer(buffer);
    gl.glDrawArraysIndirect(GLTranslationTables::GetPrimitiveType(topology), reinterpret_cast<const void*>(byteOffset));
}

void GLStateCache::DrawElementsIndirect(int topology, uint32_t buffer, uintptr_t byteOffset)
{
    BindDrawIndirectBuffer(buffer);
    gl.glDrawElementsIndirect(GLTranslationTables::GetPrimitiveType(topology), GL_UNSIGNED_SHORT,
                              reinterpret_cast<const void*>(byteOffset));
}

void GLStateCache::DispatchCompute(uint32_t x, uint32_t y, uint32_t z)
{
    gl.glDispatchCompute(x, y, z);
}

void GLStateCache::DispatchComputeIndirect(uint32_t buffer, uintptr_t byteOffset)
{
    BindDispatchIndirectBuffer(buffer);
    gl.glDispatchComputeIndirect(static_cast<GLintptr>(byteOffset));
}

void GLStateCache::SetObjectLabel(int objectKind, uint32_t name, int length, const char* label)
{
    if (!m_Caps->hasDebugLabel)
        return;
    // The identifiers of the tables are the debug-output ones exactly when debug output is on, so
    // the call follows the same flag.
    const GLenum identifier = m_Tables->GetObjectLabelIdentifier(objectKind);
    if (m_Caps->hasDebugOutput)
    {
        if (gl.glObjectLabel != nullptr)
            gl.glObjectLabel(identifier, name, length, label);
    }
    else if (gl.glLabelObject != nullptr)
    {
        // The older entry point takes no negative length for a terminated text; it gets the length.
        const int labelLength = length < 0 && label != nullptr ? static_cast<int>(strlen(label)) : length;
        gl.glLabelObject(identifier, name, labelLength, label);
    }
}

void GLStateCache::GetObjectLabel(int objectKind, uint32_t name, int bufferSize, int* length, char* label)
{
    if (!m_Caps->hasDebugLabel)
        return;
    const GLenum identifier = m_Tables->GetObjectLabelIdentifier(objectKind);
    if (m_Caps->hasDebugOutput)
    {
        if (gl.glGetObjectLabel != nullptr)
            gl.glGetObjectLabel(identifier, name, bufferSize, length, label);
    }
    else if (gl.glGetObjectLabelEXT != nullptr)
        gl.glGetObjectLabelEXT(identifier, name, bufferSize, length, label);
}

void GLStateCache::InsertDebugMessage(const char* text)
{
    if (!m_Caps->hasDebugOutput || text == nullptr)
        return;
    // A negative length: the text is read up to its terminator (a length of 0 would send an empty
    // message).
    gl.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
                            text);
}

void GLStateCache::SetDrawBuffers(int count, const GLenum* buffers)
{
    const int level = ContextLevel();
    const bool desktop = level == kGLContextLevelNone || (level >= kGLContextLevelGL32 && level <= kGLContextLevelGL45);
    if (desktop && count < 2)
        gl.glDrawBuffer(buffers[0]);
    else
        gl.glDrawBuffers(count, buffers);
}

LabelledString GLStateCache::GetString(int which) const
{
    const GLubyte* text = gl.glGetString(static_cast<GLenum>(GL_VENDOR + which));
    return LabelledString(text != nullptr ? reinterpret_cast<const char*>(text) : "");
}

void GLStateCache::GetFramebufferBits(int bits[10]) const
{
    // GL_COVERAGE_SAMPLES_NV and GL_COVERAGE_BUFFERS_NV.
    constexpr GLenum kCoverageSamples = 0x8ED4;
    constexpr GLenum kCoverageBuffers = 0x8ED3;
    for (int i = 0; i < 10; ++i)
        bits[i] = 0;
    const GLenum basic[6] = {GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS, GL_ALPHA_BITS, GL_DEPTH_BITS, GL_STENCIL_BITS};
    for (int i = 0; i < 6; ++i)
        bits[i] = GetInteger(basic[i]);
    if (m_GraphicsCaps != nullptr && m_GraphicsCaps->hasMultiSample)
    {
        bits[6] = GetInteger(GL_SAMPLES);
        bits[7] = GetInteger(GL_SAMPLE_BUFFERS);
    }
    if (m_Caps != nullptr && m_Caps->hasCoverageSample)
    {
        bits[8] = GetInteger(kCoverageSamples);
        bits[9] = GetInteger(kCoverageBuffers);
    }
}
