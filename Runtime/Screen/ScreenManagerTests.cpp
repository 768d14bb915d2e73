#include "Runtime/Screen/ScreenManager.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct ImmediateCall
{
    int width;
    int height;
    bool fullscreen;
    int refreshRate;
};

// A platform screen of fixed size that records what reaches its slots and keeps the cursor wish in
// the base field.
class RecordingScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 1024; }
    int GetHeight() const override { return 768; }
    Resolution GetCurrentResolution() const override { return Resolution{1920, 1080, 75}; }
    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override
    {
        immediateCalls.push_back(ImmediateCall{width, height, fullscreen, refreshRate});
        return true;
    }
    bool GetShowCursor() const override { return m_CursorVisible; }
    void SetShowCursor(bool show) override
    {
        showCalls.push_back(show);
        m_CursorVisible = show;
    }
    int GetLockCursor() const override { return lockMode; }
    void SetLockCursor(int mode) override
    {
        lockCalls.push_back(mode);
        lockMode = mode;
    }
    void SetFullscreenState(bool fullscreen) { m_IsFullscreen = fullscreen; }

    std::vector<ImmediateCall> immediateCalls;
    std::vector<bool> showCalls;
    std::vector<int> lockCalls;
    int lockMode = 0;
};

void ExpectCall(const ImmediateCall& call, int width, int height, bool fullscreen, int refreshRate)
{
    EXPECT_EQ(width, call.width);
    EXPECT_EQ(height, call.height);
    EXPECT_EQ(fullscreen, call.fullscreen);
    EXPECT_EQ(refreshRate, call.refreshRate);
}

class ActiveVRDevice : public VRDeviceInterface
{
public:
    void InvalidateEyeTextures() override {}
    bool IsDeviceActive() const override { return true; }
};
} // namespace

TEST(ScreenManagerPendingResolution, ResolutionThenWindowedInOneFrameAppliesOnceWindowed)
{
    RecordingScreen screen;
    screen.SetFullscreenState(true);
    screen.RequestResolution(800, 600, true, 60);
    screen.SetFullScreenFromScript(false);
    EXPECT_TRUE(screen.immediateCalls.empty());

    EXPECT_TRUE(screen.ApplyPendingResolution());
    ASSERT_EQ(1u, screen.immediateCalls.size());
    ExpectCall(screen.immediateCalls[0], 800, 600, false, 60);

    EXPECT_FALSE(screen.ApplyPendingResolution());
    EXPECT_EQ(1u, screen.immediateCalls.size());
    EXPECT_EQ(-1, screen.GetPendingWidth());
    EXPECT_EQ(-1, screen.GetPendingFullscreen());
}

TEST(ScreenManagerPendingResolution, FullScreenWishEqualToCurrentStoresNothing)
{
    RecordingScreen screen;
    screen.SetFullscreenState(true);
    screen.SetFullScreenFromScript(true);
    EXPECT_EQ(-1, screen.GetPendingFullscreen());
    EXPECT_FALSE(screen.ApplyPendingResolution());

    // The pending wish, not the current state, is what a second call compares with.
    screen.SetFullScreenFromScript(false);
    EXPECT_EQ(0, screen.GetPendingFullscreen());
    screen.SetFullScreenFromScript(true);
    EXPECT_EQ(1, screen.GetPendingFullscreen());
}

TEST(ScreenManagerPendingResolution, MissingValuesComeFromTheCurrentState)
{
    RecordingScreen screen;
    screen.SetRequestedFullscreen(true);
    EXPECT_TRUE(screen.IsFullscreenRequested());
    EXPECT_TRUE(screen.ApplyPendingResolution());
    ASSERT_EQ(1u, screen.immediateCalls.size());
    ExpectCall(screen.immediateCalls[0], 1024, 768, true, 75);
}

TEST(ScreenManagerPendingResolution, ReapplyKeepsPendingValuesAndFillsTheRest)
{
    RecordingScreen screen;
    screen.SetFullscreenState(true);
    screen.RequestResolution(640, 480, false, -1);
    screen.ReapplyResolution();
    EXPECT_EQ(640, screen.GetPendingWidth());
    EXPECT_EQ(480, screen.GetPendingHeight());
    EXPECT_EQ(0, screen.GetPendingFullscreen());
    EXPECT_EQ(75, screen.GetPendingRefreshRate());
    EXPECT_TRUE(screen.immediateCalls.empty());

    RecordingScreen idle;
    idle.ReapplyResolution();
    EXPECT_EQ(1024, idle.GetPendingWidth());
    EXPECT_EQ(768, idle.GetPendingHeight());
    EXPECT_EQ(0, idle.GetPendingFullscreen());
}

TEST(ScreenManagerPendingResolution, FullscreenImmediateOnlyOnChange)
{
    RecordingScreen screen;
    screen.SetFullscreenImmediate(false);
    EXPECT_TRUE(screen.immediateCalls.empty());
    screen.SetFullscreenImmediate(true);
    ASSERT_EQ(1u, screen.immediateCalls.size());
    ExpectCall(screen.immediateCalls[0], 1024, 768, true, 75);
}

TEST(ScreenManagerBase, DefaultsOfTheBase)
{
    RecordingScreen screen;
    const ScreenManager& base = screen;
    EXPECT_EQ(-1, base.GetSleepTimeout());
    EXPECT_TRUE(base.GetHasFocus());
    EXPECT_FALSE(base.IsStereoscopic());
    EXPECT_FALSE(base.IsDisplayActivated());
    EXPECT_EQ(0.0f, base.GetDPI());
    EXPECT_TRUE(base.GetResolutions(0, 0).empty());
    EXPECT_EQ(1, base.GetScreenOrientation());
    EXPECT_EQ(0, base.GetRequestedOrientation());
}

TEST(ScreenManagerCursor, InsideWindowHidesALockedCursorButKeepsTheWish)
{
    RecordingScreen screen;
    screen.lockMode = kCursorLockLocked;
    screen.SetCursorInsideWindow(true);
    EXPECT_TRUE(screen.GetCursorInsideWindow());
    ASSERT_EQ(1u, screen.showCalls.size());
    EXPECT_FALSE(screen.showCalls[0]);
    EXPECT_TRUE(screen.GetShowCursor());

    screen.lockMode = kCursorLockConfined;
    screen.SetCursorInsideWindow(false);
    ASSERT_EQ(2u, screen.showCalls.size());
    EXPECT_TRUE(screen.showCalls[1]);
    EXPECT_FALSE(screen.GetCursorInsideWindow());
}

TEST(ScreenManagerCursor, WithdrawnPermissionsShowAndUnlock)
{
    RecordingScreen screen;
    screen.SetAllowCursorHide(true);
    screen.SetAllowCursorLock(true);
    EXPECT_TRUE(screen.showCalls.empty());
    EXPECT_TRUE(screen.lockCalls.empty());

    screen.lockMode = kCursorLockConfined;
    screen.SetAllowCursorHide(false);
    screen.SetAllowCursorLock(false);
    EXPECT_EQ(std::vector<bool>{true}, screen.showCalls);
    EXPECT_EQ(std::vector<int>{0}, screen.lockCalls);
    EXPECT_FALSE(screen.GetAllowCursorHide());
    EXPECT_FALSE(screen.GetAllowCursorLock());
}

TEST(ScreenManagerOrientation, SettingsValuesMapToOrientations)
{
    // Settings 0..3 are portrait, upside down, landscape right, landscape left.
    const int expected[4] = {1, 2, 4, 3};
    for (int value = 0; value < 4; ++value)
    {
        RecordingScreen screen;
        screen.SetOrientationFromSettingsValue(value);
        screen.RequestOrientationFromSettingsValue(value);
        EXPECT_EQ(expected[value], screen.GetScreenOrientation()) << value;
        EXPECT_EQ(expected[value], screen.GetRequestedOrientation()) << value;
    }
    RecordingScreen screen;
    screen.SetOrientationFromSettingsValue(4);
    screen.RequestOrientationFromSettingsValue(-1);
    EXPECT_EQ(1, screen.GetScreenOrientation());
    EXPECT_EQ(0, screen.GetRequestedOrientation());
}

TEST(ScreenManagerOrientation, AutorotationFromSettingsSetsAndClearsBits)
{
    RecordingScreen screen;
    screen.SetAllowedOrientation(kAutorotatePortraitUpsideDown | kAutorotateLandscapeLeft, true);
    const bool autorotation[4] = {true, false, true, false};
    screen.ApplyAllowedOrientationsFromSettings(autorotation);
    // Portrait (1) and landscape right (8) allowed; upside down (2) and landscape left (4) cleared.
    EXPECT_EQ(9u, screen.GetAllowedOrientations());
}

TEST(ScreenManagerResolutions, FindClosestResolution)
{
    const ResolutionList list = {{640, 480, 60}, {800, 600, 60}, {1920, 1080, 60}};
    struct Case
    {
        int width, height, index, outWidth, outHeight;
    };
    const Case cases[] = {
        {720, 540, 0, 640, 480}, // 140 from both: the earlier wins
        {790, 610, 1, 800, 600},
        {5000, 5000, 2, 1920, 1080},
        {0, 0, 0, 640, 480},
    };
    for (const Case& c : cases)
    {
        int width = -5, height = -5;
        EXPECT_EQ(c.index, ScreenManager::FindClosestResolution(list, c.width, c.height, width, height)) << c.width;
        EXPECT_EQ(c.outWidth, width);
        EXPECT_EQ(c.outHeight, height);
    }
    int width = -5, height = -5;
    EXPECT_EQ(-1, ScreenManager::FindClosestResolution(ResolutionList(), 640, 480, width, height));
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
}

TEST(ScreenManagerResolutions, AntiAliasingSamplesWithinTheMemoryBudget)
{
    struct Case
    {
        float memoryMB;
        bool allowed;
        int width, height, color, resolve, depth, requested, expected;
    };
    const Case cases[] = {
        // Budget capped at 262144 KB; 8 samples need 137700 KB.
        {1024.0f, true, 1920, 1080, 4, 4, 4, 8, 8},
        // 2 GB: half the memory would allow 16 samples (267300 KB), the cap of 262144 KB only 8.
        {2048.0f, true, 1920, 1080, 4, 4, 4, 16, 8},
        // Budget 65536 KB (half the memory): 8 (137700) and 4 (72900) exceed it, 2 (40500) fits.
        {128.0f, true, 1920, 1080, 4, 4, 4, 8, 2},
        {1024.0f, true, 1920, 1080, 4, 4, 4, 1, 0},
        {1024.0f, true, 1920, 1080, 4, 4, 4, 0, 0},
        {1024.0f, false, 640, 480, 4, 4, 4, 8, 0},
        // 16 MB: the budget is 0, nothing fits, halving ends at 1, which answers 0.
        {16.0f, true, 640, 480, 4, 4, 4, 8, 0},
        // A large window times many samples stays exact (beyond 32-bit products).
        {1024.0f, true, 122880, 69120, 4, 4, 4, 16, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GetAntiAliasingSamplesForMemory(c.memoryMB, c.allowed, c.width, c.height, c.color,
                                                              c.resolve, c.depth, c.requested))
            << c.memoryMB << " " << c.requested;
}

TEST(ScreenManagerResolutions, AntiAliasingSamplesReadTheCapsAndTheVRDevice)
{
    GraphicsCaps* caps = GetGraphicsCaps();
    ASSERT_NE(nullptr, caps);
    const GraphicsCaps saved = *caps;
    caps->videoMemoryMB = 128.0f;
    caps->hasMultiSample = true;
    EXPECT_EQ(2, GetAntiAliasingSamplesForMemory(1920, 1080, 4, 4, 4, 8));
    ActiveVRDevice vr;
    SetVRInterface(&vr);
    EXPECT_EQ(0, GetAntiAliasingSamplesForMemory(1920, 1080, 4, 4, 4, 8));
    SetVRInterface(nullptr);
    caps->hasMultiSample = false;
    EXPECT_EQ(0, GetAntiAliasingSamplesForMemory(1920, 1080, 4, 4, 4, 8));
    caps->videoMemoryMB = saved.videoMemoryMB;
    caps->hasMultiSample = saved.hasMultiSample;
}

TEST(ScreenManagerBase, InstalledManagerIsTheOneBothGettersAnswer)
{
    RecordingScreen screen;
    SetScreenManager(&screen);
    EXPECT_EQ(&screen, GetScreenManager());
    EXPECT_EQ(&screen, GetScreenManagerIfAny());
    SetScreenManager(nullptr);
    EXPECT_EQ(nullptr, GetScreenManagerIfAny());
}
