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
bool ZanthConnectSettings_Get_Custom_PropTestMode();
void ZanthConnectSettings_Set_Custom_PropTestMode(uint8_t value);
bool ZanthAdsSettings_Get_Custom_PropEnabled();
void ZanthAdsSettings_Set_Custom_PropEnabled(uint8_t value);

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

// A script's bool arrives as a byte: 0 turns a switch off, any other byte turns it on.
TEST(ConnectSettingsBindings, ASwitchIsOffForAZeroByteAndOnForAnyOther)
{
    ZanthConnectSettings* settings = NewManager<ZanthConnectSettings>(g_ZanthConnectSettingsClassRecord);
    ASSERT_NE(nullptr, settings);
    SetGlobalManager(kZanthConnectSettingsSlot, settings);
    const struct
    {
        const char* name;
        void (*set)(uint8_t);
        bool (*get)();
    } switches[] = {
        {"enabled", &ZanthConnectSettings_Set_Custom_PropEnabled, &ZanthConnectSettings_Get_Custom_PropEnabled},
        {"test mode", &ZanthConnectSettings_Set_Custom_PropTestMode, &ZanthConnectSettings_Get_Custom_PropTestMode},
        {"ads enabled", &ZanthAdsSettings_Set_Custom_PropEnabled, &ZanthAdsSettings_Get_Custom_PropEnabled},
    };
    for (const auto& s : switches)
    {
        for (uint8_t byte : {1, 0, 2, 0, 255})
        {
            s.set(byte);
            EXPECT_EQ(byte != 0, s.get()) << s.name << " set to " << int(byte);
        }
    }
    SetGlobalManager(kZanthConnectSettingsSlot, nullptr);
    DestroyObjectNow(settings);
}
} // namespace
