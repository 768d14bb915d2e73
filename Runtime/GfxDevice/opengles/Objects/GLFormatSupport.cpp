#include "Runtime/GfxDevice/opengles/Objects/GLFormatSupport.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"

#include <initializer_list>

namespace
{
// Two half floats: what motion vectors are written as.
constexpr int kMotionVectorRenderTextureFormat = 13;

struct LevelClasses
{
    bool core;
    bool es;
    bool es2;
    bool es3;
    int level;
    bool clamped;
};

LevelClasses ClassesOf(const GLDeviceCaps& glCaps)
{
    const int level = glCaps.contextLevel;
    LevelClasses classes;
    classes.level = level;
    classes.core = level >= kGLContextLevelGL32 && level <= kGLContextLevelGL45;
    classes.es = level >= kGLContextLevelES20 && level <= kGLContextLevelES31AEP;
    classes.es2 = level == kGLContextLevelES20;
    classes.es3 = level >= kGLContextLevelES30 && level <= kGLContextLevelES31AEP;
    classes.clamped = glCaps.forceClamped;
    return classes;
}

bool AnyExtension(const GLStateCache& cache, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (cache.HasExtension(name))
            return true;
    return false;
}

void Set(GraphicsCaps& caps, std::initializer_list<int> formats, bool value)
{
    for (int format : formats)
        caps.supportsTextureFormat[format] = value ? 1 : 0;
}

bool ProbeRenderTextureFormat(GLStateCache& cache, const GLDeviceCaps& glCaps, int renderTextureFormat)
{
    const GLFormatIndex row = cache.GetTranslationTables().GetRenderTextureFormatRowIndex(renderTextureFormat, false);
    uint32_t texture = cache.GenTextureWithStorage(2, row, 1, 16, 16, 1);
    GLFramebufferHandle framebuffer = cache.GenFramebuffer();
    cache.BindFramebuffer(kGLFramebufferSlotDraw, framebuffer);
    cache.gl.glFramebufferTexture2D(glCaps.attachFramebufferTarget, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = cache.CheckFramebufferComplete(framebuffer);
    cache.BindFramebuffer(kGLFramebufferSlotDraw, {0, kGLDeletedContext});
    cache.BindTexture(0, 2);
    cache.DeleteTexture(texture);
    cache.DeleteFramebuffer(framebuffer, {0, kGLDeletedContext});
    return complete;
}
} // namespace

void DetectTextureFormatSupport(const GLStateCache& cache, GraphicsCaps& caps, const GLDeviceCaps& glCaps)
{
    const LevelClasses c = ClassesOf(glCaps);
    const bool free = !c.clamped;

    const bool dxt = c.core || (c.es && free &&
                                AnyExtension(cache, {"GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc",
                                                     "WEBKIT_WEBGL_compressed_texture_s3tc"}));
    const bool rgtc = c.core || (c.es && free &&
                                 AnyExtension(cache, {"GL_ARB_texture_compression_rgtc", "GL_EXT_texture_compression_rgtc"}));
    const bool bptc = (c.core && c.level >= kGLContextLevelGL42) ||
                      (free && AnyExtension(cache, {"GL_ARB_texture_compression_bptc"}));
    const bool pvrtc =
        free && AnyExtension(cache, {"GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc"});
    const bool atc = free && AnyExtension(cache, {"GL_AMD_compressed_ATC_texture", "GL_ATI_texture_compression_atitc",
                                                  "WEBGL_compressed_texture_atc"});
    const bool astc = (free || c.level == kGLContextLevelES31AEP) &&
                      AnyExtension(cache, {"GL_KHR_texture_compression_astc_ldr", "WEBGL_compressed_texture_astc_ldr"});
    bool etc2 = false;
    if (!glCaps.isAMD)
        etc2 = (c.core && c.level >= kGLContextLevelGL43) || c.es3 ||
               (free && AnyExtension(cache, {"GL_ARB_ES3_compatibility", "WEBGL_compressed_texture_es3"}));
    bool etc1 = etc2;
    if (free && AnyExtension(cache, {"GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1"}))
        etc1 = true;
    const bool modern = c.core || c.es3;
    const bool rg = modern || (c.es2 && free && AnyExtension(cache, {"GL_EXT_texture_rg", "GL_ARB_texture_rg"}));
    const bool floats =
        modern || (c.es2 && free && AnyExtension(cache, {"GL_OES_texture_float", "GL_ARB_texture_float"}));
    const bool halves =
        modern || (c.es2 && free && AnyExtension(cache, {"GL_OES_texture_half_float", "GL_ARB_texture_float"}));
    const bool norm16 = c.core || (c.es && cache.HasExtension("GL_EXT_texture_norm16"));

    Set(caps, {1, 3, 4, 7, 13, 21}, true);
    Set(caps, {2, 5, 6}, false);
    Set(caps, {8}, c.core);
    Set(caps, {9}, norm16 && glCaps.textureSwizzleMode == 2);
    Set(caps, {10, 11, 12}, dxt);
    Set(caps, {14}, glCaps.textureSwizzleMode != 0);
    Set(caps, {15, 16}, rg && halves);
    Set(caps, {17}, halves);
    Set(caps, {18, 19}, rg && floats);
    Set(caps, {20}, floats);
    Set(caps, {24, 25}, bptc);
    Set(caps, {26, 27}, rgtc);
    Set(caps, {30, 31, 32, 33}, pvrtc);
    Set(caps, {34}, etc1);
    Set(caps, {35, 36}, atc);
    Set(caps, {41, 42, 43, 44, 45, 46, 47}, etc2);
    Set(caps, {48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59}, astc);

    for (uint8_t& randomWrite : caps.supportsRandomWriteRenderTextureFormat)
        randomWrite = 0;
    if (caps.hasComputeShaders)
    {
        for (int format : {0, 2, 11, 14, 17, 19})
            caps.supportsRandomWriteRenderTextureFormat[format] = 1;
        if (c.core)
            for (int format : {8, 12, 13, 15, 16, 18})
                caps.supportsRandomWriteRenderTextureFormat[format] = 1;
    }
}

void DetectRenderTextureFormats(GLStateCache& cache, GraphicsCaps& caps, const GLDeviceCaps& glCaps)
{
    const LevelClasses c = ClassesOf(glCaps);
    const bool modern = c.core || c.es3;
    const bool es2Free = c.es2 && !c.clamped;
    const bool rg = modern || (es2Free && AnyExtension(cache, {"GL_EXT_texture_rg", "GL_ARB_texture_rg"}));
    const bool floats = modern || (es2Free && AnyExtension(cache, {"GL_EXT_color_buffer_float", "GL_ARB_texture_float",
                                                                    "WEBGL_color_buffer_float"}));
    const bool halves =
        modern || (es2Free && AnyExtension(cache, {"GL_EXT_color_buffer_half_float", "GL_ARB_texture_float"}));
    const bool packed = modern || (es2Free && ((cache.HasExtension("GL_APPLE_color_buffer_packed_float") &&
                                                cache.HasExtension("GL_APPLE_texture_packed_float")) ||
                                               cache.HasExtension("GL_EXT_packed_float")));
    const bool tenBit = !c.es2 || cache.HasExtension("GL_EXT_texture_type_2_10_10_10_REV");

    uint8_t* flags = caps.supportsRenderTextureFormat;
    flags[0] = 1;
    flags[1] = caps.hasNativeDepthTexture ? 1 : 0;
    flags[3] = glCaps.hasShadowCompare ? 1 : 0;
    flags[10] = 0;
    flags[16] = rg ? 1 : 0;

    struct Probe
    {
        int format;
        bool candidate;
    };
    const bool integers = c.level != kGLContextLevelES20;
    const Probe probes[] = {
        {4, true},           {5, true},           {6, true},       {14, rg && floats}, {12, rg && floats},
        {11, floats},        {15, rg && halves},  {13, rg && halves}, {2, halves},     {8, tenBit},
        {17, integers},      {18, integers},      {19, integers},  {22, packed},
    };
    for (const Probe& probe : probes)
        flags[probe.format] = probe.candidate && ProbeRenderTextureFormat(cache, glCaps, probe.format) ? 1 : 0;
    caps.supportsMotionVectors = flags[kMotionVectorRenderTextureFormat] != 0;
}
