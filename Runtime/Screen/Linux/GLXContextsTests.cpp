// GoogleTest comes before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "Runtime/Screen/Linux/GLXContexts.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"
#include "Runtime/Platform/Linux/X11/X11WindowServices.h"
#include "Runtime/VR/VRDeviceInterface.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <GL/glxext.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include "Runtime/Allocator/MemoryManager.h"

#include <sanitizer/lsan_interface.h>

#include <cstring>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// The driver stand-in: refuses the listed versions, records every attempt and share context, and
// hands the rest to the real driver.
struct GLXContextDriverRecord
{
    std::vector<std::pair<int, int>> refused;
    std::vector<std::pair<int, int>> attempts;
    std::vector<GLXContext> shares;
    std::vector<int> swapIntervals;
};
namespace
{
FramebufferConfigAttributes Config(int depth, int stencil, int doubleBuffer, int samples, int caveat = GLX_NONE)
{
    return FramebufferConfigAttributes{caveat, samples > 0 ? 1 : 0, samples, depth, stencil, doubleBuffer};
}

GLXContextDriverRecord* g_Driver = nullptr;

GLXContext RefusingCreateContext(Display* display, GLXFBConfig config, GLXContext share, Bool direct,
                                 const int* attributes)
{
    int major = 0, minor = 0;
    for (const int* a = attributes; *a != None; a += 2)
    {
        if (a[0] == GLX_CONTEXT_MAJOR_VERSION_ARB)
            major = a[1];
        if (a[0] == GLX_CONTEXT_MINOR_VERSION_ARB)
            minor = a[1];
    }
    g_Driver->attempts.emplace_back(major, minor);
    g_Driver->shares.push_back(share);
    for (const auto& version : g_Driver->refused)
        if (version.first == major && version.second == minor)
            return nullptr;
    return LookUpGLXEntryPoints().createContextAttribs(display, config, share, direct, attributes);
}

int RecordingSwapInterval(int interval)
{
    g_Driver->swapIntervals.push_back(interval);
    return 0;
}

// A driver that offers exactly one configuration: the first the real one lists for a request.
GLXFBConfig* ChooseOnlyTheFirstConfig(Display* display, int screen, const int* attributes, int* count)
{
    GLXFBConfig* configs = LookUpGLXEntryPoints().chooseFBConfig(display, screen, attributes, count);
    if (configs != nullptr && *count > 1)
        *count = 1;
    return configs;
}

class StereoVRDevice : public VRDeviceInterface
{
public:
    void InvalidateEyeTextures() override {}
    bool RequestsStereoOutput() const override { return true; }
};
} // namespace

TEST(GLXFramebufferRanking, RankingCases)
{
    struct Case
    {
        const char* what;
        std::vector<FramebufferConfigAttributes> configs;
        int wanted;
        bool allowed;
        int expected;
    };
    const Case cases[] = {
        {"only 16-bit depth keeps the first", {Config(16, 0, 1, 0), Config(16, 0, 1, 0), Config(16, 8, 0, 0)}, 0,
         true, 2},
        {"more depth wins", {Config(16, 0, 1, 0), Config(24, 0, 1, 0), Config(16, 0, 1, 0)}, 0, true, 1},
        {"24 bits are enough", {Config(24, 8, 1, 0), Config(32, 8, 1, 0)}, 0, true, 0},
        {"stencil after depth", {Config(24, 0, 1, 0), Config(24, 8, 1, 0)}, 0, true, 1},
        {"double buffering", {Config(24, 8, 0, 0), Config(24, 8, 1, 0)}, 0, true, 1},
        {"slow configurations never win", {Config(16, 0, 1, 0), Config(24, 8, 1, 0, GLX_SLOW_CONFIG)}, 0, true, 0},
        {"no samples wanted: the first stays though multisampled",
         {Config(16, 0, 1, 4), Config(24, 8, 1, 4), Config(16, 0, 1, 0)}, 0, true, 0},
        {"8 wanted among 0, 4, 16", {Config(24, 8, 1, 0), Config(24, 8, 1, 4), Config(24, 8, 1, 16)}, 8, true, 1},
        {"samples not allowed", {Config(24, 8, 1, 0), Config(24, 8, 1, 4)}, 8, false, 0},
        {"one wanted counts as none", {Config(24, 8, 1, 0), Config(24, 8, 1, 2)}, 1, true, 0},
        {"two wanted takes the first multisampled one", {Config(24, 8, 1, 0), Config(24, 8, 1, 2)}, 2, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, RankFramebufferConfigs(c.configs.data(), static_cast<int>(c.configs.size()), c.wanted,
                                                     c.allowed))
            << c.what;
    EXPECT_EQ(-1, RankFramebufferConfigs(nullptr, 0, 0, true));
}

class GLXContextsTest : public XvfbDisplayTest
{
protected:
    void SetUp() override
    {
        XvfbDisplayTest::SetUp();
        if (m_Display == nullptr)
            return;
        ResetGLXState();
        SetGLXDisplay(m_Display);
        SetCurrentGLContextLevel(kGLContextLevelMaximum);
        g_Driver = &m_Driver;
    }

    void TearDown() override
    {
        if (m_Display == nullptr)
            return;
        SetGfxThreadingMode(0);
        glXMakeCurrent(m_Display, None, nullptr);
        SetCurrentGraphicsContext(nullptr);
        DestroyMasterGraphicsContext();
        if (m_Window != 0)
            XDestroyWindow(m_Display, m_Window);
        if (m_Visual != nullptr)
            XFree(m_Visual);
        ResetGLXState();
        SetCurrentGLContextLevel(kGLContextLevelMaximum);
        g_Driver = nullptr;
        CloseDisplay();
    }

    // Chooses a configuration and makes a hidden window on its visual.
    void MakeWindow()
    {
        QuietConsole quiet;
        int samples = 0;
        m_Visual = ChooseFramebufferConfig(m_Display, samples);
        ASSERT_NE(nullptr, m_Visual);
        m_Window = CreateMainWindow(m_Display, m_Visual, "GLX", 0, 0, 64, 64, false, true, "", false);
        ASSERT_NE(0u, m_Window);
    }

    void InstallDriver()
    {
        GLXEntryPoints table = {};
        table.createContextAttribs = &RefusingCreateContext;
        table.swapIntervalSGI = &RecordingSwapInterval;
        SetGLXEntryPoints(table);
    }

    XVisualInfo* m_Visual = nullptr;
    Window m_Window = 0;
    GLXContextDriverRecord m_Driver;
};

TEST_F(GLXContextsTest, ChosenConfigurationIsDumpedAndGivesAVisual)
{
    ConsoleCapture console;
    int samples = 4;
    XVisualInfo* visual = ChooseFramebufferConfig(m_Display, samples);
    ASSERT_NE(nullptr, visual);
    // Without multisampled back buffers in the capabilities no samples are granted.
    EXPECT_EQ(0, samples);
    EXPECT_FALSE(IsChosenConfigStereo());
    const std::string output = console.Output();
    EXPECT_EQ(0u, output.find("\nSelecting FBConfig\nGLX_FBCONFIG_ID=")) << output;
    const char* lines[] = {"\nGLX_DOUBLEBUFFER=1\n", "\nGLX_RED_SIZE=8\n", "\nGLX_GREEN_SIZE=8\n",
                           "\nGLX_BLUE_SIZE=8\n", "\nGLX_ALPHA_SIZE=8\n", "\nGLX_STEREO=0\n", "\nGLX_SAMPLES_ARB=",
                           "\nGLX_SAMPLE_BUFFERS_ARB=", "\nGLX_CONFIG_CAVEAT="};
    for (const char* line : lines)
        EXPECT_NE(std::string::npos, output.find(line)) << line;
    EXPECT_EQ('\n', output.back());
    XFree(visual);
}

TEST_F(GLXContextsTest, StereoWithoutStereoConfigurationsFallsBackToMono)
{
    StereoVRDevice vr;
    SetVRInterface(&vr);
    ConsoleCapture console;
    int samples = 0;
    XVisualInfo* visual = ChooseFramebufferConfig(m_Display, samples);
    SetVRInterface(nullptr);
    ASSERT_NE(nullptr, visual);
    EXPECT_EQ(0u, console.Output().find(
                      "Suitable stereoscopic framebuffer config not found, falling back to non-stereoscopic\n"))
        << console.Output();
    EXPECT_FALSE(IsChosenConfigStereo());
    XFree(visual);
}

// The one configuration a driver offers is chosen, asked for directly or after stereo configurations
// were asked for in vain.
TEST_F(GLXContextsTest, TheOnlyConfigurationOfferedIsChosen)
{
    StereoVRDevice vr;
    for (bool stereo : {false, true})
    {
        SCOPED_TRACE(stereo ? "after asking for stereo" : "asked directly");
        ResetGLXState();
        SetGLXDisplay(m_Display);
        GLXEntryPoints table = {};
        table.chooseFBConfig = &ChooseOnlyTheFirstConfig;
        SetGLXEntryPoints(table);
        SetVRInterface(stereo ? &vr : nullptr);
        ConsoleCapture console;
        int samples = 0;
        XVisualInfo* visual = ChooseFramebufferConfig(m_Display, samples);
        SetVRInterface(nullptr);
        EXPECT_NE(nullptr, visual) << console.Output();
        EXPECT_NE(std::string::npos, console.Output().find("Selecting FBConfig\n")) << console.Output();
        if (visual != nullptr)
            XFree(visual);
    }
}

TEST_F(GLXContextsTest, MasterContextAtTheHighestLevelAndWindowContextsShareIt)
{
    MakeWindow();
    InstallDriver();
    CreateMainContext(kGLContextLevelMaximum, m_Display, m_Window);
    ASSERT_TRUE(HasMasterGraphicsContext());
    // Mesa's software renderer offers OpenGL 4.5 core.
    EXPECT_EQ(12, GetCurrentGLContextLevel());
    EXPECT_EQ(12, GetMasterContextLevel());
    GLContext* master = GetMasterGraphicsContext();
    ASSERT_NE(nullptr, master);
    EXPECT_EQ(m_Display, master->display);
    EXPECT_EQ(m_Window, master->drawable);
    EXPECT_EQ(0, master->deviceWord);
    ASSERT_EQ(1u, m_Driver.shares.size());
    EXPECT_EQ(nullptr, m_Driver.shares[0]);

    GLContext* window = CreateWindowContext(GetRequestedContextLevel(), m_Display, m_Window, true);
    ASSERT_NE(nullptr, window);
    ASSERT_EQ(2u, m_Driver.shares.size());
    EXPECT_EQ(master->context, m_Driver.shares[1]);
    EXPECT_TRUE(window->Activate());
    EXPECT_EQ(window->context, glXGetCurrentContext());
    SetCurrentGraphicsContext(window);
    // The master becomes current and the window's context goes away with it.
    ReturnToMasterGraphicsContext();
    EXPECT_EQ(master, GetCurrentGraphicsContext());
    EXPECT_EQ(master->context, glXGetCurrentContext());
}

TEST_F(GLXContextsTest, RefusedLevelsFallBackOneAtATime)
{
    MakeWindow();
    InstallDriver();
    m_Driver.refused = {{4, 5}, {4, 4}};
    CreateMainContext(kGLContextLevelMaximum, m_Display, m_Window);
    ASSERT_TRUE(HasMasterGraphicsContext());
    EXPECT_EQ(10, GetCurrentGLContextLevel());
    EXPECT_EQ(10, GetMasterContextLevel());
    const std::vector<std::pair<int, int>> expected = {{4, 5}, {4, 4}, {4, 3}};
    EXPECT_EQ(expected, m_Driver.attempts);
}

TEST_F(GLXContextsTest, EveryLevelRefusedGivesNoContext)
{
    MakeWindow();
    InstallDriver();
    m_Driver.refused = {{4, 5}, {4, 4}, {4, 3}, {4, 2}, {4, 1}, {4, 0}, {3, 3}, {3, 2}};
    EXPECT_EQ(nullptr, CreateWindowContext(kGLContextLevelMaximum, m_Display, m_Window, false));
    EXPECT_EQ(8u, m_Driver.attempts.size());
    EXPECT_EQ(std::make_pair(3, 2), m_Driver.attempts.back());
    CreateMainContext(kGLContextLevelMaximum, m_Display, m_Window);
    EXPECT_FALSE(HasMasterGraphicsContext());

    m_Driver.attempts.clear();
    EXPECT_EQ(nullptr, CreateContextAttribs(4, m_Display, nullptr));
    EXPECT_TRUE(m_Driver.attempts.empty());
}

TEST_F(GLXContextsTest, DisabledContextsAreNeverCreated)
{
    MakeWindow();
    InstallDriver();
    SetGraphicsContextsDisabled(true);
    CreateMainContext(kGLContextLevelMaximum, m_Display, m_Window);
    EXPECT_FALSE(HasMasterGraphicsContext());
    EXPECT_EQ(nullptr, CreateWindowContext(kGLContextLevelMaximum, m_Display, m_Window, true));
    EXPECT_TRUE(m_Driver.attempts.empty());
}

TEST_F(GLXContextsTest, SwapIntervalIsCappedByTheCapabilities)
{
    MakeWindow();
    InstallDriver();
    GraphicsCaps* caps = GetGraphicsCaps();
    ASSERT_NE(nullptr, caps);
    const int savedMaximum = caps->maxVSyncCount;
    caps->maxVSyncCount = 4;
    GLContext record = {m_Display, m_Window, nullptr, 0};
    SetSwapInterval(&record, 6);
    SetSwapInterval(&record, 1);
    SetSwapInterval(nullptr, 2);
    caps->maxVSyncCount = savedMaximum;
    EXPECT_EQ((std::vector<int>{4, 1}), m_Driver.swapIntervals);
}

TEST_F(GLXContextsTest, ExtensionQueryAndContextQueries)
{
    ConsoleCapture console;
    EXPECT_TRUE(HasGLXExtension("GLX_ARB_create_context"));
    EXPECT_FALSE(HasGLXExtension("GLX_ZANTH_no_such_extension"));
    EXPECT_EQ(0u, console.Output().find("GLX Extensions: "));
    bool lost = true;
    EXPECT_TRUE(QueryContextLost(lost));
    EXPECT_FALSE(lost);
    // Without a device client the device's context is always current.
    EXPECT_TRUE(MakeCurrentContextCurrent());
    EXPECT_EQ(0, GetChosenConfigSamples());
}

TEST_F(GLXContextsTest, OffscreenContextSharesTheMasterOnAnUnmappedWindow)
{
    MakeWindow();
    InstallDriver();
    CreateMainContext(kGLContextLevelMaximum, m_Display, m_Window);
    ASSERT_TRUE(HasMasterGraphicsContext());
    GLContext offscreen = CreateOffscreenContext(64, 32, 24);
    ASSERT_NE(nullptr, offscreen.context);
    EXPECT_EQ(m_Display, offscreen.display);
    EXPECT_EQ(0, offscreen.deviceWord);
    ASSERT_EQ(2u, m_Driver.shares.size());
    EXPECT_EQ(GetMasterGraphicsContext()->context, m_Driver.shares[1]);
    EXPECT_EQ(offscreen.context, glXGetCurrentContext());

    XWindowAttributes attributes;
    ASSERT_NE(0, XGetWindowAttributes(m_Display, offscreen.drawable, &attributes));
    EXPECT_EQ(IsUnmapped, attributes.map_state);
    EXPECT_EQ(64, attributes.width);
    EXPECT_EQ(32, attributes.height);
    char* name = nullptr;
    ASSERT_NE(0, XFetchName(m_Display, offscreen.drawable, &name));
    EXPECT_STREQ("Offscreen", name);
    XFree(name);

    glXMakeCurrent(m_Display, None, nullptr);
    glXDestroyContext(m_Display, offscreen.context);
    XDestroyWindow(m_Display, offscreen.drawable);

    // Without a chosen configuration there is nothing to make.
    ResetGLXState();
    SetGLXDisplay(m_Display);
    EXPECT_EQ(nullptr, CreateOffscreenContext(64, 32, 24).context);
}

// With a threaded device client the render thread owns the context: the main thread lets it go and
// the render thread makes the device's current context its own. The direct client keeps it where it is.
TEST_F(GLXContextsTest, ThreadedClientsHandTheContextToTheRenderThread)
{
    MakeWindow();
    InstallDriver();
    CreateMainContext(kGLContextLevelMaximum, m_Display, m_Window);
    ASSERT_TRUE(HasMasterGraphicsContext());
    GLContext* master = GetMasterGraphicsContext();
    SetCurrentGraphicsContext(master);
    ASSERT_TRUE(master->Activate());
    ASSERT_EQ(master->context, glXGetCurrentContext());

    EXPECT_FALSE(ReleaseCurrentContext());
    EXPECT_EQ(master->context, glXGetCurrentContext());

    SetGfxThreadingMode(1);
    EXPECT_TRUE(ReleaseCurrentContext());
    EXPECT_EQ(nullptr, glXGetCurrentContext());
    bool made = false;
    GLXContext onRenderThread = nullptr;
    std::thread render([&] {
        made = MakeCurrentContextCurrent();
        onRenderThread = glXGetCurrentContext();
        glXMakeCurrent(m_Display, None, nullptr);
    });
    render.join();
    EXPECT_TRUE(made);
    EXPECT_EQ(master->context, onRenderThread);

    // Without a current context there is nothing to take.
    SetCurrentGraphicsContext(nullptr);
    EXPECT_FALSE(MakeCurrentContextCurrent());
    SetCurrentGraphicsContext(master);
    EXPECT_TRUE(MakeCurrentContextCurrent());
    EXPECT_EQ(master->context, glXGetCurrentContext());
}

#if defined(__SANITIZE_ADDRESS__)
namespace
{
// The case below runs as a fresh run of this program (a forked child would count what the parent's
// other threads hold as lost): the variable names the display it opens and sends it to its part.
const char kLeakCheckDisplayVariable[] = "ZANTH_GLX_LEAK_CHECK_DISPLAY";

bool GLDriverIsLoaded()
{
    bool loaded = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (info->dlpi_name != nullptr && strstr(info->dlpi_name, "_dri.so") != nullptr)
                *static_cast<bool*>(found) = true;
            return 0;
        },
        &loaded);
    return loaded;
}

__attribute__((noinline)) void DropBlocksOfOurs()
{
    for (int i = 0; i < 8; ++i)
    {
        void* volatile block = ZANTH_MALLOC(kMemTest, 48);
        (void)block;
    }
}

// The child's part: a configuration loads the driver, its display closes, and the leak check runs
// twice, before and after blocks of ours are dropped.
void RunLeakCheckChild(const char* displayName)
{
    Display* display = XOpenDisplay(displayName);
    if (display == nullptr)
    {
        printf("no display\n");
        return;
    }
    int samples = 0;
    XVisualInfo* visual = nullptr;
    {
        QuietConsole quiet;
        visual = ChooseFramebufferConfig(display, samples);
    }
    printf("configuration %d\n", visual != nullptr ? 1 : 0);
    if (visual != nullptr)
        XFree(visual);
    ResetGLXState();
    XCloseDisplay(display);
    printf("driver loaded %d\n", GLDriverIsLoaded() ? 1 : 0);
    fflush(stdout);
    printf("driver's blocks reported %d\n", __lsan_do_recoverable_leak_check() != 0 ? 1 : 0);
    fflush(stdout);
    DropBlocksOfOurs();
    printf("ours reported %d\n", __lsan_do_recoverable_leak_check() != 0 ? 1 : 0);
    fflush(stdout);
}
} // namespace

// The leak check of the sanitizer flavour under its suppressions (Tools/Testing/lsan-suppressions.txt):
// once a configuration loaded the driver it stays loaded after the display closes, so that what the
// driver keeps is named by its module and hidden; a block of ours dropped meanwhile is still reported.
TEST(GLXLeakCheck, TheDriverStaysLoadedSoItsBlocksAreHiddenWhileOursAreReported)
{
    if (const char* displayName = getenv(kLeakCheckDisplayVariable))
    {
        RunLeakCheckChild(displayName);
        // Without the check at exit: the blocks dropped above are the point of this run.
        _exit(0);
    }
    XvfbServer& server = SharedXvfbEnvironment::Server();
    ASSERT_TRUE(server.Available());
    char outPath[] = "/tmp/zanth-glx-leak-out-XXXXXX";
    char errPath[] = "/tmp/zanth-glx-leak-err-XXXXXX";
    const int outFile = mkstemp(outPath);
    const int errFile = mkstemp(errPath);
    ASSERT_TRUE(outFile >= 0 && errFile >= 0);
    const std::string filter = "--gtest_filter=GLXLeakCheck.TheDriverStaysLoadedSoItsBlocksAreHiddenWhileOursAreReported";
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(outFile, STDOUT_FILENO);
        dup2(errFile, STDERR_FILENO);
        setenv(kLeakCheckDisplayVariable, server.Name().c_str(), 1);
        const char* options = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(options != nullptr ? options : "") + ":detect_leaks=1").c_str(), 1);
        setenv("LSAN_OPTIONS", "suppressions=" ZANTH_LSAN_SUPPRESSIONS_PATH ":print_suppressions=0:intercept_tls_get_addr=0", 1);
        alarm(480);
        execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), "--gtest_brief=1", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(outFile);
    close(errFile);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    const std::string out = ReadWholeFileForTest(outPath);
    const std::string errors = ReadWholeFileForTest(errPath);
    unlink(outPath);
    unlink(errPath);
    ASSERT_TRUE(WIFEXITED(status)) << out << errors;
    EXPECT_EQ(0, WEXITSTATUS(status)) << out << errors;
    ASSERT_NE(std::string::npos, out.find("configuration 1\n")) << out << errors;
    EXPECT_NE(std::string::npos, out.find("driver loaded 1\n")) << out << errors;
    EXPECT_NE(std::string::npos, out.find("driver's blocks reported 0\n")) << out << errors;
    EXPECT_NE(std::string::npos, out.find("ours reported 1\n")) << out << errors;
    EXPECT_NE(std::string::npos, errors.find("DropBlocksOfOurs")) << errors;
}
#endif
