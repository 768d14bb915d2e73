#include "Runtime/GfxDevice/opengles/Objects/GLDeviceCaps.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContext.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Logging/Log.h"

#include <GL/glx.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace
{
constinit GLDeviceCaps* g_GLDeviceCaps = nullptr;

// Enums of extensions the desktop headers may not carry.
constexpr GLenum kGLMaxSamplesIMG = 0x9135;
constexpr GLenum kGLGPUMemoryInfoDedicatedVidmemNVX = 0x9047;
constexpr GLenum kGLTextureFreeMemoryATI = 0x87FC;
constexpr GLenum kGLMaxTextureMaxAnisotropyEXT = 0x84FF;
constexpr int kGLXRendererVideoMemoryMESA = 0x8187;
constexpr size_t kDRMLineLimit = 8192;

// Renderers of low-end OpenGL ES 2.0 GPUs, searched as substrings.
constexpr const char* kLowEndES2GPUs[] = {"Mali-200",      "Mali-300",       "Mali-400",     "Mali-450",
                                          "Mali-470",      "PowerVR SGX",    "Adreno (TM) 2", "Tegra 3",
                                          "Tegra 4",       "Vivante GC1000", "VideoCore IV", "Bluestacks"};

bool IsES2(int level) { return level == kGLContextLevelES20; }
bool IsES3(int level) { return level >= kGLContextLevelES30 && level <= kGLContextLevelES31AEP; }
bool IsES31(int level) { return level >= kGLContextLevelES31 && level <= kGLContextLevelES31AEP; }
bool IsES(int level) { return level >= kGLContextLevelES20 && level <= kGLContextLevelES31AEP; }
bool IsCore(int level) { return level >= kGLContextLevelGL32 && level <= kGLContextLevelGL45; }
// Core from the given level up.
bool IsCoreFrom(int level, int from) { return IsCore(level) && level >= from; }

bool Contains(const LabelledString& text, const char* part)
{
    return text.find(part) != LabelledString::npos;
}

int Clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

// A decimal number at the start of the text (digits only; "3.0" reads 3). Junk, and numbers that
// do not fit, read 0.
int ReadLeadingDecimal(const LabelledString& text)
{
    int value = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        const int digit = text[i] - '0';
        if (value > (INT_MAX - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

// Up to four words split at spaces (empty words skipped); the fourth is the rest of the text.
int SplitVersionWords(const LabelledString& text, LabelledString words[4])
{
    int count = 0;
    size_t position = 0;
    while (count < 4)
    {
        while (position < text.size() && text[position] == ' ')
            ++position;
        if (position >= text.size())
            break;
        if (count == 3)
        {
            words[count++] = text.substr(position);
            break;
        }
        const size_t end = text.find(' ', position);
        words[count++] = text.substr(position, end == LabelledString::npos ? LabelledString::npos : end - position);
        if (end == LabelledString::npos)
            break;
        position = end;
    }
    return count;
}

int ReadHexLine(const char* path)
{
    FILE* file = fopen(path, "r");
    if (file == nullptr)
        return 0;
    char line[kDRMLineLimit + 1];
    const char* read = fgets(line, sizeof(line), file);
    fclose(file);
    if (read == nullptr)
        return 0;
    const char* digits = line;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits += 2;
    unsigned int value = 0;
    int count = 0;
    for (; *digits != '\0'; ++digits, ++count)
    {
        const char c = *digits;
        unsigned int digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned int>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned int>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned int>(c - 'A' + 10);
        else if (c == '\n' || c == '\r' || c == ' ' || c == '\t')
            break;
        else
            return 0;
        if (value > (static_cast<unsigned int>(INT_MAX) >> 4))
            return 0;
        value = (value << 4) | digit;
    }
    return count > 0 ? static_cast<int>(value) : 0;
}

bool CurrentDisplayHasGLXExtension(const char* name)
{
    Display* display = glXGetCurrentDisplay();
    if (display == nullptr)
        return false;
    const char* list = glXQueryExtensionsString(display, XDefaultScreen(display));
    if (list == nullptr)
        return false;
    const size_t length = strlen(name);
    for (const char* found = strstr(list, name); found != nullptr; found = strstr(found + 1, name))
        if ((found == list || found[-1] == ' ') && (found[length] == '\0' || found[length] == ' '))
            return true;
    return false;
}

class Detection
{
public:
    Detection(GLStateCache& cache, GraphicsCaps& caps, GLDeviceCaps& glCaps, const GLDetectionOptions& options)
        : m_Cache(cache), m_Caps(caps), m_GL(glCaps), m_Options(options)
    {
    }

    void Run(int& contextLevel);

private:
    bool Ext(const char* name) const { return m_Cache.HasExtension(name); }
    int GetInt(GLenum name) const
    {
        GLint value = 0;
        m_Cache.gl.glGetIntegerv(name, &value);
        return value;
    }
    LabelledString GetString(GLenum name) const
    {
        const GLubyte* text = m_Cache.gl.glGetString(name);
        return LabelledString(text != nullptr ? reinterpret_cast<const char*>(text) : "");
    }

    int DetectLevel(int asked);
    void ReadStrings();
    void DetectVendor();
    int DetectVideoMemory();
    void DetectLimitsAndFeatures();
    void DetectMultisampling();
    void DetectTextures();
    void DetectProgramTypes();
    void Log();
    void DetectRemaining();

    GLStateCache& m_Cache;
    GraphicsCaps& m_Caps;
    GLDeviceCaps& m_GL;
    const GLDetectionOptions& m_Options;
    LabelledString m_Version;
    int m_Level = 0;
    bool m_Clamped = false;
};

int Detection::DetectLevel(int asked)
{
    m_GL.majorVersion = 0;
    m_GL.minorVersion = 0;
    if (asked == kGLContextLevelES20)
    {
        m_GL.majorVersion = 2;
        return asked;
    }
    m_GL.majorVersion = GetInt(GL_MAJOR_VERSION);
    m_GL.minorVersion = GetInt(GL_MINOR_VERSION);
    const int major = m_GL.majorVersion;
    const int minor = m_GL.minorVersion;
    int supported;
    if (IsCore(asked))
    {
        if (major == 3)
            supported = minor <= 2 ? kGLContextLevelGL32 : kGLContextLevelGL33;
        else if (major == 4)
            supported = Clamp(minor, 0, 5) + kGLContextLevelGL40;
        else
            supported = kGLContextLevelGL45;
    }
    else if (major == 2)
        supported = kGLContextLevelES20;
    else if (major == 3 && minor == 0)
        supported = kGLContextLevelES30;
    else
        supported = asked;
    return supported < asked ? supported : asked;
}

void Detection::ReadStrings()
{
    m_Caps.vendorString = GetString(GL_VENDOR);
    m_Caps.rendererString = GetString(GL_RENDERER);
    const LabelledString version = GetString(GL_VERSION);
    m_Caps.driverVersionString = "n/a";
    LabelledString words[4];
    const int count = SplitVersionWords(version, words);
    if (count >= 3 && words[0] == "OpenGL" && words[1] == "ES")
    {
        m_GL.esVersion = ReadLeadingDecimal(words[2]);
        if (count == 4)
            m_Caps.driverVersionString = words[3];
    }
    if (count > 0 && words[0] == "OpenGL")
        m_Caps.fixedVersionString = version;
    else
        m_Caps.fixedVersionString = LabelledString("OpenGL ") + version;
    m_Version = version;
}

void Detection::DetectVendor()
{
    if (m_Options.hasGLXExtension != nullptr && m_Options.hasGLXExtension("GLX_SGI_swap_control"))
        m_Caps.maxVSyncCount = 4;
    ConsolePrintf("Setting maxVSyncInterval to %d\n", m_Caps.maxVSyncCount);
    m_Caps.usesOpenGLTextureCoords = true;
    const LabelledString& renderer = m_Caps.rendererString;
    m_GL.isPowerVR = Contains(renderer, "PowerVR");
    m_GL.isMali = Contains(renderer, "Mali");
    m_GL.isAdreno = Contains(renderer, "Adreno");
    m_GL.isTegra = Contains(renderer, "Tegra");
    m_GL.isIntel = Contains(renderer, "Intel");
    m_GL.isNVIDIA = Contains(renderer, "NVIDIA");
    m_GL.isAMD = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    m_GL.isVivante = Contains(m_Caps.vendorString, "Vivante");
    m_GL.isLowEndES2GPU = false;
    if (IsES2(m_Level))
        for (const char* name : kLowEndES2GPUs)
            if (Contains(renderer, name))
                m_GL.isLowEndES2GPU = true;
    m_GL.isTiledGPU = m_GL.isPowerVR || m_GL.isAdreno || m_GL.isMali || m_GL.isVivante;
    m_GL.isPowerVRGPU = m_GL.isPowerVR;
    m_Caps.hasHiddenSurfaceRemovalGPU = m_GL.isPowerVR;
    m_GL.discardByInvalidate = m_GL.isAdreno;
    m_GL.discardByClear = m_GL.isPowerVR || m_GL.isMali;
    m_GL.canRenderToMipLevels = true;
    m_Caps.hasRenderToMipmaps = m_GL.canRenderToMipLevels;
}

int Detection::DetectVideoMemory()
{
    int memory = 0;
    if (Ext("GL_NVX_gpu_memory_info"))
        memory = GetInt(kGLGPUMemoryInfoDedicatedVidmemNVX) / 1024;
    if (Ext("GL_ATI_meminfo"))
    {
        GLint values[4] = {};
        m_Cache.gl.glGetIntegerv(kGLTextureFreeMemoryATI, values);
        memory = values[0] / 1024;
    }
    if (Ext("GLX_MESA_query_renderer"))
    {
        typedef Bool (*QueryRendererInteger)(int attribute, unsigned int* value);
        if (void* query = GetGLProcAddress("glXQueryCurrentRendererIntegerMESA"))
        {
            unsigned int value = 0;
            reinterpret_cast<QueryRendererInteger>(query)(kGLXRendererVideoMemoryMESA, &value);
            memory = value > static_cast<unsigned int>(INT_MAX) ? INT_MAX : static_cast<int>(value);
        }
    }
    return memory;
}

void Detection::DetectLimitsAndFeatures()
{
    const int level = m_Level;
    const bool core = IsCore(level);
    const bool es2 = IsES2(level);
    const bool es3 = IsES3(level);
    const bool clamped = m_Clamped;

    m_GL.maxVertexAttributes = Clamp(GetInt(GL_MAX_VERTEX_ATTRIBS), 0, kGLMaxVertexAttributes);
    // The device's two default-value streams serve normals, colours and tangents (2 | 4 | 128).
    m_Caps.defaultVertexChannelMask = 134;
    m_GL.hasVertexTextures = GetInt(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    m_GL.hasUniformBuffers = core || es3 || (!clamped && Ext("GL_ARB_uniform_buffer_object"));
    if (m_GL.hasUniformBuffers)
    {
        m_GL.maxUniformBufferBindings = Clamp(GetInt(GL_MAX_UNIFORM_BUFFER_BINDINGS), 0, kGLMaxUniformBufferBindings);
        m_GL.maxUniformBlockSize = GetInt(GL_MAX_UNIFORM_BLOCK_SIZE);
    }
    if (IsCoreFrom(level, kGLContextLevelGL40))
        m_GL.maxTransformFeedbackBuffers =
            Clamp(GetInt(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), 0, kGLMaxTransformFeedbackBuffers);
    else
        m_GL.maxTransformFeedbackBuffers = (core || es3) ? 1 : 0;
    m_GL.maxVertexUniformComponents =
        es2 ? 4 * GetInt(GL_MAX_VERTEX_UNIFORM_VECTORS) : GetInt(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    if (!core)
    {
        const bool rgb565 = GetInt(GL_RED_BITS) == 5 && GetInt(GL_GREEN_BITS) == 6 && GetInt(GL_BLUE_BITS) == 5;
        m_GL.defaultRenderTextureFormat = rgb565 ? 4 : 0;
    }
    m_GL.bufferUpdateTarget = (core || es3 || (es2 && !clamped && Ext("GL_ARB_copy_buffer"))) ? 2 : 1;

    // Stereo, debug, the NV flags.
    m_Caps.hasStereoscopic3D = core && GetInt(GL_STEREO) == 1;
    m_GL.hasDebugOutput = false;
    m_GL.hasDebugLabel = Ext("GL_EXT_debug_label");
    m_GL.hasDepthNonlinear = !clamped && Ext("GL_NV_depth_nonlinear");
    m_GL.hasCoverageSample = !clamped && Ext("GL_NV_coverage_sample");

    // Compute, indirect and base-vertex draws.
    m_Caps.maxRandomWriteTargets = 0;
    m_Caps.hasComputeShaders = IsCoreFrom(level, kGLContextLevelGL43) || IsES31(level) ||
                               (!clamped && Ext("GL_ARB_compute_shader") && Ext("GL_ARB_shader_image_load_store") &&
                                Ext("GL_ARB_shader_storage_buffer_object"));
    if (m_Caps.hasComputeShaders)
    {
        m_GL.maxShaderStorageBufferBindings =
            Clamp(GetInt(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 0, kGLMaxShaderStorageBufferBindings);
        m_GL.maxAtomicCounterBufferBindings =
            Clamp(GetInt(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 0, kGLMaxAtomicCounterBufferBindings);
        m_Caps.maxRandomWriteTargets = Clamp(GetInt(GL_MAX_IMAGE_UNITS), 0, m_GL.maxShaderStorageBufferBindings);
    }
    m_GL.hasDrawIndirect = IsCoreFrom(level, kGLContextLevelGL40) || IsES31(level) ||
                           (!clamped && Ext("GL_ARB_draw_indirect"));
    m_Caps.hasIndirectDraw = m_GL.hasDrawIndirect;
    m_GL.hasBaseVertex = core || (!clamped && (Ext("GL_EXT_draw_elements_base_vertex") ||
                                               Ext("GL_OES_draw_elements_base_vertex") ||
                                               Ext("GL_ARB_draw_elements_base_vertex")));
}

void Detection::DetectMultisampling()
{
    const bool clamped = m_Clamped;
    const bool renderToTexture =
        Ext("GL_EXT_multisampled_render_to_texture") || Ext("GL_IMG_multisampled_render_to_texture");
    m_Caps.hasMultiSampleAutoResolve = !clamped && renderToTexture;
    m_Caps.hasMixedBitDepthRenderTargets = !IsES2(m_Level);
    if (IsCore(m_Level) || IsES3(m_Level))
        m_Caps.hasMultiSample = true;
    else
        m_Caps.hasMultiSample =
            !clamped && (renderToTexture || Ext("GL_ARB_framebuffer_object") || Ext("GL_APPLE_framebuffer_multisample") ||
                         (Ext("GL_NV_framebuffer_multisample") && Ext("GL_NV_framebuffer_blit")));
    m_GL.maxSamples = 1;
    if (m_Caps.hasMultiSample || m_Caps.hasMultiSampleAutoResolve)
    {
        m_GL.maxSamples = GetInt(Ext("GL_IMG_multisampled_render_to_texture") ? kGLMaxSamplesIMG : GL_MAX_SAMPLES);
        if (m_GL.maxSamples == 0)
        {
            m_Caps.hasMultiSample = false;
            m_Caps.hasMultiSampleAutoResolve = false;
            m_GL.maxSamples = 1;
        }
    }
}

void Detection::DetectTextures()
{
    const int level = m_Level;
    const bool core = IsCore(level);
    const bool es2 = IsES2(level);
    const bool es3 = IsES3(level);
    const bool clamped = m_Clamped;
    const LabelledString& renderer = m_Caps.rendererString;

    // Radeon HD 2000-4000 drivers swizzle wrongly: such cards get no BGRA uploads.
    if (renderer.size() > 10 &&
        (Contains(renderer, "Radeon HD 2") || Contains(renderer, "Radeon HD 3") || Contains(renderer, "Radeon HD 4")))
        m_GL.textureSwizzleMode = 0;
    else if (IsCoreFrom(level, kGLContextLevelGL33) || es3)
        m_GL.textureSwizzleMode = 2;
    else if (level == kGLContextLevelGL32)
        m_GL.textureSwizzleMode = 1;
    else if (clamped)
        m_GL.textureSwizzleMode = 0;
    else if (Ext("GL_ARB_texture_swizzle") || Ext("GL_EXT_texture_swizzle"))
        m_GL.textureSwizzleMode = 2;
    else if (Ext("GL_APPLE_texture_format_BGRA8888") || Ext("GL_EXT_texture_format_BGRA8888") ||
             Ext("GL_IMG_texture_format_BGRA8888"))
        m_GL.textureSwizzleMode = 1;
    else
        m_GL.textureSwizzleMode = 0;

    m_Caps.hasSparseTextures = 0;
    if (IsCoreFrom(level, kGLContextLevelGL42) || es3)
        m_GL.hasTextureStorage = true;
    else if (clamped)
        m_GL.hasTextureStorage = false;
    else
        m_GL.hasTextureStorage = Ext("GL_ARB_texture_storage") ||
                                 (Ext("GL_EXT_texture_storage") &&
                                  (!es2 || Ext("GL_APPLE_texture_max_level") || m_GL.esVersion > 2));
    if (!clamped)
        m_Caps.hasSparseTextures = (Ext("GL_ARB_sparse_texture") || Ext("GL_EXT_sparse_texture")) ? 1 : 0;

    m_GL.notCoreLevel = !core;
    m_GL.hasTextureBaseLevel = level != kGLContextLevelES20;
    m_GL.hasCopyImage = IsCoreFrom(level, kGLContextLevelGL43) || level == kGLContextLevelES31AEP ||
                        (!clamped && (Ext("GL_ARB_copy_image") || Ext("GL_OES_copy_image") || Ext("GL_EXT_copy_image")));
    m_GL.hasSeamlessCubemap = core || m_Options.forceDesktopGLContext;
    m_GL.hasES2TextureStorage =
        es2 && !clamped &&
        (Ext("GL_ARB_texture_storage") ||
         (Ext("GL_EXT_texture_storage") && (Ext("GL_APPLE_texture_max_level") || m_GL.esVersion > 2)));
    m_GL.hasDepth24 = es2 ? Ext("GL_OES_depth24") : true;
}

void Detection::DetectProgramTypes()
{
    int count = 0;
    int* types = m_GL.supportedProgramTypes;
    if (IsCore(m_Level))
    {
        types[count++] = 6;
        if (m_Level >= kGLContextLevelGL41)
            types[count++] = 7;
        if (m_Level >= kGLContextLevelGL43)
            types[count++] = 8;
    }
    else if (IsES2(m_Level))
        types[count++] = 5;
    else if (IsES3(m_Level))
    {
        types[count++] = 4;
        if (m_Level >= kGLContextLevelES31)
            types[count++] = 3;
        if (m_Level == kGLContextLevelES31AEP)
            types[count++] = 2;
    }
    m_GL.supportedProgramTypeCount = count;
    // The shader runtime decides by the device-layer record which program types to make.
    static_assert(static_cast<int>(kGLMaxSupportedProgramTypes) == static_cast<int>(kMaxSupportedProgramTypes),
                  "one list, two records");
    for (int i = 0; i < kMaxSupportedProgramTypes; ++i)
        m_Caps.supportedProgramTypes[i] = i < count ? types[i] : 0;
    m_Caps.supportedProgramTypeCount = count;
}

void Detection::Log()
{
    ConsolePrintf("Renderer: %s\n", m_Caps.rendererString.c_str());
    ConsolePrintf("Vendor:   %s\n", m_Caps.vendorString.c_str());
    ConsolePrintf("Version:  %s\n", m_Version.c_str());
    ConsolePrintf("GLES:     %d\n", m_GL.esVersion);
    const LabelledString extensions = m_Cache.GetExtensionString();
    if (extensions.empty())
        ConsolePrintf("glGetString(GL_EXTENSIONS) - failure\n");
    else
        ConsolePrintLongText(extensions.c_str());
}
void Detection::DetectRemaining()
{
    const int level = m_Level;
    const bool core = IsCore(level);
    const bool es = IsES(level);
    const bool es2 = IsES2(level);
    const bool es3 = IsES3(level);
    const bool clamped = m_Clamped;
    // Rules that hold on the extension pack level even when clamped.
    const bool clampedBelowAEP = clamped && level != kGLContextLevelES31AEP;

    m_GL.hasSRGBDecode = !clamped && Ext("GL_EXT_texture_sRGB_decode");
    m_GL.hasSRGBWriteControl =
        core || (!clamped && (Ext("GL_EXT_sRGB_write_control") || Ext("GL_ARB_framebuffer_sRGB")));
    m_GL.hasES3Compatibility = core && Ext("GL_ARB_ES3_compatibility");
    m_GL.hasES31Compatibility = core && Ext("GL_ARB_ES3_1_compatibility");
    m_GL.hasGeometryShaders = core || (!clampedBelowAEP && (Ext("GL_ARB_geometry_shader4") ||
                                                            Ext("GL_OES_geometry_shader") ||
                                                            Ext("GL_EXT_geometry_shader")));
    m_GL.hasTessellation = IsCoreFrom(level, kGLContextLevelGL40) ||
                           (!clampedBelowAEP && (Ext("GL_ARB_tessellation_shader") ||
                                                 Ext("GL_OES_tessellation_shader") ||
                                                 Ext("GL_EXT_tessellation_shader")));
    m_GL.hasFullFramebufferBlit = core || es3 ||
                                  (!clamped && Ext("GL_NV_framebuffer_blit") && Ext("GL_NV_read_buffer")) ||
                                  Ext("GL_ARB_framebuffer_blit");
    m_GL.hasFramebufferBlit = m_GL.hasFullFramebufferBlit || Ext("GL_APPLE_framebuffer_multisample");
    m_GL.attachFramebufferTarget =
        (m_GL.hasFramebufferBlit && m_GL.isVivante) ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    m_GL.hasBlitScaled = !clamped && Ext("GL_EXT_framebuffer_multisample_blit_scaled");
    m_GL.hasInvalidateFramebuffer =
        IsCoreFrom(level, kGLContextLevelGL43) || es3 ||
        (!clamped && (Ext("GL_ARB_invalidate_subdata") || Ext("GL_EXT_discard_framebuffer")));
    m_Caps.hasInvalidateFramebuffer = m_GL.hasInvalidateFramebuffer;
    const bool es2DrawBuffers =
        es2 && (Ext("WEBGL_draw_buffers") || (Ext("GL_NV_draw_buffers") && Ext("GL_NV_fbo_color_attachments")));
    m_GL.hasDrawBuffers = core || es3 || es2DrawBuffers;
    m_GL.depthOnlyNeedsDrawBufferNone =
        core && (!Ext("GL_ARB_ES2_compatibility") || m_GL.isIntel || m_GL.isAMD);
    m_GL.hasSamplerObjects =
        IsCoreFrom(level, kGLContextLevelGL33) || es3 || (!clamped && Ext("GL_ARB_sampler_objects"));
    m_GL.hasMapBuffer = core || es3 || (!clamped && (Ext("GL_OES_mapbuffer") || Ext("GL_ARB_vertex_buffer_object")));
    m_GL.hasMapBufferRange =
        core || es3 || (!clamped && (Ext("GL_EXT_map_buffer_range") || Ext("GL_ARB_map_buffer_range")));
    m_GL.useMappedDynamicBuffers = m_GL.hasMapBufferRange;
    m_GL.hasCopyBuffer = core || es3 || (!clamped && Ext("GL_ARB_copy_buffer"));
    m_GL.hasVertexArrayObject =
        core || IsES31(level) ||
        ((es2 || level == kGLContextLevelES30) &&
         (Ext("GL_ARB_vertex_array_object") || Ext("GL_OES_vertex_array_object")));
    m_GL.hasPackedDepthStencil =
        core || es3 || (es2 && (Ext("GL_OES_packed_depth_stencil") || Ext("GL_EXT_packed_depth_stencil")));
    m_GL.hasFenceSync = core || es3;
    m_GL.hasInstancedDraw = core || es3;
    m_GL.hasHighpFragment = true;
    if (es2)
    {
        GLint range[2] = {};
        GLint precision = 0;
        m_Cache.gl.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        m_GL.hasHighpFragment = precision != 0 || range[1] != 0;
    }
    m_GL.hasShaderTextureLod = es2 ? Ext("GL_EXT_shader_texture_lod") : true;
    m_GL.isVivanteCopy = m_GL.isVivante;
    m_GL.noStencilOnDepthTexture = es2 && m_GL.isAdreno && !Ext("GL_OES_depth_texture_cube_map");
    m_GL.isMaliCopy = m_GL.isMali;
    m_GL.hasPolygonMode = core;
    const bool coreBelow41 = level >= kGLContextLevelGL32 && level <= kGLContextLevelGL40;
    m_GL.hasClearDepthf = IsCoreFrom(level, kGLContextLevelGL41) || es ||
                          (coreBelow41 && !clamped && Ext("GL_ARB_ES2_compatibility"));
    const bool timerQueryUnreliable = m_GL.isNVIDIA || m_GL.isTegra || m_GL.isAdreno;
    m_GL.hasDisjointTimerQuery = !clamped && !timerQueryUnreliable && Ext("GL_EXT_disjoint_timer_query");
    if (es)
        m_GL.hasImplementationReadFormat = true;
    else if (IsCoreFrom(level, kGLContextLevelGL41))
        m_GL.hasImplementationReadFormat = !m_GL.isIntel;
    else
        m_GL.hasImplementationReadFormat = coreBelow41 && !clamped && Ext("GL_ARB_ES2_compatibility") && !m_GL.isIntel;
    m_GL.hasInternalFormatQuery2 =
        IsCoreFrom(level, kGLContextLevelGL43) || (!clamped && Ext("GL_ARB_internalformat_query2"));

    // The device layer's fields. Mesa's software rasteriser filters anisotropically by summing
    // every texel under a pixel's footprint, without a bound: a pixel of a face seen nearly edge-on
    // covers the texture many times over, and a few such pixels held a frame of animated rigs for
    // a tenth of a second, where the same frame without anisotropy took two milliseconds. Its
    // anisotropic filtering is left unused.
    m_Caps.maxAnisoLevel = 1;
    const bool anisotropyUnbounded = Contains(m_Caps.rendererString, "llvmpipe");
    if (!clamped && !anisotropyUnbounded &&
        (Ext("GL_EXT_texture_filter_anisotropic") || Ext("WEBKIT_EXT_texture_filter_anisotropic")))
        m_Caps.maxAnisoLevel = GetInt(kGLMaxTextureMaxAnisotropyEXT);
    m_Caps.maxTexUnits = Clamp(GetInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 0, kGLMaxTextureUnits);
    m_Caps.maxTexImageUnits = m_Caps.maxTexUnits;
    m_Caps.maxTextureSize = GetInt(GL_MAX_TEXTURE_SIZE);
    m_Caps.maxCubeMapSize = GetInt(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    m_Caps.maxRenderTextureSize = GetInt(GL_MAX_RENDERBUFFER_SIZE);
    m_Caps.has2DArrayTextures = !m_GL.isVivante && (core || es3);
    m_Caps.maxTextureArraySlices = m_Caps.has2DArrayTextures ? GetInt(GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
    // Both eyes of a single-pass stereo camera go side by side into one double-wide target, each
    // through its own viewport, which every level draws; the layered form into arrays needs
    // instanced eye selection in the shaders, which this device does not do.
    m_Caps.singlePassStereo = 1;
    m_Caps.maxMRTs = m_GL.hasDrawBuffers ? Clamp(GetInt(GL_MAX_COLOR_ATTACHMENTS), 1, 8) : 1;
    m_GL.levelIsNotES2 = !es2;
    m_Caps.hasAnisoFilter = m_Caps.maxAnisoLevel > 1;
    m_Caps.hasMipLevelBias = core;
    m_Caps.hasMipMaxLevel = es2 ? Ext("GL_APPLE_texture_max_level") : true;
    if (IsCoreFrom(level, kGLContextLevelGL40))
        m_Caps.hasSeparateMRTBlend = true;
    else if (core)
        m_Caps.hasSeparateMRTBlend = Ext("GL_ARB_draw_buffers_blend");
    else
        m_Caps.hasSeparateMRTBlend = false;
    m_Caps.hasBlendMinMax = es2 ? Ext("GL_EXT_blend_minmax") : true;
    // Every context level blends alpha separately and subtracts; none has logical blend operations.
    m_Caps.hasSeparateAlphaBlend = true;
    m_Caps.hasBlendSubtract = true;
    m_Caps.hasBlendLogicOps = false;
    m_Caps.hasBlendAdvanced =
        !clampedBelowAEP && (Ext("GL_KHR_blend_equation_advanced") || Ext("GL_NV_blend_equation_advanced"));
    m_Caps.hasBlendAdvancedCoherent = !clamped && (Ext("GL_KHR_blend_equation_advanced_coherent") ||
                                                   Ext("GL_NV_blend_equation_advanced_coherent"));
    m_Caps.hasTimerQuery = IsCoreFrom(level, kGLContextLevelGL33) ||
                           (!clamped && (Ext("GL_ARB_timer_query") || Ext("GL_NV_timer_query") ||
                                         (!timerQueryUnreliable && Ext("GL_EXT_disjoint_timer_query"))));
    m_Caps.hasHalfFloatTextureFiltering =
        !es2 || Ext("GL_OES_texture_half_float_linear") || Ext("GL_ARB_texture_float");
    m_Caps.hasFloatTextureFiltering = core || Ext("GL_OES_texture_float_linear") || Ext("GL_ARB_texture_float");
    m_GL.hasAlpha8Filtering = !es;
    m_GL.levelIsES = es;
    m_Caps.has3DTextures = es2 ? Ext("GL_OES_texture_3D") : true;
    m_Caps.hasCubeArrayTextures =
        IsCoreFrom(level, kGLContextLevelGL40) || (!clamped && Ext("GL_ARB_texture_cube_map_array"));
    if (core || es3)
        m_Caps.npotSupport = 2;
    else if (clamped)
        m_Caps.npotSupport = 1;
    else
        m_Caps.npotSupport = (Ext("GL_OES_texture_npot") || Ext("GL_ARB_texture_non_power_of_two")) ? 2 : 1;
    m_Caps.npotRenderTextureSupport = m_Caps.npotSupport;
    m_Caps.hasSRGBReadWrite = core || es3 ||
                              (es2 && !clamped && Ext("GL_EXT_sRGB") && (Ext("GL_NV_sRGB_formats") || m_GL.isIntel));
    if (core)
        m_Caps.hasInstancing = m_GL.hasUniformBuffers && level >= kGLContextLevelGL41;
    else if (es3)
        m_Caps.hasInstancing = m_GL.hasUniformBuffers;
    else
        m_Caps.hasInstancing = m_GL.hasUniformBuffers && !clamped &&
                               (Ext("GL_NV_draw_instanced") || Ext("GL_EXT_draw_instanced") ||
                                Ext("GL_ARB_draw_instanced") || Ext("ANGLE_instanced_arrays"));
    m_Caps.hasRenderTo3DTexture = m_Caps.has3DTextures && m_Caps.has2DArrayTextures;
    m_Caps.hasNativeDepthTexture = !es2 || Ext("GL_OES_depth_texture") || Ext("GL_GOOGLE_depth_texture") ||
                                   Ext("WEBGL_depth_texture") || Ext("GL_WEBGL_depth_texture") ||
                                   Ext("GL_ARB_depth_texture");
    m_Caps.hasNativeShadowMap = !es2 || m_Caps.hasNativeDepthTexture;
    m_Caps.hasRawShadowDepthSampling = m_Caps.hasNativeShadowMap;
    m_Caps.doublesShadowDepthBias = true;
    m_Caps.hasStencilInDepthTexture =
        m_Caps.hasNativeDepthTexture && m_GL.hasPackedDepthStencil && !m_GL.noStencilOnDepthTexture;
    // A render texture's depth buffer is a depth texture here: the deferred paths read it as it is.
    m_Caps.hasDeferredDepthAsTexture = m_Caps.hasNativeDepthTexture;
    m_GL.hasShadowCompare = !es2;
    m_GL.levelIsCore = core;
    m_GL.hasTransformFeedbackSkinning = false;
    m_GL.hasHalfVertexFormat = core || es3 || (!clamped && Ext("GL_OES_vertex_half_float"));
    m_Caps.hasHalfVertexFormat = m_GL.hasHalfVertexFormat;
    // Signed normalised bytes are core vertex formats at every level.
    m_Caps.hasSNorm8VertexFormat = true;
    m_Caps.copyTextureSupport = m_GL.hasCopyImage ? 31 : 0;
    m_GL.levelIsES2 = es2;
}

void Detection::Run(int& contextLevel)
{
    m_GL.contextLevel = contextLevel;
    const int level = DetectLevel(contextLevel);
    contextLevel = level;
    m_GL.contextLevel = level;
    m_Level = level;
    // The start-up's requirement check reads the driver's version from the device layer's caps.
    m_Caps.gles.majorVersion = m_GL.majorVersion;
    m_Caps.gles.minorVersion = m_GL.minorVersion;
    m_Caps.gles.useMappedDynamicBuffers = m_GL.useMappedDynamicBuffers;

    m_GL.vertexFormatFlags = 134;
    if (IsCoreFrom(level, kGLContextLevelGL43) || IsES31(level))
        m_Caps.shaderCaps = 50;
    else if (level >= kGLContextLevelGL41)
        m_Caps.shaderCaps = 41;
    else if (IsCore(level) || level == kGLContextLevelES30)
        m_Caps.shaderCaps = 40;
    else
        m_Caps.shaderCaps = 30;
    ReadDRMDeviceIDs(m_Options.drmDeviceFolder, m_Caps.vendorID, m_Caps.rendererID);
    m_GL.forceClamped = m_Options.forceClamped;
    m_Clamped = m_GL.forceClamped;
    ReadStrings();
    DetectVendor();
    if (IsCore(level))
        m_Caps.activeTier = 2;
    else if (IsES3(level))
        m_Caps.activeTier = 1;
    else
        m_Caps.activeTier = m_GL.isLowEndES2GPU ? 0 : 1;

    const int memory = DetectVideoMemory();
    m_Caps.videoMemoryMB = memory <= 0 ? 512.0f : (memory < 128 ? 128.0f : static_cast<float>(memory));

    DetectLimitsAndFeatures();
    Log();
    DetectMultisampling();
    DetectTextures();
    DetectProgramTypes();
    DetectRemaining();
}
} // namespace

GLDeviceCaps* GetGLDeviceCaps()
{
    return g_GLDeviceCaps;
}

void SetGLDeviceCaps(GLDeviceCaps* caps)
{
    g_GLDeviceCaps = caps;
}

GLDetectionOptions GetDefaultGLDetectionOptions()
{
    GLDetectionOptions options;
    options.forceClamped = HasARGV("force-clamped");
    options.forceDesktopGLContext = HasARGV("force-desktop-glcontext");
    options.noExtensions = HasARGV("no-extensions");
    options.hasGLXExtension = &CurrentDisplayHasGLXExtension;
    options.drmDeviceFolder = "/sys/class/drm/card0/device";
    return options;
}

void DetectGLCapabilities(GLStateCache& cache, GraphicsCaps& caps, GLDeviceCaps& glCaps, int& contextLevel,
                          const GLDetectionOptions& options)
{
    SetGLDeviceCaps(&glCaps);
    cache.SetDeviceCaps(&glCaps);
    cache.SetExtensionsDisabled(options.noExtensions);
    Detection detection(cache, caps, glCaps, options);
    detection.Run(contextLevel);
}

void ReadDRMDeviceIDs(const char* folder, int& vendorID, int& deviceID)
{
    vendorID = 0;
    deviceID = 0;
    if (folder == nullptr)
        return;
    char path[4096];
    if (snprintf(path, sizeof(path), "%s/device", folder) < static_cast<int>(sizeof(path)))
        deviceID = ReadHexLine(path);
    if (snprintf(path, sizeof(path), "%s/vendor", folder) < static_cast<int>(sizeof(path)))
        vendorID = ReadHexLine(path);
}
