// GoogleTest (through the Xvfb environment) comes before Xlib, whose macros break its templates.
#include "Runtime/Player/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLFramebufferManager.h"
#include "Runtime/GfxDevice/opengles/GLTextures.h"
#include "Runtime/GfxDevice/opengles/Testing/GLXTestWindow.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <GL/glx.h>

#include <array>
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
