// GoogleTest comes before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "Runtime/Player/Linux/Screen/DisplayManager.h"
#include "Runtime/Player/Screen/DisplayFunctions.h"

#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Player/Linux/X11/Testing/XvfbTestEnvironment.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <X11/extensions/Xrandr.h>

#include <string>
#include <vector>

class DisplayManagerTest : public testing::Test
{
protected:
    void SetUp() override { ResetDisplayTable(); }
    void TearDown() override { ResetDisplayTable(); }
};

TEST_F(DisplayManagerTest, TwoMonitorsSideBySide)
{
    const DisplayScanOutput first[] = {{true, true, "DP-1"}};
    const DisplayScanOutput second[] = {{false, false, "DP-2"}, {true, true, "HDMI-1"}};
    const DisplayScanCrtc crtcs[] = {{1920, 1080, first, 1}, {1280, 1024, second, 2}};
    ConsoleCapture console;
    RecordDisplaysFromCrtcs(crtcs, 2);
    FinishDisplayScan();
    EXPECT_EQ("displaymanager screen (0)(DP-1): 1920 x 1080\ndisplaymanager screen (1)(HDMI-1): 1280 x 1024\n",
              console.Output());
    ASSERT_EQ(2, GetDisplayCount());
    const DisplayRecord* zero = GetDisplayInfo(0);
    const DisplayRecord* one = GetDisplayInfo(1);
    ASSERT_NE(nullptr, zero);
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(0, zero->x);
    EXPECT_EQ(1920, one->x);
    EXPECT_EQ(1920, one->x2);
    EXPECT_EQ(0, one->y);
    EXPECT_EQ(1, one->index);
    EXPECT_EQ(1, one->deviceIndex);
    EXPECT_TRUE(zero->primary);
    EXPECT_FALSE(one->primary);
    EXPECT_TRUE(IsDisplayConnected(0));
    EXPECT_TRUE(IsDisplayActive(0));
    EXPECT_TRUE(IsDisplayConnected(1));
    EXPECT_FALSE(IsDisplayActive(1));
    EXPECT_STREQ("HDMI-1", one->name);
    int width = 0, height = 0;
    GetSystemSize(1, width, height);
    EXPECT_EQ(1280, width);
    EXPECT_EQ(1024, height);
    GetRenderingSize(0, width, height);
    EXPECT_EQ(1920, width);
    EXPECT_EQ(1080, height);
}

TEST_F(DisplayManagerTest, MirroredCrtcIsOneDisplay)
{
    const DisplayScanOutput mirrored[] = {{true, true, "eDP-1"}, {true, true, "HDMI-1"}};
    const DisplayScanCrtc crtcs[] = {{2560, 1440, mirrored, 2}};
    QuietConsole quiet;
    RecordDisplaysFromCrtcs(crtcs, 1);
    ASSERT_EQ(1, GetDisplayCount());
    EXPECT_STREQ("eDP-1", GetDisplayInfo(0)->name);
}

TEST_F(DisplayManagerTest, NineOutputsKeepTheFirstEightAndLongNamesAreCut)
{
    const std::string longName(40, 'n');
    const DisplayScanOutput output[] = {{true, true, longName.c_str()}};
    std::vector<DisplayScanCrtc> crtcs(9, DisplayScanCrtc{800, 600, output, 1});
    crtcs[8].width = 1000;
    QuietConsole quiet;
    RecordDisplaysFromCrtcs(crtcs.data(), 9);
    ASSERT_EQ(8, GetDisplayCount());
    EXPECT_EQ(7 * 800, GetDisplayInfo(7)->x);
    EXPECT_EQ(800, GetDisplayInfo(7)->systemWidth);
    EXPECT_EQ(std::string(32, 'n'), GetDisplayInfo(0)->name);
}

TEST_F(DisplayManagerTest, QueriesOutOfRange)
{
    EXPECT_TRUE(IsDisplayActive(0));
    EXPECT_EQ(0, GetDisplayCount());
    EXPECT_EQ(nullptr, GetDisplayInfo(0));
    EXPECT_EQ(nullptr, GetDisplayInfo(-1));
    EXPECT_FALSE(IsDisplayConnected(0));
    EXPECT_FALSE(IsDisplayActive(1));
    int width = 7, height = 9;
    GetSystemSize(0, width, height);
    GetRenderingSize(-3, width, height);
    EXPECT_EQ(7, width);
    EXPECT_EQ(9, height);
    EXPECT_FALSE(ActivateDisplay(0));
    EXPECT_FALSE(ActivateDisplay(8));
}

TEST_F(DisplayManagerTest, NullDeviceSkipsTheScan)
{
    const int saved = GetForcedGfxDeviceType();
    SetForcedGfxDeviceType(kGfxRendererNull);
    EXPECT_FALSE(InitDisplayManager());
    SetForcedGfxDeviceType(saved);
    EXPECT_EQ(0, GetDisplayCount());
}

// What scripts reach: the installed table is the manager's own, and the requests this platform does
// not support write and change nothing.
TEST_F(DisplayManagerTest, TheScriptsTableIsTheManagersAndItsUnsupportedRequestsAreInert)
{
    const int saved = GetForcedGfxDeviceType();
    SetForcedGfxDeviceType(kGfxRendererNull);
    SetDisplayFunctions(nullptr);
    InitDisplayManager();
    SetForcedGfxDeviceType(saved);
    const DisplayFunctions* functions = GetDisplayFunctions();
    ASSERT_NE(nullptr, functions);
    EXPECT_EQ(&GetSystemSize, functions->getSystemSize);
    EXPECT_EQ(&GetRenderingSize, functions->getRenderingSize);
    EXPECT_EQ(&ActivateDisplay, functions->activate);

    const DisplayScanOutput output[] = {{true, true, "DP-1"}};
    const DisplayScanCrtc crtcs[] = {{1920, 1080, output, 1}};
    QuietConsole quiet;
    RecordDisplaysFromCrtcs(crtcs, 1);
    FinishDisplayScan();
    int color = 0, depth = 0;
    void* colorSurface = &color;
    void* depthSurface = &depth;
    functions->getRenderingBuffers(0, &colorSurface, &depthSurface);
    EXPECT_EQ(&color, colorSurface);
    EXPECT_EQ(&depth, depthSurface);
    functions->setRenderingResolution(0, 640, 480);
    int width = 0, height = 0;
    GetRenderingSize(0, width, height);
    EXPECT_EQ(1920, width);
    EXPECT_EQ(1080, height);
    EXPECT_EQ(0, functions->setParams(0));
    int relativeX = 5, relativeY = 6;
    EXPECT_EQ(0, functions->relativeMouseAt(3000, -40, relativeX, relativeY));
    EXPECT_EQ(0, relativeX);
    EXPECT_EQ(0, relativeY);
    SetDisplayFunctions(nullptr);
}

TEST_F(DisplayManagerTest, ServerFolderListsEachScreenOfEachServer)
{
    if (!SharedXvfbEnvironment::Server().Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string folder = MakeTemporaryFolderForTest();
    ASSERT_FALSE(folder.empty());
    const std::string number = SharedXvfbEnvironment::Server().Name().substr(1);
    // Our server, a name that is no server, and a server that does not answer.
    for (const std::string& entry : {"X" + number, std::string("Y1"), std::string("X99999")})
    {
        FILE* file = fopen((folder + "/" + entry).c_str(), "w");
        ASSERT_NE(nullptr, file);
        fclose(file);
    }
    ConsoleCapture console;
    RecordDisplaysFromServerFolder(folder.c_str());
    FinishDisplayScan();
    const std::string output = console.Output();
    EXPECT_EQ(0u, output.find("displaymanager : trying .X11-unix\n"));
    EXPECT_NE(std::string::npos, output.find("client :" + number + " has 1 screens\n")) << output;
    EXPECT_NE(std::string::npos, output.find("displaymanager screen (0): 1920 x 1080\n"));
    ASSERT_EQ(1, GetDisplayCount());
    EXPECT_EQ(1920, GetDisplayInfo(0)->systemWidth);
    EXPECT_STREQ("", GetDisplayInfo(0)->name);
    EXPECT_TRUE(IsDisplayActive(0));
    for (const std::string& entry : {"X" + number, std::string("Y1"), std::string("X99999")})
        unlink((folder + "/" + entry).c_str());
    rmdir(folder.c_str());
}

TEST_F(DisplayManagerTest, XRandRScanOfTheServer)
{
    if (!SharedXvfbEnvironment::Server().Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    // The scan reads XRandR only where a primary output is set, as desktops set it (the shared
    // server has one).
    Display* display = SharedXvfbEnvironment::Server().Open();
    ASSERT_NE(nullptr, display);
    const RROutput primary = XRRGetOutputPrimary(display, DefaultRootWindow(display));
    XCloseDisplay(display);
    if (primary == 0)
        GTEST_SKIP() << "the server offers no XRandR outputs";

    const std::string name = SharedXvfbEnvironment::Server().Name();
    ChildProcessResult result = RunInChildProcess([&name] {
        setenv("DISPLAY", name.c_str(), 1);
        const bool scanned = InitDisplayManager();
        const DisplayRecord* zero = GetDisplayInfo(0);
        printf("scanned %d count %d size %d x %d\n", scanned ? 1 : 0, GetDisplayCount(), zero ? zero->systemWidth : -1,
               zero ? zero->systemHeight : -1);
    });
    ASSERT_TRUE(result.exited);
    EXPECT_NE(std::string::npos, result.standardOutput.find("client has 1 screens\n")) << result.standardOutput;
    EXPECT_NE(std::string::npos, result.standardOutput.find("scanned 1 count 1 size 1920 x 1080\n"))
        << result.standardOutput;
}
