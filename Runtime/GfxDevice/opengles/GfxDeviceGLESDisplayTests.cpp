// GoogleTest (through the Xvfb environment) comes before Xlib, whose macros break its templates.
#include "Runtime/Player/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/GLEntryPoints.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <GL/glx.h>
#include <GL/glxext.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes the process holds.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <string>
#include <vector>

namespace
{
bool NoGLXExtensionsOnDisplay(const char*)
{
    return false;
}

GLDetectionOptions DisplayOptions(bool clamped)
{
    GLDetectionOptions options = {};
    options.forceClamped = clamped;
    options.hasGLXExtension = &NoGLXExtensionsOnDisplay;
    options.drmDeviceFolder = "/nonexistent";
    return options;
}

// The bytes the engine holds. Where every label goes to the system allocator (the sanitizer
// build) the engine keeps no count, and the sanitizer's count of the whole process stands in.
size_t AllocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return GetMemoryManager().GetTotalAllocatedMemory();
#endif
}

void DestroyDevice(GfxDevice* device)
{
    ZANTH_DELETE(device, kMemGfxDevice);
}

// Independent of the device: the low 32 bits of the current GLX context, as the log prints them.
std::string ContextHandleText()
{
    return std::to_string(static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(glXGetCurrentContext()))));
}
} // namespace

// A window on the private server and a master context at a chosen core version, made as the
// screen manager makes it (the record belongs to the registry; the device destroys it).
class GLESDeviceDisplayTest : public XvfbDisplayTest
{
protected:
    void SetUp() override
    {
        XvfbDisplayTest::SetUp();
        if (m_Display == nullptr)
            return;
        const int attributes[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                                  GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_DEPTH_SIZE, 24, None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(m_Display, DefaultScreen(m_Display), attributes, &count);
        ASSERT_NE(nullptr, configs);
        ASSERT_GT(count, 0);
        m_Config = configs[0];
        XFree(configs);
        XVisualInfo* visual = glXGetVisualFromFBConfig(m_Display, m_Config);
        ASSERT_NE(nullptr, visual);
        const Window root = RootWindow(m_Display, visual->screen);
        XSetWindowAttributes windowAttributes = {};
        m_Colormap = XCreateColormap(m_Display, root, visual->visual, AllocNone);
        windowAttributes.colormap = m_Colormap;
        m_Window = XCreateWindow(m_Display, root, 0, 0, 64, 64, 0, visual->depth, InputOutput, visual->visual,
                                 CWColormap, &windowAttributes);
        XFree(visual);
        ASSERT_NE(0u, m_Window);
        m_CreateContext = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
        ASSERT_NE(nullptr, m_CreateContext);
        SetGLXContextHandleQuery(nullptr);
        SetGLProcLookup(nullptr);
    }

    void TearDown() override
    {
        if (m_Display == nullptr)
            return;
        glXMakeCurrent(m_Display, None, nullptr);
        SetCurrentGLContext(nullptr);
        DestroyMasterGLContext();
        SetForcedGLContextLevel(-1);
        SetCurrentGLContextLevel(kGLContextLevelMaximum);
        if (m_Window != 0)
            XDestroyWindow(m_Display, m_Window);
        if (m_Colormap != 0)
            XFreeColormap(m_Display, m_Colormap);
        CloseDisplay();
    }

    void MakeMaster(int major, int minor)
    {
        const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                  major,
                                  GLX_CONTEXT_MINOR_VERSION_ARB,
                                  minor,
                                  GLX_CONTEXT_FLAGS_ARB,
                                  GLX_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
                                  GLX_CONTEXT_PROFILE_MASK_ARB,
                                  GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                                  None};
        GLXContext context = m_CreateContext(m_Display, m_Config, nullptr, True, attributes);
        ASSERT_NE(nullptr, context);
        GLContext* record = static_cast<GLContext*>(ZANTH_MALLOC(kMemGfxDevice, sizeof(GLContext)));
        ASSERT_NE(nullptr, record);
        *record = GLContext{m_Display, m_Window, context, 0};
        SetMasterGLContext(record);
        SetCurrentGLContext(record);
    }

    GLXFBConfig m_Config = nullptr;
    Colormap m_Colormap = 0;
    Window m_Window = 0;
    PFNGLXCREATECONTEXTATTRIBSARBPROC m_CreateContext = nullptr;
};

TEST_F(GLESDeviceDisplayTest, CoreDeviceAdoptsTheMasterAtOpenGL45)
{
    MakeMaster(4, 5);
    GLContext* master = GetMasterGraphicsContext();
    ConsoleCapture console;
    GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLCore, DisplayOptions(false));
    const std::string output = console.Output();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(master->context, glXGetCurrentContext());
    EXPECT_EQ(master, GetCurrentGLContext());
    EXPECT_EQ(kGfxRendererOpenGLCore, device->GetRenderer());
    EXPECT_EQ(12, device->GetContextLevel());
    EXPECT_TRUE(device->IsThreadable());
    GfxDeviceGLES* gles = static_cast<GfxDeviceGLES*>(device);
    EXPECT_EQ(gles, GetGLESDevice());
    EXPECT_EQ(&gles->GetStateCache(), GetGLStateCache());
    EXPECT_EQ(&gles->GetStateCache(), gles->GetRenderStateBlock().stateCache);
    EXPECT_EQ(gles->GetRenderStateBlock().stateCache, GetGLRenderStateBlock()->stateCache);
    EXPECT_TRUE(gles->GetStateCache().IsValid());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(master->context), gles->GetStateCache().GetOwningContext());
    EXPECT_EQ(-1, gles->GetRenderStateBlock().highestRandomWriteIndex);
    EXPECT_EQ(1u, gles->GetRenderStateBlock().barrierCounter);
    // The transform dirty bits are raised by the state reset at the end of Init.
    EXPECT_EQ(0x7u, gles->GetRenderStateBlock().matrixDirtyFlags);
    // The master's record exists and holds its default vertex array.
    ASSERT_NE(nullptr, gles->GetContextDataMap());
    EXPECT_NE(0u, gles->GetContextDataMap()->GetCurrentDefaultVertexArray().name);

    const GraphicsCaps& caps = *GetGraphicsCaps();
    EXPECT_EQ(50, caps.shaderCaps);
    const GLDeviceCaps& glCaps = gles->GetGLCaps();
    EXPECT_EQ(4, glCaps.majorVersion);
    EXPECT_EQ(5, glCaps.minorVersion);
    ASSERT_EQ(3, glCaps.supportedProgramTypeCount);
    EXPECT_EQ(6, glCaps.supportedProgramTypes[0]);
    EXPECT_EQ(7, glCaps.supportedProgramTypes[1]);
    EXPECT_EQ(8, glCaps.supportedProgramTypes[2]);

    // Detection's lines come first, the device line after them.
    const size_t vsync = output.find("Setting maxVSyncInterval to ");
    const size_t renderer = output.find("Renderer: ");
    const size_t gles0 = output.find("\nGLES:     0\n");
    const std::string created = "OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5> ; "
                                "Context handle " +
                                ContextHandleText() + "\n";
    const size_t line = output.find(created);
    ASSERT_NE(std::string::npos, vsync) << output;
    ASSERT_NE(std::string::npos, renderer) << output;
    ASSERT_NE(std::string::npos, gles0) << output;
    ASSERT_NE(std::string::npos, line) << output;
    EXPECT_LT(vsync, renderer);
    EXPECT_LT(renderer, gles0);
    EXPECT_LT(gles0, line);
    EXPECT_EQ(std::string::npos, output.find("glGetString(GL_EXTENSIONS) - failure")) << output;
    // One extension line of the driver's list sits between the strings and the device line.
    EXPECT_NE(std::string::npos, output.find("GL_ARB_", gles0)) << output;

    DestroyDevice(device);
    EXPECT_EQ(nullptr, GetGLESDevice());
    EXPECT_EQ(nullptr, GetGLStateCache());
    EXPECT_EQ(nullptr, GetGLRenderStateBlock());
    EXPECT_EQ(nullptr, GetGLDeviceCaps());
    EXPECT_FALSE(HasMasterGLContext());
    EXPECT_EQ(nullptr, GetCurrentGLContext());
}

TEST_F(GLESDeviceDisplayTest, ForcedCore33ClampedNamesTheLevelWithoutExtensions)
{
    MakeMaster(3, 3);
    SetForcedGLContextLevel(kGLContextLevelGL33);
    ConsoleCapture console;
    GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLCore, DisplayOptions(true));
    const std::string output = console.Output();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(kGfxRendererOpenGLCore, device->GetRenderer());
    EXPECT_EQ(6, device->GetContextLevel());
    // Mesa answers a 3.3 core request with its own newest core version, which the line reports.
    const std::string created = "OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 3.3 (no "
                                "extensions)> ; Context handle " +
                                ContextHandleText() + "\n";
    EXPECT_NE(std::string::npos, output.find(created)) << output;
    DestroyDevice(device);
}

TEST_F(GLESDeviceDisplayTest, ES2DeviceOnACoreContextCannotReadTheExtensionString)
{
    MakeMaster(4, 5);
    ConsoleCapture console;
    GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLES20, DisplayOptions(false));
    const std::string output = console.Output();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(kGfxRendererOpenGLES20, device->GetRenderer());
    EXPECT_EQ(1, device->GetContextLevel());
    EXPECT_NE(std::string::npos, output.find("glGetString(GL_EXTENSIONS) - failure\n")) << output;
    EXPECT_NE(std::string::npos, output.find("graphics device ; Context level  <OpenGL ES 2.0> ; Context handle "))
        << output;
    EXPECT_NE(std::string::npos, output.find("OPENGL LOG: Creating OpenGL ES ")) << output;
    DestroyDevice(device);
}

TEST_F(GLESDeviceDisplayTest, CreateDestroyCreateLeavesNothingBehind)
{
    QuietConsole quiet;
    // The first round fills the caches that live as long as the process.
    MakeMaster(4, 5);
    GfxDevice* first = CreateGfxDeviceGLES(kGfxRendererOpenGLCore, DisplayOptions(false));
    ASSERT_NE(nullptr, first);
    DestroyDevice(first);

    const size_t before = AllocatedBytes();
    MakeMaster(4, 5);
    GfxDevice* second = CreateGfxDeviceGLES(kGfxRendererOpenGLCore, DisplayOptions(false));
    ASSERT_NE(nullptr, second);
    EXPECT_GT(AllocatedBytes(), before);
    DestroyDevice(second);
    EXPECT_EQ(before, AllocatedBytes());

    MakeMaster(4, 5);
    GfxDevice* third = CreateGfxDeviceGLES(kGfxRendererOpenGLCore, DisplayOptions(false));
    ASSERT_NE(nullptr, third);
    EXPECT_EQ(static_cast<GfxDeviceGLES*>(third), GetGLESDevice());
    DestroyDevice(third);
    EXPECT_EQ(before, AllocatedBytes());
}

TEST_F(GLESDeviceDisplayTest, PluginErrorsAreReportedBeforeAndAfterAndTheStateIsReset)
{
    MakeMaster(4, 5);
    QuietConsole quiet;
    GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLCore, DisplayOptions(false));
    ASSERT_NE(nullptr, device);
    GLStateCache& cache = static_cast<GfxDeviceGLES*>(device)->GetStateCache();
    {
        LogCapture log;
        device->BeforePluginRender();
        EXPECT_TRUE(log.Entries().empty());
        // What a plug-in leaves behind: an invalid enum, and front faces culled.
        cache.gl.glEnable(0xFFFF);
        cache.SetCullMode(1);
        device->BeforePluginRender();
        std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range", entries[0].message);
        EXPECT_EQ("Runtime/GfxDevice/opengles/GfxDeviceGLES", entries[0].file);
        EXPECT_EQ(299, entries[0].line);
        EXPECT_EQ(2u, entries[0].mode);
    }
    {
        LogCapture log;
        cache.gl.glEnable(0xFFFF);
        device->AfterPluginRender();
        std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(304, entries[0].line);
    }
    // The reset after the plug-in turned culling back to the cache's default state (back faces, on).
    EXPECT_EQ(GL_TRUE, cache.gl.glIsEnabled(GL_CULL_FACE));
    GLint face = 0;
    cache.gl.glGetIntegerv(GL_CULL_FACE_MODE, &face);
    EXPECT_EQ(GL_BACK, face);
    EXPECT_EQ(GL_NO_ERROR, cache.gl.glGetError());
    DestroyDevice(device);
}
