// GoogleTest (through the Xvfb environment) comes before Xlib, whose macros break its templates.
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLBlitProgramDevice.h"
#include "Runtime/GfxDevice/opengles/Objects/GLFramebufferManager.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"
#include "Runtime/GfxDevice/opengles/Testing/GLDebugOutput.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/VR/VRDeviceInterface.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <GL/glx.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace
{
bool NoGLXExtensionsForFramebuffers(const char*)
{
    return false;
}

constexpr TextureID kColorTexture = 0x7A01;
constexpr int kRenderTextureRGBA32 = 0;
constexpr int kDepth24 = 2;

// Test-only read of what the bound draw framebuffer holds, straight from the driver.
std::array<uint8_t, 4> ReadPixelOfDrawFramebuffer(const GLEntryPoints& gl, int x, int y)
{
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(draw));
    std::array<uint8_t, 4> pixel = {1, 2, 3, 4};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    return pixel;
}

GfxRectInt GLViewport()
{
    GLint values[4] = {};
    glGetIntegerv(GL_VIEWPORT, values);
    return GfxRectInt{values[0], values[1], values[2], values[3]};
}
} // namespace

class GLFramebufferDisplayTest : public XvfbDisplayTest
{
protected:
    void SetUp() override
    {
        XvfbDisplayTest::SetUp();
        if (m_Display == nullptr)
            return;
        ASSERT_TRUE(m_Window.Open(m_Display, true));
        SetGLXContextHandleQuery(nullptr);
        SetGLProcLookup(nullptr);
        CreateTextureIdMap();
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            if (m_Color != nullptr)
                m_Device->DestroyRenderSurface(m_Color);
            if (m_Depth != nullptr)
                m_Device->DestroyRenderSurface(m_Depth);
            ZANTH_DELETE(m_Device, kMemGfxDevice);
        }
        m_Device = nullptr;
        DestroyNativeTextureMap();
        if (m_Display == nullptr)
            return;
        m_Window.Close();
        SetCurrentGLContextLevel(kGLContextLevelMaximum);
        CloseDisplay();
    }

    GfxDeviceGLES* MakeDevice()
    {
        if (m_Window.MakeCoreMaster(4, 5, true) == nullptr)
            return nullptr;
        GLDetectionOptions options = {};
        options.hasGLXExtension = &NoGLXExtensionsForFramebuffers;
        options.drmDeviceFolder = "/nonexistent";
        QuietConsole quiet;
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore, options));
        return m_Device;
    }

    // A 64 x 64 RGBA8 texture surface with a 24-bit depth renderbuffer, made the render target.
    void BindTextureTarget(uint32_t flags = 0)
    {
        if (m_Color == nullptr)
        {
            m_Color = m_Device->CreateRenderColorSurface(kColorTexture, 64, 64, 1, 1, kTexDim2D, kRenderTextureRGBA32, 0);
            m_Depth = m_Device->CreateRenderDepthSurface(0, 64, 64, 1, kTexDim2D, kDepth24, 0);
        }
        RenderTargetSetup setup = BuildRenderTargetSetup(1, &m_Color, m_Depth, 0, -1, 0, false);
        setup.flags = flags;
        m_Device->SetRenderTargetSetup(setup);
    }

    GLXTestWindow m_Window;
    GfxDeviceGLES* m_Device = nullptr;
    RenderSurfaceHandle m_Color = nullptr;
    RenderSurfaceHandle m_Depth = nullptr;
};

// The clear reaches the texture the surface lives in: 0.25, 0.5, 0.75, 1 as bytes.
TEST_F(GLFramebufferDisplayTest, ASurfaceClearedReadsBackItsColour)
{
    ASSERT_NE(nullptr, MakeDevice());
    BindTextureTarget();
    ASSERT_EQ(0u, m_Color->flags & kSurfaceCreateFailed);
    const GLTextureRecord* record = m_Device->FindTextureRecord(kColorTexture);
    ASSERT_NE(nullptr, record);
    EXPECT_NE(0u, record->name);
    EXPECT_NE(0u, AsGLSurface(m_Depth)->renderbuffer);

    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Device->Clear(7, color, 1.0f, 0);
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    EXPECT_NE(0, draw);
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), m_Device->GetStateCache().gl.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER));
    for (int corner : {0, 63})
        EXPECT_EQ((std::array<uint8_t, 4>{64, 128, 191, 255}), ReadPixelOfDrawFramebuffer(m_Device->GetStateCache().gl, corner, corner));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// The same setup again binds nothing (a viewport set since stays); with the flags word's 0x10 it
// binds again at once, and the viewport returns to the target's size.
TEST_F(GLFramebufferDisplayTest, ASetupGivenTwiceBindsOnceUnlessForced)
{
    ASSERT_NE(nullptr, MakeDevice());
    BindTextureTarget();
    const float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_Device->Clear(1, color, 1.0f, 0);
    EXPECT_EQ(64, GLViewport().width);
    m_Device->GetFramebufferManager()->SetViewport(GfxRectInt{1, 2, 3, 4});

    BindTextureTarget();
    EXPECT_FALSE(m_Device->GetFramebufferManager()->AreLoadActionsPending());
    EXPECT_EQ(3, GLViewport().width);

    BindTextureTarget(kRenderTargetApplyLoadActionsNow);
    EXPECT_FALSE(m_Device->GetFramebufferManager()->AreLoadActionsPending());
    const GfxRectInt viewport = GLViewport();
    EXPECT_EQ(0, viewport.x);
    EXPECT_EQ(64, viewport.width);
    EXPECT_EQ(64, viewport.height);
}

// Destroying the bound surface: the warning once, the back buffer bound again and current.
TEST_F(GLFramebufferDisplayTest, DestroyingTheBoundSurfaceReturnsToTheBackBuffer)
{
    ASSERT_NE(nullptr, MakeDevice());
    BindTextureTarget();
    const float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_Device->Clear(1, color, 1.0f, 0);
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    ASSERT_NE(0, draw);

    LogCapture log;
    m_Device->DestroyRenderSurface(m_Color);
    EXPECT_EQ(nullptr, m_Color);
    EXPECT_EQ(1, log.Count("RenderTexture warning: Destroying active render texture. Switching to main context."));
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    EXPECT_EQ(0, draw);
    EXPECT_EQ(m_Device->GetBackBufferColorSurface(), m_Device->GetActiveRenderColorSurface(0));
    EXPECT_EQ(nullptr, m_Device->FindTextureRecord(kColorTexture));

    // The depth surface was not current any more: no second warning.
    m_Device->DestroyRenderSurface(m_Depth);
    EXPECT_EQ(1, log.Count("RenderTexture warning: Destroying active render texture. Switching to main context."));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// The device layer allocates records of the device's size.
TEST_F(GLFramebufferDisplayTest, SurfaceRecordsHaveTheDevicesSize)
{
    ASSERT_NE(nullptr, MakeDevice());
    EXPECT_EQ(static_cast<int>(sizeof(GLRenderSurface)), m_Device->RenderSurfaceStructSize(true));
    EXPECT_EQ(56, m_Device->RenderSurfaceStructSize(false));
}

namespace
{
// Test-only read of a texture level, straight from the driver.
std::vector<uint8_t> ReadTexturePixels(uint32_t name, size_t bytes)
{
    std::vector<uint8_t> pixels(bytes, 0xCD);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

const std::array<uint8_t, 4> kClearBytes = {64, 128, 191, 255};

// A render texture format of four integer channels, -1 when the tables have none.
int FindIntegerRGBAFormat(const GLTranslationTables& tables)
{
    for (int format = 0; format < kGLRenderTextureFormatCount; ++format)
    {
        const GLFormatIndex row = tables.GetRenderTextureFormatRowIndex(format, false);
        if (row != 0 && (tables.GetFormatRow(row).flags & kGLFormatInteger) != 0 &&
            tables.GetFormatRow(row).format == GL_RGBA_INTEGER)
            return format;
    }
    return -1;
}

// The driver's glMemoryBarrier, passed through with every call's bits kept.
PFNGLMEMORYBARRIERPROC g_GrabDriverMemoryBarrier = nullptr;
std::vector<uint32_t> g_GrabBarriers;
void RecordingGrabMemoryBarrier(GLbitfield bits)
{
    g_GrabBarriers.push_back(bits);
    g_GrabDriverMemoryBarrier(bits);
}
} // namespace

// The cleared target read into an RGBA32 image: the rectangle lands at the destination offset,
// the rest of the image stays; a rectangle that is empty or does not fit reads nothing.
TEST_F(GLFramebufferDisplayTest, ReadPixelsIntoAnImageInsideItsBounds)
{
    ASSERT_NE(nullptr, MakeDevice());
    BindTextureTarget();
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Device->Clear(1, color, 1.0f, 0);

    constexpr int kSide = 8;
    std::vector<uint8_t> pixels(kSide * kSide * 4, 0xEE);
    const ImageView image(kSide, kSide, kSide * 4, 4, pixels.data());
    ASSERT_TRUE(m_Device->ReadPixelsToImage(image, 10, 10, 2, 3, 5, 4));
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const bool inside = x >= 5 && x < 7 && y >= 4 && y < 7;
            const uint8_t* pixel = &pixels[(y * kSide + x) * 4];
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(inside ? kClearBytes[c] : 0xEE, pixel[c]) << x << "," << y << "," << c;
        }

    struct Case
    {
        const char* name;
        int width;
        int height;
        int destX;
        int destY;
    };
    const Case refused[] = {
        {"past the right edge", 4, 1, 5, 0}, {"past the top", 1, 2, 0, 7},   {"negative x", 1, 1, -1, 0},
        {"empty", 0, 1, 0, 0},               {"negative height", 1, -1, 0, 0}, {"past 32 bits", 0x7FFFFFFF, 1, 1, 0},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> untouched(kSide * kSide * 4, 0xEE);
        const ImageView target(kSide, kSide, kSide * 4, 4, untouched.data());
        EXPECT_FALSE(m_Device->ReadPixelsToImage(target, 0, 0, c.width, c.height, c.destX, c.destY));
        EXPECT_EQ(std::vector<uint8_t>(kSide * kSide * 4, 0xEE), untouched);
    }
    // A format the read does not serve.
    const ImageView alphaless(kSide, kSide, kSide * 4, 2, pixels.data());
    EXPECT_FALSE(m_Device->ReadPixelsToImage(alphaless, 0, 0, 1, 1, 0, 0));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// Which way a grab goes, and what it leaves: a whole multisampled source of the destination's
// format is one resolve; a texture source draws with the blit program; the back buffer into RGBA8
// on a core context is a plain copy; an integer source into RGBA8 is read as integers and uploaded,
// each value clamped into its byte.
TEST_F(GLFramebufferDisplayTest, GrabPathsByFormatAndSource)
{
    ASSERT_NE(nullptr, MakeDevice());
    const int integerFormat = FindIntegerRGBAFormat(m_Device->GetStateCache().GetTranslationTables());
    ASSERT_GE(integerFormat, 0);

    RenderSurfaceHandle destination =
        m_Device->CreateRenderColorSurface(0x7B00, 16, 16, 1, 1, kTexDim2D, kRenderTextureRGBA32, 0);
    RenderSurfaceHandle multisampled = m_Device->CreateRenderColorSurface(0, 16, 16, 4, 1, kTexDim2D, kRenderTextureRGBA32, 0);
    RenderSurfaceHandle texture = m_Device->CreateRenderColorSurface(0x7B01, 16, 16, 1, 1, kTexDim2D, kRenderTextureRGBA32, 0);
    RenderSurfaceHandle integer = m_Device->CreateRenderColorSurface(0x7B02, 16, 16, 1, 1, kTexDim2D, integerFormat, 0);
    ASSERT_GT(AsGLSurface(multisampled)->samples, 1);
    RenderSurfaceHandle backBuffer = m_Device->GetBackBufferColorSurface();
    RenderSurfaceHandle backBufferDepth = m_Device->GetBackBufferDepthSurface();

    struct Case
    {
        const char* name;
        RenderSurfaceHandle source;
        RenderSurfaceHandle depth;
        GLReadbackPath path;
        std::vector<uint8_t> expected;
    };
    const std::vector<uint8_t> cleared(kClearBytes.begin(), kClearBytes.end());
    // Each case writes its own colour first over what the case before left in the destination.
    const Case cases[] = {
        {"multisampled, whole", multisampled, nullptr, kGLReadbackResolve, cleared},
        {"integer source", integer, nullptr, kGLReadbackReadAndUpload, {0, 100, 200, 255}},
        {"texture source", texture, nullptr, kGLReadbackBlitProgram, cleared},
        {"integer source again", integer, nullptr, kGLReadbackReadAndUpload, {0, 100, 200, 255}},
        {"back buffer", backBuffer, backBufferDepth, kGLReadbackCopy, cleared},
    };
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const GLint integers[4] = {-5, 100, 200, 300};
    const auto clearBufferiv = reinterpret_cast<PFNGLCLEARBUFFERIVPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glClearBufferiv")));
    ASSERT_NE(nullptr, clearBufferiv);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceHandle source = c.source;
        RenderTargetSetup setup = BuildRenderTargetSetup(1, &source, c.depth, 0, -1, 0, false);
        // Bound at once, so that the driver's own clear below reaches it.
        setup.flags = kRenderTargetApplyLoadActionsNow;
        m_Device->SetRenderTargetSetup(setup);
        // An integer target takes integers: the float clear leaves it undefined.
        if (source == integer)
            clearBufferiv(GL_COLOR, 0, integers);
        else
            m_Device->Clear(1, color, 1.0f, 0);
        EXPECT_EQ(c.path, m_Device->CopyToTexture(AsGLSurface(destination), 0, 0, 16, 16));
        const std::vector<uint8_t> pixels = ReadTexturePixels(m_Device->FindTextureRecord(0x7B00)->name, 16 * 16 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4)
            ASSERT_EQ(c.expected, std::vector<uint8_t>(pixels.begin() + i, pixels.begin() + i + 4)) << i / 4;
    }
    for (RenderSurfaceHandle surface : {destination, multisampled, texture, integer})
        m_Device->DestroyRenderSurface(surface);
}

// A resolve takes a multisampled colour source into a colour texture: the texture then holds the
// source's colour. A source of one sample, a destination without a texture, and either side without
// colour are refused with their errors, and the destination keeps what it held.
TEST_F(GLFramebufferDisplayTest, AResolveTakesAMultisampledColourIntoAColourTextureAndRefusesTheRest)
{
    ASSERT_NE(nullptr, MakeDevice());
    constexpr TextureID kDestination = 0x7B20;
    RenderSurfaceHandle destination =
        m_Device->CreateRenderColorSurface(kDestination, 16, 16, 1, 1, kTexDim2D, kRenderTextureRGBA32, 0);
    RenderSurfaceHandle multisampled = m_Device->CreateRenderColorSurface(0, 16, 16, 4, 1, kTexDim2D, kRenderTextureRGBA32, 0);
    RenderSurfaceHandle textureless = m_Device->CreateRenderColorSurface(0, 16, 16, 4, 1, kTexDim2D, kRenderTextureRGBA32, 0);
    RenderSurfaceHandle single = m_Device->CreateRenderColorSurface(0x7B21, 16, 16, 1, 1, kTexDim2D, kRenderTextureRGBA32, 0);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(0, 16, 16, 4, kTexDim2D, kDepth24, 0);
    ASSERT_GT(AsGLSurface(multisampled)->samples, 1);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (RenderSurfaceHandle surface : {destination, single})
    {
        m_Device->SetRenderTargetSetup(BuildRenderTargetSetup(1, &surface, nullptr, 0, -1, 0, false));
        m_Device->Clear(1, black, 1.0f, 0);
    }
    for (RenderSurfaceHandle surface : {multisampled, textureless})
    {
        RenderTargetSetup setup = BuildRenderTargetSetup(1, &surface, nullptr, 0, -1, 0, false);
        setup.flags = kRenderTargetApplyLoadActionsNow;
        m_Device->SetRenderTargetSetup(setup);
        m_Device->Clear(1, color, 1.0f, 0);
    }
    const std::vector<uint8_t> none(4, 0);
    const std::vector<uint8_t> cleared(kClearBytes.begin(), kClearBytes.end());
    const char* const kNull = "RenderTexture: Resolving NULL buffers.";
    const char* const kNonColor = "RenderTexture: Resolving non-color surfaces.";
    const struct
    {
        const char* name;
        RenderSurfaceHandle source;
        RenderSurfaceHandle destination;
        const char* error;
    } cases[] = {
        {"a source of one sample", single, destination, kNull},
        {"a destination without a texture", multisampled, textureless, kNull},
        {"a source without colour", depth, destination, kNonColor},
        {"a destination without colour", multisampled, depth, kNonColor},
        {"a multisampled colour into a colour texture", multisampled, destination, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        m_Device->ResolveColorSurface(c.source, c.destination);
        EXPECT_EQ(c.error != nullptr ? 1 : 0, log.Count(kNull) + log.Count(kNonColor));
        if (c.error != nullptr)
        {
            EXPECT_EQ(1, log.Count(c.error));
        }
        const std::vector<uint8_t> pixels = ReadTexturePixels(m_Device->FindTextureRecord(kDestination)->name, 16 * 16 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4)
            ASSERT_EQ(c.error != nullptr ? none : cleared, std::vector<uint8_t>(pixels.begin() + i, pixels.begin() + i + 4)) << i / 4;
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    for (RenderSurfaceHandle surface : {destination, multisampled, textureless, single, depth})
        m_Device->DestroyRenderSurface(surface);
}

// The image filters hand the camera's depth back by binding the window's colour with a render
// texture's depth. The window's colour exists only in the default framebuffer, so the pair binds
// it: a clear then reaches the window and a grab copies it, without a GL error.
TEST_F(GLFramebufferDisplayTest, TheWindowsColourWithARenderTexturesDepthDrawsAndGrabsTheWindow)
{
    ASSERT_NE(nullptr, MakeDevice());
    RenderSurfaceHandle backBuffer = m_Device->GetBackBufferColorSurface();
    ASSERT_NE(nullptr, backBuffer);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(0, 16, 16, 1, kTexDim2D, kDepth24, 0);
    RenderSurfaceHandle destination =
        m_Device->CreateRenderColorSurface(0x7B10, 16, 16, 1, 1, kTexDim2D, kRenderTextureRGBA32, 0);
    while (glGetError() != GL_NO_ERROR)
    {
    }

    RenderTargetSetup setup = BuildRenderTargetSetup(1, &backBuffer, depth, 0, -1, 0, false);
    setup.flags = kRenderTargetApplyLoadActionsNow;
    m_Device->SetRenderTargetSetup(setup);
    GLint drawFramebuffer = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    EXPECT_EQ(0, drawFramebuffer);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Device->Clear(1, color, 1.0f, 0);
    EXPECT_EQ(kGLReadbackCopy, m_Device->CopyToTexture(AsGLSurface(destination), 0, 0, 16, 16));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());

    const std::vector<uint8_t> pixels = ReadTexturePixels(m_Device->FindTextureRecord(0x7B10)->name, 16 * 16 * 4);
    const std::vector<uint8_t> cleared(kClearBytes.begin(), kClearBytes.end());
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_EQ(cleared, std::vector<uint8_t>(pixels.begin() + i, pixels.begin() + i + 4)) << i / 4;
    EXPECT_EQ(kClearBytes, ReadPixelOfDrawFramebuffer(m_Device->GetStateCache().gl, 1, 1));

    m_Device->SetRenderTargetSetup(BuildRenderTargetSetup(1, &backBuffer, m_Device->GetBackBufferDepthSurface(), 0, -1, 0, false));
    for (RenderSurfaceHandle surface : {destination, depth})
        m_Device->DestroyRenderSurface(surface);
}

// A grab into a texture a shader wrote as an image waits for those writes first, with the barrier
// of the way the grab writes it: a resolve or a draw through a framebuffer the framebuffer barrier,
// a copy the update barrier (issued for every unresolved grab), a read and upload the pixel-buffer
// barrier as well. Each is issued once: a second grab without new writes issues none.
TEST_F(GLFramebufferDisplayTest, GrabsIntoATextureWrittenAsAnImageWaitForTheWritesOnce)
{
    ASSERT_NE(nullptr, MakeDevice());
    ASSERT_TRUE(m_Device->GetComputeState().HasCompute());
    const int integerFormat = FindIntegerRGBAFormat(m_Device->GetStateCache().GetTranslationTables());
    ASSERT_GE(integerFormat, 0);
    constexpr TextureID kDestination = 0x7C00;
    RenderSurfaceHandle destination =
        m_Device->CreateRenderColorSurface(kDestination, 16, 16, 1, 1, kTexDim2D, kRenderTextureRGBA32, 0);
    RenderSurfaceHandle multisampled = m_Device->CreateRenderColorSurface(0, 16, 16, 4, 1, kTexDim2D, kRenderTextureRGBA32, 0);
    RenderSurfaceHandle texture = m_Device->CreateRenderColorSurface(0x7C01, 16, 16, 1, 1, kTexDim2D, kRenderTextureRGBA32, 0);
    RenderSurfaceHandle integer = m_Device->CreateRenderColorSurface(0x7C02, 16, 16, 1, 1, kTexDim2D, integerFormat, 0);
    ASSERT_GT(AsGLSurface(multisampled)->samples, 1);
    GLEntryPoints& gl = m_Device->GetStateCache().gl;
    g_GrabDriverMemoryBarrier = gl.glMemoryBarrier;
    gl.glMemoryBarrier = &RecordingGrabMemoryBarrier;

    struct Case
    {
        const char* name;
        RenderSurfaceHandle source;
        int width;
        GLReadbackPath path;
        std::vector<uint32_t> barriers;
    };
    const Case cases[] = {
        {"multisampled, whole", multisampled, 16, kGLReadbackResolve, {GL_FRAMEBUFFER_BARRIER_BIT}},
        {"multisampled, part", multisampled, 8, kGLReadbackBlitProgram,
         {GL_FRAMEBUFFER_BARRIER_BIT, GL_TEXTURE_UPDATE_BARRIER_BIT}},
        {"texture source", texture, 16, kGLReadbackBlitProgram,
         {GL_TEXTURE_UPDATE_BARRIER_BIT, GL_FRAMEBUFFER_BARRIER_BIT}},
        {"back buffer", m_Device->GetBackBufferColorSurface(), 16, kGLReadbackCopy, {GL_TEXTURE_UPDATE_BARRIER_BIT}},
        {"integer source", integer, 16, kGLReadbackReadAndUpload,
         {GL_TEXTURE_UPDATE_BARRIER_BIT, GL_PIXEL_BUFFER_BARRIER_BIT}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceHandle source = c.source;
        // The back buffer is bound whole, as its callers bind it.
        RenderSurfaceHandle depth = source == m_Device->GetBackBufferColorSurface() ? m_Device->GetBackBufferDepthSurface() : nullptr;
        m_Device->SetRenderTargetSetup(BuildRenderTargetSetup(1, &source, depth, 0, -1, 0, false));
        m_Device->SetRandomWriteTargetTexture(0, kDestination);
        m_Device->PrepareDraw();
        m_Device->ClearRandomWriteTargets();
        g_GrabBarriers.clear();
        EXPECT_EQ(c.path, m_Device->CopyToTexture(AsGLSurface(destination), 0, 0, c.width, c.width));
        EXPECT_EQ(c.barriers, g_GrabBarriers);
        g_GrabBarriers.clear();
        EXPECT_EQ(c.path, m_Device->CopyToTexture(AsGLSurface(destination), 0, 0, c.width, c.width));
        EXPECT_EQ(std::vector<uint32_t>{}, g_GrabBarriers);
    }
    gl.glMemoryBarrier = g_GrabDriverMemoryBarrier;
    for (RenderSurfaceHandle surface : {destination, multisampled, texture, integer})
        m_Device->DestroyRenderSurface(surface);
}

// The blit program of the current context: built once (a later variant keeps the first), and a
// whole draw of a texture fills the target with its texels.
TEST_F(GLFramebufferDisplayTest, TheBlitProgramDrawsATextureOverTheTarget)
{
    ASSERT_NE(nullptr, MakeDevice());
    GLBlitProgram& blit = m_Device->GetFramebufferManager()->GetBlitProgram();
    ASSERT_TRUE(blit.Create(*m_Device, 1, false));
    const uint32_t program = blit.GetProgram();
    EXPECT_TRUE(blit.Create(*m_Device, 0, true));
    EXPECT_EQ(program, blit.GetProgram());
    EXPECT_EQ(1, blit.GetVariant());

    // A 4 x 4 source of one colour.
    RenderSurfaceHandle source = m_Device->CreateRenderColorSurface(0x7C01, 4, 4, 1, 1, kTexDim2D, kRenderTextureRGBA32, 0);
    m_Device->SetRenderTargetSetup(BuildRenderTargetSetup(1, &source, nullptr, 0, -1, 0, false));
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Device->Clear(1, color, 1.0f, 0);

    BindTextureTarget();
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    m_Device->Clear(1, black, 1.0f, 0);
    blit.DrawWhole(*m_Device, 0x7C01);
    for (int corner : {0, 63})
        EXPECT_EQ(kClearBytes, ReadPixelOfDrawFramebuffer(m_Device->GetStateCache().gl, corner, corner));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    m_Device->DestroyRenderSurface(source);
}

// A frame starts on the back buffer with don't-care loads, whatever was bound before.
TEST_F(GLFramebufferDisplayTest, AFrameStartsOnTheBackBuffer)
{
    ASSERT_NE(nullptr, MakeDevice());
    BindTextureTarget();
    ASSERT_EQ(m_Color, m_Device->GetActiveRenderColorSurface(0));
    m_Device->BeginFrame();
    EXPECT_TRUE(m_Device->IsInsideFrame());
    EXPECT_EQ(m_Device->GetBackBufferColorSurface(), m_Device->GetActiveRenderColorSurface(0));
    EXPECT_EQ(m_Device->GetBackBufferDepthSurface(), m_Device->GetActiveRenderDepthSurface());
    const GLFramebufferManager& manager = *m_Device->GetFramebufferManager();
    EXPECT_EQ(kLoadActionDontCare, manager.GetCurrent().colorLoadAction[0]);
    EXPECT_EQ(kLoadActionDontCare, manager.GetCurrent().depthLoadAction);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Device->Clear(1, color, 1.0f, 0);
    GLint draw = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    EXPECT_EQ(0, draw);
    EXPECT_EQ(kClearBytes, ReadPixelOfDrawFramebuffer(m_Device->GetStateCache().gl, 10, 10));
    m_Device->EndFrame();
    EXPECT_FALSE(m_Device->IsInsideFrame());
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// Texture storage of surfaces: a cube records six faces, a 3D surface counts mips over its depth,
// a depth surface without a texture lives in a renderbuffer.
TEST_F(GLFramebufferDisplayTest, SurfaceStorageByShape)
{
    ASSERT_NE(nullptr, MakeDevice());
    RenderSurfaceHandle cube =
        m_Device->CreateRenderColorSurface(0x7E01, 16, 16, 1, 1, kTexDimCube, kRenderTextureRGBA32, kGLSurfaceHasMipMaps);
    RenderSurfaceHandle volume =
        m_Device->CreateRenderColorSurface(0x7E02, 16, 16, 1, 32, kTexDim3D, kRenderTextureRGBA32, kGLSurfaceHasMipMaps);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(0, 16, 16, 1, kTexDim2D, kDepth24, 0);
    const GLTextureRecord* cubeRecord = m_Device->FindTextureRecord(0x7E01);
    const GLTextureRecord* volumeRecord = m_Device->FindTextureRecord(0x7E02);
    ASSERT_NE(nullptr, cubeRecord);
    ASSERT_NE(nullptr, volumeRecord);
    EXPECT_EQ(6, cubeRecord->depth);
    EXPECT_EQ(5, cubeRecord->mipCount);
    EXPECT_EQ(32, volumeRecord->depth);
    EXPECT_EQ(6, volumeRecord->mipCount);
    EXPECT_NE(0u, AsGLSurface(depth)->renderbuffer);
    EXPECT_NE(0, AsGLSurface(depth)->formatIndex);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    for (RenderSurfaceHandle surface : {cube, volume, depth})
        m_Device->DestroyRenderSurface(surface);
}

namespace
{
// A VR device that may supply the storage of its surfaces: it gives a 16 x 16 level of its own when
// it does, and notes what it was handed and told.
class StorageVRDevice : public VRDeviceInterface
{
public:
    void InvalidateEyeTextures() override {}
    bool HandOverSurface(uint32_t nativeTexture, RenderSurfaceBase* surface, bool* outFlag, int option) override
    {
        handed.push_back({nativeTexture, surface});
        outFlags.push_back(outFlag);
        options.push_back(option);
        if (!supplies)
            return false;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        return true;
    }
    int NotifySurface(RenderSurfaceBase* surface) override
    {
        released.push_back(surface);
        return 0;
    }

    bool supplies = false;
    std::vector<std::pair<uint32_t, RenderSurfaceBase*>> handed;
    std::vector<bool*> outFlags;
    std::vector<int> options;
    std::vector<RenderSurfaceBase*> released;
};

// Width of level 0 of a 2D texture as the driver has it (0 without storage).
GLint TextureWidth(uint32_t name)
{
    glBindTexture(GL_TEXTURE_2D, name);
    GLint width = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    return width;
}
} // namespace

// A surface flagged as the VR device's storage: without a VR module, and when the device declines,
// it gets its own storage like any other; when the device supplies it none is made here. Only such
// surfaces are handed over, and the device hears of each when its last owner destroys it.
TEST_F(GLFramebufferDisplayTest, VRSurfacesTakeTheDevicesStorageOrMakeTheirOwn)
{
    ASSERT_NE(nullptr, MakeDevice());
    struct Case
    {
        const char* name;
        bool withDevice;
        bool supplies;
        uint32_t flags;
        GLint width;
        bool handedOver;
    };
    const Case cases[] = {
        {"no VR module", false, false, kGLSurfaceExternalStorage, 32, false},
        {"the device declines", true, false, kGLSurfaceExternalStorage, 32, true},
        {"the device supplies", true, true, kGLSurfaceExternalStorage, 16, true},
        {"not the device's", true, true, 0, 32, false},
    };
    TextureID texture = 0x7E10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StorageVRDevice vr;
        vr.supplies = c.supplies;
        SetVRInterface(c.withDevice ? &vr : nullptr);
        ++texture;
        RenderSurfaceHandle surface =
            m_Device->CreateRenderColorSurface(texture, 32, 32, 1, 1, kTexDim2D, kRenderTextureRGBA32, c.flags);
        const GLTextureRecord* record = m_Device->FindTextureRecord(texture);
        ASSERT_NE(nullptr, record);
        ASSERT_NE(0u, record->name);
        EXPECT_EQ(c.width, TextureWidth(record->name));
        // The record describes storage made here only.
        EXPECT_EQ(c.width == 32, record->width == 32);
        if (c.handedOver)
        {
            ASSERT_EQ(1u, vr.handed.size());
            EXPECT_EQ(record->name, vr.handed[0].first);
            EXPECT_EQ(surface, vr.handed[0].second);
            EXPECT_EQ(nullptr, vr.outFlags[0]);
            EXPECT_EQ(0, vr.options[0]);
        }
        else
            EXPECT_TRUE(vr.handed.empty());
        RenderSurfaceBase* const destroyed = surface;
        m_Device->DestroyRenderSurface(surface);
        EXPECT_EQ(c.handedOver ? std::vector<RenderSurfaceBase*>{destroyed} : std::vector<RenderSurfaceBase*>{},
                  vr.released);
        SetVRInterface(nullptr);
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    }
}

// A surface used only by another context: destroying it here deletes nothing here and warns
// nothing; that context's framebuffer goes when it is activated again, and its targets fall back
// to its back buffer.
TEST_F(GLFramebufferDisplayTest, ASurfaceOfAnotherContextGoesAtItsNextActivation)
{
    ASSERT_NE(nullptr, MakeDevice());
    GLContext* master = GetMasterGraphicsContext();
    ASSERT_NE(nullptr, master);
    GLXContext shared = m_Window.MakeSharedContext(master->context);
    ASSERT_NE(nullptr, shared);
    GLContext other = *master;
    other.context = shared;
    const auto isFramebuffer = reinterpret_cast<PFNGLISFRAMEBUFFERPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glIsFramebuffer")));
    ASSERT_NE(nullptr, isFramebuffer);

    m_Device->SetActiveContext(&other);
    GLFramebufferManager* otherManager = m_Device->GetFramebufferManager();
    BindTextureTarget();
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Device->Clear(1, color, 1.0f, 0);
    const GLuint otherFramebuffer = otherManager->GetBoundHandle().name;
    ASSERT_NE(0u, otherFramebuffer);
    ASSERT_EQ(GL_TRUE, isFramebuffer(otherFramebuffer));

    m_Device->SetActiveContext(master);
    ASSERT_NE(otherManager, m_Device->GetFramebufferManager());
    LogCapture log;
    m_Device->DestroyRenderSurface(m_Color);
    EXPECT_EQ(0, log.Count("RenderTexture warning: Destroying active render texture. Switching to main context."));

    m_Device->SetActiveContext(&other);
    EXPECT_EQ(otherManager, m_Device->GetFramebufferManager());
    EXPECT_EQ(GL_FALSE, isFramebuffer(otherFramebuffer));
    EXPECT_EQ(m_Device->GetBackBufferColorSurface(), m_Device->GetActiveRenderColorSurface(0));
    EXPECT_EQ(0, log.Count("RenderTexture warning: Destroying active render texture. Switching to main context."));

    m_Device->SetActiveContext(master);
    glXDestroyContext(m_Display, shared);
}

namespace
{
GfxRectInt GLScissorBox()
{
    GLint values[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, values);
    return GfxRectInt{values[0], values[1], values[2], values[3]};
}

bool SameRect(const GfxRectInt& a, const GfxRectInt& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
} // namespace

// The device's rectangles go through the framebuffer manager: given while the target's binding is
// still pending they are what GL holds once the target is bound (not the target's full size).
TEST_F(GLFramebufferDisplayTest, RectanglesGivenBeforeTheBindReachTheBoundTarget)
{
    ASSERT_NE(nullptr, MakeDevice());
    BindTextureTarget();
    const GfxRectInt viewport = {8, 4, 16, 24};
    const GfxRectInt scissor = {2, 3, 10, 12};
    m_Device->SetViewport(viewport);
    m_Device->SetScissorRect(scissor);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Device->Clear(1, color, 1.0f, 0);
    EXPECT_TRUE(SameRect(viewport, GLViewport()));
    EXPECT_TRUE(SameRect(scissor, GLScissorBox()));
    // The clear stayed inside the scissor box.
    EXPECT_EQ(kClearBytes, ReadPixelOfDrawFramebuffer(m_Device->GetStateCache().gl, 5, 6));
    EXPECT_NE(kClearBytes, ReadPixelOfDrawFramebuffer(m_Device->GetStateCache().gl, 40, 40));
}

// A draw binds the target asked for last before it runs, even when nothing cleared it.
TEST_F(GLFramebufferDisplayTest, ADrawBindsThePendingTarget)
{
    ASSERT_NE(nullptr, MakeDevice());
    BindTextureTarget();
    GLFramebufferManager* manager = m_Device->GetFramebufferManager();
    ASSERT_TRUE(manager->AreLoadActionsPending());
    m_Device->BeforeDrawCall();
    EXPECT_FALSE(manager->AreLoadActionsPending());
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    EXPECT_NE(0, draw);
    EXPECT_EQ(manager->GetCurrentHandle().name, static_cast<uint32_t>(draw));
}

// Each prepare binds the target asked for since the one before, with its load actions: another
// target, the back buffer, the first again, and the targets the context comes back with when it
// becomes current again; a prepare with nothing asked since has nothing to bind.
TEST_F(GLFramebufferDisplayTest, EachPrepareBindsTheTargetAskedForSinceTheOneBefore)
{
    ASSERT_NE(nullptr, MakeDevice());
    GLContext* master = GetMasterGraphicsContext();
    ASSERT_NE(nullptr, master);
    RenderSurfaceHandle other =
        m_Device->CreateRenderColorSurface(0x7D21, 32, 32, 1, 1, kTexDim2D, kRenderTextureRGBA32, 0);
    RenderSurfaceHandle backColor = m_Device->GetBackBufferColorSurface();
    RenderSurfaceHandle backDepth = m_Device->GetBackBufferDepthSurface();
    GLFramebufferManager* manager = m_Device->GetFramebufferManager();
    const auto drawBinding = []
    {
        GLint draw = -1;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        return static_cast<uint32_t>(draw);
    };
    struct Case
    {
        const char* what;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {"the texture target", [&] { BindTextureTarget(); }},
        {"another texture target",
         [&] { m_Device->SetRenderTargetSetup(BuildRenderTargetSetup(1, &other, nullptr, 0, -1, 0, false)); }},
        {"the back buffer",
         [&] { m_Device->SetRenderTargetSetup(BuildRenderTargetSetup(1, &backColor, backDepth, 0, -1, 0, false)); }},
        {"the texture target again", [&] { BindTextureTarget(); }},
        {"the context current again", [&] { m_Device->SetActiveContext(master); }},
    };
    for (const Case& c : cases)
    {
        m_Device->BeforeDrawCall();
        ASSERT_TRUE(m_Device->IsDrawPrepared()) << c.what;
        c.ask();
        ASSERT_TRUE(manager->AreLoadActionsPending()) << c.what;
        // GL left elsewhere: only the prepare's bind brings the target's framebuffer back.
        m_Device->GetStateCache().gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        m_Device->BeforeDrawCall();
        EXPECT_FALSE(manager->AreLoadActionsPending()) << c.what;
        EXPECT_EQ(manager->GetCurrentHandle().name, drawBinding()) << c.what;
        EXPECT_EQ(manager->GetCurrentHandle().name, manager->GetBoundHandle().name) << c.what;
    }
    m_Device->DestroyRenderSurface(other);
}

// Clears write what they clear whatever the current states mask: a blend state without colour
// writes and a depth state without depth writes do not stop them, and stay current afterwards.
TEST_F(GLFramebufferDisplayTest, ClearsOpenTheWriteMasksTheyNeed)
{
    ASSERT_NE(nullptr, MakeDevice());
    BindTextureTarget();
    GfxBlendState noColor = {};
    noColor.renderTarget[0].writeMask = 0;
    const DeviceBlendState* blend = m_Device->CreateBlendState(noColor);
    ASSERT_NE(nullptr, blend);
    m_Device->SetBlendState(blend);
    GfxDepthState noDepthWrite = {};
    noDepthWrite.depthWrite = 0;
    noDepthWrite.depthFunc = 4;
    m_Device->SetDepthState(m_Device->CreateDepthState(noDepthWrite));
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Device->Clear(3, color, 0.5f, 0);
    EXPECT_EQ(kClearBytes, ReadPixelOfDrawFramebuffer(m_Device->GetStateCache().gl, 10, 10));
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    m_Device->GetStateCache().gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(draw));
    float depth = -1.0f;
    glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    m_Device->GetStateCache().Invalidate(*m_Device->GetContextDataMap());
    EXPECT_NEAR(0.5f, depth, 1.0f / 65536.0f);
}

// Every target change tells the state objects whether colour target 0 is linear; a context
// becoming current resets the state objects to the defaults before its targets come back.
TEST_F(GLFramebufferDisplayTest, TargetChangesAndContextActivationReachTheStateObjects)
{
    ASSERT_NE(nullptr, MakeDevice());
    GLContext* master = GetMasterGraphicsContext();
    ASSERT_NE(nullptr, master);
    GLRenderState& states = m_Device->GetStateObjects();
    RenderSurfaceHandle sRGB =
        m_Device->CreateRenderColorSurface(0x7D01, 8, 8, 1, 1, kTexDim2D, kRenderTextureRGBA32, kSurfaceCreateSRGB);
    ASSERT_NE(0u, AsGLSurface(sRGB)->flags & kGLSurfaceSRGB);
    m_Device->SetRenderTargetSetup(BuildRenderTargetSetup(1, &sRGB, nullptr, 0, -1, 0, false));
    EXPECT_EQ(0, states.GetLinearTarget());
    BindTextureTarget();
    EXPECT_EQ(1, states.GetLinearTarget());

    GfxBlendState redAndGreen = {};
    redAndGreen.renderTarget[0].writeMask = 3;
    const GLBlendState* blend = reinterpret_cast<const GLBlendState*>(m_Device->CreateBlendState(redAndGreen));
    ASSERT_NE(nullptr, blend);
    m_Device->SetBlendState(reinterpret_cast<const DeviceBlendState*>(blend));
    ASSERT_EQ(blend, states.GetCurrentBlendState());
    m_Device->SetActiveContext(master);
    EXPECT_NE(blend, states.GetCurrentBlendState());
    // The manager's targets came back: the setup asked for last is still the texture target.
    EXPECT_EQ(m_Color, m_Device->GetActiveRenderColorSurface(0));
    EXPECT_EQ(1, states.GetLinearTarget());
    m_Device->DestroyRenderSurface(sRGB);
}

// A blit-program grab of a region smaller than the source: each texel of the region lands in the
// destination at its offset from the region's corner.
TEST_F(GLFramebufferDisplayTest, ABlitProgramGrabOfARegionCopiesItsTexels)
{
    ASSERT_NE(nullptr, MakeDevice());
    RenderSurfaceHandle source = m_Device->CreateRenderColorSurface(0x7D11, 16, 16, 1, 1, kTexDim2D, kRenderTextureRGBA32, 0);
    RenderSurfaceHandle destination =
        m_Device->CreateRenderColorSurface(0x7D12, 8, 8, 1, 1, kTexDim2D, kRenderTextureRGBA32, 0);
    std::vector<uint8_t> texels(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            uint8_t* texel = &texels[(y * 16 + x) * 4];
            texel[0] = static_cast<uint8_t>(x * 16);
            texel[1] = static_cast<uint8_t>(y * 16);
            texel[2] = 7;
            texel[3] = 255;
        }
    glBindTexture(GL_TEXTURE_2D, m_Device->FindTextureRecord(0x7D11)->name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    m_Device->GetStateCache().Invalidate(*m_Device->GetContextDataMap());

    // The source is the target whose colour surface 0 is read; the grab is its (4, 6) 8 x 8 corner.
    m_Device->SetRenderTargetSetup(BuildRenderTargetSetup(1, &source, nullptr, 0, -1, 0, false));
    m_Device->BeforeDrawCall();
    m_Device->SetViewport(GfxRectInt{0, 0, 16, 16});
    ASSERT_EQ(kGLReadbackBlitProgram, m_Device->CopyToTexture(AsGLSurface(destination), 4, 6, 8, 8));
    const std::vector<uint8_t> pixels = ReadTexturePixels(m_Device->FindTextureRecord(0x7D12)->name, 8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* pixel = &pixels[(y * 8 + x) * 4];
            const std::vector<uint8_t> expected = {static_cast<uint8_t>((x + 4) * 16),
                                                   static_cast<uint8_t>((y + 6) * 16), 7, 255};
            ASSERT_EQ(expected, std::vector<uint8_t>(pixel, pixel + 4)) << x << "," << y;
        }
    // The grab gave the caller's viewport back.
    EXPECT_TRUE(SameRect(GfxRectInt{0, 0, 16, 16}, m_Device->GetViewport()));
    EXPECT_TRUE(SameRect(GfxRectInt{0, 0, 16, 16}, GLViewport()));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    for (RenderSurfaceHandle surface : {source, destination})
        m_Device->DestroyRenderSurface(surface);
}
