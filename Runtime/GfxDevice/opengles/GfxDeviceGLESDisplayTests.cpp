// GoogleTest (through the Xvfb environment) comes before Xlib, whose macros break its templates.
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLBuffers.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/Objects/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengles/Testing/CommandLineForTest.h"
#include "Runtime/GfxDevice/opengles/Objects/Testing/GLCacheOnDriver.h"
#include "Runtime/GfxDevice/opengles/Testing/GLDebugOutput.h"
#include "Runtime/Threads/Primitives/ThreadSanitizer.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <GL/glx.h>
#include <GL/glxext.h>

// Under either sanitizer the runtime serves the allocations the memory manager does not see (the
// thread sanitizer's serves the global new as well): its count of the bytes the process holds.
#if defined(__SANITIZE_ADDRESS__) || ZANTH_THREAD_SANITIZER
#define ZANTH_COUNT_SANITIZER_BYTES 1
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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
#if defined(ZANTH_COUNT_SANITIZER_BYTES)
    return __sanitizer_get_current_allocated_bytes();
#else
    return GetMemoryManager().GetTotalAllocatedMemory();
#endif
}

struct DeviceEvent
{
    void* device;
    int type;
    int event;
    bool operator==(const DeviceEvent& other) const
    {
        return device == other.device && type == other.type && event == other.event;
    }
};
std::vector<DeviceEvent> g_DeviceEvents;

void RecordDeviceEvent(void* device, int type, int event)
{
    g_DeviceEvents.push_back(DeviceEvent{device, type, event});
}

// A device that counts the thread hand-overs asked of it.
class HandOverCountingDevice : public NullGfxDevice
{
public:
    void AcquireThreadOwnership() override { ++acquired; }
    void ReleaseThreadOwnership() override { ++released; }
    int acquired = 0;
    int released = 0;
};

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
        ASSERT_TRUE(m_Surface.Open(m_Display, true));
        SetGLXContextHandleQuery(nullptr);
        SetGLProcLookup(nullptr);
    }

    void TearDown() override
    {
        if (m_Display == nullptr)
            return;
        m_Surface.Close();
        SetForcedGLContextLevel(0);
        SetCurrentGLContextLevel(kGLContextLevelMaximum);
        CloseDisplay();
    }

    void MakeMaster(int major, int minor) { ASSERT_NE(nullptr, m_Surface.MakeCoreMaster(major, minor, true)); }

    GLXTestWindow m_Surface;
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
    EXPECT_EQ(master, GetCurrentGraphicsContext());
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
    // The transform dirty bits are raised by the state reset at the end of Init, which leaves the
    // first draw to prepare in full, and the vertex-input bit by the cache's invalidation, which
    // leaves it to bind.
    EXPECT_EQ(0x7u | GfxDeviceGLES::kDrawPendingPrepare | kGLDirtyVertexInput,
              gles->GetRenderStateBlock().matrixDirtyFlags);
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
    const size_t init = output.find("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    ASSERT_NE(std::string::npos, init) << output;
    EXPECT_LT(init, vsync) << "the device names the context it takes before it detects anything";
    EXPECT_EQ(std::string::npos, output.find("glGetString(GL_EXTENSIONS) - failure")) << output;
    // One extension line of the driver's list sits between the strings and the device line.
    EXPECT_NE(std::string::npos, output.find("GL_ARB_", gles0)) << output;

    DestroyDevice(device);
    EXPECT_EQ(nullptr, GetGLESDevice());
    EXPECT_EQ(nullptr, GetGLStateCache());
    EXPECT_EQ(nullptr, GetGLRenderStateBlock());
    EXPECT_EQ(nullptr, GetGLDeviceCaps());
    EXPECT_FALSE(HasMasterGraphicsContext());
    EXPECT_EQ(nullptr, GetCurrentGraphicsContext());
}

// "-force-glcore33 -force-clamped" on the command line: the forced level and the clamp reach the
// device through the device layer's switches and the default detection options.
TEST_F(GLESDeviceDisplayTest, ForcedCore33ClampedNamesTheLevelWithoutExtensions)
{
    static const char* const arguments[] = {"player", "-force-glcore33", "-force-clamped"};
    CommandLineForTest commandLine(arguments);
    MakeMaster(3, 3);
    GLDetectionOptions options = GetDefaultGLDetectionOptions();
    ASSERT_TRUE(options.forceClamped);
    options.hasGLXExtension = &NoGLXExtensionsOnDisplay;
    options.drmDeviceFolder = "/nonexistent";
    ConsoleCapture console;
    GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLCore, options);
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
    // The core context refuses the whole-list query an ES 2.0 device makes.
    ProvokedGLMessages provoked;
    GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLES20, DisplayOptions(false));
    const std::string output = console.Output();
    EXPECT_GT(provoked.Count("glGetString(GL_EXTENSIONS)"), 0);
    EXPECT_EQ(provoked.ErrorCount(), provoked.Count("glGetString(GL_EXTENSIONS)"));
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(kGfxRendererOpenGLES20, device->GetRenderer());
    EXPECT_EQ(1, device->GetContextLevel());
    EXPECT_NE(std::string::npos, output.find("glGetString(GL_EXTENSIONS) - failure\n")) << output;
    EXPECT_NE(std::string::npos, output.find("graphics device ; Context level  <OpenGL ES 2.0> ; Context handle "))
        << output;
    EXPECT_NE(std::string::npos, output.find("OPENGL LOG: Creating OpenGL ES ")) << output;
    DestroyDevice(device);
}

// The detection asks the current display for GLX extensions by name: every name of the display's
// list is found, and a part of one (less its last letter, or less its first) is not, unless that
// part is listed itself.
TEST_F(GLESDeviceDisplayTest, GLXExtensionsAreFoundOnlyAsWholeNamesOfTheCurrentDisplay)
{
    MakeMaster(4, 5);
    ASSERT_TRUE(ActivateMasterGraphicsContext());
    const GLXExtensionQueryFunction hasExtension = GetDefaultGLDetectionOptions().hasGLXExtension;
    ASSERT_NE(nullptr, hasExtension);
    Display* display = glXGetCurrentDisplay();
    ASSERT_NE(nullptr, display);
    const char* list = glXQueryExtensionsString(display, DefaultScreen(display));
    ASSERT_NE(nullptr, list);
    std::set<std::string> names;
    std::istringstream words(list);
    for (std::string word; words >> word;)
        names.insert(word);
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names)
    {
        EXPECT_TRUE(hasExtension(name.c_str())) << name;
        for (const std::string& part : {name.substr(0, name.size() - 1), name.substr(1)})
        {
            if (!part.empty() && names.count(part) == 0)
            {
                EXPECT_FALSE(hasExtension(part.c_str())) << part;
            }
        }
    }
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

// Textures still in the device layer's texture map when the device goes away are freed with it,
// the made and the adopted ones alike; the map itself stays.
TEST_F(GLESDeviceDisplayTest, TexturesLeftAtDestructionGoWithTheDevice)
{
    QuietConsole quiet;
    CreateTextureIdMap();
    const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The first round fills the caches that live as long as the process.
    MakeMaster(4, 5);
    GfxDevice* first = CreateGfxDeviceGLES(kGfxRendererOpenGLCore, DisplayOptions(false));
    ASSERT_NE(nullptr, first);
    first->UploadTexture2D(21, 2, pixels, 16, 2, 2, 4, 1, 1, 0, 0);
    DestroyDevice(first);

    const size_t before = AllocatedBytes();
    MakeMaster(4, 5);
    GfxDevice* second = CreateGfxDeviceGLES(kGfxRendererOpenGLCore, DisplayOptions(false));
    ASSERT_NE(nullptr, second);
    for (TextureID id : {21u, 22u, 23u})
        second->UploadTexture2D(id, 2, pixels, 16, 2, 2, 4, 1, 1, 0, 0);
    second->RegisterNativeTexture(24, 4242, 2);
    ASSERT_NE(0, second->GetNativeTexturePointer(23));
    DestroyDevice(second);
    EXPECT_TRUE(IsNativeTextureMapCreated());
    EXPECT_FALSE(FindNativeTexture(21, nullptr, nullptr));
    EXPECT_EQ(before, AllocatedBytes());
    DestroyNativeTextureMap();
}

TEST_F(GLESDeviceDisplayTest, PluginErrorsAreReportedBeforeAndAfterAndTheStateIsReset)
{
    MakeMaster(4, 5);
    QuietConsole quiet;
    GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLCore, DisplayOptions(false));
    ASSERT_NE(nullptr, device);
    GLStateCache& cache = static_cast<GfxDeviceGLES*>(device)->GetStateCache();
    // The plug-in's invalid enums, twice.
    ProvokedGLMessages provoked;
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
    EXPECT_EQ(2, provoked.ErrorCount());
    EXPECT_EQ(2, provoked.Count("glEnable(0xffff)"));
    // The reset after the plug-in turned culling back to the cache's default state (back faces, on).
    EXPECT_EQ(GL_TRUE, cache.gl.glIsEnabled(GL_CULL_FACE));
    GLint face = 0;
    cache.gl.glGetIntegerv(GL_CULL_FACE_MODE, &face);
    EXPECT_EQ(GL_BACK, face);
    EXPECT_EQ(GL_NO_ERROR, cache.gl.glGetError());
    DestroyDevice(device);
}

TEST_F(GLESDeviceDisplayTest, TheMasterIsNeverDestroyedAsAWindowContext)
{
    MakeMaster(4, 5);
    GLContext* master = GetMasterGraphicsContext();
    GLContext* handle = master;
    LogCapture log;
    DestroyGraphicsContext(handle);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("GetMasterGraphicsContext () == contextHandle", entries[0].message);
    EXPECT_EQ(kLogTypeError, LogTypeForMode(entries[0].mode));
    // Nothing was destroyed: the master still makes current.
    EXPECT_EQ(master, handle);
    EXPECT_TRUE(HasMasterGraphicsContext());
    ASSERT_NE(nullptr, master->context);
    EXPECT_TRUE(ActivateMasterGraphicsContext());
    EXPECT_EQ(master->context, glXGetCurrentContext());
}

TEST_F(GLESDeviceDisplayTest, WindowContextsGoBackToTheMaster)
{
    MakeMaster(4, 5);
    GLContext* master = GetMasterGraphicsContext();
    auto makeWindowContext = [&]() {
        GLXContext context = m_Surface.MakeSharedContext(master->context);
        GLContext* record = static_cast<GLContext*>(ZANTH_MALLOC(kMemGfxDevice, sizeof(GLContext)));
        *record = GLContext{m_Display, m_Surface.window, context, 0};
        return record;
    };

    // Already on the master: nothing changes, nothing is destroyed.
    EXPECT_TRUE(ActivateCurrentGraphicsContext());
    ReturnToMasterGraphicsContext();
    EXPECT_EQ(master, GetCurrentGraphicsContext());
    EXPECT_EQ(master->context, glXGetCurrentContext());

    GLContext* window = makeWindowContext();
    ASSERT_NE(nullptr, window->context);
    SetCurrentGraphicsContext(window);
    EXPECT_TRUE(ActivateCurrentGraphicsContext());
    EXPECT_EQ(window->context, glXGetCurrentContext());
    ReturnToMasterGraphicsContext();
    EXPECT_EQ(master, GetCurrentGraphicsContext());
    EXPECT_EQ(master->context, glXGetCurrentContext());

    // Destroying the current window context hands the registry back to the master first.
    GLContext* second = makeWindowContext();
    SetCurrentGraphicsContext(second);
    DestroyGraphicsContext(second);
    EXPECT_EQ(nullptr, second);
    EXPECT_EQ(master, GetCurrentGraphicsContext());

    // No context current on the thread.
    glXMakeCurrent(m_Display, None, nullptr);
    EXPECT_EQ(kGLNoContext, GetCurrentGLXContextHandle());
    EXPECT_EQ(0xDEADDEADu, GetCurrentGLXContextHandle());
}

TEST_F(GLESDeviceDisplayTest, MakeCurrentTellsTheDeviceUnlessAskedNotTo)
{
    MakeMaster(4, 5);
    QuietConsole quiet;
    GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLCore, DisplayOptions(false));
    ASSERT_NE(nullptr, device);
    GLStateCache& cache = static_cast<GfxDeviceGLES*>(device)->GetStateCache();
    GLContext* master = GetMasterGraphicsContext();
    auto cullFace = [&]() {
        GLint face = 0;
        cache.gl.glGetIntegerv(GL_CULL_FACE_MODE, &face);
        return face;
    };
    SetGfxDevice(device);
    cache.SetCullMode(1);
    ASSERT_EQ(GL_FRONT, cullFace());
    EXPECT_TRUE(master->MakeCurrent(true));
    EXPECT_EQ(GL_FRONT, cullFace());
    // Notified, the device brings the context's state back to its defaults.
    EXPECT_TRUE(master->MakeCurrent(false));
    EXPECT_EQ(GL_BACK, cullFace());

    // Without a device in place nothing is told.
    SetGfxDevice(nullptr);
    cache.SetCullMode(1);
    EXPECT_TRUE(master->MakeCurrent(false));
    EXPECT_EQ(GL_FRONT, cullFace());
    DestroyDevice(device);
}

TEST_F(GLESDeviceDisplayTest, PluginsHearOfInitialisationAndShutdownWithTheDeviceType)
{
    MakeMaster(4, 5);
    QuietConsole quiet;
    g_DeviceEvents.clear();
    SetGLDeviceEventFunction(&RecordDeviceEvent);
    // Type 11 asks for level 4; the device type follows the level, so it stays 11.
    GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x, DisplayOptions(false));
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(kGfxRendererOpenGLES3x, device->GetRenderer());
    EXPECT_EQ((std::vector<DeviceEvent>{{device, kGfxRendererOpenGLES3x, 0}}), g_DeviceEvents);
    DestroyDevice(device);
    EXPECT_EQ((std::vector<DeviceEvent>{{device, kGfxRendererOpenGLES3x, 0}, {device, kGfxRendererOpenGLES3x, 1}}),
              g_DeviceEvents);
    SetGLDeviceEventFunction(nullptr);
    g_DeviceEvents.clear();
}

TEST_F(GLESDeviceDisplayTest, GLXWorkOutsideTheDeviceThreadTakesTheContextFromTheDevice)
{
    MakeMaster(4, 5);
    GLContext* master = GetMasterGraphicsContext();
    HandOverCountingDevice mainDevice;
    HandOverCountingDevice renderDevice;
    SetGfxDevice(&mainDevice);
    // The main thread with a device brackets MakeCurrent, whichever thread renders.
    EXPECT_TRUE(master->MakeCurrent(true));
    EXPECT_EQ(1, mainDevice.acquired);
    EXPECT_EQ(1, mainDevice.released);
    // While the main thread owns the real device, the other operations do not bracket.
    SwapGraphicsContextBuffers(master);
    ReturnToMasterGraphicsContext();
    EXPECT_EQ(1, mainDevice.acquired);

    // A render thread owns the real device: the main thread's GLX work is bracketed.
    std::thread([&]() { SetRealGfxDevice(&renderDevice); }).join();
    SwapGraphicsContextBuffers(master);
    ReturnToMasterGraphicsContext();
    DestroyMasterGraphicsContext();
    // Destroyed, the master is gone: a second destroy finds nothing to release.
    EXPECT_FALSE(HasMasterGraphicsContext());
    DestroyMasterGraphicsContext();
    EXPECT_EQ(4, mainDevice.acquired);
    EXPECT_EQ(4, mainDevice.released);
    EXPECT_EQ(0, renderDevice.acquired);
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
}

// Type 11 asks for level 4. The capability detection lowers it to what the driver gives, and the
// log line names that level, while the device type stays 11: the software rasteriser's 4.5 core
// context keeps level 4; a driver that reports ES 3.0 gives level 2, one that reports ES 2.0 level 1
// (those two answer from the recording driver on the real master context).
TEST_F(GLESDeviceDisplayTest, ES3DeviceTypeStaysWhateverLevelTheDriverGives)
{
    struct Case
    {
        const char* name;
        const char* version;
        int major;
        int level;
        const char* created;
    };
    const Case cases[] = {
        {"software rasteriser", nullptr, 0, 4,
         "OPENGL LOG: Creating OpenGL ES 4.5 graphics device ; Context level  <OpenGL ES 3.1 AEP> ; Context handle "},
        {"driver of ES 3.0", "OpenGL ES 3.0 drv", 3, 2,
         "OPENGL LOG: Creating OpenGL ES 3.0 graphics device ; Context level  <OpenGL ES 3.0> ; Context handle "},
        {"driver of ES 2.0", "OpenGL ES 2.0 drv", 2, 1,
         "OPENGL LOG: Creating OpenGL ES 2.0 graphics device ; Context level  <OpenGL ES 2.0> ; Context handle "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeMaster(4, 5);
        std::unique_ptr<RecordingGL> driver;
        if (c.version != nullptr)
        {
            GLDriverRecord record = CoreTestDriver();
            record.version = c.version;
            record.integers[GL_MAJOR_VERSION] = c.major;
            record.integers[GL_MINOR_VERSION] = 0;
            driver = std::make_unique<RecordingGL>(record);
        }
        ConsoleCapture console;
        GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x, DisplayOptions(false));
        const std::string output = console.Output();
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(kGfxRendererOpenGLES3x, device->GetRenderer());
        EXPECT_EQ(c.level, device->GetContextLevel());
        EXPECT_NE(std::string::npos, output.find(std::string(c.created) + ContextHandleText() + "\n")) << output;
        DestroyDevice(device);
        driver.reset();
        SetGLProcLookup(nullptr);
    }
}

// Each present of a context moves the device's buffer pool on by one frame; the pool goes with the
// device.
TEST_F(GLESDeviceDisplayTest, PresentsAdvanceTheBufferPoolFrame)
{
    MakeMaster(4, 5);
    QuietConsole quiet;
    GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLCore, DisplayOptions(false));
    ASSERT_NE(nullptr, device);
    GLContext* master = GetMasterGraphicsContext();
    ASSERT_NE(nullptr, GetBufferPool());
    const uint32_t frame = GetBufferPool()->GetFrame();
    SwapGraphicsContextBuffers(master);
    SwapGraphicsContextBuffers(master);
    EXPECT_EQ(frame + 2, GetBufferPool()->GetFrame());
    // A null handle presents nothing.
    SwapGraphicsContextBuffers(nullptr);
    EXPECT_EQ(frame + 2, GetBufferPool()->GetFrame());
    DestroyDevice(device);
    EXPECT_EQ(nullptr, GetBufferPool());
}
