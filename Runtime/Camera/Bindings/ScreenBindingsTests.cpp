#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Screen/ScreenManager.h"

#include <gtest/gtest.h>

#include <string>

using namespace ObjectBindingTestSupport;

namespace
{
// A screen of fixed answers where the platform gives them; the rest is the base's own state.
class FixedScreen final : public ScreenManager
{
public:
    int GetWidth() const override { return 1280; }
    int GetHeight() const override { return 720; }
    bool IsFullscreen() const override { return fullscreen; }
    ResolutionList GetResolutions(int, int) const override { return {{640, 480, 60}, {1024, 768, 60}, {1920, 1080, 60}}; }
    Resolution GetCurrentResolution() const override { return {1920, 1080, 60}; }

    bool fullscreen = true;
};

class ScreenBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        m_Previous = GetScreenManagerIfAny();
        SetScreenManager(&m_Screen);
    }
    void TearDown() override
    {
        SetScreenManager(m_Previous);
        ObjectBindingTest::TearDown();
    }

    static std::string Describe() { return CallTestString("ScreenBindingScripts", "Describe", 0, [](ManagedArgumentList&) {}); }
    static void SetFullScreen(bool fullscreen)
    {
        CallTestStatic("ScreenBindingScripts", "SetFullScreen", 1, [=](ManagedArgumentList& a) { a.AddBoolean(fullscreen); });
    }
    std::string Pending() const
    {
        return std::to_string(m_Screen.GetPendingWidth()) + " " + std::to_string(m_Screen.GetPendingHeight()) + " " +
               std::to_string(m_Screen.GetPendingFullscreen()) + " " + std::to_string(m_Screen.GetPendingRefreshRate());
    }

    FixedScreen m_Screen;
    ScreenManager* m_Previous = nullptr;
};

TEST_F(ScreenBindingsTest, TheGettersAnswerTheScreenManagersStateAndTheResolutionsInListOrder)
{
    EXPECT_EQ("1280x720 fullscreen=1 dpi=0 orientation=1 sleep=-1 current=1920x1080@60 rotate=0000 "
              "resolutions=640x480@60;1024x768@60;1920x1080@60;",
              Describe());
    SetScreenManager(nullptr);
    EXPECT_EQ("0x0 fullscreen=0 dpi=0 orientation=1 sleep=-1 current=0x0@0 rotate=0000 resolutions=", Describe());
}

// A request is recorded, not applied: the size stays until the player loop applies it.
TEST_F(ScreenBindingsTest, SetResolutionRecordsTheRequestAndTheSizeStaysUntilItIsApplied)
{
    CallTestStatic("ScreenBindingScripts", "SetResolution", 4, [](ManagedArgumentList& a) {
        a.AddInt(800);
        a.AddInt(600);
        a.AddBoolean(false);
        a.AddInt(60);
    });
    EXPECT_EQ("800 600 0 60", Pending());
    EXPECT_EQ(0u, Describe().rfind("1280x720 ", 0));
    // Without a rate the request leaves it to the screen: 0.
    CallTestStatic("ScreenBindingScripts", "SetResolutionWithoutRate", 3, [](ManagedArgumentList& a) {
        a.AddInt(1024);
        a.AddInt(768);
        a.AddBoolean(true);
    });
    EXPECT_EQ("1024 768 1 0", Pending());
}

// The fullscreen switch compares with the pending wish when there is one, else with the screen.
TEST_F(ScreenBindingsTest, TheFullscreenSwitchRecordsOnlyAChange)
{
    SetFullScreen(true);
    EXPECT_EQ("-1 -1 -1 -1", Pending());
    SetFullScreen(false);
    EXPECT_EQ("-1 -1 0 -1", Pending());
    SetFullScreen(false);
    EXPECT_EQ("-1 -1 0 -1", Pending());
    SetFullScreen(true);
    EXPECT_EQ("-1 -1 1 -1", Pending());
}

// Each autorotation setter changes its own bit; orientation requests and the sleep timeout change
// nothing the getters answer on this platform.
TEST_F(ScreenBindingsTest, AutorotationSettersChangeTheirOwnBitAndOrientationAndSleepStay)
{
    const uint32_t bits[] = {kAutorotatePortrait, kAutorotatePortraitUpsideDown, kAutorotateLandscapeLeft,
                             kAutorotateLandscapeRight};
    for (int which = 0; which < 4; ++which)
    {
        SCOPED_TRACE(which);
        CallTestStatic("ScreenBindingScripts", "SetAutorotation", 2, [=](ManagedArgumentList& a) {
            a.AddInt(which);
            a.AddBoolean(true);
        });
        EXPECT_EQ(bits[which], m_Screen.GetAllowedOrientations());
        CallTestStatic("ScreenBindingScripts", "SetAutorotation", 2, [=](ManagedArgumentList& a) {
            a.AddInt(which);
            a.AddBoolean(false);
        });
        EXPECT_EQ(0u, m_Screen.GetAllowedOrientations());
    }
    CallTestStatic("ScreenBindingScripts", "SetAutorotation", 2, [](ManagedArgumentList& a) {
        a.AddInt(2);
        a.AddBoolean(true);
    });
    EXPECT_NE(std::string::npos, Describe().find(" rotate=0010 "));

    CallTestStatic("ScreenBindingScripts", "SetOrientation", 1, [](ManagedArgumentList& a) { a.AddInt(3); });
    EXPECT_EQ(3, m_Screen.GetRequestedOrientation());
    CallTestStatic("ScreenBindingScripts", "SetSleepTimeout", 1, [](ManagedArgumentList& a) { a.AddInt(30); });
    EXPECT_NE(std::string::npos, Describe().find(" orientation=1 sleep=-1 "));
}
} // namespace
