#include "Runtime/GfxDevice/opengles/Objects/GLFormatSupport.h"

#include "Runtime/GfxDevice/opengles/Objects/Testing/GLCacheOnDriver.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
constexpr uint8_t kUntouched = 0xEE;

// Formats the texture rules never name keep what the record held.
const std::set<int> kUnnamedTextureFormats = {0, 22, 23, 28, 29, 37, 38, 39, 40, 60, 61};

std::set<int> SupportedTextureFormats(const GraphicsCaps& caps)
{
    std::set<int> formats;
    for (int format = 0; format < kGLTextureFormatCount; ++format)
        if (caps.supportsTextureFormat[format] == 1)
            formats.insert(format);
    return formats;
}

std::set<int> Range(int first, int last)
{
    std::set<int> formats;
    for (int format = first; format <= last; ++format)
        formats.insert(format);
    return formats;
}

std::set<int> Union(std::initializer_list<std::set<int>> sets)
{
    std::set<int> formats;
    for (const std::set<int>& set : sets)
        formats.insert(set.begin(), set.end());
    return formats;
}
} // namespace

// The texture-format flags by level class, clamping, vendor, swizzle mode and extensions.
TEST(GLFormatSupport, TextureFormatsFollowTheFamilies)
{
    const std::set<int> always = {1, 3, 4, 7, 13, 21};
    const std::vector<std::string> everyFamily = {
        "GL_EXT_texture_compression_s3tc", "GL_EXT_texture_compression_rgtc", "GL_ARB_texture_compression_bptc",
        "GL_IMG_texture_compression_pvrtc", "GL_AMD_compressed_ATC_texture", "GL_KHR_texture_compression_astc_ldr",
        "GL_ARB_ES3_compatibility", "GL_EXT_texture_rg", "GL_OES_texture_float", "GL_OES_texture_half_float",
        "GL_EXT_texture_norm16"};
    struct Case
    {
        const char* name;
        int level;
        bool clamped;
        bool amd;
        int swizzleMode;
        std::vector<std::string> extensions;
        std::set<int> supported;
    };
    const Case cases[] = {
        {"core 4.5 without extensions", 12, false, false, 2, {},
         Union({always, {8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 24, 25, 26, 27, 34}, Range(41, 47)})},
        {"core 4.1: no BPTC, no ETC2 without the extension", 8, false, false, 2, {},
         Union({always, {8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 26, 27}})},
        {"core 4.1 with every extension", 8, false, false, 2, everyFamily,
         Union({always, {8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 24, 25, 26, 27, 30, 31, 32, 33, 34, 35, 36},
                Range(41, 59)})},
        {"core 3.2 clamped with every extension: BPTC, ETC and ASTC gone", 5, true, false, 1, everyFamily,
         Union({always, {8, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 26, 27}})},
        {"AMD at 4.5: no ETC2/EAC and no ETC1", 12, false, true, 2, {},
         Union({always, {8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 24, 25, 26, 27}})},
        {"AMD at 4.5 with the ETC1 extension", 12, false, true, 2, {"GL_OES_compressed_ETC1_RGB8_texture"},
         Union({always, {8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 24, 25, 26, 27, 34}})},
        {"ES 2.0 bare", 1, false, false, 0, {}, always},
        {"ES 2.0 with every extension", 1, false, false, 1, everyFamily,
         Union({always, {10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 24, 25, 26, 27, 30, 31, 32, 33, 34, 35, 36},
                Range(41, 59)})},
        {"ES 2.0 clamped with every extension", 1, true, false, 0, everyFamily, always},
        {"ES 3.0: ETC2, RG, floats; norm16 only by extension", 2, false, false, 2, {},
         Union({always, {14, 15, 16, 17, 18, 19, 20, 34}, Range(41, 47)})},
        {"ES 3.1 AEP clamped keeps ASTC", 4, true, false, 2, {"GL_KHR_texture_compression_astc_ldr"},
         Union({always, {14, 15, 16, 17, 18, 19, 20, 34}, Range(41, 59)})},
        {"ES 3.0 clamped drops ASTC", 2, true, false, 2, {"GL_KHR_texture_compression_astc_ldr"},
         Union({always, {14, 15, 16, 17, 18, 19, 20, 34}, Range(41, 47)})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GLDriverRecord driver = CoreTestDriver();
        driver.extensions = c.extensions;
        GLCacheOnDriver device(driver);
        GLDeviceCaps& glCaps = device.DeviceCaps();
        glCaps.contextLevel = c.level;
        glCaps.forceClamped = c.clamped;
        glCaps.isAMD = c.amd;
        glCaps.textureSwizzleMode = c.swizzleMode;
        GraphicsCaps& caps = device.Caps();
        for (uint8_t& flag : caps.supportsTextureFormat)
            flag = kUntouched;
        DetectTextureFormatSupport(device.Cache(), caps, glCaps);
        EXPECT_EQ(c.supported, SupportedTextureFormats(caps));
        for (int format = 0; format < kGLTextureFormatCount; ++format)
        {
            if (kUnnamedTextureFormats.count(format) != 0)
                EXPECT_EQ(kUntouched, caps.supportsTextureFormat[format]) << format;
            else
                EXPECT_LE(caps.supportsTextureFormat[format], 1) << format;
        }
    }
}

TEST(GLFormatSupport, RandomWriteFormatsNeedCompute)
{
    struct Case
    {
        int level;
        bool compute;
        std::set<int> formats;
    };
    const Case cases[] = {
        {12, true, {0, 2, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {3, true, {0, 2, 11, 14, 17, 19}},
        {12, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "level " << c.level << (c.compute ? " with compute" : " without compute"));
        GLCacheOnDriver device(CoreTestDriver());
        device.DeviceCaps().contextLevel = c.level;
        GraphicsCaps& caps = device.Caps();
        caps.hasComputeShaders = c.compute;
        for (uint8_t& flag : caps.supportsRandomWriteRenderTextureFormat)
            flag = 1;
        DetectTextureFormatSupport(device.Cache(), caps, device.DeviceCaps());
        std::set<int> formats;
        for (int format = 0; format < kGLRenderTextureFormatCount; ++format)
        {
            EXPECT_LE(caps.supportsRandomWriteRenderTextureFormat[format], 1);
            if (caps.supportsRandomWriteRenderTextureFormat[format] != 0)
                formats.insert(format);
        }
        EXPECT_EQ(c.formats, formats);
    }
}

// Probed formats take the driver's verdict in the probe order; 16 is true unprobed on core levels;
// 7, 9, 20 and 21 keep what the record held.
TEST(GLFormatSupport, RenderTextureFormatsAreProbed)
{
    GLDriverRecord driver = CoreTestDriver();
    // The second probe (format 5) and the ninth (format 2) find their framebuffers incomplete.
    driver.framebufferStatuses = {GL_FRAMEBUFFER_COMPLETE, GL_FRAMEBUFFER_UNSUPPORTED, GL_FRAMEBUFFER_COMPLETE,
                                  GL_FRAMEBUFFER_COMPLETE, GL_FRAMEBUFFER_COMPLETE,    GL_FRAMEBUFFER_COMPLETE,
                                  GL_FRAMEBUFFER_COMPLETE, GL_FRAMEBUFFER_COMPLETE,    GL_FRAMEBUFFER_UNSUPPORTED};
    GLCacheOnDriver device(driver);
    GraphicsCaps& caps = device.Caps();
    for (uint8_t& flag : caps.supportsRenderTextureFormat)
        flag = kUntouched;
    caps.hasNativeDepthTexture = true;
    device.DeviceCaps().hasShadowCompare = false;
    DetectRenderTextureFormats(device.Cache(), caps, device.DeviceCaps());

    const uint8_t expected[kGLRenderTextureFormatCount] = {1, 1, 0, 0, 1, 0, 1, kUntouched, 1, kUntouched, 0, 1,
                                                           1, 1, 1, 1, 1, 1, 1, 1, kUntouched, kUntouched, 1};
    for (int format = 0; format < kGLRenderTextureFormatCount; ++format)
        EXPECT_EQ(expected[format], caps.supportsRenderTextureFormat[format]) << format;

    // One 16 x 16 single-level texture per probe, in the probe order, each attached and checked.
    std::vector<std::string> storage;
    for (const RecordedGLCall& call : device.GL().Calls())
        if (call.name == "glTexStorage2D")
            storage.push_back(GLCallText(call.name, call.args));
    std::vector<std::string> expectedStorage;
    for (uint64_t internal :
         {GL_RGB565, GL_RGBA4, GL_RGB5_A1, GL_R32F, GL_RG32F, GL_RGBA32F, GL_R16F, GL_RG16F, GL_RGBA16F, GL_RGB10_A2,
          GL_RGBA32I, GL_RG32I, GL_R32I, GL_R11F_G11F_B10F})
        expectedStorage.push_back(GLCallText("glTexStorage2D", {GL_TEXTURE_2D, 1, internal, 16, 16}));
    EXPECT_EQ(expectedStorage, storage);
    EXPECT_EQ(14u, device.CallsNamed("glCheckFramebufferStatus").size());
    EXPECT_EQ(14u, device.CallsNamed("glDeleteTextures").size());
    EXPECT_EQ(14u, device.CallsNamed("glDeleteFramebuffers").size());
    EXPECT_EQ(14u, device.CallsNamed("glFramebufferTexture2D").size());
    for (const RecordedGLCall& call : device.GL().Calls())
    {
        if (call.name != "glFramebufferTexture2D")
            continue;
        const std::vector<uint64_t> attachment = {call.args[0], call.args[1], call.args[2], call.args[4]};
        EXPECT_EQ((std::vector<uint64_t>{device.DeviceCaps().attachFramebufferTarget, GL_COLOR_ATTACHMENT0,
                                         GL_TEXTURE_2D, 0}),
                  attachment);
    }
}

TEST(GLFormatSupport, RenderTextureFamiliesOnES2)
{
    struct Case
    {
        const char* name;
        bool clamped;
        std::vector<std::string> extensions;
        std::set<int> supported;
        size_t probes;
    };
    const Case cases[] = {
        // Level 1: no integer formats; without extensions only 4, 5, 6 are probed.
        {"bare", false, {}, {0, 4, 5, 6}, 3},
        {"10-bit and RG", false, {"GL_EXT_texture_type_2_10_10_10_REV", "GL_EXT_texture_rg"}, {0, 4, 5, 6, 8, 16}, 4},
        {"every family", false,
         {"GL_EXT_texture_rg", "GL_EXT_color_buffer_float", "GL_EXT_color_buffer_half_float", "GL_EXT_packed_float"},
         {0, 2, 4, 5, 6, 11, 12, 13, 14, 15, 16, 22}, 10},
        {"clamped: families off, 10-bit stays", true,
         {"GL_EXT_texture_rg", "GL_EXT_color_buffer_float", "GL_EXT_texture_type_2_10_10_10_REV"}, {0, 4, 5, 6, 8}, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GLDriverRecord driver = CoreTestDriver();
        driver.version = "OpenGL ES 2.0 drv";
        driver.integers[GL_MAJOR_VERSION] = 2;
        driver.integers[GL_MINOR_VERSION] = 0;
        driver.renderer = "Mali-400 MP";
        driver.vendor = "ARM";
        driver.extensions = c.extensions;
        GLCacheOnDriver device(driver, 1, c.clamped);
        ASSERT_EQ(1, device.contextLevel);
        GraphicsCaps& caps = device.Caps();
        caps.hasNativeDepthTexture = false;
        device.DeviceCaps().hasShadowCompare = false;
        device.GL().ClearCalls();
        DetectRenderTextureFormats(device.Cache(), caps, device.DeviceCaps());
        std::set<int> supported;
        for (int format = 0; format < kGLRenderTextureFormatCount; ++format)
            if (format != 7 && format != 9 && caps.supportsRenderTextureFormat[format] != 0)
                supported.insert(format);
        EXPECT_EQ(c.supported, supported);
        EXPECT_EQ(c.supported.count(13) != 0, caps.supportsMotionVectors);
        EXPECT_EQ(c.probes, device.CallsNamed("glCheckFramebufferStatus").size());
    }
}
