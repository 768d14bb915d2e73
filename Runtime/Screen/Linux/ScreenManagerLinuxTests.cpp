// GoogleTest and the settings fixtures come before Xlib, whose macros (None, Bool) would break them.
#include <gtest/gtest.h>

#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"

#include "Runtime/Screen/Linux/ScreenManagerLinux.h"
#include "Runtime/Screen/Cursor.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Platform/Linux/PlayerPrefs.h"
#include "Runtime/Screen/Linux/GLXContexts.h"
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace
{
int g_ResolutionChanges = 0;
void CountResolutionChange()
{
    ++g_ResolutionChanges;
}

int CountOccurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
} // namespace

TEST(ScreenManagerLinuxResolutions, ListForADesktopEndsAtItsSize)
{
    // Without player settings no aspect filter applies.
    const ResolutionList list = ScreenManagerLinux::BuildResolutionList(1366, 768);
    ASSERT_EQ(19u, list.size());
    EXPECT_EQ(640, list.front().width);
    EXPECT_EQ(480, list.front().height);
    EXPECT_EQ(1366, list.back().width);
    EXPECT_EQ(768, list.back().height);
    for (const Resolution& r : list)
    {
        EXPECT_FALSE(r.width == 1280 && r.height == 800);
        EXPECT_EQ(60, r.refreshRate);
        EXPECT_LE(r.width, 1366);
        EXPECT_LE(r.height, 768);
    }
    EXPECT_EQ(71u, ScreenManagerLinux::BuildResolutionList(1 << 30, 1 << 30).size());
    EXPECT_TRUE(ScreenManagerLinux::BuildResolutionList(639, 2000).empty());
}

TEST(ScreenManagerLinuxStartUp, NoDisplayIsReportedAndInitializeFails)
{
    ChildProcessResult result = RunInChildProcess([] {
        unsetenv("DISPLAY");
        ScreenManagerLinux screen;
        printf("initialized %d\n", screen.Initialize(false, 640, 480, false, -1, -1, false) ? 1 : 0);
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ("Display is invalid\ninitialized 0\n", result.standardOutput);
}

class ScreenManagerLinuxTest : public XvfbDisplayTest
{
protected:
    void SetUp() override
    {
        XvfbDisplayTest::SetUp();
        if (m_Display == nullptr)
            return;
        ResetGLXState();
        m_Device = CreateNullGfxDevice();
        SetGfxDevice(m_Device);
        m_Screen = new ScreenManagerLinux();
        m_Screen->SetResolutionChangedCallback(&CountResolutionChange);
        g_ResolutionChanges = 0;
    }

    void TearDown() override
    {
        if (m_Display == nullptr)
            return;
        delete m_Screen;
        // Without an input manager the screen leaves its connection open; the test owns it.
        CloseDisplay();
        ResetGLXState();
        DestroyGfxDevice();
        for (const char* key :
             {"Screenmanager Resolution Width", "Screenmanager Resolution Height", "Screenmanager Is Fullscreen mode"})
            PlayerPrefs::DeleteKey(key);
    }

    std::string Initialize(int width, int height, bool fullscreen)
    {
        ConsoleCapture console;
        EXPECT_TRUE(m_Screen->InitializeOnDisplay(m_Display, false, width, height, fullscreen, -1, -1, false));
        return console.Output();
    }

    void WindowGeometry(int& width, int& height)
    {
        XSync(m_Display, False);
        Window root;
        int x, y;
        unsigned w = 0, h = 0, border, depth;
        XGetGeometry(m_Display, m_Screen->GetXWindow(), &root, &x, &y, &w, &h, &border, &depth);
        width = static_cast<int>(w);
        height = static_cast<int>(h);
    }

    NullGfxDevice* m_Device = nullptr;
    ScreenManagerLinux* m_Screen = nullptr;
};

TEST_F(ScreenManagerLinuxTest, InitializeReportsTheDesktopAndForcesASmallWindowTo100)
{
    const std::string output = Initialize(-1, -1, false);
    EXPECT_NE(std::string::npos, output.find("Desktop is 1920 x 1080 @ 60 Hz\n")) << output;
    EXPECT_NE(std::string::npos, output.find("\nSelecting FBConfig\n"));
    EXPECT_NE(std::string::npos, output.find("Invalid initial resolution -1 x -1 - forcing to 100 x 100\n"));
    int width = 0, height = 0;
    WindowGeometry(width, height);
    EXPECT_EQ(100, width);
    EXPECT_EQ(100, height);
    EXPECT_EQ(1920, m_Screen->GetCurrentResolution().width);
    EXPECT_EQ(1080, m_Screen->GetCurrentResolution().height);
    EXPECT_EQ(60, m_Screen->GetCurrentResolution().refreshRate);
    // The desktop of 1920 x 1080 offers the table up to its size.
    const ResolutionList list = m_Screen->GetResolutions(0, 0);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(1920, list.back().width);
    EXPECT_EQ(1080, list.back().height);
}

TEST_F(ScreenManagerLinuxTest, WindowIsTitledWithTheProductName)
{
    PlayerSettings* settings = ProjectSettingsTestFixtures::NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
    ASSERT_NE(nullptr, settings);
    settings->ResetToDefaults();
    settings->productName = "Zanth Sample Product";
    // Console text stays on standard output, where the test reads it, instead of a player log.
    settings->usePlayerLog = false;
    SetGlobalManager(kPlayerSettingsSlot, settings);
    Initialize(320, 240, false);
    char* name = nullptr;
    ASSERT_NE(0, XFetchName(m_Display, m_Screen->GetXWindow(), &name));
    EXPECT_STREQ("Zanth Sample Product", name);
    XFree(name);
    SetGlobalManager(kPlayerSettingsSlot, nullptr);
    DestroyObjectNow(settings);
}

TEST_F(ScreenManagerLinuxTest, AllowedOrientationsFollowThePlayerSettings)
{
    PlayerSettings* settings = ProjectSettingsTestFixtures::NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
    ASSERT_NE(nullptr, settings);
    settings->ResetToDefaults();
    settings->allowedAutorotateToPortrait = false;
    settings->allowedAutorotateToPortraitUpsideDown = true;
    settings->allowedAutorotateToLandscapeRight = true;
    settings->allowedAutorotateToLandscapeLeft = false;
    SetGlobalManager(kPlayerSettingsSlot, settings);
    m_Screen->SetAllowedOrientation(kAutorotatePortrait | kAutorotateLandscapeLeft, true);
    ApplyAllowedOrientationsFromPlayerSettings(*m_Screen);
    // Upside down (2) and landscape right (8) allowed; portrait (1) and landscape left (4) cleared.
    EXPECT_EQ(10u, m_Screen->GetAllowedOrientations());
    SetGlobalManager(kPlayerSettingsSlot, nullptr);
    DestroyObjectNow(settings);
}

TEST_F(ScreenManagerLinuxTest, ResolutionThenWindowedInOneFrameAppliesWindowedOnce)
{
    Initialize(640, 480, false);
    m_Screen->RequestResolution(800, 600, true, 0);
    m_Screen->SetFullScreenFromScript(false);
    ConsoleCapture console;
    EXPECT_TRUE(m_Screen->ApplyPendingResolution());
    EXPECT_FALSE(m_Screen->ApplyPendingResolution());
    const std::string output = console.Output();
    EXPECT_EQ(1, CountOccurrences(output, "requesting resize 800 x 600\n")) << output;
    EXPECT_EQ(1, CountOccurrences(output, "resizing window to 800 x 600\n"));
    EXPECT_EQ(0, CountOccurrences(output, "requesting fullscreen"));
    EXPECT_FALSE(m_Screen->IsFullscreen());
    EXPECT_EQ(800, m_Screen->GetWidth());
    EXPECT_EQ(600, m_Screen->GetHeight());
    int width = 0, height = 0;
    WindowGeometry(width, height);
    EXPECT_EQ(800, width);
    EXPECT_EQ(600, height);
    // Handed on: preferences, the device statistics and the callback.
    EXPECT_EQ(800, PlayerPrefs::GetInt("Screenmanager Resolution Width"));
    EXPECT_EQ(600, PlayerPrefs::GetInt("Screenmanager Resolution Height"));
    EXPECT_EQ(0, PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", 7));
    EXPECT_EQ(800, m_Device->GetFrameStats().screenWidth);
    EXPECT_EQ(600, m_Device->GetFrameStats().screenHeight);
    EXPECT_EQ(1, g_ResolutionChanges);
}

TEST_F(ScreenManagerLinuxTest, OlderConfigureSerialIsIgnored)
{
    Initialize(640, 480, false);
    m_Screen->WindowSizeChanged(700, 500, 10);
    EXPECT_EQ(700, m_Screen->GetWidth());
    EXPECT_EQ(500, m_Screen->GetRealHeight());
    m_Screen->WindowSizeChanged(640, 480, 9);
    EXPECT_EQ(700, m_Screen->GetWidth());
    EXPECT_EQ(500, m_Screen->GetHeight());
    EXPECT_EQ(10u, m_Screen->GetLastSizeSerial());
    m_Screen->WindowSizeChanged(900, 700, 10);
    EXPECT_EQ(900, m_Screen->GetWidth());

    // Without player settings a windowed size is fixed in the size hints.
    XSizeHints hints;
    long supplied = 0;
    ASSERT_NE(0, XGetWMNormalHints(m_Display, m_Screen->GetXWindow(), &hints, &supplied));
    EXPECT_EQ(900, hints.min_width);
    EXPECT_EQ(900, hints.max_width);
    EXPECT_EQ(700, hints.max_height);
}

// Window points scale by the logical size over the real one on each axis, down to a real side of
// one pixel; only a real side of none, which would divide by zero, leaves the point as it is.
TEST_F(ScreenManagerLinuxTest, WindowPointsScaleDownToARealSideOfOnePixel)
{
    Initialize(1024, 768, false);
    QuietConsole quiet;
    ASSERT_TRUE(m_Screen->SetResolutionImmediate(1920, 1080, true, 60));
    m_Screen->WindowSizeChanged(1920, 1080, 1);
    ASSERT_TRUE(m_Screen->SetResolutionImmediate(1280, 720, true, 60));
    struct Case
    {
        int realWidth;
        int realHeight;
        Vector2f window;
        Vector2f expected;
    };
    const Case cases[] = {
        {1, 1080, Vector2f(0.5f, 540.0f), Vector2f(640.0f, 360.0f)},
        {1920, 1, Vector2f(960.0f, 0.5f), Vector2f(640.0f, 360.0f)},
        {0, 1080, Vector2f(0.5f, 540.0f), Vector2f(0.5f, 540.0f)},
        {1920, 0, Vector2f(960.0f, 0.5f), Vector2f(960.0f, 0.5f)},
    };
    unsigned long serial = 2;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.realWidth) + " x " + std::to_string(c.realHeight));
        m_Screen->WindowSizeChanged(c.realWidth, c.realHeight, serial++);
        ASSERT_EQ(c.realWidth, m_Screen->GetRealWidth());
        ASSERT_EQ(1280, m_Screen->GetWidth());
        const Vector2f screen = m_Screen->WindowToScreenPoint(c.window);
        EXPECT_EQ(c.expected.x, screen.x);
        EXPECT_EQ(c.expected.y, screen.y);
    }
}

TEST_F(ScreenManagerLinuxTest, FullscreenAtTheDesktopThenSmallerFullscreenIsDownscaled)
{
    Initialize(1024, 768, false);
    ConsoleCapture console;
    EXPECT_TRUE(m_Screen->SetResolutionImmediate(1920, 1080, true, 60));
    EXPECT_NE(std::string::npos, console.Output().find("Using native desktop resolution 1920 x 1080\n"));
    EXPECT_NE(std::string::npos, console.Output().find("requesting fullscreen 1920 x 1080 at 60 Hz\n"));
    EXPECT_TRUE(m_Screen->IsFullscreen());
    EXPECT_TRUE(m_Screen->IsUsingNativeDesktopSize());
    EXPECT_FALSE(m_Screen->HasDownscaledViewport());
    EXPECT_EQ(1, PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode"));

    // The window manager makes the window fill the desktop.
    m_Screen->WindowSizeChanged(1920, 1080, 1);
    EXPECT_EQ(1920, m_Screen->GetRealWidth());
    EXPECT_EQ(1920, m_Screen->GetWidth());

    EXPECT_TRUE(m_Screen->SetResolutionImmediate(1280, 720, true, 60));
    EXPECT_FALSE(m_Screen->IsUsingNativeDesktopSize());
    EXPECT_EQ(1280, m_Screen->GetWidth());
    EXPECT_EQ(720, m_Screen->GetHeight());
    EXPECT_EQ(1920, m_Screen->GetRealWidth());
    EXPECT_EQ(1080, m_Screen->GetRealHeight());
    EXPECT_TRUE(m_Screen->HasDownscaledViewport());
    EXPECT_EQ(1280, m_Device->GetFrameStats().screenWidth);

    // Window points scale to the logical size and back.
    const Vector2f screen = m_Screen->WindowToScreenPoint(Vector2f(960.0f, 540.0f));
    EXPECT_EQ(640.0f, screen.x);
    EXPECT_EQ(360.0f, screen.y);
    const Vector2f window = m_Screen->ScreenToWindowPoint(Vector2f(640.0f, 360.0f));
    EXPECT_EQ(960.0f, window.x);
    EXPECT_EQ(540.0f, window.y);

    // The window manager settles on a smaller real window; a larger request is clamped to it.
    m_Screen->WindowSizeChanged(1600, 900, 2);
    EXPECT_EQ(1600, m_Screen->GetRealWidth());
    EXPECT_TRUE(m_Screen->SetResolutionImmediate(1800, 1000, true, 60));
    EXPECT_NE(std::string::npos, console.Output().find("Clamping fullscreen resolution to 1600 x 900\n"))
        << console.Output();
    EXPECT_EQ(1600, m_Screen->GetWidth());
    EXPECT_EQ(900, m_Screen->GetHeight());

    // Back to windowed: the offscreen targets go.
    EXPECT_TRUE(m_Screen->SetResolutionImmediate(640, 480, false, 60));
    EXPECT_FALSE(m_Screen->HasDownscaledViewport());
    EXPECT_FALSE(m_Screen->IsFullscreen());
}

namespace
{
// A device whose surface records carry an identity beyond their description, as a device client's
// name the render thread's own surfaces: each record made here owns a token, the back buffer's own
// records hold the device's, a description copy keeps the destination's token, and handing a record
// to SetBackBufferColorDepthSurface flags it as the back buffer, as the client does. Every freed
// record is listed with its token.
class SurfaceIdentityDevice : public NullGfxDevice
{
public:
    struct Record
    {
        RenderSurfaceBase base;
        int token;
    };
    enum
    {
        kBackBufferToken = 1000
    };

    SurfaceIdentityDevice()
    {
        m_BackBufferColor = &m_BackColor.base;
        m_BackBufferDepth = &m_BackDepth.base;
        m_BackColor.base.colorSurface = 1;
        for (Record* back : {&m_BackColor, &m_BackDepth})
        {
            back->base.backBuffer = 1;
            back->token = kBackBufferToken;
        }
    }

    int RenderSurfaceStructSize(bool) const override { return static_cast<int>(sizeof(Record)); }
    RenderSurfaceBase* AllocRenderSurface(bool color) override
    {
        RenderSurfaceBase* surface = GfxDevice::AllocRenderSurface(color);
        reinterpret_cast<Record*>(surface)->token = ++m_LastToken;
        made.push_back(m_LastToken);
        return surface;
    }
    void DeallocRenderSurface(RenderSurfaceBase* surface) override
    {
        const int token = reinterpret_cast<Record*>(surface)->token;
        freed.push_back(token);
        // The device's own records are no blocks of their own: freeing one is the fault itself.
        if (token != kBackBufferToken)
            GfxDevice::DeallocRenderSurface(surface);
    }
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override
    {
        destination->textureID = source->textureID;
        destination->width = source->width;
        destination->height = source->height;
        destination->samples = source->samples;
        destination->depth = source->depth;
        destination->flags = source->flags;
        destination->dim = source->dim;
        destination->colorSurface = source->colorSurface;
    }
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override
    {
        color->backBuffer = 1;
        depth->backBuffer = 1;
    }

    std::vector<int> made;
    std::vector<int> freed;

private:
    Record m_BackColor = {};
    Record m_BackDepth = {};
    int m_LastToken = 0;
};
} // namespace

// The back buffer kept while the downscaled viewport stands in for it is a pair of records of the
// screen's own, copied by description: going back to windowed frees exactly those and the offscreen
// pair, never the device's back buffer, and leaves nothing made here behind.
TEST_F(ScreenManagerLinuxTest, ReleasingTheDownscaledViewportFreesItsOwnRecordsNotTheBackBuffer)
{
    Initialize(1024, 768, false);
    SurfaceIdentityDevice device;
    SetGfxDevice(&device);
    {
        QuietConsole quiet;
        ASSERT_TRUE(m_Screen->SetResolutionImmediate(1920, 1080, true, 60));
        m_Screen->WindowSizeChanged(1920, 1080, 1);
        ASSERT_TRUE(m_Screen->SetResolutionImmediate(1280, 720, true, 60));
        ASSERT_TRUE(m_Screen->HasDownscaledViewport());
        ASSERT_TRUE(m_Screen->SetResolutionImmediate(640, 480, false, 60));
        EXPECT_FALSE(m_Screen->HasDownscaledViewport());
    }
    SetGfxDevice(m_Device);
    // The offscreen pair and the two copies.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), device.made);
    std::vector<int> freed = device.freed;
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(device.made, freed);
}

// The player's clean-up destroys the input manager before the screen, which then keeps its window
// and display: the downscaled viewport's records go all the same.
TEST_F(ScreenManagerLinuxTest, AScreenDestroyedWhileDownscaledFreesItsOwnRecordsEvenWhenItKeepsItsWindow)
{
    Initialize(1024, 768, false);
    SurfaceIdentityDevice device;
    SetGfxDevice(&device);
    {
        QuietConsole quiet;
        ASSERT_TRUE(m_Screen->SetResolutionImmediate(1920, 1080, true, 60));
        m_Screen->WindowSizeChanged(1920, 1080, 1);
        ASSERT_TRUE(m_Screen->SetResolutionImmediate(1280, 720, true, 60));
        ASSERT_TRUE(m_Screen->HasDownscaledViewport());
    }
    delete m_Screen;
    m_Screen = nullptr;
    SetGfxDevice(m_Device);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), device.made);
    std::vector<int> freed = device.freed;
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(device.made, freed);
}

TEST_F(ScreenManagerLinuxTest, SizeChangeWhileWaitingForALargerFullscreenIsIgnored)
{
    Initialize(1024, 768, false);
    EXPECT_TRUE(m_Screen->SetResolutionImmediate(1280, 720, true, 60));
    EXPECT_FALSE(m_Screen->IsUsingNativeDesktopSize());
    ConsoleCapture console;
    m_Screen->WindowSizeChanged(1024, 600, 3);
    const std::string output = console.Output();
    EXPECT_NE(std::string::npos, output.find("Changing real window size to 1024 x 600\n"));
    EXPECT_NE(std::string::npos,
              output.find("Ignoring window size change to 1024x600 : waiting for fullscreen at 1280x720\n"))
        << output;
    EXPECT_EQ(1280, m_Screen->GetWidth());
    EXPECT_EQ(720, m_Screen->GetHeight());
    EXPECT_FALSE(m_Screen->HasDownscaledViewport());
}

TEST_F(ScreenManagerLinuxTest, BatchModeChangesNothing)
{
    Initialize(640, 480, false);
    SetBatchmode(true);
    const bool changed = m_Screen->SetResolutionImmediate(800, 600, false, 0);
    SetBatchmode(false);
    EXPECT_FALSE(changed);
    EXPECT_EQ(0, g_ResolutionChanges);
}

TEST_F(ScreenManagerLinuxTest, ASideOfZeroOrBelowIsRefusedUnlessFullscreenTakesTheDesktop)
{
    Initialize(640, 480, false);
    ASSERT_TRUE(m_Screen->SetResolutionImmediate(640, 480, false, 0));
    const Window window = m_Screen->GetXWindow();
    const int changesBefore = g_ResolutionChanges;
    struct Case
    {
        int width, height;
        bool fullscreen;
    };
    // Not the desktop's size: a fullscreen request turns into it only with both sides negative or
    // one side at least the desktop's (1920 x 1080).
    const Case refused[] = {
        {0, 600, false}, {800, 0, false}, {-5, 600, false}, {800, -1, false}, {-1, -1, false},
        {0, 600, true},  {-1, 600, true}, {1280, 0, true},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.fullscreen ? " fullscreen" : ""));
        ConsoleCapture console;
        EXPECT_FALSE(m_Screen->SetResolutionImmediate(c.width, c.height, c.fullscreen, 0));
        EXPECT_EQ(std::string("requesting resize ") + std::to_string(c.width) + " x " + std::to_string(c.height) + "\n",
                  console.Output());
        EXPECT_EQ(window, m_Screen->GetXWindow());
        EXPECT_EQ(640, m_Screen->GetWidth());
        EXPECT_EQ(480, m_Screen->GetHeight());
        EXPECT_FALSE(m_Screen->IsFullscreen());
        int width = 0, height = 0;
        WindowGeometry(width, height);
        EXPECT_EQ(640, width);
        EXPECT_EQ(480, height);
    }
    EXPECT_EQ(changesBefore, g_ResolutionChanges);

    // Sizes the window can take still apply, and so does the desktop's own.
    EXPECT_TRUE(m_Screen->SetResolutionImmediate(800, 600, false, 0));
    EXPECT_EQ(800, m_Screen->GetWidth());
    EXPECT_TRUE(m_Screen->SetResolutionImmediate(-1, 1080, true, 0));
    EXPECT_TRUE(m_Screen->IsUsingNativeDesktopSize());
    EXPECT_EQ(1920, m_Screen->GetWidth());
    EXPECT_EQ(1080, m_Screen->GetHeight());
    EXPECT_TRUE(m_Screen->SetResolutionImmediate(640, 480, false, 0));
    EXPECT_TRUE(m_Screen->SetResolutionImmediate(-1, -1, true, 0));
    EXPECT_TRUE(m_Screen->IsUsingNativeDesktopSize());
    EXPECT_EQ(1920, m_Screen->GetWidth());
    EXPECT_EQ(changesBefore + 4, g_ResolutionChanges);
}

TEST_F(ScreenManagerLinuxTest, WithoutGraphicsTheScreenIs640By480)
{
    EXPECT_TRUE(m_Screen->InitializeWithoutGraphics());
    EXPECT_EQ(640, m_Screen->GetWidth());
    EXPECT_EQ(480, m_Screen->GetHeight());
    EXPECT_EQ(640, m_Device->GetFrameStats().screenWidth);
    EXPECT_EQ(0, m_Device->GetFrameStats().antiAliasingSamples);
    EXPECT_EQ(1, g_ResolutionChanges);
}

TEST_F(ScreenManagerLinuxTest, HiddenCursorShowsOutsideTheWindowAndHidesInside)
{
    Initialize(640, 480, false);
    m_Screen->SetResolutionImmediate(640, 480, false, 0);
    m_Screen->SetShowCursor(false);
    EXPECT_FALSE(m_Screen->GetShowCursor());
    EXPECT_TRUE(m_Screen->IsCursorShown());
    m_Screen->SetCursorInsideWindow(true);
    EXPECT_FALSE(m_Screen->IsCursorShown());
    EXPECT_FALSE(m_Screen->GetCursorApplied());
    m_Screen->SetCursorInsideWindow(false);
    EXPECT_TRUE(m_Screen->IsCursorShown());
    // Hiding may be forbidden.
    m_Screen->SetCursorInsideWindow(true);
    m_Screen->SetAllowCursorHide(false);
    m_Screen->SetShowCursor(false);
    EXPECT_TRUE(m_Screen->IsCursorShown());
}

namespace ScreenCursorTesting
{
// One texture stand-in (instance id 7) that the test can make disappear, and a window side that
// hands out X cursor 55.
bool g_TextureAlive = true;
char g_Texture = 0;
int32_t StandInID(Object&)
{
    return 7;
}
Object* FindStandIn(int32_t id)
{
    return id == 7 && g_TextureAlive ? reinterpret_cast<Object*>(&g_Texture) : nullptr;
}
uint32_t StandInTextureID(Object&)
{
    return 3;
}
bool StandInPixels(Object&, CursorImage& image)
{
    image.width = 2;
    image.height = 2;
    image.bgra.assign(16, 255);
    return true;
}
uint32_t MakeCursor55(const CursorImage&, uint32_t, uint32_t)
{
    return 55;
}
void FreeNothing(const uint32_t*, int) {}
void DefineNothing(uint32_t) {}
void HideNothing() {}
const CursorTextureHooks kStandInTextures = {&StandInID, &FindStandIn, &StandInTextureID, &StandInPixels};
const CursorWindowHooks kStandInWindow = {&MakeCursor55, &FreeNothing, &DefineNothing, &HideNothing};
} // namespace ScreenCursorTesting

// Hiding keeps the software cursor's texture by instance id: shown again, the texture becomes the
// window's cursor; a texture destroyed while hidden restores the default (the system cursor here).
TEST_F(ScreenManagerLinuxTest, ShowingTheCursorAgainMakesTheSoftwareCursorsTextureTheWindowsOrTheDefault)
{
    using namespace ScreenCursorTesting;
    SetCursorTextureHooks(&kStandInTextures);
    SetCursorWindowHooks(&kStandInWindow);
    Initialize(640, 480, false);
    m_Screen->SetCursorInsideWindow(true);
    for (bool alive : {true, false})
    {
        g_TextureAlive = true;
        SetCursor(reinterpret_cast<Object*>(&g_Texture), Vector2f(1.0f, 1.0f), kCursorModeSoftware);
        ASSERT_EQ(0u, GetCurrentXCursor());
        m_Screen->SetShowCursor(false);
        ASSERT_FALSE(m_Screen->GetCursorApplied());
        g_TextureAlive = alive;
        m_Screen->SetShowCursor(true);
        EXPECT_TRUE(m_Screen->GetCursorApplied());
        EXPECT_EQ(alive ? 55u : 0u, GetCurrentXCursor()) << alive;
        EXPECT_EQ(0, GetCursorTextureInstanceID()) << "the hardware mode keeps no texture";
    }
    CleanupCursors();
    SetCursorWindowHooks(nullptr);
    SetCursorTextureHooks(nullptr);
}

TEST_F(ScreenManagerLinuxTest, LockNeedsTheFocusAndThePermission)
{
    Initialize(640, 480, false);
    m_Screen->SetResolutionImmediate(640, 480, false, 0);
    m_Screen->SetLockCursor(kCursorLockConfined);
    EXPECT_EQ(kCursorLockNone, m_Screen->GetLockCursor());

    XSync(m_Display, False);
    XSetInputFocus(m_Display, m_Screen->GetXWindow(), RevertToParent, CurrentTime);
    XSync(m_Display, False);
    m_Screen->SetLockCursor(kCursorLockConfined);
    EXPECT_EQ(kCursorLockConfined, m_Screen->GetLockCursor());
    m_Screen->SetAllowCursorLock(false);
    EXPECT_EQ(kCursorLockNone, m_Screen->GetLockCursor());
    m_Screen->SetLockCursor(kCursorLockLocked);
    EXPECT_EQ(kCursorLockNone, m_Screen->GetLockCursor());
}

TEST_F(ScreenManagerLinuxTest, InstalledManagerIsTheEngineScreen)
{
    InitScreenManager();
    ASSERT_NE(nullptr, GetScreenManagerLinux());
    EXPECT_EQ(static_cast<ScreenManager*>(GetScreenManagerLinux()), GetScreenManager());
    ReleaseScreenManager();
    EXPECT_EQ(nullptr, GetScreenManagerLinux());
    EXPECT_EQ(nullptr, GetScreenManagerIfAny());
}

namespace
{
// Counts the ownership hand-overs the screen asks of the device.
class OwnershipCountingDevice : public NullGfxDevice
{
public:
    void AcquireThreadOwnership() override
    {
        ++acquired;
        ++held;
    }
    void ReleaseThreadOwnership() override
    {
        ++released;
        --held;
    }
    int acquired = 0;
    int released = 0;
    int held = 0;
};
} // namespace

TEST_F(ScreenManagerLinuxTest, WorkOffTheRealDevicesThreadTakesAndGivesBackOwnership)
{
    Initialize(640, 480, false);
    OwnershipCountingDevice counting;
    SetGfxDevice(&counting);
    // On the real device's thread (no render thread) nothing is handed over.
    {
        QuietConsole quiet;
        m_Screen->SetResolutionImmediate(800, 600, false, 0);
    }
    EXPECT_EQ(0, counting.acquired);

    // A render thread owns the real device now.
    std::thread renderThread([] { SetRealGfxDevice(CreateNullGfxDevice()); });
    renderThread.join();
    ASSERT_FALSE(IsRealGfxDeviceThread());
    {
        QuietConsole quiet;
        m_Screen->SetResolutionImmediate(640, 480, false, 0);
    }
    DestroyRealGfxDevice();
    SetGfxDevice(m_Device);
    EXPECT_GT(counting.acquired, 0);
    EXPECT_EQ(counting.acquired, counting.released);
    EXPECT_EQ(0, counting.held);
}
