#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/Web/Services/Connect/ZanthConnectSettings.h"
#include "Runtime/Web/Services/Testing/ConnectTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

bool ZanthConnectSettings_Get_Custom_PropEnabled();
void ZanthConnectSettings_Set_Custom_PropEnabled(uint8_t value);
bool ZanthAdsSettings_CUSTOM_IsPlatformEnabled(int32_t platform);
void ZanthAdsSettings_CUSTOM_SetPlatformEnabled(int32_t platform, uint8_t value);
bool ZanthAdsSettings_Get_Custom_PropInitializeOnStartup();

namespace
{
using namespace ProjectSettingsTestFixtures;

TEST(ConnectSettingsBindings, WithoutConnectSettingsGettersAnswerDefaultsAndSettersDoNothing)
{
    ASSERT_EQ(nullptr, GetZanthConnectSettingsPtr());
    ZanthConnectSettings_Set_Custom_PropEnabled(1);
    ZanthAdsSettings_CUSTOM_SetPlatformEnabled(3, 1);
    EXPECT_FALSE(ZanthConnectSettings_Get_Custom_PropEnabled());
    EXPECT_FALSE(ZanthAdsSettings_CUSTOM_IsPlatformEnabled(3));
    EXPECT_FALSE(ZanthAdsSettings_Get_Custom_PropInitializeOnStartup());
}

TEST(ConnectSettingsBindings, TheBindingsReadAndWriteTheSettingsInSlotTwentyTwo)
{
    ZanthConnectSettings* settings = NewManager<ZanthConnectSettings>(g_ZanthConnectSettingsClassRecord);
    ASSERT_NE(nullptr, settings);
    SetGlobalManager(kZanthConnectSettingsSlot, settings);
    ZanthConnectSettings_Set_Custom_PropEnabled(2);
    EXPECT_TRUE(settings->m_Enabled);
    EXPECT_TRUE(ZanthConnectSettings_Get_Custom_PropEnabled());
    ZanthAdsSettings_CUSTOM_SetPlatformEnabled(43, 0);
    EXPECT_FALSE(ZanthAdsSettings_CUSTOM_IsPlatformEnabled(11));
    EXPECT_TRUE(ZanthAdsSettings_Get_Custom_PropInitializeOnStartup());
    SetGlobalManager(kZanthConnectSettingsSlot, nullptr);
    DestroyObjectNow(settings);
}
} // namespace
