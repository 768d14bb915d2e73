#include "Runtime/Player/Application/PlatformApplicationInfo.h"

#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"

#include <gtest/gtest.h>

using namespace ProjectSettingsTestFixtures;

namespace
{
TEST(PlatformApplicationInfo, LinuxHasNoSandboxNorInstallerAndTheBundleComesFromThePlayerSettings)
{
    PlatformApplicationInfo& info = GetPlatformApplicationInfo();
    EXPECT_EQ(&info, &GetPlatformApplicationInfo());
    EXPECT_EQ(0, info.GetSandboxType());
    EXPECT_EQ(0, info.GetInstallMode());
    EXPECT_TRUE(info.GetInstallerName().empty());
    EXPECT_TRUE(info.GetBundleIdentifier().empty());
    EXPECT_TRUE(info.GetVersion().empty());

    PlayerSettings* settings = NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
    settings->ResetToDefaults();
    settings->bundleVersion = "2.4.1";
    SetGlobalManager(kPlayerSettingsSlot, settings);
    EXPECT_STREQ("com.Company.ProductName", info.GetBundleIdentifier().c_str());
    EXPECT_STREQ("2.4.1", info.GetVersion().c_str());
    // Copies: a later change of the settings does not reach an answer already given.
    InlineString version = info.GetVersion();
    settings->bundleVersion = "3.0";
    EXPECT_STREQ("2.4.1", version.c_str());
    SetGlobalManager(kPlayerSettingsSlot, nullptr);
    DestroyObjectNow(settings);
}
}
