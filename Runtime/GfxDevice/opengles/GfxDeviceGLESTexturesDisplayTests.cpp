// GoogleTest (through the Xvfb environment) comes before Xlib, whose macros break its templates.
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLBlitProgramDevice.h"
#include "Runtime/GfxDevice/opengles/Objects/GLFramebufferManager.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"
#include "Runtime/GfxDevice/opengles/Testing/CommandLineForTest.h"
#include "Runtime/GfxDevice/opengles/Testing/GLDebugOutput.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <GL/glx.h>
#include <GL/glxext.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
bool NoGLXExtensionsForTextures(const char*)
{
    return false;
}

std::vector<uint8_t> TexturePattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// Test-only reads of what GL holds, straight from the driver.
std::vector<uint8_t> ReadLevel(uint32_t name, int level, GLenum format, GLenum type, size_t bytes)
{
    std::vector<uint8_t> pixels(bytes, 0xCD);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, format, type, pixels.data());
    return pixels;
}

std::vector<uint8_t> ReadCompressedLevel(uint32_t name, int level, size_t bytes)
{
    std::vector<uint8_t> blocks(bytes, 0xCD);
    glBindTexture(GL_TEXTURE_2D, name);
    glGetCompressedTexImage(GL_TEXTURE_2D, level, blocks.data());
    return blocks;
}

int TextureLevelCount(uint32_t name)
{
    glBindTexture(GL_TEXTURE_2D, name);
    GLint levels = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
    return levels;
}

int LevelSide(int side, int level)
{
    return (side >> level) > 1 ? (side >> level) : 1;
}

// Test-only read of one pixel of the bound draw framebuffer.
std::array<uint8_t, 4> ReadDrawnPixel(int x, int y)
{
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    auto bindFramebuffer =
        reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(glXGetProcAddress(reinterpret_cast<const GLubyte*>("glBindFramebuffer")));
    bindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(draw));
    std::array<uint8_t, 4> pixel = {1, 2, 3, 4};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    bindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    return pixel;
}
} // namespace

// A master context on the private server, as the screen manager makes it, and the device layer's
// texture map for the device's records.
class GLESTextureDisplayTest : public XvfbDisplayTest
{
protected:
    void SetUp() override
    {
        XvfbDisplayTest::SetUp();
        if (m_Display == nullptr)
            return;
        ASSERT_TRUE(m_Surface.Open(m_Display, false));
        SetGLXContextHandleQuery(nullptr);
        SetGLProcLookup(nullptr);
        CreateTextureIdMap();
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
            ZANTH_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
        DestroyNativeTextureMap();
        if (m_Display == nullptr)
            return;
        m_Surface.Close();
        SetForcedGLContextLevel(0);
        SetCurrentGLContextLevel(kGLContextLevelMaximum);
        CloseDisplay();
    }

    // A core device on a 4.5 master, as the command line asks for it (its level and clamp
    // switches); the display's GLX extensions and the DRM ids stay out of it.
    GfxDeviceGLES* MakeDevice()
    {
        if (m_Surface.MakeCoreMaster(4, 5, true) == nullptr)
            return nullptr;
        GLDetectionOptions options = GetDefaultGLDetectionOptions();
        options.hasGLXExtension = &NoGLXExtensionsForTextures;
        options.drmDeviceFolder = "/nonexistent";
        QuietConsole quiet;
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore, options));
        return m_Device;
    }

    // The GL format and type the device gave the texture of an id.
    const GLFormatDesc& RowOf(TextureID id) const
    {
        return m_Device->GetStateCache().GetTranslationTables().GetFormatRow(m_Device->FindTextureRecord(id)->formatIndex);
    }
    uint32_t NameOf(TextureID id) const { return m_Device->FindTextureRecord(id)->name; }

    GLXTestWindow m_Surface;
    GfxDeviceGLES* m_Device = nullptr;
};

namespace
{
// What the probes of the format detection ask of the driver: the internal format of every 16 x 16
// single-level texture, and the completeness checks. Everything else goes to the driver as it is.
std::vector<GLenum> g_ProbedFormats;
int g_CompletenessChecks = 0;
PFNGLTEXSTORAGE2DPROC g_DriverTexStorage2D = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSPROC g_DriverCheckFramebufferStatus = nullptr;

void* DriverProc(const char* name)
{
    return reinterpret_cast<void*>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}

void APIENTRY RecordTexStorage2D(GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width, GLsizei height)
{
    if (levels == 1 && width == 16 && height == 16)
        g_ProbedFormats.push_back(internalFormat);
    g_DriverTexStorage2D(target, levels, internalFormat, width, height);
}

GLenum APIENTRY RecordCheckFramebufferStatus(GLenum target)
{
    ++g_CompletenessChecks;
    return g_DriverCheckFramebufferStatus(target);
}

void* LookupRecordingProbes(const char* name)
{
    if (strcmp(name, "glTexStorage2D") == 0)
    {
        g_DriverTexStorage2D = reinterpret_cast<PFNGLTEXSTORAGE2DPROC>(DriverProc(name));
        return reinterpret_cast<void*>(&RecordTexStorage2D);
    }
    if (strcmp(name, "glCheckFramebufferStatus") == 0)
    {
        g_DriverCheckFramebufferStatus = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(DriverProc(name));
        return reinterpret_cast<void*>(&RecordCheckFramebufferStatus);
    }
    return DriverProc(name);
}

bool DriverListsExtension(const char* extension)
{
    auto getStringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(DriverProc("glGetStringi"));
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (strcmp(reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, static_cast<GLuint>(i))), extension) == 0)
            return true;
    return false;
}
} // namespace

// The format flags end the device's initialisation. On the 4.5 core context of the software
// rasteriser (swizzle available, not AMD, not clamped) every texture format follows its family;
// the compressed families that are extensions only (PVRTC, ATC, ASTC) follow the driver's list, and
// the formats no rule names keep the record's start value. Render-texture formats: the probed ones
// take the driver's verdict, one probe each in the probe order; 16 is true without a probe; 10 and
// 21 are never supported.
TEST_F(GLESTextureDisplayTest, FormatFlagsOnTheSoftwareRasteriser)
{
    g_ProbedFormats.clear();
    g_CompletenessChecks = 0;
    SetGLProcLookup(&LookupRecordingProbes);
    GfxDeviceGLES* device = MakeDevice();
    SetGLProcLookup(nullptr);
    ASSERT_NE(nullptr, device);
    const GraphicsCaps& caps = *GetGraphicsCaps();
    const GLDeviceCaps& glCaps = device->GetGLCaps();
    ASSERT_EQ(12, glCaps.contextLevel);
    ASSERT_EQ(2, glCaps.textureSwizzleMode);
    ASSERT_FALSE(glCaps.isAMD);
    const std::unique_ptr<GraphicsCaps> fresh = std::make_unique<GraphicsCaps>();

    const bool pvrtc = DriverListsExtension("GL_IMG_texture_compression_pvrtc");
    const bool atc = DriverListsExtension("GL_AMD_compressed_ATC_texture") ||
                     DriverListsExtension("GL_ATI_texture_compression_atitc");
    const bool astc = DriverListsExtension("GL_KHR_texture_compression_astc_ldr");
    for (int format = 0; format < kTextureFormatCount; ++format)
    {
        SCOPED_TRACE(testing::Message() << "texture format " << format);
        switch (format)
        {
        case 0: case 22: case 23: case 28: case 29: case 37: case 38: case 39: case 40: case 60: case 61:
            EXPECT_EQ(fresh->supportsTextureFormat[format], caps.supportsTextureFormat[format]);
            break;
        case 2: case 5: case 6:
            EXPECT_EQ(0, caps.supportsTextureFormat[format]);
            break;
        case 30: case 31: case 32: case 33:
            EXPECT_EQ(pvrtc ? 1 : 0, caps.supportsTextureFormat[format]);
            break;
        case 35: case 36:
            EXPECT_EQ(atc ? 1 : 0, caps.supportsTextureFormat[format]);
            break;
        default:
            // Always, core, norm16 with swizzle, DXT, swizzle, RG, half, float, BPTC at 4.2+, RGTC,
            // ETC1 and ETC2/EAC at 4.3+, and ASTC as listed.
            EXPECT_EQ((format >= 48 && format <= 59) ? (astc ? 1 : 0) : 1, caps.supportsTextureFormat[format]);
            break;
        }
    }

    const uint8_t expectedRender[kGLRenderTextureFormatCount] = {
        1, caps.hasNativeDepthTexture ? uint8_t(1) : uint8_t(0), 1, glCaps.hasShadowCompare ? uint8_t(1) : uint8_t(0),
        1, 1, 1, fresh->supportsRenderTextureFormat[7], 1, fresh->supportsRenderTextureFormat[9], 0, 1, 1, 1, 1, 1, 1,
        1, 1, 1, fresh->supportsRenderTextureFormat[20], fresh->supportsRenderTextureFormat[21], 1};
    for (int format = 0; format < kGLRenderTextureFormatCount; ++format)
        EXPECT_EQ(expectedRender[format], caps.supportsRenderTextureFormat[format]) << "render texture format " << format;
    EXPECT_EQ(0, caps.supportsRenderTextureFormat[21]);
    const std::vector<GLenum> probeOrder = {GL_RGB565,  GL_RGBA4,     GL_RGB5_A1, GL_R32F,    GL_RG32F,
                                            GL_RGBA32F, GL_R16F,      GL_RG16F,   GL_RGBA16F, GL_RGB10_A2,
                                            GL_RGBA32I, GL_RG32I,     GL_R32I,    GL_R11F_G11F_B10F};
    EXPECT_EQ(probeOrder, g_ProbedFormats);
    EXPECT_EQ(14, g_CompletenessChecks);

    // Random writes follow compute, which the 4.5 context has: the core set.
    ASSERT_TRUE(caps.hasComputeShaders);
    for (int format = 0; format < kGLRenderTextureFormatCount; ++format)
    {
        const bool randomWrite = format == 0 || format == 2 || format == 8 || (format >= 11 && format <= 19);
        EXPECT_EQ(randomWrite ? 1 : 0, caps.supportsRandomWriteRenderTextureFormat[format]) << format;
    }
    // The probes leave no GL error behind.
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// Every uncompressed format the device samples goes up as a full chain and reads back as it went
// in: in its own layout, or in the layout it is converted to.
TEST_F(GLESTextureDisplayTest, UncompressedChainsReadBackEqual)
{
    ASSERT_NE(nullptr, MakeDevice());
    struct Case
    {
        int format;
        int width;
        int height;
        int bytesPerPixel;
    };
    // RGB24 of odd width (rows of 39 bytes, no alignment), alpha as R8, 16-bit, half and float
    // formats, BGRA through its swizzle.
    const Case cases[] = {{3, 13, 7, 3}, {1, 9, 5, 1}, {4, 16, 8, 4}, {7, 6, 6, 2}, {9, 5, 3, 2},
                          {13, 8, 8, 2}, {14, 7, 4, 4}, {15, 4, 4, 2}, {16, 4, 2, 4}, {17, 3, 3, 8},
                          {18, 5, 5, 4}, {19, 2, 6, 8}, {20, 4, 4, 16}};
    TextureID id = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        const int levels = MipLevelCount(c.width, c.height, 1);
        size_t total = 0;
        for (int level = 0; level < levels; ++level)
            total += static_cast<size_t>(LevelSide(c.width, level)) * LevelSide(c.height, level) * c.bytesPerPixel;
        const std::vector<uint8_t> data = TexturePattern(total, static_cast<uint32_t>(c.format));
        ++id;
        m_Device->UploadTexture2D(id, 2, data.data(), static_cast<int>(data.size()), c.width, c.height, c.format,
                                  levels, 1, 0, 0);
        ASSERT_NE(nullptr, m_Device->FindTextureRecord(id));
        EXPECT_EQ(levels, m_Device->FindTextureRecord(id)->mipCount);
        const GLFormatDesc& row = RowOf(id);
        size_t offset = 0;
        for (int level = 0; level < levels; ++level)
        {
            const size_t bytes =
                static_cast<size_t>(LevelSide(c.width, level)) * LevelSide(c.height, level) * c.bytesPerPixel;
            const std::vector<uint8_t> expected(data.begin() + offset, data.begin() + offset + bytes);
            EXPECT_EQ(expected, ReadLevel(NameOf(id), level, row.format, row.type, bytes)) << "level " << level;
            offset += bytes;
        }
        if (c.format == 1)
        {
            // Alpha lives in the red channel; the swizzle shows it as alpha.
            EXPECT_EQ(static_cast<uint32_t>(GL_R8), row.internalFormat);
            GLint swizzle[4] = {};
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
            const GLSwizzleRow& expectedSwizzle = GLTranslationTables::GetSwizzleRow(7);
            EXPECT_EQ(static_cast<GLint>(expectedSwizzle.a), swizzle[3]);
            EXPECT_EQ(static_cast<GLint>(GL_RED), swizzle[3]);
        }
        m_Device->DeleteTexture(id);
        EXPECT_EQ(nullptr, m_Device->FindTextureRecord(id));
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(GLESTextureDisplayTest, ARGB32ArrivesAsRGBA32)
{
    ASSERT_NE(nullptr, MakeDevice());
    const std::vector<uint8_t> argb = TexturePattern(4 * 4 * 4 + 2 * 2 * 4 + 4, 5);
    m_Device->UploadTexture2D(7, 2, argb.data(), static_cast<int>(argb.size()), 4, 4, 5, 3, 1, 0, 0);
    ASSERT_EQ(static_cast<uint32_t>(GL_RGBA8), RowOf(7).internalFormat);
    size_t offset = 0;
    for (int level = 0; level < 3; ++level)
    {
        const size_t pixels = static_cast<size_t>(LevelSide(4, level)) * LevelSide(4, level);
        std::vector<uint8_t> expected;
        for (size_t p = 0; p < pixels; ++p)
        {
            const uint8_t* pixel = &argb[offset + p * 4];
            expected.insert(expected.end(), {pixel[1], pixel[2], pixel[3], pixel[0]});
        }
        EXPECT_EQ(expected, ReadLevel(NameOf(7), level, GL_RGBA, GL_UNSIGNED_BYTE, pixels * 4)) << level;
        offset += pixels * 4;
    }
    m_Device->DeleteTexture(7);
}

// What a shader samples is the texel in red, green, blue, alpha order whatever the stored layout:
// one-texel textures drawn over a render target by the blit program read back as their colour.
// Formats stored as they come (alpha, 16-bit alpha, BGRA) show it through their swizzle, converted
// ones (ARGB, BGR) through the conversion alone.
TEST_F(GLESTextureDisplayTest, SampledTexelsShowTheirChannels)
{
    ASSERT_NE(nullptr, MakeDevice());
    struct Case
    {
        int format;
        std::vector<uint8_t> texel;
        std::array<uint8_t, 4> sampled;
    };
    const Case cases[] = {
        {3, {10, 20, 30}, {10, 20, 30, 255}},
        {4, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {5, {40, 10, 20, 30}, {10, 20, 30, 40}},
        {8, {30, 20, 10}, {10, 20, 30, 255}},
        {14, {30, 20, 10, 40}, {10, 20, 30, 40}},
        {1, {77}, {0, 0, 0, 77}},
        // 0xABAB of 0xFFFF is 0xAB of 0xFF exactly.
        {9, {0xAB, 0xAB}, {0, 0, 0, 0xAB}},
        // RGB565 pure red.
        {7, {0x00, 0xF8}, {255, 0, 0, 255}},
    };
    RenderSurfaceHandle target =
        m_Device->CreateRenderColorSurface(0x7D01, 8, 8, 1, 1, kTexDim2D, 0 /* RGBA 8-bit */, 0);
    ASSERT_NE(nullptr, target);
    m_Device->SetRenderTargetSetup(BuildRenderTargetSetup(1, &target, nullptr, 0, -1, 0, false));
    GLBlitProgram& blit = m_Device->GetFramebufferManager()->GetBlitProgram();
    // Variant 1 draws the texel as it is, alpha included.
    ASSERT_TRUE(blit.Create(*m_Device, 1, false));
    TextureID id = 200;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        ++id;
        m_Device->UploadTexture2D(id, 2, c.texel.data(), static_cast<int>(c.texel.size()), 1, 1, c.format, 1, 1, 0, 0);
        ASSERT_NE(nullptr, m_Device->FindTextureRecord(id));
        const float clear[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        m_Device->Clear(1, clear, 1.0f, 0);
        blit.DrawWhole(*m_Device, id);
        EXPECT_EQ(c.sampled, ReadDrawnPixel(4, 4));
        m_Device->DeleteTexture(id);
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    m_Device->DestroyRenderSurface(target);
}

// Block formats the device samples go up as they are and read back their blocks.
TEST_F(GLESTextureDisplayTest, BlockChainsReadBackTheirBlocks)
{
    ASSERT_NE(nullptr, MakeDevice());
    struct Case
    {
        int format;
        size_t blockBytes;
    };
    const Case cases[] = {{12, 16}, {10, 8}, {26, 8}, {27, 16}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        // 16 x 16 with every level: 16, 4, 1, 1, 1 blocks.
        const size_t blocks[5] = {16, 4, 1, 1, 1};
        size_t total = 0;
        for (size_t count : blocks)
            total += count * c.blockBytes;
        const std::vector<uint8_t> data = TexturePattern(total, static_cast<uint32_t>(c.format));
        m_Device->UploadTexture2D(40, 2, data.data(), static_cast<int>(data.size()), 16, 16, c.format, 5, 1, 0, 0);
        ASSERT_NE(nullptr, m_Device->FindTextureRecord(40));
        EXPECT_EQ(5, m_Device->FindTextureRecord(40)->mipCount);
        size_t offset = 0;
        for (int level = 0; level < 5; ++level)
        {
            const size_t bytes = blocks[level] * c.blockBytes;
            const std::vector<uint8_t> expected(data.begin() + offset, data.begin() + offset + bytes);
            EXPECT_EQ(expected, ReadCompressedLevel(NameOf(40), level, bytes)) << "level " << level;
            offset += bytes;
        }
        m_Device->DeleteTexture(40);
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// With -force-glcore32 -force-clamped the device has no BPTC: BC7 arrives as RGBA32 and BC6H as
// RGBA half, equal to the CPU decoders' output, with the warning once per upload.
TEST_F(GLESTextureDisplayTest, ClampedCore32DecodesBPTC)
{
    static const char* const arguments[] = {"player", "-force-glcore32", "-force-clamped"};
    CommandLineForTest commandLine(arguments);
    ASSERT_NE(nullptr, MakeDevice());
    ASSERT_TRUE(m_Device->GetGLCaps().forceClamped);
    ASSERT_EQ(5, m_Device->GetContextLevel());
    ASSERT_EQ(0, GetGraphicsCaps()->supportsTextureFormat[25]);
    ASSERT_EQ(1, GetGraphicsCaps()->supportsTextureFormat[17]);
    struct Case
    {
        int format;
        int decodedFormat;
        GLenum type;
        int bytesPerPixel;
    };
    const Case cases[] = {{25, 4, GL_UNSIGNED_BYTE, 4}, {24, 17, GL_HALF_FLOAT, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        // 8 x 8 and 4 x 4: four blocks and one.
        const std::vector<uint8_t> data = TexturePattern(5 * 16, static_cast<uint32_t>(c.format) + 11);
        ConsoleCapture console;
        m_Device->UploadTexture2D(50, 2, data.data(), static_cast<int>(data.size()), 8, 8, c.format, 2, 1, 0, 0);
        EXPECT_EQ("WARNING: BC6H/BC7 texture format is not supported, decompressing texture\n", console.Output());
        const int sides[2] = {8, 4};
        size_t offset = 0;
        for (int level = 0; level < 2; ++level)
        {
            const int side = sides[level];
            std::vector<uint8_t> expected(static_cast<size_t>(side * side * c.bytesPerPixel));
            ASSERT_TRUE(DecompressNativeTextureFormat(c.format, c.decodedFormat, side, side, data.data() + offset, side,
                                                      side, expected.data()));
            // The pattern's blocks decode to colours, so an upload of zeros cannot pass.
            ASSERT_NE(std::vector<uint8_t>(expected.size(), 0), expected) << "level " << level;
            EXPECT_EQ(expected, ReadLevel(NameOf(50), level, GL_RGBA, c.type, expected.size())) << "level " << level;
            offset += static_cast<size_t>(side / 4) * (side / 4) * 16;
        }
        m_Device->DeleteTexture(50);
    }
}

// A byte count that covers 3 of 10 levels gives a texture of 3 levels, read from inside the bytes
// only (the buffer ends right behind level 2, so the sanitizer build sees any read past it).
TEST_F(GLESTextureDisplayTest, ByteCountCoveringThreeLevelsUploadsThree)
{
    ASSERT_NE(nullptr, MakeDevice());
    const size_t threeLevels = 512 * 512 * 4 + 256 * 256 * 4 + 128 * 128 * 4;
    std::vector<uint8_t> data = TexturePattern(threeLevels, 3);
    data.shrink_to_fit();
    m_Device->UploadTexture2D(60, 2, data.data(), static_cast<int>(data.size()), 512, 512, 4, 10, 1, 0, 0);
    EXPECT_EQ(3, TextureLevelCount(NameOf(60)));
    EXPECT_EQ(3, m_Device->FindTextureRecord(60)->mipCount);
    const std::vector<uint8_t> level2(data.end() - 128 * 128 * 4, data.end());
    EXPECT_EQ(level2, ReadLevel(NameOf(60), 2, GL_RGBA, GL_UNSIGNED_BYTE, level2.size()));
    m_Device->DeleteTexture(60);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// Copies go through glCopyImageSubData: a whole chain, and mip 3 of a 16 x 4 texture (2 x 1).
TEST_F(GLESTextureDisplayTest, CopiesGoThroughCopyImage)
{
    ASSERT_NE(nullptr, MakeDevice());
    ASSERT_TRUE(m_Device->GetGLCaps().hasCopyImage);
    const size_t chain = (16 * 4 + 8 * 2 + 4 * 1 + 2 * 1 + 1 * 1) * 4;
    const std::vector<uint8_t> source = TexturePattern(chain, 8);
    const std::vector<uint8_t> zeros(chain, 0);
    m_Device->UploadTexture2D(70, 2, source.data(), static_cast<int>(chain), 16, 4, 4, 5, 1, 0, 0);
    m_Device->UploadTexture2D(71, 2, zeros.data(), static_cast<int>(chain), 16, 4, 4, 5, 1, 0, 0);
    m_Device->UploadTexture2D(72, 2, zeros.data(), static_cast<int>(chain), 16, 4, 4, 5, 1, 0, 0);

    m_Device->CopyTexture(70, 71);
    const size_t level0 = 16 * 4 * 4;
    EXPECT_EQ(std::vector<uint8_t>(source.begin(), source.begin() + level0),
              ReadLevel(NameOf(71), 0, GL_RGBA, GL_UNSIGNED_BYTE, level0));
    const size_t level4Offset = (16 * 4 + 8 * 2 + 4 * 1 + 2 * 1) * 4;
    EXPECT_EQ(std::vector<uint8_t>(source.begin() + level4Offset, source.end()),
              ReadLevel(NameOf(71), 4, GL_RGBA, GL_UNSIGNED_BYTE, 4));

    m_Device->CopyTextureElement(70, 0, 3, 72, 0, 3);
    const size_t level3Offset = (16 * 4 + 8 * 2 + 4 * 1) * 4;
    EXPECT_EQ(std::vector<uint8_t>(source.begin() + level3Offset, source.begin() + level3Offset + 8),
              ReadLevel(NameOf(72), 3, GL_RGBA, GL_UNSIGNED_BYTE, 8));
    // Only mip 3 was copied.
    EXPECT_EQ(std::vector<uint8_t>(level0, 0), ReadLevel(NameOf(72), 0, GL_RGBA, GL_UNSIGNED_BYTE, level0));

    // Across format groups nothing is copied and the error names both internal formats.
    const std::vector<uint8_t> floats(16 * 4 * 16, 0);
    m_Device->UploadTexture2D(73, 2, floats.data(), static_cast<int>(floats.size()), 16, 4, 20, 1, 1, 0, 0);
    {
        LogCapture log;
        m_Device->CopyTexture(70, 73);
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: "
                  "src=32856, blockSize=4 ; dst=34836, blockSize=16)",
                  entries[0].message);
        m_Device->CopyTexture(70, 99);
        ASSERT_EQ(2u, log.Entries().size());
        EXPECT_EQ("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that "
                  "is not created yet?",
                  log.Entries()[1].message);
    }
    for (TextureID id : {70u, 71u, 72u, 73u})
        m_Device->DeleteTexture(id);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// The unit table describes GL's bindings only until they become unknown: an invalidation of the
// device's state and a context becoming current both forget every unit.
TEST_F(GLESTextureDisplayTest, StateResetsForgetTheTextureUnits)
{
    ASSERT_NE(nullptr, MakeDevice());
    GLContext* master = GetMasterGraphicsContext();
    ASSERT_NE(nullptr, master);
    GLuint name = 0;
    glGenTextures(1, &name);
    const auto bindOnUnitFive = [&]() {
        m_Device->BindTextureToUnit(name, kTexDim2D, 5, 0);
        ASSERT_EQ(name, m_Device->GetTextureUnits().units[5].name);
        ASSERT_EQ(6, m_Device->GetTextureUnits().unitsInUse);
    };
    const auto expectForgotten = [&](const char* after) {
        const GLTextureUnitTable& table = m_Device->GetTextureUnits();
        EXPECT_EQ(kGLUnknownUnitTexture, table.units[5].name) << after;
        EXPECT_EQ(4, table.units[5].sampler) << after;
        EXPECT_EQ(0u, table.units[5].target) << after;
        EXPECT_EQ(-1, table.activeUnit) << after;
        EXPECT_EQ(0, table.unitsInUse) << after;
    };

    bindOnUnitFive();
    m_Device->InvalidateState();
    expectForgotten("InvalidateState");

    bindOnUnitFive();
    m_Device->SetActiveContext(master);
    expectForgotten("SetActiveContext");

    glDeleteTextures(1, &name);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}
