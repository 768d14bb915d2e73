#include "Runtime/GfxDevice/opengles/Objects/GLDeviceCaps.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/GfxDevice/opengles/Objects/Testing/GLCacheOnDriver.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/RecordingGL/RecordingGL.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
bool GLXHasSwapControl(const char* name)
{
    return std::string(name) == "GLX_SGI_swap_control";
}

GLDetectionOptions Options()
{
    GLDetectionOptions options = {};
    options.drmDeviceFolder = "/nonexistent/drm/card";
    return options;
}

// A driver of the given core version with generous limits and no extensions.
GLDriverRecord CoreDriver(int major, int minor)
{
    GLDriverRecord driver;
    driver.vendor = "Mesa";
    driver.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    driver.version = std::to_string(major) + "." + std::to_string(minor) + " (Core Profile) Mesa 22.3.6";
    driver.integers = {{GL_MAJOR_VERSION, major},
                       {GL_MINOR_VERSION, minor},
                       {GL_MAX_VERTEX_ATTRIBS, 16},
                       {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 96},
                       {GL_MAX_UNIFORM_BUFFER_BINDINGS, 84},
                       {GL_MAX_TRANSFORM_FEEDBACK_BUFFERS, 4},
                       {GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, 16},
                       {GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS, 16},
                       {GL_MAX_IMAGE_UNITS, 32},
                       {GL_MAX_COLOR_ATTACHMENTS, 8},
                       {GL_MAX_SAMPLES, 4},
                       {GL_MAX_TEXTURE_SIZE, 16384},
                       {GL_MAX_ARRAY_TEXTURE_LAYERS, 2048}};
    return driver;
}

struct Detected
{
    std::unique_ptr<GraphicsCaps> caps = std::make_unique<GraphicsCaps>();
    GLDeviceCaps gl = {};
    int level = 0;
    std::string console;
};

Detected Detect(const GLDriverRecord& driver, int askedLevel, const GLDetectionOptions& options = Options())
{
    Detected result;
    RecordingGL fake(driver);
    GLStateCache cache;
    result.gl.contextLevel = askedLevel;
    cache.SetDeviceCaps(&result.gl);
    cache.LoadEntryPoints(askedLevel);
    result.level = askedLevel;
    ConsoleCapture console;
    DetectGLCapabilities(cache, *result.caps, result.gl, result.level, options);
    result.console = console.Output();
    SetGLDeviceCaps(nullptr);
    return result;
}

std::vector<int> ProgramTypes(const GLDeviceCaps& gl)
{
    return std::vector<int>(gl.supportedProgramTypes, gl.supportedProgramTypes + gl.supportedProgramTypeCount);
}
} // namespace

TEST(GLDeviceCaps, CoreLevelFollowsTheDriversVersion)
{
    struct Case
    {
        int major, minor, asked, level, shaderCaps;
        std::vector<int> types;
    };
    const Case cases[] = {
        {4, 5, 12, 12, 50, {6, 7, 8}}, {4, 3, 12, 10, 50, {6, 7, 8}}, {4, 2, 12, 9, 41, {6, 7}},
        {4, 1, 12, 8, 41, {6, 7}},     {4, 0, 12, 7, 40, {6}},        {3, 3, 12, 6, 40, {6}},
        {3, 2, 12, 5, 40, {6}},        {3, 1, 12, 5, 40, {6}},        {4, 5, 6, 6, 40, {6}},
        // An unknown major version keeps the asked level.
        {5, 0, 10, 10, 50, {6, 7, 8}},
    };
    for (const Case& c : cases)
    {
        const Detected d = Detect(CoreDriver(c.major, c.minor), c.asked);
        const std::string label = std::to_string(c.major) + "." + std::to_string(c.minor);
        EXPECT_EQ(c.level, d.level) << label;
        EXPECT_EQ(c.level, d.gl.contextLevel) << label;
        EXPECT_EQ(c.shaderCaps, d.caps->shaderCaps) << label;
        EXPECT_EQ(c.types, ProgramTypes(d.gl)) << label;
        EXPECT_EQ(c.major, d.gl.majorVersion) << label;
        // The start-up's requirement check reads the version from the device layer's caps.
        EXPECT_EQ(c.major, d.caps->gles.majorVersion) << label;
        EXPECT_EQ(c.minor, d.caps->gles.minorVersion) << label;
        EXPECT_EQ(2, d.caps->activeTier) << label;
    }
}

TEST(GLDeviceCaps, ADriverOf41HasNoComputeButSeparateBlend)
{
    const Detected d = Detect(CoreDriver(4, 1), 12);
    EXPECT_EQ(8, d.level);
    EXPECT_FALSE(d.caps->hasComputeShaders);
    EXPECT_FALSE(d.gl.hasCopyImage);
    EXPECT_EQ(0, d.caps->copyTextureSupport);
    EXPECT_TRUE(d.caps->hasSeparateMRTBlend);
    EXPECT_EQ(0, d.caps->maxRandomWriteTargets);
    EXPECT_TRUE(d.caps->hasInstancing);
}

// Meshes read these to keep half and signed-byte channels as they are stored.
TEST(GLDeviceCaps, ACoreDriverReadsHalfAndSignedByteVertexChannels)
{
    const Detected d = Detect(CoreDriver(4, 1), 12);
    EXPECT_TRUE(d.gl.hasHalfVertexFormat);
    EXPECT_TRUE(d.caps->hasHalfVertexFormat);
    EXPECT_TRUE(d.caps->hasSNorm8VertexFormat);
}

TEST(GLDeviceCaps, ADriverOf32TakesTimerQueriesAndSamplersOnlyFromExtensions)
{
    Detected d = Detect(CoreDriver(3, 2), 12);
    EXPECT_EQ(5, d.level);
    EXPECT_EQ(1, d.gl.textureSwizzleMode);
    EXPECT_FALSE(d.caps->hasTimerQuery);
    EXPECT_FALSE(d.gl.hasSamplerObjects);
    EXPECT_FALSE(d.caps->hasSeparateMRTBlend);
    EXPECT_FALSE(d.caps->hasInstancing);
    EXPECT_EQ(1, d.gl.maxTransformFeedbackBuffers);

    GLDriverRecord driver = CoreDriver(3, 2);
    driver.extensions = {"GL_ARB_timer_query", "GL_ARB_sampler_objects", "GL_ARB_draw_buffers_blend"};
    d = Detect(driver, 12);
    EXPECT_TRUE(d.caps->hasTimerQuery);
    EXPECT_TRUE(d.gl.hasSamplerObjects);
    EXPECT_TRUE(d.caps->hasSeparateMRTBlend);
}

TEST(GLDeviceCaps, OldRadeonRenderersGetNoSwizzle)
{
    GLDriverRecord driver = CoreDriver(4, 5);
    driver.renderer = "AMD Radeon HD 4850";
    Detected d = Detect(driver, 12);
    EXPECT_TRUE(d.gl.isAMD);
    EXPECT_EQ(0, d.gl.textureSwizzleMode);

    driver.renderer = "Radeon HD 3450";
    d = Detect(driver, 12);
    EXPECT_FALSE(d.gl.isAMD);
    EXPECT_EQ(0, d.gl.textureSwizzleMode);
    driver.renderer = "ATI Radeon HD 5870";
    d = Detect(driver, 12);
    EXPECT_TRUE(d.gl.isAMD);
    EXPECT_EQ(2, d.gl.textureSwizzleMode);
}

// Only a PowerVR renderer removes hidden surfaces itself, so only there do the render loops leave
// opaque objects unsorted by distance; no renderer claims RGBM lightmaps.
TEST(GLDeviceCaps, APowerVRRendererRemovesHiddenSurfacesItself)
{
    GLDriverRecord driver = CoreDriver(4, 5);
    for (const auto& [renderer, removes] : {std::pair<const char*, bool>{"PowerVR Rogue GE8320", true},
                                           {"Imagination PowerVR B-Series", true},
                                           {"llvmpipe (LLVM 15.0.6, 256 bits)", false},
                                           {"Mali-G71", false}})
    {
        driver.renderer = renderer;
        Detected d = Detect(driver, 12);
        EXPECT_EQ(removes, d.caps->hasHiddenSurfaceRemovalGPU) << renderer;
        EXPECT_FALSE(d.caps->hasRGBMLightmaps) << renderer;
    }
}

// Anisotropic filtering is taken at the driver's own maximum, but for Mesa's software rasteriser,
// whose cost a pixel grows with its footprint without bound: there the device filters without it.
TEST(GLDeviceCaps, AnisotropyIsTheDriversMaximumButForTheSoftwareRasteriser)
{
    GLDriverRecord driver = CoreDriver(4, 5);
    driver.extensions = {"GL_EXT_texture_filter_anisotropic"};
    driver.integers[0x84FF] = 16;
    for (const auto& [renderer, maximum] : {std::pair<const char*, int>{"Mali-G71", 16},
                                           {"NVIDIA GeForce GTX 1080/PCIe/SSE2", 16},
                                           {"llvmpipe (LLVM 15.0.6, 256 bits)", 1}})
    {
        driver.renderer = renderer;
        const Detected d = Detect(driver, 12);
        EXPECT_EQ(maximum, d.caps->maxAnisoLevel) << renderer;
        EXPECT_EQ(maximum > 1, d.caps->hasAnisoFilter) << renderer;
    }
}

TEST(GLDeviceCaps, ClampedKeepsLevelRulesAndDropsExtensionRules)
{
    GLDriverRecord driver = CoreDriver(4, 5);
    driver.extensions = {"GL_EXT_texture_sRGB_decode", "GL_EXT_framebuffer_multisample_blit_scaled",
                         "GL_EXT_texture_filter_anisotropic", "GL_ARB_sparse_texture", "GL_NV_depth_nonlinear",
                         "GL_KHR_blend_equation_advanced", "GL_EXT_debug_label"};
    driver.integers[0x84FF] = 16;
    // A hardware renderer: the software one filters without anisotropy, clamped or not.
    driver.renderer = "Mali-G71";

    const Detected open = Detect(driver, 12);
    EXPECT_TRUE(open.gl.hasSRGBDecode);
    EXPECT_TRUE(open.gl.hasBlitScaled);
    EXPECT_EQ(16, open.caps->maxAnisoLevel);
    EXPECT_TRUE(open.caps->hasAnisoFilter);
    EXPECT_EQ(1, open.caps->hasSparseTextures);
    EXPECT_TRUE(open.gl.hasDepthNonlinear);
    EXPECT_TRUE(open.caps->hasBlendAdvanced);

    GLDetectionOptions options = Options();
    options.forceClamped = true;
    const Detected clamped = Detect(driver, 12, options);
    EXPECT_TRUE(clamped.gl.forceClamped);
    EXPECT_FALSE(clamped.gl.hasSRGBDecode);
    EXPECT_FALSE(clamped.gl.hasBlitScaled);
    EXPECT_EQ(1, clamped.caps->maxAnisoLevel);
    EXPECT_EQ(0, clamped.caps->hasSparseTextures);
    EXPECT_FALSE(clamped.gl.hasDepthNonlinear);
    EXPECT_FALSE(clamped.caps->hasBlendAdvanced);
    // The debug label has no clamp test.
    EXPECT_TRUE(clamped.gl.hasDebugLabel);
    // Level rules stay.
    EXPECT_TRUE(clamped.caps->hasComputeShaders);
    EXPECT_TRUE(clamped.gl.hasCopyImage);
    EXPECT_TRUE(clamped.gl.hasTextureStorage);
    EXPECT_EQ(12, clamped.level);
    EXPECT_EQ((std::vector<int>{6, 7, 8}), ProgramTypes(clamped.gl));
}

TEST(GLDeviceCaps, NoExtensionsAnswersFalseWhateverTheDriverLists)
{
    GLDriverRecord driver = CoreDriver(3, 2);
    driver.extensions = {"GL_EXT_texture_sRGB_decode", "GL_ARB_timer_query", "GL_EXT_debug_label"};
    GLDetectionOptions options = Options();
    options.noExtensions = true;
    const Detected d = Detect(driver, 12, options);
    EXPECT_FALSE(d.gl.hasSRGBDecode);
    EXPECT_FALSE(d.caps->hasTimerQuery);
    EXPECT_FALSE(d.gl.hasDebugLabel);
    // The list is still printed as the driver gives it.
    EXPECT_NE(std::string::npos, d.console.find("GL_EXT_debug_label"));
}

TEST(GLDeviceCaps, VersionStringsGiveESVersionDriverAndFullVersion)
{
    struct Case
    {
        const char* version;
        int esVersion;
        const char* driverVersion;
        const char* fullVersion;
    };
    const Case cases[] = {
        {"OpenGL ES 3.0 V@1.2", 3, "V@1.2", "OpenGL ES 3.0 V@1.2"},
        {"OpenGL ES  3.1   build 42 rc", 3, "build 42 rc", "OpenGL ES  3.1   build 42 rc"},
        {"OpenGL ES 2.0", 2, "n/a", "OpenGL ES 2.0"},
        {"4.5.0 NVIDIA 390.1", 0, "n/a", "OpenGL 4.5.0 NVIDIA 390.1"},
        {"OpenGL ES 99999999999999 x", 0, "x", "OpenGL ES 99999999999999 x"},
        {"OpenGL ES junk d", 0, "d", "OpenGL ES junk d"},
        {"", 0, "n/a", "OpenGL "},
    };
    for (const Case& c : cases)
    {
        GLDriverRecord driver = CoreDriver(4, 5);
        driver.version = c.version;
        const Detected d = Detect(driver, 12);
        EXPECT_EQ(c.esVersion, d.gl.esVersion) << c.version;
        EXPECT_EQ(c.driverVersion, std::string(d.caps->driverVersionString.c_str())) << c.version;
        EXPECT_EQ(c.fullVersion, std::string(d.caps->fixedVersionString.c_str())) << c.version;
    }
    // Null strings read as empty.
    GLDriverRecord driver = CoreDriver(4, 5);
    driver.version.reset();
    driver.renderer.reset();
    driver.vendor.reset();
    const Detected d = Detect(driver, 12);
    EXPECT_EQ("", std::string(d.caps->rendererString.c_str()));
    EXPECT_EQ("OpenGL ", std::string(d.caps->fixedVersionString.c_str()));
}

TEST(GLDeviceCaps, VideoMemoryComesFromTheLastSourceAndHasAFloor)
{
    struct Case
    {
        std::vector<std::string> extensions;
        int nvxKB;
        int atiKB;
        float expected;
    };
    const Case cases[] = {
        {{}, 0, 0, 512.0f},
        {{"GL_NVX_gpu_memory_info"}, 64 * 1024, 0, 128.0f},
        {{"GL_NVX_gpu_memory_info"}, 4096 * 1024, 0, 4096.0f},
        {{"GL_NVX_gpu_memory_info"}, 1023, 0, 512.0f},
        {{"GL_NVX_gpu_memory_info", "GL_ATI_meminfo"}, 4096 * 1024, 2048 * 1024, 2048.0f},
    };
    for (const Case& c : cases)
    {
        GLDriverRecord driver = CoreDriver(4, 5);
        driver.extensions = c.extensions;
        driver.integers[0x9047] = c.nvxKB;
        driver.integers[0x87FC] = c.atiKB;
        const Detected d = Detect(driver, 12);
        EXPECT_EQ(c.expected, d.caps->videoMemoryMB) << c.nvxKB << " " << c.atiKB;
    }
}

namespace
{
int AnswerVideoMemory(int attribute, unsigned int* value)
{
    *value = attribute == 0x8187 ? 3072u : 0u;
    return 1;
}
} // namespace

TEST(GLDeviceCaps, VideoMemoryOfTheMesaRendererQuery)
{
    GLDriverRecord driver = CoreDriver(4, 5);
    driver.extensions = {"GL_NVX_gpu_memory_info", "GLX_MESA_query_renderer"};
    driver.integers[0x9047] = 8192 * 1024;
    // Without the function the earlier estimate stays.
    Detected d = Detect(driver, 12);
    EXPECT_EQ(8192.0f, d.caps->videoMemoryMB);
    driver.otherFunctions["glXQueryCurrentRendererIntegerMESA"] = reinterpret_cast<void*>(&AnswerVideoMemory);
    d = Detect(driver, 12);
    EXPECT_EQ(3072.0f, d.caps->videoMemoryMB);
}

TEST(GLDeviceCaps, ESLevelsFollowTheDriversVersion)
{
    struct Case
    {
        int major, minor, asked, level, shaderCaps, tier;
        std::vector<int> types;
        // ES 2.0 has no base level parameter.
        bool baseLevel;
    };
    const Case cases[] = {
        {3, 0, 4, 2, 40, 1, {4}, true},       {3, 0, 3, 2, 40, 1, {4}, true},
        {3, 1, 4, 4, 50, 1, {4, 3, 2}, true}, {3, 1, 3, 3, 50, 1, {4, 3}, true},
        {2, 0, 3, 1, 30, 1, {5}, false},      {3, 2, 2, 2, 40, 1, {4}, true},
    };
    for (const Case& c : cases)
    {
        GLDriverRecord driver = CoreDriver(c.major, c.minor);
        driver.version = "OpenGL ES " + std::to_string(c.major) + "." + std::to_string(c.minor) + " drv";
        const Detected d = Detect(driver, c.asked);
        EXPECT_EQ(c.level, d.level) << c.major << "." << c.minor << " asked " << c.asked;
        EXPECT_EQ(c.shaderCaps, d.caps->shaderCaps) << c.asked;
        EXPECT_EQ(c.tier, d.caps->activeTier) << c.asked;
        EXPECT_EQ(c.types, ProgramTypes(d.gl)) << c.asked;
        EXPECT_EQ(c.baseLevel, d.gl.hasTextureBaseLevel) << c.asked;
    }
}

TEST(GLDeviceCaps, ES2IsNotAskedForItsVersionAndReadsTheExtensionString)
{
    GLDriverRecord driver = CoreDriver(4, 5);
    driver.renderer = "Mali-400 MP";
    driver.extensionString = "GL_OES_texture_3D GL_EXT_blend_minmax_x GL_EXT_blend_minmax";
    RecordingGL fake(driver);
    GLStateCache cache;
    GLDeviceCaps gl = {};
    gl.contextLevel = 1;
    cache.SetDeviceCaps(&gl);
    cache.LoadEntryPoints(1);
    auto caps = std::make_unique<GraphicsCaps>();
    int level = 1;
    fake.ClearCalls();
    QuietConsole quiet;
    DetectGLCapabilities(cache, *caps, gl, level, Options());
    SetGLDeviceCaps(nullptr);
    EXPECT_EQ(1, level);
    EXPECT_EQ(2, gl.majorVersion);
    EXPECT_EQ(0, gl.minorVersion);
    for (const RecordedGLCall& call : fake.Calls())
    {
        if (call.name == "glGetIntegerv")
        {
            EXPECT_NE(static_cast<uint64_t>(GL_MAJOR_VERSION), call.args[0]);
        }
    }
    EXPECT_TRUE(gl.isMali);
    EXPECT_TRUE(gl.isLowEndES2GPU);
    EXPECT_TRUE(gl.discardByClear);
    EXPECT_EQ(0, caps->activeTier);
    EXPECT_EQ(30, caps->shaderCaps);
    EXPECT_TRUE(caps->has3DTextures);
    EXPECT_TRUE(caps->hasBlendMinMax);
    EXPECT_FALSE(gl.hasDrawBuffers);
    EXPECT_EQ(1, caps->maxMRTs);
    EXPECT_EQ(1, gl.bufferUpdateTarget);
}

TEST(GLDeviceCaps, LimitsAreClampedToTheCacheSizes)
{
    GLDriverRecord driver = CoreDriver(4, 5);
    driver.integers[GL_MAX_VERTEX_ATTRIBS] = 32;
    driver.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 192;
    driver.integers[GL_MAX_UNIFORM_BUFFER_BINDINGS] = 90;
    driver.integers[GL_MAX_TRANSFORM_FEEDBACK_BUFFERS] = 8;
    driver.integers[GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS] = 96;
    driver.integers[GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS] = 16;
    driver.integers[GL_MAX_IMAGE_UNITS] = 64;
    driver.integers[GL_MAX_COLOR_ATTACHMENTS] = 16;
    Detected d = Detect(driver, 12);
    EXPECT_EQ(15, d.gl.maxVertexAttributes);
    EXPECT_EQ(32, d.caps->maxTexUnits);
    EXPECT_EQ(32, d.caps->maxTexImageUnits);
    EXPECT_EQ(64, d.gl.maxUniformBufferBindings);
    EXPECT_EQ(4, d.gl.maxTransformFeedbackBuffers);
    EXPECT_EQ(24, d.gl.maxShaderStorageBufferBindings);
    EXPECT_EQ(8, d.gl.maxAtomicCounterBufferBindings);
    EXPECT_EQ(24, d.caps->maxRandomWriteTargets);
    EXPECT_EQ(8, d.caps->maxMRTs);
    EXPECT_EQ(4, d.gl.maxSamples);
    EXPECT_TRUE(d.caps->hasMultiSample);

    // Zero or negative answers.
    driver.integers[GL_MAX_COLOR_ATTACHMENTS] = 0;
    driver.integers[GL_MAX_SAMPLES] = 0;
    driver.integers[GL_MAX_VERTEX_ATTRIBS] = -5;
    d = Detect(driver, 12);
    EXPECT_EQ(1, d.caps->maxMRTs);
    EXPECT_FALSE(d.caps->hasMultiSample);
    EXPECT_FALSE(d.caps->hasMultiSampleAutoResolve);
    EXPECT_EQ(1, d.gl.maxSamples);
    EXPECT_EQ(0, d.gl.maxVertexAttributes);
}

TEST(GLDeviceCaps, LogsTheDriverThenTheExtensions)
{
    GLDriverRecord driver = CoreDriver(4, 5);
    driver.extensions = {"GL_ARB_one", "GL_ARB_two"};
    GLDetectionOptions options = Options();
    options.hasGLXExtension = &GLXHasSwapControl;
    Detected d = Detect(driver, 12, options);
    EXPECT_EQ(4, d.caps->maxVSyncCount);
    const std::string expectedStart = "Setting maxVSyncInterval to 4\n"
                                      "Renderer: llvmpipe (LLVM 15.0.6, 256 bits)\n"
                                      "Vendor:   Mesa\n"
                                      "Version:  4.5 (Core Profile) Mesa 22.3.6\n"
                                      "GLES:     0\n";
    EXPECT_EQ(expectedStart, d.console.substr(0, expectedStart.size()));
    EXPECT_NE(std::string::npos, d.console.find(" GL_ARB_one GL_ARB_two"));

    driver.extensions.clear();
    d = Detect(driver, 12);
    EXPECT_EQ(0, d.caps->maxVSyncCount);
    EXPECT_NE(std::string::npos, d.console.find("Setting maxVSyncInterval to 0\n"));
    EXPECT_NE(std::string::npos, d.console.find("glGetString(GL_EXTENSIONS) - failure"));
}

TEST(GLDeviceCaps, FlagsThatNoDriverSets)
{
    GLDriverRecord driver = CoreDriver(4, 5);
    driver.extensions = {"GL_KHR_debug", "GL_ARB_debug_output"};
    const Detected d = Detect(driver, 12);
    EXPECT_FALSE(d.gl.hasDebugOutput);
    EXPECT_FALSE(d.gl.hasTransformFeedbackSkinning);
    EXPECT_TRUE(d.gl.canRenderToMipLevels);
    EXPECT_EQ(134, d.gl.vertexFormatFlags);
    EXPECT_TRUE(d.caps->usesOpenGLTextureCoords);
}

// A VR device takes its double-wide eye layout from this value when the build asks for
// single-pass stereo; the array form (2) would need layered eye selection this device lacks, even
// where the driver has texture arrays.
TEST(GLDeviceCaps, EveryLevelDrawsSinglePassStereoIntoDoubleWideTargets)
{
    struct Case
    {
        const char* version;
        int asked;
    };
    const Case cases[] = {{"4.5 (Core Profile) Mesa 22.3.6", 12}, {"3.2 (Core Profile) Mesa", 5},
                          {"OpenGL ES 3.1 drv", 4}, {"OpenGL ES 2.0 drv", 3}};
    for (const Case& c : cases)
    {
        GLDriverRecord driver = CoreDriver(4, 5);
        driver.version = c.version;
        const Detected d = Detect(driver, c.asked);
        EXPECT_EQ(1, d.caps->singlePassStereo) << c.version;
    }
}

TEST(GLStateCacheExtensions, ListMatchingOnES2AndIndexedNamesElsewhere)
{
    GLDriverRecord driver;
    driver.extensionString = "GL_EXT_foobar GL_EXT_foo GL_OES_x";
    driver.extensions = {"GL_ARB_a", "GL_ARB_b"};
    RecordingGL fake(driver);
    GLStateCache cache;
    GLDeviceCaps gl = {};
    cache.SetDeviceCaps(&gl);
    gl.contextLevel = 1;
    cache.LoadEntryPoints(1);
    EXPECT_TRUE(cache.HasExtension("GL_EXT_foo"));
    EXPECT_TRUE(cache.HasExtension("GL_EXT_foobar"));
    EXPECT_TRUE(cache.HasExtension("GL_OES_x"));
    EXPECT_FALSE(cache.HasExtension("GL_EXT_fo"));
    EXPECT_FALSE(cache.HasExtension("foo"));
    EXPECT_FALSE(cache.HasExtension("GL_ARB_a"));
    EXPECT_EQ("GL_EXT_foobar GL_EXT_foo GL_OES_x", std::string(cache.GetExtensionString().c_str()));

    // The list is kept: a driver that changes it is asked again only once it is forgotten.
    fake.Driver().extensionString = "GL_EXT_foobar";
    EXPECT_TRUE(cache.HasExtension("GL_EXT_foo"));
    cache.ForgetExtensions();
    EXPECT_FALSE(cache.HasExtension("GL_EXT_foo"));
    fake.Driver().extensionString.reset();
    fake.Driver().extensions.clear();
    fake.Driver().extensionString = std::nullopt;

    gl.contextLevel = 12;
    fake.Driver().extensions = {"GL_ARB_a", "GL_ARB_b"};
    EXPECT_TRUE(cache.HasExtension("GL_ARB_b"));
    EXPECT_FALSE(cache.HasExtension("GL_ARB"));
    EXPECT_EQ(" GL_ARB_a GL_ARB_b", std::string(cache.GetExtensionString().c_str()));
    // A count of zero or less lists nothing.
    fake.Driver().integers[GL_NUM_EXTENSIONS] = -3;
    cache.ForgetExtensions();
    EXPECT_FALSE(cache.HasExtension("GL_ARB_a"));
    EXPECT_EQ("", std::string(cache.GetExtensionString().c_str()));
    cache.SetExtensionsDisabled(true);
    fake.Driver().integers.erase(GL_NUM_EXTENSIONS);
    EXPECT_FALSE(cache.HasExtension("GL_ARB_a"));
}

// The start-up's many extension questions (entry-point fallbacks, capabilities, formats, the log of
// the list) ask the driver for its list once: one GL_NUM_EXTENSIONS and one glGetStringi per name.
TEST(GLStateCacheExtensions, TheDriversListIsAskedOnceAndKept)
{
    GLDriverRecord driver = CoreTestDriver();
    for (int i = 0; i < 40; ++i)
        driver.extensions.push_back("GL_ZANTH_filler_" + std::to_string(i));
    driver.extensions.push_back("GL_ARB_timer_query");
    driver.extensions.push_back("GL_EXT_texture_sRGB_decode");
    int countQueries = 0;
    int nameReads = 0;
    driver.observer = [&](const RecordedGLCall& call) {
        countQueries += call.name == "glGetIntegerv" && call.args[0] == GL_NUM_EXTENSIONS ? 1 : 0;
        nameReads += call.name == "glGetStringi" ? 1 : 0;
    };
    GLCacheOnDriver on(driver);
    EXPECT_TRUE(on.Cache().HasExtension("GL_ARB_timer_query"));
    EXPECT_FALSE(on.Cache().HasExtension("GL_ARB_timer"));
    const std::string list = on.Cache().GetExtensionString().c_str();
    EXPECT_EQ(" GL_EXT_texture_sRGB_decode", list.substr(list.rfind(' ')));
    EXPECT_EQ(1, countQueries);
    EXPECT_EQ(static_cast<int>(driver.extensions.size()), nameReads);
}

TEST(GLDeviceCaps, DRMIdsAreHexFirstLines)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zanth-drm-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto write = [&](const char* name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    };
    struct Case
    {
        std::string vendor, device;
        int vendorID, deviceID;
    };
    const Case cases[] = {
        {"0x10de\n", "0x1b80\n", 0x10de, 0x1b80},
        {"1002", "67DF\nsecond line", 0x1002, 0x67df},
        {"zz\n", "0x\n", 0, 0},
        {"", "0x12g4\n", 0, 0},
        {std::string(9000, 'f'), "0x8086", 0, 0x8086},
    };
    for (const Case& c : cases)
    {
        write("vendor", c.vendor);
        write("device", c.device);
        int vendorID = -1;
        int deviceID = -1;
        ReadDRMDeviceIDs(folder.c_str(), vendorID, deviceID);
        EXPECT_EQ(c.vendorID, vendorID) << c.vendor;
        EXPECT_EQ(c.deviceID, deviceID) << c.device;
    }
    std::filesystem::remove(folder / "vendor");
    int vendorID = -1;
    int deviceID = -1;
    ReadDRMDeviceIDs(folder.c_str(), vendorID, deviceID);
    EXPECT_EQ(0, vendorID);
    EXPECT_EQ(0x8086, deviceID);
    std::filesystem::remove_all(folder);

    // Detection reads them from the folder it is given.
    std::filesystem::create_directories(folder);
    write("vendor", "0x10de\n");
    write("device", "0x1b80\n");
    GLDetectionOptions options = Options();
    const std::string path = folder.string();
    options.drmDeviceFolder = path.c_str();
    const Detected d = Detect(CoreDriver(4, 5), 12, options);
    EXPECT_EQ(0x10de, d.caps->vendorID);
    EXPECT_EQ(0x1b80, d.caps->rendererID);
    std::filesystem::remove_all(folder);
}
