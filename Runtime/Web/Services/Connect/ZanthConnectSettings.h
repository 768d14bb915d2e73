#pragma once
// The connected services' project settings: ZanthConnectSettings (class 310, global manager slot
// 22) with its master switch, test mode and test URLs and its four service records, and the empty
// ZanthAdsManager (class 292, slot 17), which only fills its slot. Both load from
// "globalgamemanagers". The settings also resolve the per-device cloud user id once per run.
// Main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/InlineString.h"

#include <cstdint>
#include <string>

class TypeRegistry;
class ZanthConnectSettings;

extern ClassRecord g_ZanthConnectSettingsClassRecord;
extern ClassRecord g_ZanthAdsManagerClassRecord;

// The common base of the four service records; the owner is set when the settings adopt the record.
class ConnectServiceSettings
{
public:
    virtual ~ConnectServiceSettings() = default;
    virtual void SetOwner(ZanthConnectSettings* owner) { m_Owner = owner; }
    virtual void Reset() {}
    virtual void OnOwnerChanged() {}

    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    ZanthConnectSettings* m_Owner = nullptr;
    bool m_Enabled = false;
};

class CrashReportingSettings : public ConnectServiceSettings
{
public:
    static const char* GetTypeName() { return "CrashReportingSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The URL survives a reset: it belongs to the project, not to the switch.
    void Reset() override { m_Enabled = false; }

    InlineString m_EventUrl;
};

class ZanthPurchasingSettings : public ConnectServiceSettings
{
public:
    static const char* GetTypeName() { return "ZanthPurchasingSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Reset() override
    {
        m_Enabled = false;
        m_TestMode = false;
    }

    bool m_TestMode = false;
};

class ZanthAnalyticsSettings : public ConnectServiceSettings
{
public:
    static const char* GetTypeName() { return "ZanthAnalyticsSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Reset() override
    {
        m_Enabled = false;
        m_InitializeOnStartup = true;
        m_TestMode = false;
    }

    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    InlineString m_TestEventUrl;
    InlineString m_TestConfigUrl;
};

class ZanthAdsSettings : public ConnectServiceSettings
{
public:
    enum { kIosPlatform = 8, kAndroidPlatform = 11 };

    static const char* GetTypeName() { return "ZanthAdsSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Reset() override;

    bool IsPlatformEnabled(int32_t platform) const;
    void SetPlatformEnabled(int32_t platform, bool enabled);
    // The game id of platform 8 or 11; any other platform logs an error and answers
    // "Invalid Game Id", or stores nothing.
    std::string GetGameId(int32_t platform) const;
    void SetGameId(int32_t platform, const std::string& gameId);

    uint32_t m_EnabledPlatforms = 0xFFFFFFFFu;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    InlineString m_IosGameId;
    InlineString m_AndroidGameId;
};

class ZanthConnectSettings : public GlobalGameManager
{
public:
    enum { kClassID = 310, kServiceCount = 4 };

    ZanthConnectSettings(MemoryLabel label, ObjectCreationMode mode);
    ~ZanthConnectSettings() override;
    const ClassRecord* GetClassRecord() const override;
    // Clears the switch and the test mode, then resets every record in list order; the test URLs stay.
    void ResetToDefaults() override;

    void AddServiceSettings(ConnectServiceSettings* settings);

    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    void SetTestMode(bool testMode) { m_TestMode = testMode; }
    void SetTestEventUrl(const std::string& url) { m_TestEventUrl = url.c_str(); }
    void SetTestConfigUrl(const std::string& url) { m_TestConfigUrl = url.c_str(); }

    // The preference "zanth.cloud_userid" when it holds a usable id, else an earlier version's id,
    // else a new random one (stored and the preferences written at once). Resolved once per run.
    std::string GetCloudUserId();

    DECLARE_OBJECT_SERIALIZE();

    CrashReportingSettings m_CrashReportingSettings;
    ZanthPurchasingSettings m_ZanthPurchasingSettings;
    ZanthAnalyticsSettings m_ZanthAnalyticsSettings;
    ZanthAdsSettings m_ZanthAdsSettings;
    // Lets Reset visit every record in the order crash reporting, purchasing, analytics, ads.
    ConnectServiceSettings* m_ServiceSettings[kServiceCount] = {};
    int32_t m_ServiceSettingsCount = 0;
    std::string m_CloudUserId;

    bool m_Enabled = false;
    bool m_TestMode = false;
    InlineString m_TestEventUrl;
    InlineString m_TestConfigUrl;
};

// Holds no data and does no work: registered so that a stored object of its class loads and
// fills slot 17.
class ZanthAdsManager : public GlobalGameManager
{
public:
    enum { kClassID = 292 };

    ZanthAdsManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    const ClassRecord* GetClassRecord() const override;

    DECLARE_OBJECT_SERIALIZE();
};

// Slot 22; GetZanthConnectSettings for callers that run only after the global managers are loaded.
ZanthConnectSettings& GetZanthConnectSettings();
ZanthConnectSettings* GetZanthConnectSettingsPtr();
// The records of the connect settings in slot 22 (which exist while scripts run).
CrashReportingSettings& GetCrashReportingSettings();
ZanthPurchasingSettings& GetZanthPurchasingSettings();
ZanthAnalyticsSettings& GetZanthAnalyticsSettings();
ZanthAdsSettings& GetZanthAdsSettings();

// Classes 292 and 310 with the type registry, when it lacks them.
void RegisterConnectSettingsClasses(TypeRegistry& registry);
