// GoogleTest (through the Xvfb environment) comes before Xlib, whose macros break its templates.
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/Objects/GLFramebufferManager.h"
#include "Runtime/GfxDevice/opengles/GLSLProgram.h"
#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"
#include "Runtime/GfxDevice/opengles/Testing/RedTriangleProgram.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Testing/PreparedValuesWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <GL/glx.h>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
constexpr TextureID kFrameColorTexture = 0x7B01;
constexpr int kFrameRenderTextureRGBA32 = 0;
constexpr int kFrameDepth24 = 2;
constexpr int kFrameImageRGBA32 = 4;

typedef std::array<uint8_t, 4> FramePixel;
const FramePixel kFrameClearBytes = {64, 128, 191, 255};
const FramePixel kTriangleBytes = {255, 0, 0, 255};

FramePixel PixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y)
{
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return FramePixel{rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

// Test-only reads straight from the driver.
GLXContext CurrentGLXContext()
{
    return glXGetCurrentContext();
}

// The display functions a test installs: three displays whose windows are the test's window with
// contexts of their own sharing the master; presents and closes counted.
struct FakeDisplays
{
    GLXTestWindow* surface = nullptr;
    int presents = 0;
    int closes = 0;
    std::vector<int> opened;
};
FakeDisplays g_FakeDisplays;

int FakeDisplayCount()
{
    return 3;
}

bool FakeOpenDisplay(GLDisplayWindow& window, int index)
{
    GLXTestWindow& surface = *g_FakeDisplays.surface;
    GLXContext context = surface.MakeSharedContext(GetMasterGraphicsContext()->context);
    if (context == nullptr)
        return false;
    GLContext* record = static_cast<GLContext*>(ZANTH_MALLOC(kMemGfxDevice, sizeof(GLContext)));
    *record = GLContext{surface.display, surface.window, context, 0};
    window = GLDisplayWindow{index, 40, 30, record, surface.window, 0, surface.display};
    g_FakeDisplays.opened.push_back(index);
    return true;
}

bool FakePresentDisplay(GLDisplayWindow& window)
{
    ++g_FakeDisplays.presents;
    return window.context->Activate();
}

void FakeCloseDisplay(GLDisplayWindow& window)
{
    ++g_FakeDisplays.closes;
    DestroyGraphicsContext(window.context);
}

const GLDisplayFunctions kFakeDisplayFunctions = {&FakeDisplayCount, &FakeOpenDisplay, &FakePresentDisplay,
                                                  &FakeCloseDisplay};

// What the device asks of the texture library when it makes its objects again.
int g_TexturesReloaded = 0;
int g_RenderTexturesReleased = 0;
void CountTextureReload()
{
    ++g_TexturesReloaded;
}
void CountRenderTextureRelease()
{
    ++g_RenderTexturesReleased;
}
int g_SwapsSeen = 0;
void CountSwap()
{
    ++g_SwapsSeen;
}

const GfxDeviceTextureHooks kCountingTextureHooks = {nullptr, nullptr, nullptr, &CountTextureReload,
                                                     &CountRenderTextureRelease};

// The driver's glDrawBuffer, passed through; each call's buffer and the draw framebuffer bound then.
decltype(&::glDrawBuffer) g_DriverDrawBuffer = nullptr;
std::vector<std::array<GLint, 2>> g_DrawBufferCalls;
void RecordingDrawBuffer(GLenum buffer)
{
    GLint bound = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    g_DrawBufferCalls.push_back({static_cast<GLint>(buffer), bound});
    g_DriverDrawBuffer(buffer);
}
} // namespace

class DeviceFrameDisplayTest : public CoreDeviceDisplayTest
{
protected:
    DeviceFrameDisplayTest() : CoreDeviceDisplayTest(true) {}

    void TearDown() override
    {
        if (device != nullptr)
        {
            if (m_Color != nullptr)
                device->DestroyRenderSurface(m_Color);
            if (m_Depth != nullptr)
                device->DestroyRenderSurface(m_Depth);
        }
        SetGfxThreadingMode(0);
        SetGfxDevice(nullptr);
        CoreDeviceDisplayTest::TearDown();
        SetGLDisplayFunctions(nullptr);
    }

    // A 64 x 64 RGBA8 texture surface with a 24-bit depth buffer, made the render target.
    void BindSurface(uint32_t flags = 0)
    {
        if (m_Color == nullptr)
        {
            m_Color = device->CreateRenderColorSurface(kFrameColorTexture, 64, 64, 1, 1, kTexDim2D,
                                                       kFrameRenderTextureRGBA32, 0);
            m_Depth = device->CreateRenderDepthSurface(0, 64, 64, 1, kTexDim2D, kFrameDepth24, 0);
        }
        RenderTargetSetup setup = BuildRenderTargetSetup(1, &m_Color, m_Depth, 0, -1, 0, false);
        setup.flags = flags;
        device->SetRenderTargetSetup(setup);
    }

    void BindBackBuffer()
    {
        RenderSurfaceHandle color = device->GetBackBufferColorSurface();
        const RenderTargetSetup setup =
            BuildRenderTargetSetup(1, &color, device->GetBackBufferDepthSurface(), 0, -1, 0, false);
        device->SetRenderTargetSetup(setup);
    }

    // The program, the triangle's buffer and its declaration, made once.
    void PrepareTriangle()
    {
        m_Program = device->CreateGpuProgram(kRedTriangleProgramType, reinterpret_cast<const uint8_t*>(kRedTriangleSource),
                                             strlen(kRedTriangleSource), m_ProgramOutput);
        ASSERT_NE(nullptr, m_Program);
        ASSERT_TRUE(m_Program->IsSupported());
        m_Parameters = m_ProgramOutput.parameters;
        m_Vertices = device->CreateVertexBuffer();
        device->UpdateBuffer(m_Vertices, 0, 0, sizeof(kRedTriangleCorners), kRedTriangleCorners, 0);
        const RedTrianglePositionLayout layout;
        m_Declaration = device->GetVertexDeclaration(&layout);
        GfxRasterState noCulling;
        noCulling.cullMode = 0;
        m_NoCulling = device->CreateRasterState(noCulling);
    }

    // Cleared to (0.25, 0.5, 0.75, 1) through the device's clear, then the triangle drawn through
    // the device matrices (identity: it covers the centre, not the corners).
    void ClearAndDrawTriangle()
    {
        PreparedValuesWriter values;
        values.EndList();
        for (int i = 0; i < m_Parameters->GetConstantBufferCount(); ++i)
            values.EndList();
        values.Textures({}).EndBuffers();
        device->BindPassPrograms(m_Program, m_Parameters, values.Data(), values.Size());
        device->SetRasterState(m_NoCulling);
        const float clearColor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        device->Clear(7, clearColor, 1.0f, 0);
        device->SetViewport(GfxRectInt{0, 0, 64, 64});
        device->SetWorldMatrix(Matrix4x4f::kIdentity);
        device->SetViewMatrix(Matrix4x4f::kIdentity);
        device->SetProjectionMatrix(Matrix4x4f::kIdentity);
        const VertexStream stream = {m_Vertices, 12};
        const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, 3, 1, 0};
        device->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Declaration, nullptr);
    }

    void ReleaseTriangle()
    {
        if (m_Vertices != nullptr)
            device->DeleteBuffer(m_Vertices);
        if (m_Program != nullptr)
            device->DestroyGpuProgram(m_Program);
        m_Vertices = nullptr;
        m_Program = nullptr;
    }

    // The centre holds the triangle's colour, the four corners the clear colour.
    void ExpectPicture(const std::vector<uint8_t>& rgba, const char* what)
    {
        EXPECT_EQ(kTriangleBytes, PixelAt(rgba, 64, 32, 32)) << what;
        const int corners[4][2] = {{0, 0}, {63, 0}, {0, 63}, {63, 63}};
        for (const auto& corner : corners)
            EXPECT_EQ(kFrameClearBytes, PixelAt(rgba, 64, corner[0], corner[1])) << what << " at " << corner[0] << "," << corner[1];
    }

    // A window context sharing the master, owned by the caller (DestroyGraphicsContext).
    GLContext* MakeWindowContext()
    {
        GLXContext context = m_Surface.MakeSharedContext(GetMasterGraphicsContext()->context);
        GLContext* record = static_cast<GLContext*>(ZANTH_MALLOC(kMemGfxDevice, sizeof(GLContext)));
        *record = GLContext{m_Display, m_Surface.window, context, 0};
        return record;
    }

    RenderSurfaceHandle m_Color = nullptr;
    RenderSurfaceHandle m_Depth = nullptr;
    GpuProgram* m_Program = nullptr;
    // Owns the program's parameter table.
    GpuProgramCreateOutput m_ProgramOutput;
    const GpuProgramParameters* m_Parameters = nullptr;
    GfxBuffer* m_Vertices = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
    DeviceRasterState* m_NoCulling = nullptr;
};

// The same picture in a 64×64 RGBA8 surface with 24-bit depth, read back through both read-back
// slots, and in the window's back buffer before it is presented.
TEST_F(DeviceFrameDisplayTest, TheTrianglesPictureInASurfaceAndInTheBackBufferBeforeAndAfterPresent)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    PrepareTriangle();
    BindSurface();
    ASSERT_EQ(0u, m_Color->flags & kSurfaceCreateFailed);
    ClearAndDrawTriangle();

    std::vector<uint8_t> pixels(64 * 64 * 4, 7);
    ImageReference image(ImageView(64, 64, 64 * 4, kFrameImageRGBA32, pixels.data()));
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 64, 64, 0, 0));
    ExpectPicture(pixels, "surface, image read-back");
    std::vector<uint8_t> captured(64 * 64 * 4, 7);
    ASSERT_TRUE(device->CaptureScreenshot(0, 0, 64, 64, captured.data()));
    ExpectPicture(captured, "surface, screenshot");
    // An empty rectangle or no destination reads nothing.
    std::vector<uint8_t> untouched(16, 9);
    EXPECT_FALSE(device->CaptureScreenshot(0, 0, 0, 4, untouched.data()));
    EXPECT_FALSE(device->CaptureScreenshot(0, 0, 2, -1, untouched.data()));
    EXPECT_FALSE(device->CaptureScreenshot(0, 0, 2, 2, nullptr));
    EXPECT_EQ(std::vector<uint8_t>(16, 9), untouched);

    BindBackBuffer();
    ClearAndDrawTriangle();
    std::vector<uint8_t> backBuffer(64 * 64 * 4, 7);
    ASSERT_TRUE(device->CaptureScreenshot(0, 0, 64, 64, backBuffer.data()));
    ExpectPicture(backBuffer, "back buffer before present");

    // The present swaps the current context's window, after the screen's step before a swap.
    g_SwapsSeen = 0;
    SetBeforeSwapHook(&CountSwap);
    device->PresentFrame();
    SetBeforeSwapHook(nullptr);
    EXPECT_EQ(1, g_SwapsSeen);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), device->GetStateCache().gl.glGetError());
    ReleaseTriangle();
}

// The context moves between threads only when rendering is threaded: release leaves the thread
// without a context and another thread takes it; otherwise release only flushes, so a main-thread
// MakeCurrent of a direct device keeps its context current.
TEST_F(DeviceFrameDisplayTest, TheContextChangesThreadsOnlyWhenRenderingIsThreaded)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    GLContext* master = GetMasterGraphicsContext();
    ASSERT_EQ(master->context, CurrentGLXContext());

    SetGfxDevice(device);
    EXPECT_TRUE(master->MakeCurrent(true));
    EXPECT_EQ(master->context, CurrentGLXContext());
    device->ReleaseThreadOwnership();
    EXPECT_EQ(master->context, CurrentGLXContext());
    device->AcquireThreadOwnership();
    EXPECT_EQ(master->context, CurrentGLXContext());

    SetGfxThreadingMode(1);
    device->ReleaseThreadOwnership();
    EXPECT_EQ(nullptr, CurrentGLXContext());
    GLXContext onRenderThread = nullptr;
    GLXContext afterWorkerActivation = nullptr;
    GLXContext afterRelease = reinterpret_cast<GLXContext>(1);
    std::thread([&]() {
        device->AcquireThreadOwnership();
        onRenderThread = CurrentGLXContext();
        glXMakeCurrent(m_Display, None, nullptr);
        device->ActivateGraphicsContext(1);
        afterWorkerActivation = CurrentGLXContext();
        device->ReleaseThreadOwnership();
        afterRelease = CurrentGLXContext();
    }).join();
    EXPECT_EQ(master->context, onRenderThread);
    EXPECT_EQ(master->context, afterWorkerActivation);
    EXPECT_EQ(nullptr, afterRelease);
    device->AcquireThreadOwnership();
    EXPECT_EQ(master->context, CurrentGLXContext());
    SetGfxThreadingMode(0);
}

// The hand-over takes the context the device's state describes: a window context it was told of,
// and the master again once that context is destroyed, whose record the device forgets.
TEST_F(DeviceFrameDisplayTest, ADestroyedWindowContextLeavesTheDeviceOnTheMaster)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    GLContext* master = GetMasterGraphicsContext();
    SetGfxDevice(device);
    GLContext* window = MakeWindowContext();
    ASSERT_NE(nullptr, window->context);
    SetCurrentGraphicsContext(window);
    ASSERT_TRUE(ActivateCurrentGraphicsContext());
    EXPECT_EQ(window, device->GetActiveContext());
    EXPECT_EQ(2, device->GetContextDataMap()->GetRecordCount());
    ASSERT_NE(nullptr, device->GetFramebufferManager());

    SetGfxThreadingMode(1);
    device->ReleaseThreadOwnership();
    GLXContext taken = nullptr;
    std::thread([&]() {
        device->AcquireThreadOwnership();
        taken = CurrentGLXContext();
        device->ReleaseThreadOwnership();
    }).join();
    EXPECT_EQ(window->context, taken);
    device->AcquireThreadOwnership();
    SetGfxThreadingMode(0);

    GLXContext windowGLX = window->context;
    DestroyGraphicsContext(window);
    EXPECT_EQ(nullptr, window);
    EXPECT_EQ(master, device->GetActiveContext());
    EXPECT_EQ(1, device->GetContextDataMap()->GetRecordCount());
    // The window's record was the current one: no manager answers until a context is made current,
    // and what the device is told meanwhile reaches none (nor the freed one's back-buffer records).
    EXPECT_EQ(nullptr, device->GetFramebufferManager());
    device->SetViewport(GfxRectInt{0, 0, 8, 8});
    EXPECT_EQ(8, device->GetViewport().width);
    EXPECT_EQ(1, device->GetBackBufferColorSurface()->backBuffer);
    EXPECT_NE(windowGLX, CurrentGLXContext());

    ASSERT_TRUE(ActivateMasterGraphicsContext());
    EXPECT_EQ(master->context, CurrentGLXContext());
    ASSERT_NE(nullptr, device->GetFramebufferManager());
    // The state objects answer the master's manager: a clear of the back buffer reads back.
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    device->Clear(1, color, 1.0f, 0);
    std::vector<uint8_t> pixels(4, 7);
    ASSERT_TRUE(device->CaptureScreenshot(10, 10, 1, 1, pixels.data()));
    EXPECT_EQ(std::vector<uint8_t>(kFrameClearBytes.begin(), kFrameClearBytes.end()), pixels);
}

// Re-made device objects: the framebuffers of every context are forgotten, textures are uploaded
// again and render textures released (shaders cannot be reloaded here: an error), and the current
// context's manager answers again, so a bound surface still takes a clear.
TEST_F(DeviceFrameDisplayTest, RecreatingTheDeviceObjectsForgetsTheFramebuffersAndKeepsRendering)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    const GLFramebufferManager* manager = device->GetFramebufferManager();
    ASSERT_NE(nullptr, manager);
    BindSurface();
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    device->Clear(1, black, 1.0f, 0);
    const size_t withSurface = manager->GetFramebufferCount();
    BindBackBuffer();
    device->Clear(1, black, 1.0f, 0);

    g_TexturesReloaded = 0;
    g_RenderTexturesReleased = 0;
    SetGfxDeviceTextureHooks(&kCountingTextureHooks);
    {
        LogCapture log;
        device->RecreateDeviceObjects();
        EXPECT_EQ(1, log.Count("Cannot reload shaders on this platform"));
    }
    SetGfxDeviceTextureHooks(nullptr);
    EXPECT_EQ(1, g_TexturesReloaded);
    EXPECT_EQ(1, g_RenderTexturesReleased);
    ASSERT_EQ(manager, device->GetFramebufferManager());
    EXPECT_LT(manager->GetFramebufferCount(), withSurface);

    BindSurface(kRenderTargetApplyLoadActionsNow);
    EXPECT_EQ(withSurface, manager->GetFramebufferCount());
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    device->Clear(7, color, 1.0f, 0);
    std::vector<uint8_t> pixels(4, 7);
    ASSERT_TRUE(device->CaptureScreenshot(63, 63, 1, 1, pixels.data()));
    EXPECT_EQ(std::vector<uint8_t>(kFrameClearBytes.begin(), kFrameClearBytes.end()), pixels);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), device->GetStateCache().gl.glGetError());
}

// While statistics run, every render-target change that binds is counted; a setup given again is
// not a change, and nothing is counted while statistics are off.
TEST_F(DeviceFrameDisplayTest, RenderTargetChangesAreCountedWhileStatisticsRun)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    const int before = device->GetFrameStats().counters[kGfxStatsRenderTargetChanges];
    BindSurface();
    EXPECT_EQ(before, device->GetFrameStats().counters[kGfxStatsRenderTargetChanges]);
    BindBackBuffer();

    device->EndClientFrameStats();
    BindSurface();
    BindSurface();
    BindBackBuffer();
    BindSurface(kRenderTargetApplyLoadActionsNow);
    device->EndRenderFrameStats();
    EXPECT_EQ(before + 3, device->GetFrameStats().counters[kGfxStatsRenderTargetChanges]);
}

// The eye's buffer is set on the back buffer while a surface stays the bound target: the right
// buffer, then the left one, which the window's framebuffer keeps for its next draws. (The window's
// configuration is not stereo: the driver refuses the right buffer, and the test takes that error.)
TEST_F(DeviceFrameDisplayTest, TheStereoTargetSelectsTheBackBuffersEyeWhateverTargetIsBound)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    BindSurface();
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    device->Clear(1, color, 1.0f, 0);
    GLint surfaceFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &surfaceFramebuffer);
    ASSERT_NE(0, surfaceFramebuffer);
    GLEntryPoints& gl = device->GetStateCache().gl;
    g_DriverDrawBuffer = gl.glDrawBuffer;
    gl.glDrawBuffer = &RecordingDrawBuffer;
    g_DrawBufferCalls.clear();

    {
        ProvokedGLMessages provoked;
        device->SetStereoTarget(true);
        EXPECT_EQ(1, provoked.Count("GL_BACK_RIGHT"));
        glGetError();
    }
    device->SetStereoTarget(false);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    gl.glDrawBuffer = g_DriverDrawBuffer;
    EXPECT_EQ((std::vector<std::array<GLint, 2>>{{GL_BACK_RIGHT, 0}, {GL_BACK_LEFT, 0}}), g_DrawBufferCalls);
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(surfaceFramebuffer, bound);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    GLint backBufferDrawBuffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &backBufferDrawBuffer);
    EXPECT_EQ(GL_BACK_LEFT, backBufferDrawBuffer);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(bound));
}

// The context's own record, read from the calling thread.
TEST_F(DeviceFrameDisplayTest, CaptureCurrentTakesTheThreadsContextDrawableAndDisplay)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    GLContext record = {};
    record.CaptureCurrent();
    EXPECT_EQ(GetMasterGraphicsContext()->context, record.context);
    EXPECT_EQ(m_Surface.window, record.drawable);
    EXPECT_EQ(m_Display, record.display);
    glXMakeCurrent(m_Display, None, nullptr);
    record.CaptureCurrent();
    EXPECT_EQ(nullptr, record.context);
    EXPECT_EQ(0u, record.drawable);
    EXPECT_EQ(nullptr, record.display);
    ASSERT_TRUE(GetMasterGraphicsContext()->Activate());
}

// A device made while the display manager's functions are installed: one record per display,
// displays opened and presented through them, closed with the device.
class DeviceDisplaysDisplayTest : public DeviceFrameDisplayTest
{
protected:
    void SetUp() override
    {
        g_FakeDisplays = FakeDisplays{};
        g_FakeDisplays.surface = &m_Surface;
        SetGLDisplayFunctions(&kFakeDisplayFunctions);
        DeviceFrameDisplayTest::SetUp();
    }
};

TEST_F(DeviceDisplaysDisplayTest, ExtraDisplaysOpenPresentAndCloseThroughTheDisplayManager)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    GLContext* master = GetMasterGraphicsContext();
    SetGfxDevice(device);
    ASSERT_EQ(3u, device->GetDisplayWindows().size());
    EXPECT_FALSE(device->ActivateDisplay(3));
    EXPECT_FALSE(device->ActivateDisplay(-1));
    ASSERT_TRUE(device->ActivateDisplay(1));
    EXPECT_EQ((std::vector<int>{1}), g_FakeDisplays.opened);
    GLContext* display = device->GetDisplayWindows()[1].context;
    ASSERT_NE(nullptr, display);

    // Display 0 is the main window: it has no record context, and nothing changes.
    device->SetActiveDisplay(0);
    EXPECT_EQ(master->context, CurrentGLXContext());
    device->SetActiveDisplay(1);
    EXPECT_EQ(display->context, CurrentGLXContext());
    EXPECT_EQ(display, device->GetActiveContext());
    EXPECT_EQ(40, device->GetViewport().width);
    EXPECT_EQ(30, device->GetViewport().height);

    device->PresentFrame();
    EXPECT_EQ(1, g_FakeDisplays.presents);
    EXPECT_EQ(master->context, CurrentGLXContext());
    EXPECT_EQ(master, device->GetActiveContext());

    // Fewer displays close the surplus records.
    device->ResizeDisplayWindows(1);
    EXPECT_EQ(1, g_FakeDisplays.closes);
    EXPECT_EQ(1u, device->GetDisplayWindows().size());
    device->ResizeDisplayWindows(2);
    EXPECT_EQ(nullptr, device->GetDisplayWindows()[1].context);
    ASSERT_TRUE(device->ActivateDisplay(1));
    ZANTH_DELETE(device, kMemGfxDevice);
    device = nullptr;
    EXPECT_EQ(2, g_FakeDisplays.closes);
}
