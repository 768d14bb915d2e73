// The natives of area 84: ZanthEngine.RemoteSettings, ZanthEngine.Connect.ZanthConnectSettings and
// ZanthEngine.Connect.ZanthAdsSettings. A project without connect settings answers the defaults
// (false, empty texts, "Invalid Game Id") and its setters change nothing. The remote settings are
// those of the analytics session service, made on first use. Main thread.
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Web/Services/Analytics/AnalyticsSessionService.h"
#include "Runtime/Web/Services/Connect/ZanthConnectSettings.h"

#include <cstdint>
#include <string>

namespace
{
const char kInvalidGameId[] = "Invalid Game Id";

std::string TextOf(ScriptingObject* text)
{
    return text != nullptr ? ScriptingStringToUtf8(text) : std::string();
}

RemoteSettingsStore& RemoteSettings()
{
    return GetAnalyticsSessionService().GetRemoteSettings();
}

ZanthAdsSettings* AdsSettings()
{
    ZanthConnectSettings* settings = GetZanthConnectSettingsPtr();
    return settings != nullptr ? &settings->m_ZanthAdsSettings : nullptr;
}
} // namespace

int32_t RemoteSettings_CUSTOM_GetInt(ScriptingObject* key, int32_t defaultValue)
{
    return RemoteSettings().GetInt(TextOf(key), defaultValue);
}

float RemoteSettings_CUSTOM_GetFloat(ScriptingObject* key, float defaultValue)
{
    return RemoteSettings().GetFloat(TextOf(key), defaultValue);
}

ScriptingObject* RemoteSettings_CUSTOM_GetString(ScriptingObject* key, ScriptingObject* defaultValue)
{
    return ScriptingStringNewFromStdString(RemoteSettings().GetString(TextOf(key), TextOf(defaultValue)));
}

bool RemoteSettings_CUSTOM_GetBool(ScriptingObject* key, uint8_t defaultValue)
{
    return RemoteSettings().GetBool(TextOf(key), defaultValue != 0);
}

bool RemoteSettings_CUSTOM_HasKey(ScriptingObject* key)
{
    return RemoteSettings().HasKey(TextOf(key));
}

bool ZanthConnectSettings_Get_Custom_PropEnabled()
{
    const ZanthConnectSettings* settings = GetZanthConnectSettingsPtr();
    return settings != nullptr && settings->m_Enabled;
}

void ZanthConnectSettings_Set_Custom_PropEnabled(uint8_t value)
{
    if (ZanthConnectSettings* settings = GetZanthConnectSettingsPtr())
        settings->SetEnabled(value != 0);
}

bool ZanthConnectSettings_Get_Custom_PropTestMode()
{
    const ZanthConnectSettings* settings = GetZanthConnectSettingsPtr();
    return settings != nullptr && settings->m_TestMode;
}

void ZanthConnectSettings_Set_Custom_PropTestMode(uint8_t value)
{
    if (ZanthConnectSettings* settings = GetZanthConnectSettingsPtr())
        settings->SetTestMode(value != 0);
}

ScriptingObject* ZanthConnectSettings_Get_Custom_PropTestEventUrl()
{
    const ZanthConnectSettings* settings = GetZanthConnectSettingsPtr();
    return ScriptingStringNew(settings != nullptr ? settings->m_TestEventUrl.c_str() : "");
}

void ZanthConnectSettings_Set_Custom_PropTestEventUrl(ScriptingObject* value)
{
    if (ZanthConnectSettings* settings = GetZanthConnectSettingsPtr())
        settings->SetTestEventUrl(TextOf(value));
}

ScriptingObject* ZanthConnectSettings_Get_Custom_PropTestConfigUrl()
{
    const ZanthConnectSettings* settings = GetZanthConnectSettingsPtr();
    return ScriptingStringNew(settings != nullptr ? settings->m_TestConfigUrl.c_str() : "");
}

void ZanthConnectSettings_Set_Custom_PropTestConfigUrl(ScriptingObject* value)
{
    if (ZanthConnectSettings* settings = GetZanthConnectSettingsPtr())
        settings->SetTestConfigUrl(TextOf(value));
}

bool ZanthAdsSettings_Get_Custom_PropEnabled()
{
    const ZanthAdsSettings* ads = AdsSettings();
    return ads != nullptr && ads->m_Enabled;
}

void ZanthAdsSettings_Set_Custom_PropEnabled(uint8_t value)
{
    if (ZanthAdsSettings* ads = AdsSettings())
        ads->SetEnabled(value != 0);
}

bool ZanthAdsSettings_CUSTOM_IsPlatformEnabled(int32_t platform)
{
    const ZanthAdsSettings* ads = AdsSettings();
    return ads != nullptr && ads->IsPlatformEnabled(platform);
}

void ZanthAdsSettings_CUSTOM_SetPlatformEnabled(int32_t platform, uint8_t value)
{
    if (ZanthAdsSettings* ads = AdsSettings())
        ads->SetPlatformEnabled(platform, value != 0);
}

bool ZanthAdsSettings_Get_Custom_PropInitializeOnStartup()
{
    const ZanthAdsSettings* ads = AdsSettings();
    return ads != nullptr && ads->m_InitializeOnStartup;
}

void ZanthAdsSettings_Set_Custom_PropInitializeOnStartup(uint8_t value)
{
    if (ZanthAdsSettings* ads = AdsSettings())
        ads->m_InitializeOnStartup = value != 0;
}

bool ZanthAdsSettings_Get_Custom_PropTestMode()
{
    const ZanthAdsSettings* ads = AdsSettings();
    return ads != nullptr && ads->m_TestMode;
}

void ZanthAdsSettings_Set_Custom_PropTestMode(uint8_t value)
{
    if (ZanthAdsSettings* ads = AdsSettings())
        ads->m_TestMode = value != 0;
}

ScriptingObject* ZanthAdsSettings_CUSTOM_GetGameId(int32_t platform)
{
    const ZanthAdsSettings* ads = AdsSettings();
    return ads != nullptr ? ScriptingStringNewFromStdString(ads->GetGameId(platform)) : ScriptingStringNew(kInvalidGameId);
}

void ZanthAdsSettings_CUSTOM_SetGameId(int32_t platform, ScriptingObject* gameId)
{
    if (ZanthAdsSettings* ads = AdsSettings())
        ads->SetGameId(platform, TextOf(gameId));
}
