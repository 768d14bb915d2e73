#include "Runtime/Web/Services/Connect/ZanthConnectSettings.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Platform/Linux/PlayerPrefs.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Web/Services/Analytics/AnalyticsValues.h"

constinit ClassRecord g_ZanthConnectSettingsClassRecord = {
    nullptr, nullptr, "[UNREGISTERED]", "", -1, -1, kClassRecordUnnumbered, 0, false, false, false, false, false};
constinit ClassRecord g_ZanthAdsManagerClassRecord = {
    nullptr, nullptr, "[UNREGISTERED]", "", -1, -1, kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace
{
const char kCloudUserIdKey[] = "zanth.cloud_userid";
// Earlier players stored this when they had no id yet: it names no device.
const char kAllZeroUserId[] = "00000000000000000000000000000000";
const char kInvalidGameId[] = "Invalid Game Id";
const char kGetGameIdUnsupported[] = "Error: Trying to get gameId on unsupported platform";
const char kSetGameIdUnsupported[] = "Error: Trying to set gameId on unsupported platform";
} // namespace

template<class TransferFunction>
void CrashReportingSettings::Transfer(TransferFunction& transfer)
{
    // The URL is stored before the flag.
    transfer.Transfer(m_EventUrl, "m_EventUrl");
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Align();
}

template<class TransferFunction>
void ZanthPurchasingSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
}

template<class TransferFunction>
void ZanthAnalyticsSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
    transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
    transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
    transfer.Align();
}

template<class TransferFunction>
void ZanthAdsSettings::Transfer(TransferFunction& transfer)
{
    // The three flags are stored before the platform bits.
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
    transfer.Transfer(m_EnabledPlatforms, "m_EnabledPlatforms");
    transfer.Transfer(m_IosGameId, "m_IosGameId");
    transfer.Transfer(m_AndroidGameId, "m_AndroidGameId");
}

void ZanthAdsSettings::Reset()
{
    m_Enabled = false;
    m_EnabledPlatforms = 0xFFFFFFFFu;
    m_InitializeOnStartup = true;
    m_TestMode = false;
    m_IosGameId = InlineString();
    m_AndroidGameId = InlineString();
}

bool ZanthAdsSettings::IsPlatformEnabled(int32_t platform) const
{
    return (m_EnabledPlatforms & (1u << (static_cast<uint32_t>(platform) & 31u))) != 0;
}

void ZanthAdsSettings::SetPlatformEnabled(int32_t platform, bool enabled)
{
    const uint32_t bit = 1u << (static_cast<uint32_t>(platform) & 31u);
    m_EnabledPlatforms = enabled ? (m_EnabledPlatforms | bit) : (m_EnabledPlatforms & ~bit);
}

std::string ZanthAdsSettings::GetGameId(int32_t platform) const
{
    if (platform == kIosPlatform)
        return m_IosGameId.c_str();
    if (platform == kAndroidPlatform)
        return m_AndroidGameId.c_str();
    EmitLogMessage(kGetGameIdUnsupported, 0, "", 0, kLogModeError, 0, 0, 0);
    return kInvalidGameId;
}

void ZanthAdsSettings::SetGameId(int32_t platform, const std::string& gameId)
{
    if (platform == kIosPlatform)
        m_IosGameId = gameId.c_str();
    else if (platform == kAndroidPlatform)
        m_AndroidGameId = gameId.c_str();
    else
        EmitLogMessage(kSetGameIdUnsupported, 0, "", 0, kLogModeError, 0, 0, 0);
}

ZanthConnectSettings::ZanthConnectSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    AddServiceSettings(&m_CrashReportingSettings);
    AddServiceSettings(&m_ZanthPurchasingSettings);
    AddServiceSettings(&m_ZanthAnalyticsSettings);
    AddServiceSettings(&m_ZanthAdsSettings);
}

ZanthConnectSettings::~ZanthConnectSettings() = default;

const ClassRecord* ZanthConnectSettings::GetClassRecord() const
{
    return &g_ZanthConnectSettingsClassRecord;
}

void ZanthConnectSettings::ResetToDefaults()
{
    m_Enabled = false;
    m_TestMode = false;
    for (int32_t i = 0; i < m_ServiceSettingsCount; ++i)
        m_ServiceSettings[i]->Reset();
}

void ZanthConnectSettings::AddServiceSettings(ConnectServiceSettings* settings)
{
    if (m_ServiceSettingsCount >= kServiceCount)
        return;
    m_ServiceSettings[m_ServiceSettingsCount++] = settings;
    settings->SetOwner(this);
}

std::string ZanthConnectSettings::GetCloudUserId()
{
    if (!m_CloudUserId.empty())
        return m_CloudUserId;
    m_CloudUserId = PlayerPrefs::GetString(kCloudUserIdKey, "");
    if (!m_CloudUserId.empty() && m_CloudUserId != kAllZeroUserId)
        return m_CloudUserId;
    m_CloudUserId = ReadLegacyAnalyticsUserId();
    if (!m_CloudUserId.empty())
    {
        PlayerPrefs::SetString(kCloudUserIdKey, m_CloudUserId);
        return m_CloudUserId;
    }
    GUID guid;
    CreateRandomGUID(guid);
    m_CloudUserId = GUIDToString(guid);
    PlayerPrefs::SetString(kCloudUserIdKey, m_CloudUserId);
    PlayerPrefs::Sync();
    return m_CloudUserId;
}

template<class TransferFunction>
void ZanthConnectSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
    transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
    transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
    transfer.Align();
    transfer.Transfer(m_CrashReportingSettings, "CrashReportingSettings");
    transfer.Transfer(m_ZanthPurchasingSettings, "ZanthPurchasingSettings");
    transfer.Transfer(m_ZanthAnalyticsSettings, "ZanthAnalyticsSettings");
    transfer.Transfer(m_ZanthAdsSettings, "ZanthAdsSettings");
}

IMPLEMENT_OBJECT_SERIALIZE(ZanthConnectSettings);

const ClassRecord* ZanthAdsManager::GetClassRecord() const
{
    return &g_ZanthAdsManagerClassRecord;
}

template<class TransferFunction>
void ZanthAdsManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(ZanthAdsManager);

ZanthConnectSettings& GetZanthConnectSettings()
{
    return *static_cast<ZanthConnectSettings*>(GetGlobalManager(kZanthConnectSettingsSlot));
}

ZanthConnectSettings* GetZanthConnectSettingsPtr()
{
    return static_cast<ZanthConnectSettings*>(GetGlobalManagerOrNull(kZanthConnectSettingsSlot));
}

CrashReportingSettings& GetCrashReportingSettings()
{
    return GetZanthConnectSettings().m_CrashReportingSettings;
}

ZanthPurchasingSettings& GetZanthPurchasingSettings()
{
    return GetZanthConnectSettings().m_ZanthPurchasingSettings;
}

ZanthAnalyticsSettings& GetZanthAnalyticsSettings()
{
    return GetZanthConnectSettings().m_ZanthAnalyticsSettings;
}

ZanthAdsSettings& GetZanthAdsSettings()
{
    return GetZanthConnectSettings().m_ZanthAdsSettings;
}

void RegisterConnectSettingsClasses(TypeRegistry& registry)
{
    if (registry.FindByID(ZanthAdsManager::kClassID) == nullptr)
        RegisterClass(registry, ClassRegistration{&g_GlobalGameManagerClassRecord, &ObjectFactory<ZanthAdsManager>,
                                                  "ZanthAdsManager", "", ZanthAdsManager::kClassID,
                                                  static_cast<int32_t>(sizeof(ZanthAdsManager)),
                                                  kClassRecordUnnumbered, 0, false, false, false, false, false,
                                                  &g_ZanthAdsManagerClassRecord, nullptr, nullptr, nullptr});
    if (registry.FindByID(ZanthConnectSettings::kClassID) == nullptr)
        RegisterClass(registry,
                      ClassRegistration{&g_GlobalGameManagerClassRecord, &ObjectFactory<ZanthConnectSettings>,
                                        "ZanthConnectSettings", "", ZanthConnectSettings::kClassID,
                                        static_cast<int32_t>(sizeof(ZanthConnectSettings)), kClassRecordUnnumbered, 0,
                                        false, false, false, false, false, &g_ZanthConnectSettingsClassRecord, nullptr,
                                        nullptr, nullptr});
}
