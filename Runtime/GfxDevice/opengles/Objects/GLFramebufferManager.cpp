#include "Runtime/GfxDevice/opengles/Objects/GLFramebufferManager.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <algorithm>
#include <cstring>

namespace
{
const char kMipLevelWarning[] = "Warning: Rendering to mipmap levels other than zero is not supported on this device";
const char kActiveSurfaceDestroyed[] =
    "RenderTexture warning: Destroying active render texture. Switching to main context.";
constexpr int kMipLevelWarningLine = 157;
constexpr int kActiveSurfaceDestroyedLine = 701;
constexpr int kLabelCapacity = 128;
// Object kinds of the label calls.
constexpr int kObjectKindTexture = 7;
constexpr int kObjectKindRenderbuffer = 8;
constexpr int kObjectKindFramebuffer = 9;

enum : uint32_t
{
    kClearColor = 1,
    kClearDepth = 2,
    kClearStencil = 4,
};

int ClampedColorCount(int count)
{
    return count < 0 ? 0 : (count > kMaxSupportedRenderTargets ? kMaxSupportedRenderTargets : count);
}

GLRenderSurface* ColorAt(const RenderTargetSetup& setup, int index)
{
    return AsGLSurface(setup.color[index]);
}

template <typename T>
int CompareValues(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareKeys(const GLFramebufferKey& a, const GLFramebufferKey& b)
{
    if (int c = CompareValues(a.colorCount, b.colorCount))
        return c;
    const uint32_t count = std::min<uint32_t>(a.colorCount, kMaxSupportedRenderTargets);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (int c = CompareValues(a.colorTextures[i], b.colorTextures[i]))
            return c;
        if (int c = CompareValues(a.colorRenderbuffers[i], b.colorRenderbuffers[i]))
            return c;
    }
    if (int c = CompareValues(a.hasDepth, b.hasDepth))
        return c;
    if (a.hasDepth != 0)
    {
        if (int c = CompareValues(a.depthRenderbuffer, b.depthRenderbuffer))
            return c;
        if (int c = CompareValues(a.depthTexture, b.depthTexture))
            return c;
        if (int c = CompareValues(a.stencilRenderbuffer, b.stencilRenderbuffer))
            return c;
    }
    if (int c = CompareValues(a.mipLevel, b.mipLevel))
        return c;
    if (int c = CompareValues(a.depthSlice, b.depthSlice))
        return c;
    return CompareValues(a.cubeFace, b.cubeFace);
}
} // namespace

bool operator<(const GLFramebufferKey& a, const GLFramebufferKey& b)
{
    return CompareKeys(a, b) < 0;
}

bool operator==(const GLFramebufferKey& a, const GLFramebufferKey& b)
{
    return CompareKeys(a, b) == 0;
}

GLFramebufferKey MakeFramebufferKey(const RenderTargetSetup& setup)
{
    GLFramebufferKey key = {};
    int count = ClampedColorCount(setup.colorCount);
    if (count == 1 && IsDummySurface(setup.color[0]))
        count = 0;
    key.colorCount = static_cast<uint32_t>(count);
    for (int i = 0; i < count; ++i)
    {
        const GLRenderSurface* color = ColorAt(setup, i);
        if (color == nullptr || IsDummySurface(color))
            continue;
        key.colorTextures[i] = color->textureID;
        key.colorRenderbuffers[i] = color->renderbuffer;
    }
    const GLRenderSurface* depth = AsGLSurface(setup.depth);
    if (depth != nullptr && !IsDummySurface(depth))
    {
        key.hasDepth = 1;
        key.depthTexture = depth->textureID;
        key.depthRenderbuffer = depth->renderbuffer;
        key.stencilRenderbuffer = depth->stencilRenderbuffer;
    }
    key.mipLevel = static_cast<uint32_t>(setup.mipLevel);
    key.depthSlice = setup.depthSlice;
    key.cubeFace = setup.cubemapFace;
    return key;
}

bool FramebufferKeyUses(const GLFramebufferKey& key, const GLRenderSurface& surface)
{
    const uint32_t count = std::min<uint32_t>(key.colorCount, kMaxSupportedRenderTargets);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (surface.textureID != 0 && key.colorTextures[i] == surface.textureID)
            return true;
        if (surface.renderbuffer != 0 && key.colorRenderbuffers[i] == surface.renderbuffer)
            return true;
    }
    if (key.hasDepth == 0)
        return false;
    if (surface.textureID != 0 && key.depthTexture == surface.textureID)
        return true;
    if (surface.renderbuffer != 0 && key.depthRenderbuffer == surface.renderbuffer)
        return true;
    return surface.stencilRenderbuffer != 0 && key.stencilRenderbuffer == surface.stencilRenderbuffer;
}

GLFramebufferManager::GLFramebufferManager(GLStateCache& cache, const GLFramebufferHooks& hooks)
    : m_Cache(kMemGfxDevice),
      m_StateCache(cache),
      m_Hooks(hooks),
      m_ReleasedTextures(kMemGfxDevice),
      m_ReleasedRenderbuffers(kMemGfxDevice)
{
    m_BackBufferColor.colorSurface = 1;
    m_BackBufferColor.backBuffer = 1;
    m_BackBufferColor.samples = 1;
    m_BackBufferColor.dim = kTexDim2D;
    m_BackBufferDepth.backBuffer = 1;
    m_BackBufferDepth.samples = 1;
    m_BackBufferDepth.dim = kTexDim2D;
    ResetBackBufferSetup();
    m_Bound = m_BackBuffer;
    m_Current = m_BackBuffer;
}

GLFramebufferManager::~GLFramebufferManager() = default;

GLFramebufferManager::Entry* GLFramebufferManager::Find(const GLFramebufferKey& key)
{
    Entry* position = std::lower_bound(m_Cache.begin(), m_Cache.end(), key,
                                       [](const Entry& entry, const GLFramebufferKey& k) { return entry.key < k; });
    if (position != m_Cache.end() && position->key == key)
        return position;
    return nullptr;
}

void GLFramebufferManager::Enter(const GLFramebufferKey& key, GLFramebufferHandle handle)
{
    Entry* position = std::lower_bound(m_Cache.begin(), m_Cache.end(), key,
                                       [](const Entry& entry, const GLFramebufferKey& k) { return entry.key < k; });
    if (position != m_Cache.end() && position->key == key)
    {
        position->handle = handle;
        return;
    }
    m_Cache.insert(position, Entry{key, handle});
}

GLTextureRecord* GLFramebufferManager::FindTexture(TextureID texture) const
{
    if (texture == 0 || m_Hooks.findTexture == nullptr)
        return nullptr;
    return m_Hooks.findTexture(m_Hooks.user, texture);
}

const GLFormatDesc& GLFramebufferManager::FormatOf(const GLRenderSurface& surface) const
{
    const GLFormatIndex index =
        surface.formatIndex > 0 && surface.formatIndex < kGLFormatCount ? static_cast<GLFormatIndex>(surface.formatIndex) : 0;
    return m_StateCache.GetTranslationTables().GetFormatRow(index);
}

bool GLFramebufferManager::IsInvalidationSupported() const
{
    const GLDeviceCaps* caps = m_StateCache.GetDeviceCaps();
    return caps != nullptr && caps->hasInvalidateFramebuffer && m_StateCache.gl.glInvalidateFramebuffer != nullptr;
}

void GLFramebufferManager::AttachColor(uint32_t target, int index, GLRenderSurface& surface, int mipLevel,
                                       int cubeFace, int depthSlice)
{
    GLEntryPoints& gl = m_StateCache.gl;
    const GLenum attachment = static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + index);
    const GLTextureRecord* texture = FindTexture(surface.textureID);
    if (texture == nullptr || texture->name == 0 || surface.formatIndex == 0)
    {
        gl.glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, surface.renderbuffer);
        return;
    }
    const GLDeviceCaps& caps = *m_StateCache.GetDeviceCaps();
    int level = mipLevel;
    if (level != 0 && !caps.canRenderToMipLevels)
    {
        EmitLogMessage(kMipLevelWarning, 0, "", kMipLevelWarningLine, kLogModeWarning, 0, 0, 0);
        level = 0;
    }
    const GLuint name = texture->name;
    switch (surface.dim)
    {
    case kTexDim3D:
    case kTexDim2DArray:
    case kTexDimCubeArray:
        if (depthSlice == -1 && gl.glFramebufferTexture != nullptr)
            gl.glFramebufferTexture(target, attachment, name, level);
        else
            gl.glFramebufferTextureLayer(target, attachment, name, level, depthSlice == -1 ? 0 : depthSlice);
        break;
    case kTexDimCube:
        if (depthSlice == -1 && gl.glFramebufferTexture != nullptr)
            gl.glFramebufferTexture(target, attachment, name, level);
        else
        {
            const int face = cubeFace < 0 ? 0 : (cubeFace > 5 ? 5 : cubeFace);
            gl.glFramebufferTexture2D(target, attachment, static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face),
                                      name, level);
        }
        break;
    default:
    {
        const GraphicsCaps* graphicsCaps = GetGraphicsCaps();
        const bool implicitResolve = graphicsCaps != nullptr && graphicsCaps->hasMultiSampleAutoResolve;
        if (surface.samples > 1 && implicitResolve && gl.glFramebufferTexture2DMultisample != nullptr)
            gl.glFramebufferTexture2DMultisample(target, attachment, GL_TEXTURE_2D, name, level, surface.samples);
        else
            gl.glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, name, level);
        break;
    }
    }
}

void GLFramebufferManager::AttachDepth(uint32_t target, GLRenderSurface& surface)
{
    GLEntryPoints& gl = m_StateCache.gl;
    const bool stencil = (FormatOf(surface).flags & (kGLFormatDepth | kGLFormatStencil)) ==
                         (kGLFormatDepth | kGLFormatStencil);
    const GLTextureRecord* texture = FindTexture(surface.textureID);
    if (texture != nullptr && texture->name != 0)
    {
        gl.glFramebufferTexture2D(target, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture->name, 0);
        if (stencil && !m_StateCache.GetDeviceCaps()->noStencilOnDepthTexture)
        {
            if (surface.stencilRenderbuffer != 0)
                gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, surface.stencilRenderbuffer);
            else
                gl.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, texture->name, 0);
        }
        else
            gl.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        return;
    }
    gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface.renderbuffer);
    uint32_t stencilName = 0;
    if (stencil)
        stencilName = surface.stencilRenderbuffer != 0 ? surface.stencilRenderbuffer : surface.renderbuffer;
    gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilName);
}

GLFramebufferHandle GLFramebufferManager::GetOrCreateFramebuffer(const RenderTargetSetup& setup)
{
    const GLFramebufferKey key = MakeFramebufferKey(setup);
    if (Entry* entry = Find(key))
        return entry->handle;

    const GLDeviceCaps& caps = *m_StateCache.GetDeviceCaps();
    const GLFramebufferHandle previous = m_StateCache.GetFramebufferBinding(kGLFramebufferSlotDraw);
    const GLFramebufferHandle handle = m_StateCache.GenFramebuffer();
    m_StateCache.BindFramebuffer(kGLFramebufferSlotDraw, handle);
    const uint32_t target = caps.attachFramebufferTarget != 0 ? caps.attachFramebufferTarget : GL_FRAMEBUFFER;

    const int count = ClampedColorCount(setup.colorCount);
    for (int i = 0; i < count; ++i)
    {
        GLRenderSurface* color = ColorAt(setup, i);
        if (color == nullptr || IsDummySurface(color))
            continue;
        AttachColor(target, i, *color, setup.mipLevel, setup.cubemapFace, setup.depthSlice);
    }
    GLRenderSurface* depth = AsGLSurface(setup.depth);
    if (depth != nullptr && !IsDummySurface(depth))
        AttachDepth(target, *depth);

    if (count > 0 && caps.hasDrawBuffers)
    {
        GLenum buffers[kMaxSupportedRenderTargets];
        for (int i = 0; i < count; ++i)
        {
            const GLRenderSurface* color = ColorAt(setup, i);
            buffers[i] = color == nullptr || IsDummySurface(color) ? static_cast<GLenum>(GL_NONE)
                                                                    : static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i);
        }
        m_StateCache.SetDrawBuffers(count, buffers);
    }
    else if (count == 0 && caps.depthOnlyNeedsDrawBufferNone)
    {
        const GLenum none = GL_NONE;
        m_StateCache.SetDrawBuffers(1, &none);
    }

    LabelFramebuffer(setup, count, handle);
    m_StateCache.BindFramebuffer(kGLFramebufferSlotDraw, previous);
    Enter(key, handle);
    return handle;
}

void GLFramebufferManager::LabelFramebuffer(const RenderTargetSetup& setup, int colorCount, GLFramebufferHandle handle)
{
    const GLDeviceCaps& caps = *m_StateCache.GetDeviceCaps();
    if (!caps.hasDebugLabel)
        return;
    char agreed[kLabelCapacity] = {};
    bool first = true;
    // Every attachment's label is read; one that differs leaves the framebuffer unlabelled.
    auto agrees = [&](const GLRenderSurface* surface) {
        if (surface == nullptr || IsDummySurface(surface))
            return true;
        char label[kLabelCapacity] = {};
        int length = 0;
        const GLTextureRecord* texture = FindTexture(surface->textureID);
        if (texture != nullptr && texture->name != 0)
            m_StateCache.GetObjectLabel(kObjectKindTexture, texture->name, kLabelCapacity, &length, label);
        else if (surface->renderbuffer != 0)
            m_StateCache.GetObjectLabel(kObjectKindRenderbuffer, surface->renderbuffer, kLabelCapacity, &length, label);
        label[length > 0 && length < kLabelCapacity ? length : (length <= 0 ? 0 : kLabelCapacity - 1)] = 0;
        if (first)
        {
            memcpy(agreed, label, sizeof(agreed));
            first = false;
            return true;
        }
        return strcmp(agreed, label) == 0;
    };
    for (int i = 0; i < colorCount; ++i)
        if (!agrees(ColorAt(setup, i)))
            return;
    if (!agrees(AsGLSurface(setup.depth)))
        return;
    if (!first && agreed[0] != 0)
        m_StateCache.SetObjectLabel(kObjectKindFramebuffer, handle.name, -1, agreed);
}

GLFramebufferHandle GLFramebufferManager::GetColorFramebuffer(GLRenderSurface* surface)
{
    RenderTargetSetup setup = {};
    setup.color[0] = surface;
    setup.colorCount = surface != nullptr ? 1 : 0;
    setup.cubemapFace = -1;
    return GetOrCreateFramebuffer(setup);
}

GLFramebufferHandle GLFramebufferManager::GetDepthOnlyFramebuffer(GLRenderSurface* surface)
{
    RenderTargetSetup setup = {};
    setup.depth = surface;
    setup.cubemapFace = -1;
    return GetOrCreateFramebuffer(setup);
}

void GLFramebufferManager::ResetBackBufferSetup()
{
    m_BackBuffer = RenderTargetSetup{};
    m_BackBuffer.color[0] = &m_BackBufferColor;
    m_BackBuffer.depth = &m_BackBufferDepth;
    m_BackBuffer.colorCount = 1;
    m_BackBuffer.cubemapFace = -1;
}

void GLFramebufferManager::SetRenderTargets(const RenderTargetSetup& setup)
{
    if (!m_DefaultFramebuffersRegistered)
        RegisterDefaultFramebuffers();
    ApplyStoreActions();
    m_Current = setup;
    m_Current.colorCount = ClampedColorCount(setup.colorCount);
    m_CurrentValid = true;
    if (m_Current.color[0] != nullptr && m_Current.color[0]->backBuffer != 0)
        m_Current.color[0] = &m_BackBufferColor;
    if (m_Current.depth != nullptr && m_Current.depth->backBuffer != 0)
        m_Current.depth = &m_BackBufferDepth;
    // The window's colour lives only in the default framebuffer, which takes no other attachment:
    // a framebuffer object built for it with a render texture's depth (the image filters hand the
    // camera's depth back this way) has no colour, so draws into it vanish and reads from it fail.
    // The window keeps its own depth instead.
    if (m_Current.color[0] == &m_BackBufferColor && m_BackBufferColor.textureID == 0 &&
        m_BackBufferColor.renderbuffer == 0 && m_Current.depth != nullptr && m_Current.depth != &m_BackBufferDepth)
        m_Current.depth = &m_BackBufferDepth;
    MarkLoadActionsPending();
    const RenderSurfaceBase* color = m_Current.color[0];
    const int width = color != nullptr ? color->width : 0;
    const int height = color != nullptr ? color->height : 0;
    m_Viewport = GfxRectInt{0, 0, width, height};
    m_Scissor = GfxRectInt{0, 0, width, height};
    m_CurrentHandle = GetOrCreateFramebuffer(m_Current);
}

void GLFramebufferManager::SendViewportAndScissor()
{
    GLEntryPoints& gl = m_StateCache.gl;
    if (memcmp(&m_Viewport, &m_GLViewport, sizeof(GfxRectInt)) != 0)
    {
        gl.glViewport(m_Viewport.x, m_Viewport.y, m_Viewport.width, m_Viewport.height);
        m_GLViewport = m_Viewport;
    }
    if (memcmp(&m_Scissor, &m_GLScissor, sizeof(GfxRectInt)) != 0)
    {
        gl.glScissor(m_Scissor.x, m_Scissor.y, m_Scissor.width, m_Scissor.height);
        m_GLScissor = m_Scissor;
    }
}

void GLFramebufferManager::BindDescription(int which)
{
    if (which == kBackBufferDescription)
    {
        m_Bound = m_BackBuffer;
        m_BoundHandle = m_BackBufferHandle;
    }
    else if (which == kCurrentDescription)
    {
        m_Bound = m_Current;
        m_BoundHandle = m_CurrentHandle;
    }
    m_BoundValid = true;
    m_StateCache.BindFramebuffer(kGLFramebufferSlotDraw, m_BoundHandle);
    SendViewportAndScissor();
}

void GLFramebufferManager::SetViewport(const GfxRectInt& rect)
{
    m_Viewport = rect;
    if (!m_LoadActionsPending && memcmp(&m_Viewport, &m_GLViewport, sizeof(GfxRectInt)) != 0)
    {
        m_StateCache.gl.glViewport(rect.x, rect.y, rect.width, rect.height);
        m_GLViewport = rect;
    }
}

void GLFramebufferManager::SetScissorRect(const GfxRectInt& rect)
{
    m_Scissor = rect;
    if (!m_LoadActionsPending && memcmp(&m_Scissor, &m_GLScissor, sizeof(GfxRectInt)) != 0)
    {
        m_StateCache.gl.glScissor(rect.x, rect.y, rect.width, rect.height);
        m_GLScissor = rect;
    }
}

bool GLFramebufferManager::IsColorPlaceholder() const
{
    return m_Current.colorCount > 0 && IsDummySurface(m_Current.color[0]);
}

bool GLFramebufferManager::IsDepthPlaceholder() const
{
    return IsDummySurface(m_Current.depth);
}

int GLFramebufferManager::GetBoundColorCount() const
{
    return static_cast<int>(MakeFramebufferKey(m_Current).colorCount);
}

bool GLFramebufferManager::IsCurrentTargetLinear() const
{
    const RenderSurfaceBase* color = m_Current.colorCount > 0 ? m_Current.color[0] : nullptr;
    return color == nullptr || (AsGLSurface(color)->flags & kGLSurfaceSRGB) == 0;
}

void GLFramebufferManager::DeviceClear(uint32_t flags, const float color[4], float depth, int stencil)
{
    if (m_Hooks.clear != nullptr)
    {
        m_Hooks.clear(m_Hooks.user, flags, color, depth, stencil);
        return;
    }
    GLbitfield mask = 0;
    if ((flags & kClearColor) != 0)
        mask |= GL_COLOR_BUFFER_BIT;
    if ((flags & kClearDepth) != 0)
        mask |= GL_DEPTH_BUFFER_BIT;
    if ((flags & kClearStencil) != 0)
        mask |= GL_STENCIL_BUFFER_BIT;
    m_StateCache.Clear(mask, color, false, depth, stencil);
}

void GLFramebufferManager::ApplyPendingLoadActions()
{
    if (!m_LoadActionsPending)
        return;
    BindDescription(kCurrentDescription);
    if (m_Hooks.generatePendingMips != nullptr)
        m_Hooks.generatePendingMips(m_Hooks.user);

    const int depthLoad = m_Bound.depthLoadAction;
    m_Bound.depthLoadAction = kLoadActionKeep;
    m_Current.depthLoadAction = kLoadActionKeep;
    bool dontCareColors[kMaxSupportedRenderTargets] = {};
    bool anyDontCare = false;
    const int count = ClampedColorCount(m_Bound.colorCount);
    for (int i = 0; i < count; ++i)
    {
        dontCareColors[i] = m_Bound.colorLoadAction[i] == kLoadActionDontCare;
        anyDontCare = anyDontCare || dontCareColors[i];
        m_Bound.colorLoadAction[i] = kLoadActionKeep;
        m_Current.colorLoadAction[i] = kLoadActionKeep;
        GLRenderSurface* color = ColorAt(m_Bound, i);
        if (color != nullptr && (color->flags & (kGLSurfaceHasMipMaps | kGLSurfaceAutoGenerateMips)) ==
                                    (kGLSurfaceHasMipMaps | kGLSurfaceAutoGenerateMips))
        {
            if (m_Hooks.addPendingMip != nullptr)
                m_Hooks.addPendingMip(m_Hooks.user, color);
        }
    }

    const GLDeviceCaps& caps = *m_StateCache.GetDeviceCaps();
    if (caps.discardByInvalidate && IsInvalidationSupported() && (anyDontCare || depthLoad == kLoadActionDontCare))
        Invalidate(dontCareColors, depthLoad == kLoadActionDontCare);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (caps.discardByClear)
    {
        uint32_t flags = 0;
        if (dontCareColors[0])
            flags |= kClearColor;
        if (depthLoad == kLoadActionDontCare)
            flags |= kClearDepth | kClearStencil;
        if (flags != 0)
            DeviceClear(flags, black, 1.0f, 0);
    }
    // The draw that binds the target has set its states already: they must outlast the clear.
    if (depthLoad == kLoadActionClear)
    {
        if (m_Hooks.clearKeepingState != nullptr)
            m_Hooks.clearKeepingState(m_Hooks.user, kClearDepth | kClearStencil, black, 1.0f, 0);
        else
            DeviceClear(kClearDepth | kClearStencil, black, 1.0f, 0);
    }
    m_LoadActionsPending = false;
}

void GLFramebufferManager::Invalidate(const bool colorMask[kMaxSupportedRenderTargets], bool depthAndStencil)
{
    GLenum attachments[kMaxSupportedRenderTargets + 2];
    int count = 0;
    const int colorCount = ClampedColorCount(m_Bound.colorCount);
    if (m_BoundHandle.name != 0)
    {
        for (int i = 0; i < colorCount; ++i)
            if (colorMask[i])
                attachments[count++] = static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i);
        if (depthAndStencil)
        {
            attachments[count++] = GL_DEPTH_ATTACHMENT;
            attachments[count++] = GL_STENCIL_ATTACHMENT;
        }
    }
    else
    {
        for (int i = 0; i < colorCount; ++i)
            if (colorMask[i])
                attachments[count++] = GL_COLOR;
        const GLRenderSurface* depth = AsGLSurface(m_Bound.depth);
        if (depthAndStencil && depth != nullptr && (FormatOf(*depth).flags & kGLFormatDepth) != 0)
        {
            attachments[count++] = GL_DEPTH;
            attachments[count++] = GL_STENCIL;
        }
    }
    if (count == 0 || m_StateCache.gl.glInvalidateFramebuffer == nullptr)
        return;
    m_StateCache.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
}

void GLFramebufferManager::InvalidateIfSupported(const bool colorMask[kMaxSupportedRenderTargets],
                                                 bool depthAndStencil)
{
    if (IsInvalidationSupported())
        Invalidate(colorMask, depthAndStencil);
}

void GLFramebufferManager::ApplyStoreActions()
{
    bool discard[kMaxSupportedRenderTargets] = {};
    bool any = false;
    const int count = ClampedColorCount(m_Bound.colorCount);
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* color = m_Bound.color[i];
        if (color == nullptr)
            continue;
        discard[i] = color->storeHint == kStoreActionDiscard;
        any = any || discard[i];
        color->storeHint = kStoreActionKeep;
    }
    bool depthDiscard = false;
    if (m_Bound.depth != nullptr)
    {
        depthDiscard = m_Bound.depth->storeHint == kStoreActionDiscard;
        m_Bound.depth->storeHint = kStoreActionKeep;
    }
    if ((any || depthDiscard) && IsInvalidationSupported())
        Invalidate(discard, depthDiscard);
}

void GLFramebufferManager::DiscardBackBufferDepth()
{
    if (!IsInvalidationSupported())
        return;
    const bool sameHandle = m_BoundHandle == m_BackBufferHandle || (m_BoundHandle.name == 0 && m_BackBufferHandle.name == 0);
    if (!sameHandle)
        return;
    const bool none[kMaxSupportedRenderTargets] = {};
    Invalidate(none, true);
}

void GLFramebufferManager::Clear(uint32_t flags, const float color[4], float depth, int stencil)
{
    const GLDeviceCaps& caps = *m_StateCache.GetDeviceCaps();
    RenderSurfaceBase* current = m_Current.color[0];
    if (caps.discardByClear && m_LoadActionsPending && current != nullptr && m_Viewport.x == 0 && m_Viewport.y == 0 &&
        m_Viewport.width == current->width && m_Viewport.height == current->height)
    {
        m_Current.colorLoadAction[0] = kLoadActionKeep;
        m_Current.depthLoadAction = kLoadActionKeep;
    }
    ApplyPendingLoadActions();

    uint32_t clearFlags = 0;
    const GLRenderSurface* boundColor = ColorAt(m_Bound, 0);
    const GLRenderSurface* boundDepth = AsGLSurface(m_Bound.depth);
    if ((flags & kClearColor) != 0 && !IsDummySurface(boundColor))
        clearFlags |= kClearColor;
    const bool depthUsable = boundDepth == nullptr || !IsDummySurface(boundDepth);
    if ((flags & kClearDepth) != 0 && depthUsable)
        clearFlags |= kClearDepth;
    if ((flags & kClearStencil) != 0 && depthUsable && boundDepth != nullptr &&
        (boundDepth->backBuffer != 0 || (FormatOf(*boundDepth).flags & (kGLFormatDepth | kGLFormatStencil)) ==
                                            (kGLFormatDepth | kGLFormatStencil)))
        clearFlags |= kClearStencil;
    if (clearFlags != 0)
        DeviceClear(clearFlags, color, depth, stencil);
}

void GLFramebufferManager::SetRenderTargetsDontCare(int which, bool dontCare)
{
    RenderTargetSetup setup =
        which == kBackBufferDescription ? m_BackBuffer : (which == kCurrentDescription ? m_Current : m_Bound);
    if (dontCare)
    {
        setup.colorLoadAction[0] = kLoadActionDontCare;
        setup.depthLoadAction = kLoadActionDontCare;
        if (setup.color[0] != nullptr)
            setup.color[0]->loadAction = kLoadActionDontCare;
        if (setup.depth != nullptr)
            setup.depth->loadAction = kLoadActionDontCare;
    }
    SetRenderTargets(setup);
}

void GLFramebufferManager::RegisterDefaultFramebuffers()
{
    Enter(MakeFramebufferKey(m_BackBuffer), m_BackBufferHandle);
    if (m_BackBufferHandle.name != 0)
    {
        GLFramebufferKey key = {};
        key.colorCount = 1;
        key.hasDepth = 1;
        key.cubeFace = -1;
        Enter(key, kGLDefaultFramebuffer);
    }
    m_DefaultFramebuffersRegistered = true;
}

void GLFramebufferManager::InitBackBuffer(GLRenderSurface** outColor, GLRenderSurface** outDepth,
                                          GLFramebufferHandle handle)
{
    m_BackBufferColor = GLRenderSurface{};
    m_BackBufferColor.samples = 1;
    m_BackBufferColor.dim = kTexDim2D;
    m_BackBufferColor.colorSurface = 1;
    m_BackBufferColor.backBuffer = 1;
    m_BackBufferDepth = GLRenderSurface{};
    m_BackBufferDepth.samples = 1;
    m_BackBufferDepth.dim = kTexDim2D;
    m_BackBufferDepth.backBuffer = 1;
    ResetBackBufferSetup();
    Enter(MakeFramebufferKey(m_BackBuffer), handle);
    m_BackBufferHandle = handle;
    UpdateBackBufferSize();
    if (outColor != nullptr)
        *outColor = &m_BackBufferColor;
    if (outDepth != nullptr)
        *outDepth = &m_BackBufferDepth;
}

void GLFramebufferManager::SetBackBufferSurfaces(const GLRenderSurface* color, const GLRenderSurface* depth)
{
    if (color != nullptr && color != &m_BackBufferColor)
        m_BackBufferColor = *color;
    if (depth != nullptr && depth != &m_BackBufferDepth)
        m_BackBufferDepth = *depth;
    ResetBackBufferSetup();
    const GLFramebufferHandle handle = GetOrCreateFramebuffer(m_BackBuffer);
    Enter(MakeFramebufferKey(m_BackBuffer), handle);
    m_BackBufferHandle = handle;
}

void GLFramebufferManager::UpdateBackBufferSize()
{
    int width = 0;
    int height = 0;
    if (m_Hooks.getScreenSize == nullptr || !m_Hooks.getScreenSize(m_Hooks.user, &width, &height))
        return;
    m_BackBufferColor.width = width;
    m_BackBufferColor.height = height;
    m_BackBufferDepth.width = width;
    m_BackBufferDepth.height = height;
}

void GLFramebufferManager::ReestablishTargets()
{
    if (!m_BoundValid)
    {
        if (m_CurrentValid)
            BindDescription(kCurrentDescription);
        else
        {
            BindDescription(kBackBufferDescription);
            SetRenderTargets(m_BackBuffer);
        }
    }
    else if (!m_CurrentValid)
        SetRenderTargets(m_BackBuffer);
}

void GLFramebufferManager::MarkLoadActionsPending()
{
    m_LoadActionsPending = true;
    if (m_Hooks.loadActionsPending != nullptr)
        m_Hooks.loadActionsPending(m_Hooks.user);
}

void GLFramebufferManager::OnContextActivated(GLRenderSurface** outColor, GLRenderSurface** outDepth)
{
    InitBackBuffer(outColor, outDepth, m_BackBufferHandle);
    MarkLoadActionsPending();
    m_BoundHandle = m_StateCache.GetFramebufferBinding(kGLFramebufferSlotDraw);
    m_GLViewport = GfxRectInt{};
    m_GLScissor = GfxRectInt{};
    ReestablishTargets();
    ProcessQueuedReleases();
}

void GLFramebufferManager::ResetCachedGLState()
{
    MarkLoadActionsPending();
    m_BoundHandle = m_StateCache.GetFramebufferBinding(kGLFramebufferSlotDraw);
    m_GLViewport = GfxRectInt{};
    m_GLScissor = GfxRectInt{};
}

void GLFramebufferManager::DeleteEntryFramebuffer(Entry& entry)
{
    GLEntryPoints& gl = m_StateCache.gl;
    const GLDeviceCaps& caps = *m_StateCache.GetDeviceCaps();
    const uint32_t target = caps.attachFramebufferTarget != 0 ? caps.attachFramebufferTarget : GL_FRAMEBUFFER;
    if (entry.handle.name != 0)
    {
        m_StateCache.BindFramebuffer(kGLFramebufferSlotDraw, entry.handle);
        const uint32_t count = std::min<uint32_t>(entry.key.colorCount, kMaxSupportedRenderTargets);
        for (uint32_t i = 0; i < count; ++i)
            gl.glFramebufferTexture2D(target, static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, 0, 0);
        if (entry.key.hasDepth != 0)
        {
            gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
    }
    m_StateCache.DeleteFramebuffer(entry.handle, m_BackBufferHandle);
}

template <typename Predicate>
void GLFramebufferManager::DeleteEntries(Predicate picks)
{
    GLFramebufferHandle remembered = m_StateCache.GetFramebufferBinding(kGLFramebufferSlotDraw);
    bool rememberedDeleted = false;
    size_t kept = 0;
    for (size_t i = 0; i < m_Cache.size(); ++i)
    {
        Entry entry = m_Cache[i];
        if (!picks(entry))
        {
            m_Cache[kept++] = entry;
            continue;
        }
        if (entry.handle.name != 0 && entry.handle == remembered)
            rememberedDeleted = true;
        DeleteEntryFramebuffer(entry);
    }
    m_Cache.resize_uninitialized(kept);
    if (!rememberedDeleted)
        m_StateCache.BindFramebuffer(kGLFramebufferSlotDraw, remembered);
}

void GLFramebufferManager::DestroySurface(GLRenderSurface* surface, GLContextDataMap& contexts)
{
    if (surface == nullptr)
        return;
    contexts.QueueReleaseInOtherContexts(surface);
    if (m_Hooks.dropPendingMip != nullptr)
        m_Hooks.dropPendingMip(m_Hooks.user, surface);
    DeleteEntries([surface](const Entry& entry) { return FramebufferKeyUses(entry.key, *surface); });

    m_BoundHandle = m_StateCache.GetFramebufferBinding(kGLFramebufferSlotDraw);
    if (m_CurrentValid && FramebufferKeyUses(MakeFramebufferKey(m_Current), *surface))
    {
        m_CurrentValid = false;
        EmitLogMessage(kActiveSurfaceDestroyed, 0, "", kActiveSurfaceDestroyedLine, kLogModeError, 0, 0, 0);
    }
    if (m_BoundValid && FramebufferKeyUses(MakeFramebufferKey(m_Bound), *surface))
        m_BoundValid = false;
    ReestablishTargets();

    GLTextureRecord* texture = FindTexture(surface->textureID);
    if (texture != nullptr)
        m_StateCache.DeleteTexture(texture->name);
    m_StateCache.DeleteRenderbuffer(surface->renderbuffer);
    m_StateCache.DeleteRenderbuffer(surface->stencilRenderbuffer);
}

namespace
{
// Removes the surface from the setup's colours (shrinking the count) and its depth; true when
// anything went.
bool RemoveSurface(RenderTargetSetup& setup, const RenderSurfaceBase* surface)
{
    bool lost = false;
    int count = ClampedColorCount(setup.colorCount);
    for (int i = 0; i < count;)
    {
        if (setup.color[i] != surface)
        {
            ++i;
            continue;
        }
        for (int j = i; j + 1 < count; ++j)
        {
            setup.color[j] = setup.color[j + 1];
            setup.colorLoadAction[j] = setup.colorLoadAction[j + 1];
            setup.colorStoreHint[j] = setup.colorStoreHint[j + 1];
        }
        --count;
        setup.color[count] = nullptr;
        lost = true;
    }
    setup.colorCount = count;
    if (setup.depth == surface)
    {
        setup.depth = nullptr;
        lost = true;
    }
    return lost;
}
} // namespace

void GLFramebufferManager::QueueSurfaceRelease(const GLRenderSurface* surface)
{
    if (surface == nullptr)
        return;
    if (RemoveSurface(m_Current, surface))
        m_CurrentValid = false;
    if (RemoveSurface(m_Bound, surface))
        m_BoundValid = false;
    if (surface->textureID != 0)
        m_ReleasedTextures.push_back(surface->textureID);
    if (surface->renderbuffer != 0)
        m_ReleasedRenderbuffers.push_back(surface->renderbuffer);
    if (surface->stencilRenderbuffer != 0)
        m_ReleasedRenderbuffers.push_back(surface->stencilRenderbuffer);
}

void GLFramebufferManager::ProcessQueuedReleases()
{
    if (m_ReleasedTextures.empty() && m_ReleasedRenderbuffers.empty())
        return;
    const dynamic_array<uint32_t>& textures = m_ReleasedTextures;
    const dynamic_array<uint32_t>& renderbuffers = m_ReleasedRenderbuffers;
    DeleteEntries([&textures, &renderbuffers](const Entry& entry) {
        const GLFramebufferKey& key = entry.key;
        const uint32_t count = std::min<uint32_t>(key.colorCount, kMaxSupportedRenderTargets);
        for (uint32_t id : textures)
        {
            for (uint32_t i = 0; i < count; ++i)
                if (key.colorTextures[i] == id)
                    return true;
            if (key.hasDepth != 0 && key.depthTexture == id)
                return true;
        }
        if (entry.handle.name == 0)
            return false;
        for (uint32_t name : renderbuffers)
        {
            for (uint32_t i = 0; i < count; ++i)
                if (key.colorRenderbuffers[i] == name)
                    return true;
            if (key.hasDepth != 0 && (key.depthRenderbuffer == name || key.stencilRenderbuffer == name))
                return true;
        }
        return false;
    });
    m_ReleasedTextures.clear();
    m_ReleasedRenderbuffers.clear();
}

void GLFramebufferManager::Reset()
{
    m_Cache.clear();
    m_DefaultFramebuffersRegistered = false;
    RegisterDefaultFramebuffers();
    m_BlitProgram.Destroy(m_StateCache);
}

int GLFramebufferManager::FlagSurfaceDiscard(GLRenderSurface* surface)
{
    if (surface == nullptr)
        return kLoadActionKeep;
    bool current = false;
    if (surface->colorSurface != 0)
    {
        const int count = ClampedColorCount(m_Current.colorCount);
        for (int i = 0; i < count; ++i)
            if (m_Current.color[i] != nullptr && m_Current.color[i]->textureID == surface->textureID)
                current = true;
    }
    else
        current = m_Current.depth != nullptr && m_Current.depth->textureID == surface->textureID;
    surface->storeHint = current && IsInvalidationSupported() ? kStoreActionDiscard : kStoreActionKeep;
    const GLDeviceCaps& caps = *m_StateCache.GetDeviceCaps();
    const bool tiled = caps.isPowerVR || caps.isAdreno || caps.isMali || caps.isVivante;
    surface->loadAction = tiled ? kLoadActionDontCare : kLoadActionKeep;
    return surface->loadAction;
}

void GLFramebufferManager::ResolveColor(GLRenderSurface* destination, GLRenderSurface* source)
{
    if (destination == nullptr || source == nullptr)
        return;
    if (m_Bound.depth != nullptr && m_Bound.depth->storeHint == kStoreActionDiscard)
    {
        const bool none[kMaxSupportedRenderTargets] = {};
        InvalidateIfSupported(none, true);
        m_Bound.depth->storeHint = kStoreActionKeep;
    }
    GLFramebufferHandle sourceFramebuffer = m_StateCache.GetFramebufferBinding(kGLFramebufferSlotDraw);
    // A source that is not bound is read from its own framebuffer: the bound one has no
    // attachment for it.
    int index = -1;
    const int count = ClampedColorCount(m_Bound.colorCount);
    for (int i = 0; i < count && index < 0; ++i)
    {
        const GLRenderSurface* bound = ColorAt(m_Bound, i);
        if (bound == nullptr)
            continue;
        if (bound == source)
            index = i;
        else if (bound->renderbuffer != 0)
        {
            if (bound->renderbuffer == source->renderbuffer)
                index = i;
        }
        else if (bound->textureID != 0)
        {
            if (bound->textureID == source->textureID)
                index = i;
        }
        else if (source->textureID == 0 && source->renderbuffer == 0)
            index = i;
    }
    if (index < 0)
    {
        sourceFramebuffer = GetColorFramebuffer(source);
        index = 0;
    }
    const GLFramebufferHandle destinationFramebuffer = GetColorFramebuffer(destination);
    // Read-buffer index 3 + i is colour attachment i; the state cache reads GL_BACK for the
    // window-system framebuffer.
    m_StateCache.CopyFramebuffer(sourceFramebuffer, 3 + index, destinationFramebuffer,
                                 destination->width, destination->height, 0);
    ApplyStoreActions();
}

void GLFramebufferManager::ResolveColorIfSupported(GLRenderSurface* destination, GLRenderSurface* source)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr || !caps->hasMultiSample || caps->hasMultiSampleAutoResolve)
        return;
    ResolveColor(destination, source);
}

void GLFramebufferManager::ResolveDepth(GLRenderSurface* destination)
{
    if (destination == nullptr || !m_StateCache.GetDeviceCaps()->hasFramebufferBlit)
        return;
    ApplyPendingLoadActions();
    m_StateCache.CopyFramebuffer(m_BoundHandle, 1, GetDepthOnlyFramebuffer(destination), destination->width,
                                 destination->height, 1);
    BindDescription(kBoundDescription);
}
