// The OpenGL device under a private X server, made as the player makes it (CreateGfxDevice after
// the threading switches): the same drawing directly, through the device client without a thread
// ("-force-gfx-st") and through the client's render thread ("-force-gfx-mt") reads back the same
// bytes, in the master context and in a window context the main thread made current. Last in the
// program's files: the X server support brings Xlib's macros.

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Threaded/Testing/PlayerDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/GfxDevice/opengles/Testing/RedTriangleProgram.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GraphicsHelper/GraphicsHelper.h"

// Xlib's headers last.
#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"
#include "Runtime/GfxDevice/opengles/Testing/DeviceReadBack.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/SingleProgramPass.h"

#include <GL/glx.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kTargetSize = 64;
constexpr TextureID kTargetTexture = 0x7A21;

// A plug-in callback: the GLX context current where the device runs, and the one the device
// says it draws with.
struct DeviceContexts
{
    GLXContext current;
    GLContext* active;
};
DeviceContexts g_SeenContexts = {};
void NoteDeviceContexts(int)
{
    g_SeenContexts = DeviceContexts{glXGetCurrentContext(), DeviceReadBack::MadeDevice()->GetActiveContext()};
}

// Cleared to (0.25, 0.5, 0.75, 1) and a red triangle drawn with a GLSL program into a 64 x 64
// RGBA8 surface with a 24-bit depth surface, through the device's interface only; the pixels read
// back before the surfaces go.
// The red triangle through DrawBuffers, or with immediateQuads two red quads through immediate
// mode (the transient geometry): the lower left quarter and a square at the top right.
void DrawAndReadBack(GfxDevice& device, std::vector<uint8_t>& pixels, bool immediateQuads = false)
{
    DeviceReadBack::SquareTarget target = DeviceReadBack::BeginTarget(device, kTargetTexture);

    SingleProgramPass program(device, kRedTriangleProgramType, kRedTriangleSource);

    GfxBuffer* vertices = device.CreateVertexBuffer();
    device.UpdateBuffer(vertices, 0, 0, sizeof(kRedTriangleCorners), kRedTriangleCorners, 0);
    const RedTrianglePositionLayout layout;
    VertexDeclaration* declaration = device.GetVertexDeclaration(&layout);
    const VertexStream stream = {vertices, 12};
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, 3, 1, 0};
    if (immediateQuads)
    {
        const float corners[8][2] = {{-1.0f, -1.0f}, {0.0f, -1.0f}, {0.0f, 0.0f}, {-1.0f, 0.0f},
                                     {0.5f, 0.5f},   {1.0f, 0.5f},  {1.0f, 1.0f}, {0.5f, 1.0f}};
        device.ImmediateBegin(kPrimitiveQuads, nullptr);
        for (const auto& corner : corners)
            device.ImmediateVertex(corner[0], corner[1], 0.0f);
        device.ImmediateEnd();
    }
    else
    {
        device.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, nullptr);
    }

    DeviceReadBack::Read(device, pixels);

    device.DeleteBuffer(vertices);
    program.Destroy(device);
    DeviceReadBack::EndTarget(device, target);
}
} // namespace

class ThreadedOpenGLDeviceTest : public CoreDeviceDisplayTest
{
protected:
    ThreadedOpenGLDeviceTest() : CoreDeviceDisplayTest(true, false) {}

    void TearDown() override
    {
        DestroyGfxDevice();
        SetOpenGLDeviceFactory(nullptr);
        SetGfxDeviceClientFactory(nullptr);
        SetPlayerLoopHook(kPlayerLoopDeviceFrameEnd, nullptr);
        ResetGfxDeviceSelection();
        ParseCommandLine(0, nullptr);
        DeviceReadBack::MadeDevice() = nullptr;
        CoreDeviceDisplayTest::TearDown();
    }

    // The device as the player creates it with one threading switch, the drawing through it, and
    // the device destroyed again; what the drawing read back.
    void RunWithSwitch(const char* threadingSwitch, bool expectClient, bool expectThreaded, std::vector<uint8_t>& pixels,
                       bool drawInWindowContext = false, bool immediateQuads = false)
    {
        // Destroying the device destroys the master context: every run makes its own.
        if (!HasMasterGraphicsContext())
        {
            ASSERT_NE(nullptr, m_Surface.MakeCoreMaster(4, 5, true));
        }
        GfxDevice* created = CreateDeviceWithThreadingSwitch(threadingSwitch, &DeviceReadBack::MakeOpenGLDevice);
        ASSERT_NE(nullptr, created);
        ASSERT_NE(nullptr, DeviceReadBack::MadeDevice());
        GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(created);
        ASSERT_EQ(expectClient, client != nullptr);
        if (client != nullptr)
        {
            ASSERT_EQ(DeviceReadBack::MadeDevice(), client->GetRealDevice());
            ASSERT_EQ(expectThreaded, client->IsThreaded());
        }
        else
        {
            ASSERT_EQ(static_cast<GfxDevice*>(DeviceReadBack::MadeDevice()), created);
        }

        if (drawInWindowContext)
            ASSERT_NO_FATAL_FAILURE(DrawInAWindowContext(*created, pixels));
        else
            DrawAndReadBack(*created, pixels, immediateQuads);
        DestroyGfxDevice();
        DeviceReadBack::MadeDevice() = nullptr;
    }

    // What the device's thread draws with, asked there.
    DeviceContexts SeenByTheDevice(GfxDevice& device)
    {
        g_SeenContexts = DeviceContexts{};
        device.IssuePluginEventCallback(&NoteDeviceContexts, 0);
        device.FinishRendering();
        return g_SeenContexts;
    }

    // A window context sharing the master made current on the main thread, as the screen does:
    // the device's thread takes it and draws in it, and the master again once the screen returns
    // to it.
    void DrawInAWindowContext(GfxDevice& device, std::vector<uint8_t>& pixels)
    {
        GLContext* master = GetMasterGraphicsContext();
        ASSERT_NE(nullptr, master);
        const DeviceContexts before = SeenByTheDevice(device);
        EXPECT_EQ(master->context, before.current);
        EXPECT_EQ(master, before.active);

        const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 4, GLX_CONTEXT_MINOR_VERSION_ARB, 5,
                                  GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
        GLXContext context = m_Surface.createContext(m_Display, m_Surface.config, master->context, True, attributes);
        ASSERT_NE(nullptr, context);
        GLContext* window = static_cast<GLContext*>(ZANTH_MALLOC(kMemGfxDevice, sizeof(GLContext)));
        *window = GLContext{m_Display, m_Surface.window, context, 0};
        SetCurrentGraphicsContext(window);
        EXPECT_TRUE(ActivateCurrentGraphicsContext());
        const DeviceContexts during = SeenByTheDevice(device);
        EXPECT_EQ(context, during.current);
        EXPECT_EQ(window, during.active);
        DrawAndReadBack(device, pixels);

        ReturnToMasterGraphicsContext();
        EXPECT_EQ(master, GetCurrentGraphicsContext());
        const DeviceContexts after = SeenByTheDevice(device);
        EXPECT_EQ(master->context, after.current);
        EXPECT_EQ(master, after.active);
    }
};

TEST_F(ThreadedOpenGLDeviceTest, DirectUnthreadedAndThreadedDrawingReadBackTheSameBytes)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    std::vector<uint8_t> direct;
    std::vector<uint8_t> unthreaded;
    std::vector<uint8_t> threaded;
    ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-direct", false, false, direct));
    ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-st", true, false, unthreaded));
    ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-mt", true, true, threaded));

    // The drawing itself: the clear colour at the corners, the triangle's red at the centre.
    ASSERT_EQ(static_cast<size_t>(kTargetSize) * kTargetSize * 4, direct.size());
    const std::array<uint8_t, 4> clear = {64, 128, 191, 255};
    for (const auto& corner : {std::array<int, 2>{0, 0}, {63, 0}, {0, 63}, {63, 63}})
        EXPECT_EQ(clear, DeviceReadBack::PixelAt(direct, corner[0], corner[1])) << corner[0] << "," << corner[1];
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), DeviceReadBack::PixelAt(direct, 32, 32));

    EXPECT_TRUE(unthreaded == direct) << "through the client without a thread";
    EXPECT_TRUE(threaded == direct) << "through the render thread";
}

TEST_F(ThreadedOpenGLDeviceTest, ImmediateQuadsReadBackTheSameBytesDirectAndThroughTheRenderThread)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    std::vector<uint8_t> direct;
    std::vector<uint8_t> threaded;
    ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-direct", false, false, direct, false, true));
    ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-mt", true, true, threaded, false, true));
    ASSERT_EQ(static_cast<size_t>(kTargetSize) * kTargetSize * 4, direct.size());
    const std::array<uint8_t, 4> red = {255, 0, 0, 255};
    const std::array<uint8_t, 4> clear = {64, 128, 191, 255};
    EXPECT_EQ(red, DeviceReadBack::PixelAt(direct, 8, 8));
    EXPECT_EQ(red, DeviceReadBack::PixelAt(direct, 60, 60));
    EXPECT_EQ(clear, DeviceReadBack::PixelAt(direct, 40, 8));
    EXPECT_EQ(clear, DeviceReadBack::PixelAt(direct, 8, 40));
    EXPECT_TRUE(threaded == direct) << "through the render thread";
}

// The screen's window context, made current on the main thread, reaches the device directly, through
// the client without a thread and through the render thread alike: each draws the same picture in it.
TEST_F(ThreadedOpenGLDeviceTest, AWindowContextMadeCurrentOnTheMainThreadIsTheOneTheDeviceDrawsWith)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    std::vector<uint8_t> direct;
    std::vector<uint8_t> unthreaded;
    std::vector<uint8_t> threaded;
    {
        SCOPED_TRACE("direct");
        ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-direct", false, false, direct, true));
    }
    {
        SCOPED_TRACE("through the client without a thread");
        ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-st", true, false, unthreaded, true));
    }
    {
        SCOPED_TRACE("through the render thread");
        ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-mt", true, true, threaded, true));
    }
    ASSERT_EQ(static_cast<size_t>(kTargetSize) * kTargetSize * 4, direct.size());
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), DeviceReadBack::PixelAt(direct, 32, 32));
    EXPECT_EQ((std::array<uint8_t, 4>{64, 128, 191, 255}), DeviceReadBack::PixelAt(direct, 0, 0));
    EXPECT_TRUE(unthreaded == direct);
    EXPECT_TRUE(threaded == direct);
}
