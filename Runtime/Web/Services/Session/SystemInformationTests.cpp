#include "Runtime/Web/Services/Session/SystemInformation.h"

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestSupport.h"
#include "Runtime/Screen/ScreenManager.h"

#include "Runtime/Platform/Linux/PlayerPrefs.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(SystemInformation, TheDriverTextIsCutOnlyFromPositionTwoOn)
{
    const struct
    {
        const char* version;
        const char* driver;
        const char* expected;
    } cases[] = {{"4.5 (Core Profile) Mesa 22.3.6", "Mesa 22.3.6", "4.5 (Core Profile)"},
                 {"Mesa 1 rest", "Mesa 1", "Mesa 1 rest"},
                 {"xMesa 1", "Mesa 1", "xMesa 1"},
                 {"ab-DRV", "DRV", "ab"},
                 {"ab-DRVtail", "DRV", "abtail"},
                 {"short", "much longer text", "short"},
                 {"4.5", "", "4.5"},
                 {"4.5 other", "absent", "4.5 other"}};
    for (const auto& entry : cases)
        EXPECT_EQ(entry.expected, GraphicsVersionWithoutDriver(entry.version, entry.driver)) << entry.version;
}

TEST(SystemInformation, PlatformFactsAndBitWordsHoldTheirFixedBits)
{
    EXPECT_EQ(13, GetPlatformIdNumber());
    EXPECT_EQ("LinuxPlayer", GetPlatformNameText());
    EXPECT_FALSE(IsAndroidPlayer());
    EXPECT_TRUE(IsAnalyticsPlatform());
    EXPECT_EQ("5.5.2xf1Linux", GetEngineVersionText());
    EXPECT_EQ("PC", GetDeviceModelText());
    EXPECT_EQ(0u, GetSensorBits());
    EXPECT_EQ(1u, GetTextureFormatBits() & 1u);
    EXPECT_EQ(1u, GetRenderTextureFormatBits() & 1u);
    EXPECT_EQ((1u << 0) | (1u << 14), GetGraphicsFeatureBits() & ((1u << 0) | (1u << 14)));
    EXPECT_NE(0u, GetSystemFeatureBits() & (1u << 6));
    // x86-64 always has SSE2.
    EXPECT_NE(0u, GetSystemFeatureBits() & (1u << 7));
    EXPECT_EQ(0, GetGraphicsDeviceTypeValue());
    const char* const modes[] = {"", "store", "dev_release", "adhoc", "enterprise", "editor", ""};
    for (int mode = 0; mode <= 6; ++mode)
        EXPECT_EQ(modes[mode], GetAppInstallModeText(mode)) << mode;
}

TEST(SystemInformation, SixtyFourBitPreferencesKeepEveryBitAndNonNumbersReadZero)
{
    PlayerPrefs::DeleteAll();
    EXPECT_EQ(0x123456789ABCDEF0ull, GetPrefUInt64("missing", 0x123456789ABCDEF0ull));
    SetPrefUInt64("big", 18446744073709551615ull);
    EXPECT_EQ("18446744073709551615", PlayerPrefs::GetString("big"));
    EXPECT_EQ(18446744073709551615ull, GetPrefUInt64("big", 0));
    for (const char* text : {"abc", "", "-5", " 7"})
    {
        PlayerPrefs::SetString("odd", text);
        EXPECT_EQ(0u, GetPrefUInt64("odd", 99)) << text;
    }
    PlayerPrefs::SetString("odd", "42abc");
    EXPECT_EQ(42u, GetPrefUInt64("odd", 0));
    SetPrefInt("i", -3);
    EXPECT_EQ(-3, GetPrefInt("i", 0));
    SetPrefString("s", "t");
    EXPECT_EQ("t", GetPrefString("s", "d"));
    EXPECT_EQ("d", GetPrefString("none", "d"));
    PlayerPrefs::DeleteAll();
}
class FixedDpiScreen : public ScreenManager
{
public:
    float GetDPI() const override { return 96.7f; }
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
};

TEST(SystemInformation, TheScreenSizeIsTheDefaultRootWindowsAndTheDpiTheScreenManagers)
{
    ScreenManager* before = GetScreenManagerIfAny();
    SetScreenManager(nullptr);
    EXPECT_EQ(0, GetScreenDpi());
    FixedDpiScreen screen;
    SetScreenManager(&screen);
    EXPECT_EQ(96, GetScreenDpi());
    SetScreenManager(before);

    const char* display = getenv("DISPLAY");
    const std::string saved = display != nullptr ? display : "";
    setenv("DISPLAY", ":65531", 1);
    EXPECT_EQ("", GetScreenSizeText());
    XvfbServer server("640x480x24");
    if (server.Available())
    {
        setenv("DISPLAY", server.Name().c_str(), 1);
        EXPECT_EQ("640 x 480", GetScreenSizeText());
    }
    if (display != nullptr)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
}
} // namespace
