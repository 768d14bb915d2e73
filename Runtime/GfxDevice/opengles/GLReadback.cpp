// Read-back from the bound render target: grabs into a texture-backed surface and reads into CPU
// images. A multisampled source is first resolved into a temporary single-sample surface where the
// copy needs it; then a plain copy, a framebuffer blit, a draw with the blit program or a pixel read
// with CPU conversion, whichever the formats and the device allow.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLBlitProgramDevice.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/Objects/GLFramebufferManager.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr int kUnsupportedFormatLine = 308;
constexpr GLenum kHalfFloatOES = 0x8D61;

bool IsHalfOrFloatType(GLenum type)
{
    return type == GL_HALF_FLOAT || type == kHalfFloatOES || type == GL_FLOAT;
}

bool IsHalfType(GLenum type)
{
    return type == GL_HALF_FLOAT || type == kHalfFloatOES;
}

bool IsSignedIntegerType(GLenum type)
{
    return type == GL_BYTE || type == GL_SHORT || type == GL_INT;
}

// Reads width x height pixels of the bound integer read buffer as RGBA words of its signedness and
// writes them over the start of `pixels` (16 bytes a pixel) as RGBA bytes, each value clamped to
// 0..255: the integers an RGBA8 texture can hold keep their values.
void ReadIntegerPixelsAsBytes(const GLEntryPoints& gl, int x, int y, int width, int height, bool isSigned,
                              uint8_t* pixels)
{
    gl.glReadPixels(x, y, width, height, GL_RGBA_INTEGER, isSigned ? GL_INT : GL_UNSIGNED_INT, pixels);
    const size_t values = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // In place, front to back: byte i is written after word i has been read, and word i lies at
    // or after byte i.
    for (size_t i = 0; i < values; ++i)
    {
        uint32_t word;
        memcpy(&word, pixels + i * 4, sizeof(word));
        uint32_t value;
        if (isSigned)
        {
            const int32_t signedValue = static_cast<int32_t>(word);
            value = signedValue < 0 ? 0u : static_cast<uint32_t>(signedValue);
        }
        else
            value = word;
        pixels[i] = static_cast<uint8_t>(value > 255u ? 255u : value);
    }
}
} // namespace

GLCopyChannels GetCopyChannels(uint32_t glFormat)
{
    switch (glFormat)
    {
    case GL_RGBA:
    case GL_RGBA_INTEGER:
        return {3, 1};
    case GL_RGB:
    case GL_RGB_INTEGER:
        return {3, 0};
    case GL_RG:
    case GL_RG_INTEGER:
        return {2, 0};
    case GL_RED:
    case GL_RED_INTEGER:
        return {1, 0};
    case GL_ALPHA:
        return {0, 1};
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_STENCIL:
        return {0, 0};
    default:
        return {-1, -1};
    }
}

GLFormatIndex GfxDeviceGLES::GetSurfaceFormat(const GLRenderSurface& surface) const
{
    if (surface.backBuffer == 0)
        return static_cast<GLFormatIndex>(surface.formatIndex);
    const int format = m_GLCaps.defaultRenderTextureFormat;
    if (format < 0 || format >= kGLRenderTextureFormatCount)
        return kGLFormatRowRGBA8;
    return m_StateCache.GetTranslationTables().GetRenderTextureFormatRowIndex(format, (surface.flags & kGLSurfaceSRGB) != 0);
}

bool GfxDeviceGLES::NeedsResolveCopy(const GLRenderSurface& source, const GLRenderSurface* destination)
{
    const GraphicsCaps& caps = *GetGraphicsCaps();
    if (!caps.hasMultiSample || caps.hasMultiSampleAutoResolve)
        return false;
    if (destination != nullptr && m_GLCaps.hasFramebufferBlit)
    {
        const GLTranslationTables& tables = m_StateCache.GetTranslationTables();
        const uint32_t floats = kGLFormatFloat32 | kGLFormatFloat16;
        const bool sourceFloat = (tables.GetFormatRow(static_cast<GLFormatIndex>(source.formatIndex)).flags & floats) != 0;
        const bool destinationFloat =
            (tables.GetFormatRow(static_cast<GLFormatIndex>(destination->formatIndex)).flags & floats) != 0;
        if (sourceFloat != destinationFloat)
            return true;
    }
    if (source.backBuffer == 0)
        return source.samples > 1;
    return m_StateCache.GetInteger(GL_SAMPLES) > 0;
}

GLRenderSurface* GfxDeviceGLES::CreateResolveSurface(GLRenderSurface& source, const GLRenderSurface& destination)
{
    GLFramebufferManager* manager = GetFramebufferManager();
    if (manager == nullptr || !NeedsResolveCopy(source, &destination))
        return nullptr;
    const GLFormatIndex format = GetSurfaceFormat(destination);
    GLRenderSurface* surface = AsGLSurface(AllocRenderSurface(true));
    surface->textureID = AllocTextureID();
    surface->width = source.width;
    surface->height = source.height;
    surface->depth = 1;
    surface->samples = 1;
    surface->flags = 0;
    surface->dim = kTexDim2D;
    CreateSurfaceObject(surface, format);
    const GraphicsCaps& caps = *GetGraphicsCaps();
    if (caps.hasMultiSample && !caps.hasMultiSampleAutoResolve)
        manager->ResolveColor(surface, &source);
    m_StateCache.BindFramebuffer(kGLFramebufferSlotRead, manager->GetColorFramebuffer(surface));
    return surface;
}

void GfxDeviceGLES::DestroyResolveSurface(GLRenderSurface* surface)
{
    if (surface == nullptr)
        return;
    DestroyRenderSurfacePlatform(surface);
    FreeTextureID(surface->textureID);
    DeallocRenderSurface(surface);
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
                                          int height)
{
    GLFramebufferManager* manager = GetFramebufferManager();
    if (manager == nullptr || color == nullptr || color->backBuffer != 0)
        return;
    manager->ApplyPendingLoadActions();
    CopyToTexture(AsGLSurface(color), x, y, width, height);
}

GLReadbackPath GfxDeviceGLES::CopyToTexture(GLRenderSurface* destination, int x, int y, int width, int height)
{
    GLFramebufferManager* manager = GetFramebufferManager();
    if (manager == nullptr || destination == nullptr || width <= 0 || height <= 0)
        return kGLReadbackNothing;
    GLRenderSurface* source = AsGLSurface(manager->GetBound().color[0]);
    GLTextureRecord* texture = FindTextureRecord(destination->textureID);
    if (source == nullptr || texture == nullptr || texture->name == 0)
        return kGLReadbackNothing;
    const GLFramebufferHandle draw = m_StateCache.GetFramebufferBinding(kGLFramebufferSlotDraw);
    const GLFramebufferHandle read = m_StateCache.GetFramebufferBinding(kGLFramebufferSlotRead);
    m_StateCache.BindFramebuffer(kGLFramebufferSlotRead, draw);

    const GLTranslationTables& tables = m_StateCache.GetTranslationTables();
    GLRenderSurface* temp = nullptr;
    GfxTextureBinding binding = {};
    binding.textureID = destination->textureID;
    if (NeedsResolveCopy(*source, destination))
    {
        // The resolve writes the texture through a framebuffer: image writes to it come first.
        WaitForImageWrites(*texture, kGLBarrierFramebuffer);
        if (x == 0 && y == 0 && width == source->width && height == source->height &&
            GetSurfaceFormat(*source) == GetSurfaceFormat(*destination))
        {
            manager->ResolveColorIfSupported(destination, source);
            m_StateCache.BindFramebuffer(kGLFramebufferSlotDraw, draw);
            return kGLReadbackResolve;
        }
        temp = CreateResolveSurface(*source, *destination);
        SetTextures(0, 1, &binding);
        WaitForImageWrites(*texture, kGLBarrierTextureUpdate);
        if (temp != nullptr)
            source = temp;
    }
    else
    {
        SetTextures(0, 1, &binding);
        WaitForImageWrites(*texture, kGLBarrierTextureUpdate);
    }

    const GLFormatIndex sourceFormat = GetSurfaceFormat(*source);
    const GLFormatIndex destinationFormat = GetSurfaceFormat(*destination);
    const GLFormatDesc& sourceRow = tables.GetFormatRow(sourceFormat);
    const GLFormatDesc& destinationRow = tables.GetFormatRow(destinationFormat);
    const bool sourceInteger = (sourceRow.flags & kGLFormatInteger) != 0;
    const bool destinationInteger = (destinationRow.flags & kGLFormatInteger) != 0;
    GLReadbackPath path = kGLReadbackNothing;
    if (source->textureID != 0 && !sourceInteger)
    {
        // This path and the framebuffer blit write the texture through a framebuffer, which the
        // update barrier does not order after image writes.
        WaitForImageWrites(*texture, kGLBarrierFramebuffer);
        const GLFramebufferHandle target = manager->GetColorFramebuffer(destination);
        m_StateCache.BindFramebuffer(kGLFramebufferSlotDraw, target);
        m_StateCache.BindFramebuffer(kGLFramebufferSlotRead, target);
        GLBlitProgram& blit = manager->GetBlitProgram();
        blit.Create(*this, 1, false);
        blit.DrawRegion(*this, source->width, source->height, source->textureID, x, y, width, height, 0, 0, width, height);
        m_StateCache.BindFramebuffer(kGLFramebufferSlotDraw, draw);
        path = kGLReadbackBlitProgram;
    }
    else
    {
        const uint32_t floats = kGLFormatFloat32 | kGLFormatFloat16;
        const GLCopyChannels from = GetCopyChannels(sourceRow.format);
        const GLCopyChannels to = GetCopyChannels(destinationRow.format);
        const bool core = m_GLCaps.contextLevel >= kGLContextLevelGL32 && m_GLCaps.contextLevel <= kGLContextLevelGL45;
        const bool channelsFit = from.color >= 0 && to.color >= 0 && from.color + from.alpha > 0 &&
                                 to.color + to.alpha > 0 && from.color >= to.color && from.alpha >= to.alpha;
        const bool copies = sourceFormat == destinationFormat ||
                            (sourceInteger == destinationInteger &&
                             (core || ((sourceRow.flags & floats) == 0 && (destinationRow.flags & floats) == 0 && channelsFit)));
        if (copies)
        {
            m_StateCache.gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
            path = kGLReadbackCopy;
        }
        else if (m_GLCaps.hasFramebufferBlit && sourceInteger == destinationInteger)
        {
            WaitForImageWrites(*texture, kGLBarrierFramebuffer);
            const GLFramebufferHandle from = temp != nullptr ? manager->GetColorFramebuffer(temp) : manager->GetBoundHandle();
            const GLBlitRect sourceRect = {x, y, width, height};
            const GLBlitRect destinationRect = {0, 0, width, height};
            m_StateCache.BlitFramebuffer(from, 3, manager->GetColorFramebuffer(destination), kGLDefaultFramebuffer,
                                         sourceRect, destinationRect, 0);
            path = kGLReadbackBlit;
        }
        else if (destinationFormat == kGLFormatRowRGBA8)
        {
            WaitForImageWrites(*texture, kGLBarrierPixelBuffer);
            const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
            const size_t bytes = pixelCount * 4;
            // An integer source reads only as integers (GL refuses the byte read): four words a
            // pixel, each value clamped into a byte here.
            const size_t readBytes = sourceInteger ? pixelCount * 16 : bytes;
            uint8_t* pixels = static_cast<uint8_t*>(ZANTH_MALLOC(kMemGfxDevice, readBytes));
            if (pixels != nullptr)
            {
                if (sourceInteger)
                    ReadIntegerPixelsAsBytes(m_StateCache.gl, x, y, width, height, IsSignedIntegerType(sourceRow.type),
                                             pixels);
                else
                    m_StateCache.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
                m_StateCache.UploadTextureLevel(texture->name, kTexDim2D, 0, kGLFormatRowRGBA8, 0, width, height, 1,
                                                static_cast<int64_t>(bytes), pixels);
                ZANTH_FREE(kMemGfxDevice, pixels);
                path = kGLReadbackReadAndUpload;
            }
        }
        else
        {
            char message[64];
            snprintf(message, sizeof(message), "Unsupported render texture format :%d", static_cast<int>(destinationFormat));
            EmitLogMessage(message, 0, "", kUnsupportedFormatLine, kLogModeError, 0, 0, 0);
        }
    }
    m_StateCache.BindFramebuffer(kGLFramebufferSlotRead, read);
    if (temp != nullptr)
    {
        m_StateCache.BindFramebuffer(kGLFramebufferSlotDraw, draw);
        DestroyResolveSurface(temp);
    }
    return path;
}

bool GfxDeviceGLES::ReadPixelsToImage(const ImageView& image, int x, int y, int width, int height, int destX,
                                      int destY)
{
    GLFramebufferManager* manager = GetFramebufferManager();
    if (manager == nullptr)
        return false;
    const int format = image.GetFormat();
    int bytesPerPixel = 0;
    GLenum directFormat = 0;
    bool directNever = false;
    bool directUnlessBasic = false;
    switch (format)
    {
    case 1: bytesPerPixel = 1; directFormat = GL_ALPHA; break;
    case 3: bytesPerPixel = 3; directFormat = GL_RGB; break;
    case 4: bytesPerPixel = 4; directFormat = GL_RGBA; break;
    case 5: bytesPerPixel = 4; directUnlessBasic = true; break;
    case 6: bytesPerPixel = 16; directUnlessBasic = true; break;
    case 7: bytesPerPixel = 2; directNever = true; break;
    case 17: bytesPerPixel = 8; directFormat = GL_RGBA; break;
    case 20: bytesPerPixel = 16; directFormat = GL_RGBA; break;
    default: return false;
    }
    // The rectangle must lie inside the image: a read past it would write outside the pixels.
    const int64_t right = static_cast<int64_t>(destX) + width;
    const int64_t top = static_cast<int64_t>(destY) + height;
    if (width <= 0 || height <= 0 || destX < 0 || destY < 0 || right > image.GetWidth() || top > image.GetHeight())
        return false;
    if (static_cast<int64_t>(image.GetRowBytes()) < static_cast<int64_t>(image.GetWidth()) * bytesPerPixel)
        return false;

    const GLFramebufferHandle draw = m_StateCache.GetFramebufferBinding(kGLFramebufferSlotDraw);
    const GLFramebufferHandle read = m_StateCache.GetFramebufferBinding(kGLFramebufferSlotRead);
    m_StateCache.BindFramebuffer(kGLFramebufferSlotRead, draw);
    GLRenderSurface* source = AsGLSurface(manager->GetBound().color[0]);
    GLRenderSurface* temp = nullptr;
    if (source != nullptr)
    {
        if (source->formatIndex == 0)
            source->formatIndex = static_cast<int32_t>(kGLFormatRowRGBA8);
        temp = CreateResolveSurface(*source, *source);
    }

    const GLTranslationTables& tables = m_StateCache.GetTranslationTables();
    GLenum tableFormat = 0;
    GLenum tableType = 0;
    if (format != 5)
    {
        const GLFormatDesc& row = tables.GetTextureFormatRow(format, false);
        tableFormat = row.format;
        tableType = row.type;
    }
    const bool halfPreferred = format == 6 || format == 17 || format == 20;
    const GLenum halfType = m_GLCaps.contextLevel == kGLContextLevelES20 ? kHalfFloatOES : GL_HALF_FLOAT;
    const GLenum preferredType = halfPreferred ? halfType : GL_UNSIGNED_BYTE;
    GLenum readFormat = GL_RGBA;
    GLenum readType = preferredType;
    if (m_GLCaps.hasImplementationReadFormat)
    {
        readFormat = static_cast<GLenum>(m_StateCache.GetInteger(GL_IMPLEMENTATION_COLOR_READ_FORMAT));
        readType = static_cast<GLenum>(m_StateCache.GetInteger(GL_IMPLEMENTATION_COLOR_READ_TYPE));
    }

    uint8_t* destination = image.GetPixels();
    if (destination != nullptr)
    {
        destination += static_cast<int64_t>(destY) * image.GetRowBytes() + static_cast<int64_t>(destX) * bytesPerPixel;
        const bool basic = readFormat == GL_ALPHA || readFormat == GL_RGB || readFormat == GL_RGBA;
        bool allowed = false;
        if (!directNever)
            allowed = directUnlessBasic ? !basic : readFormat == directFormat;
        const bool es = m_GLCaps.contextLevel >= kGLContextLevelES20 && m_GLCaps.contextLevel <= kGLContextLevelES31AEP;
        const bool direct = (readType == tableType && readFormat == tableFormat && width == image.GetWidth() && allowed) ||
                            (IsHalfType(readType) && format == 20) || (!es && readType == GL_FLOAT && format == 17);
        if (direct)
            m_StateCache.gl.glReadPixels(x, y, width, height, tableFormat, tableType, destination);
        else
        {
            const int converted = IsHalfOrFloatType(readType) && halfPreferred ? 20 : 4;
            const GLFormatDesc& row = tables.GetTextureFormatRow(converted, false);
            const uint64_t bytes = ImageByteSize(width, height, converted);
            const int rowBytes = width * GetImagePixelSize(converted);
            void* pixels = bytes != 0 ? ZANTH_MALLOC(kMemGfxDevice, bytes) : nullptr;
            if (pixels != nullptr)
            {
                m_StateCache.gl.glReadPixels(x, y, width, height, row.format, row.type, pixels);
                const ImageView from(width, height, rowBytes, converted, pixels);
                const ImageView to(width, height, image.GetRowBytes(), format, destination);
                ImageView::Blit(to, from, kImageBlitCopy);
                ZANTH_FREE(kMemGfxDevice, pixels);
            }
        }
    }
    if (temp != nullptr)
    {
        m_StateCache.BindFramebuffer(kGLFramebufferSlotDraw, draw);
        DestroyResolveSurface(temp);
    }
    m_StateCache.BindFramebuffer(kGLFramebufferSlotRead, read);
    return true;
}
