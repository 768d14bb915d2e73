#include "Runtime/Web/Services/Analytics/AnalyticsSessionService.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Web/Services/Cloud/CloudEvent.h"
#include "Runtime/Web/Services/Cloud/CloudWebServicesManager.h"
#include "Runtime/Web/Services/Cloud/QueuedEventList.h"
#include "Runtime/Web/Services/Connect/ZanthConnectSettings.h"
#include "Runtime/Web/Services/Session/SystemInformation.h"

#include <cinttypes>
#include <cstdio>

namespace
{
const char kConfigFileName[] = "config";
const char kValuesFileName[] = "values";
const char kValuesPreference[] = "zanth.analytics_values";
const char kAnalyticsEventPrefix[] = "analytics";

constinit AnalyticsSessionService* g_Service = nullptr;

void RunConfigurationReady(void* service)
{
    static_cast<CloudSessionService*>(service)->OnConfigurationReady();
}

// The first request of a process is asked for on the worker; it runs here, on the main thread,
// where the handler's download list and the preferences live.
void RunFirstConfigurationRequest(void* userData)
{
    CloudSessionService& service = *static_cast<CloudSessionService*>(userData);
    if (service.GetState() == kSessionServiceStopped)
        return;
    service.LoadValues();
    service.RequestConfiguration();
}

void OnSessionNotice(void* service, int state, uint64_t sessionId, uint64_t elapsedMs, bool changed, bool paused)
{
    (void)changed;
    (void)paused;
    static_cast<CloudSessionService*>(service)->OnSessionStateChanged(state, sessionId, elapsedMs);
}

struct Transition
{
    bool taken;
    SessionServiceState entered;
};

Transition ResolveTransition(SessionServiceState current, SessionServiceState requested, bool analyticsEnabled,
                             bool configReceived, bool sessionChanged)
{
    if (current == requested)
        return {false, requested};
    switch (current)
    {
    case kSessionServiceNotStarted:
    case kSessionServiceStopped:
        return {requested == kSessionServiceStarting, requested};
    case kSessionServiceStarting:
        if (requested == kSessionServiceRunning)
            return {true, kSessionServiceAwaitingConfig};
        return {requested != kSessionServiceSuspended, requested};
    case kSessionServiceAwaitingConfig:
        if (requested == kSessionServiceRunning && !analyticsEnabled)
            return {true, kSessionServiceSuspended};
        return {true, requested};
    case kSessionServiceSuspended:
        if (requested == kSessionServiceRunning && !(configReceived && !sessionChanged))
            return {true, kSessionServiceAwaitingConfig};
        return {true, requested};
    case kSessionServiceRunning:
    default:
        return {true, requested};
    }
}
} // namespace

CloudSessionService::CloudSessionService(const char* eventPrefix)
    : m_EventPrefix(eventPrefix), m_SectionRegistry(ConfigSectionRegistry::Create())
{
    // The handler's worker posts to the background worker; it must be made here, on the main
    // thread, before any worker can be the first to ask for it.
    GetBackgroundWorker();
}

CloudSessionService::~CloudSessionService()
{
    {
        Mutex::AutoLock lock(m_PendingLock);
        for (QueuedCloudEvent* record : m_PendingRecords)
            record->Release();
        m_PendingRecords.clear();
    }
    if (m_Handler != nullptr)
    {
        m_Handler->SetListener(nullptr);
        m_Handler->Release();
        m_Handler = nullptr;
    }
    m_SectionRegistry->Release();
}

bool CloudSessionService::OnSessionStateChanged(int32_t sessionState, uint64_t sessionId, uint64_t sessionElapsedMs)
{
    m_SessionChanged = sessionId != m_SessionId;
    m_SessionId = sessionId;
    m_SessionElapsedMs = sessionElapsedMs;
    switch (sessionState)
    {
    case kPlayerSessionStopped:
        return Shutdown();
    case kPlayerSessionPaused:
        return RequestState(kSessionServiceSuspended);
    case kPlayerSessionStarted:
    case kPlayerSessionResumed:
    {
        const SessionServiceState state = GetState();
        if ((state == kSessionServiceNotStarted || state == kSessionServiceStopped) && !StartFromConnectSettings())
            return false;
        // No advertising identifier can be asked for on this platform, so nothing follows the
        // Running request.
        return RequestState(kSessionServiceRunning);
    }
    default:
        return false;
    }
}

bool CloudSessionService::RequestState(SessionServiceState requested)
{
    if (m_TransitionGuard)
        return false;
    m_TransitionGuard = true;
    const Transition transition =
        ResolveTransition(GetState(), requested, m_AnalyticsEnabled, m_ConfigReceived, m_SessionChanged);
    if (!transition.taken)
    {
        m_TransitionGuard = false;
        return false;
    }
    bool entered = true;
    switch (transition.entered)
    {
    case kSessionServiceStarting: EnterStarted(); break;
    case kSessionServiceAwaitingConfig: EnterAwaitingConfig(); break;
    case kSessionServiceRunning: EnterRunning(); break;
    case kSessionServiceSuspended: EnterSuspended(); break;
    case kSessionServiceStopped: EnterStopped(); break;
    default: entered = false; break;
    }
    m_TransitionGuard = false;
    return entered;
}

void CloudSessionService::EnterStarted()
{
    m_State = kSessionServiceStarting;
    m_ConfigReceived = false;
    FillHeaderIdentity();
    m_HasPersistentDataFolder = !GetCloudPersistentDataPath().empty();
    if (m_Handler == nullptr)
    {
        m_Handler = CreateServiceHandler();
        if (m_Handler != nullptr)
            m_Handler->AddRef();
    }
    m_ConnectConfig.Register(*m_SectionRegistry);
    if (m_Handler != nullptr)
    {
        m_Handler->Start(m_AppId, m_StartFlags);
        m_Handler->SetListener(this);
    }
}

void CloudSessionService::EnterAwaitingConfig()
{
    const SessionServiceState previous = m_State.exchange(kSessionServiceAwaitingConfig);
    // A configuration is still on its way.
    if (previous == kSessionServiceSuspended && !m_ConfigReceived)
        return;
    m_ConfigReceived = false;
    if (m_ConfigRequested)
        RequestConfiguration();
    else if (m_Handler != nullptr)
        m_Handler->ReadFileAsync(kConfigFileName);
}

void CloudSessionService::EnterRunning()
{
    m_State = kSessionServiceRunning;
    const bool newSession = m_SessionChanged || m_Header.sessionid != m_SessionId;
    if (newSession)
    {
        if (m_Handler != nullptr)
            m_Handler->ResetDispatchRetry();
        m_Header.sessionid = m_SessionId;
    }
    m_Header.debug_device = IsDebugBuild();
    const GroupingConfig& grouping = m_ConnectConfig.m_Config.session.grouping;
    if (m_Handler != nullptr)
    {
        std::string headerText;
        m_Header.ToJson(headerText);
        m_Handler->StartEventQueue(headerText, static_cast<int32_t>(grouping.max_num_in_queue),
                                   static_cast<int32_t>(grouping.max_timeout_in_sec));
        ConfigureHandler();
    }
    QueueApplicationEvents(newSession);
    WriteValues();
    Mutex::AutoLock lock(m_PendingLock);
    for (QueuedCloudEvent* record : m_PendingRecords)
    {
        if (m_Handler != nullptr)
            m_Handler->QueueEvent(record);
        record->Release();
    }
    m_PendingRecords.clear();
    m_SessionChanged = false;
}

void CloudSessionService::EnterSuspended()
{
    SaveValues();
    m_State = kSessionServiceSuspended;
    if (m_Handler != nullptr)
    {
        m_Handler->Flush();
        m_Handler->PauseEventQueue(true);
    }
}

void CloudSessionService::EnterStopped()
{
    if (GetState() == kSessionServiceRunning)
        SaveValues();
    AppStopEvent stop;
    QueueEvent(stop, m_EventPrefix.c_str(), static_cast<uint32_t>(m_ProtocolVersion), true);
    if (m_Handler != nullptr)
        m_Handler->Flush();
    m_State = kSessionServiceStopped;
    if (m_Handler != nullptr)
    {
        m_Handler->StopEventQueue();
        m_Handler->StopDispatch();
    }
}

void CloudSessionService::OnFileRead(const std::string& fileName, const std::string& content, bool success)
{
    (void)fileName;
    if (GetState() == kSessionServiceStopped)
        return;
    if (success)
        m_SectionRegistry->Dispatch(content);
    if (m_ConfigRequested)
    {
        GetBackgroundWorker().QueueMainThreadCallback(&RunConfigurationReady, this);
        return;
    }
    m_ConfigRequested = true;
    GetBackgroundWorker().QueueMainThreadCallback(&RunFirstConfigurationRequest, this);
}

void CloudSessionService::OnConfigurationReady()
{
    if (GetState() == kSessionServiceStopped)
        return;
    const ConfigValue& config = m_ConnectConfig.m_Config;
    m_AnalyticsEnabled = config.enabled;
    if (!m_AnalyticsEnabled)
    {
        Mutex::AutoLock lock(m_PendingLock);
        for (QueuedCloudEvent* record : m_PendingRecords)
            record->Release();
        m_PendingRecords.clear();
    }
    if (config.protocol_version >= 0)
        m_ProtocolVersion = config.protocol_version;
    m_ConfigReceived = true;
    if (GetState() == kSessionServiceAwaitingConfig && !m_TransitionGuard)
        RequestState(kSessionServiceRunning);
}

void CloudSessionService::OnDownloadFinished(const std::string& fileName, const std::string& etag, bool changed,
                                             int32_t statusCode)
{
    (void)fileName;
    (void)changed;
    (void)statusCode;
    if (GetState() == kSessionServiceStopped)
        return;
    if (!etag.empty() && m_Values != nullptr)
        m_Values->config_etag = etag;
    if (m_Handler != nullptr)
        m_Handler->ReadFileAsync(kConfigFileName);
}

bool CloudSessionService::StartFromConnectSettings()
{
    const ZanthConnectSettings* settings = GetZanthConnectSettingsPtr();
    // The master switch of the connected services gates every start, test mode included.
    if (settings == nullptr || !settings->m_Enabled)
        return false;
    std::string testConfigUrl;
    std::string testEventUrl;
    if (settings->m_TestMode)
    {
        testConfigUrl = settings->m_TestConfigUrl.c_str();
        testEventUrl = settings->m_TestEventUrl.c_str();
    }
    else if (!IsHumanControllingUs())
        return false;
    if (!testConfigUrl.empty())
        m_TestConfigUrl = testConfigUrl;
    if (!testEventUrl.empty())
        m_TestEventUrl = testEventUrl;
    return SetProjectIds(GetCloudProjectIdText(), GetLocalProjectIdText(), 0);
}

bool CloudSessionService::SetProjectIds(const std::string& cloudProjectId, const std::string& localProjectId,
                                        int32_t startFlags)
{
    m_AppId = cloudProjectId.empty() ? "local." + localProjectId : cloudProjectId;
    m_CloudProjectId = cloudProjectId;
    m_LocalProjectId = localProjectId;
    m_StartFlags = startFlags;
    if (!m_TransitionGuard)
        RequestState(kSessionServiceStarting);
    return true;
}

void CloudSessionService::RequestConfiguration()
{
    if (m_TestConfigUrl.empty())
        m_TestConfigUrl = m_ConnectConfig.m_Config.config_end_point;
    const std::string url = m_CloudProjectId.empty() ? m_TestConfigUrl + "/localproject.json"
                                                     : m_TestConfigUrl + "/" + m_AppId + ".json";
    char number[32];
    CloudHeaderMap headers;
    headers["platform"] = m_Header.platform;
    headers["clouduserid"] = m_Header.clouduserid;
    snprintf(number, sizeof(number), "%u", m_Header.platformid);
    headers["platformid"] = number;
    headers["deviceid"] = m_Header.deviceid;
    headers["sdk_ver"] = m_Header.sdk_ver;
    headers["localprojectid"] = m_LocalProjectId;
    headers["appid"] = m_AppId;
    snprintf(number, sizeof(number), "%" PRIu64, m_SessionId);
    headers["sessionid"] = number;
    if (m_Values != nullptr && !m_Values->config_etag.empty())
        headers["If-None-Match"] = m_Values->config_etag;
    if (m_Handler != nullptr)
        m_Handler->DownloadFile(kConfigFileName, url, &headers);
}

bool CloudSessionService::Shutdown()
{
    if (GetState() == kSessionServiceNotStarted || m_Handler == nullptr || m_TransitionGuard)
        return false;
    RequestState(kSessionServiceStopped);
    m_ConnectConfig.Unregister(*m_SectionRegistry);
    m_Handler->SetListener(nullptr);
    m_Handler->Release();
    m_Handler = nullptr;
    return true;
}

bool CloudSessionService::QueueEvent(CloudEvent& event, const char* prefix, uint32_t version, bool immediate)
{
    QueuedCloudEvent* record = QueuedCloudEvent::Create(std::string(), 0);
    event.SetTimestamp(GetCurrentTimeMs());
    event.SerializeInto(*record, version, prefix);
    record->flags = static_cast<int32_t>(event.GetFlags());
    if (static_cast<int32_t>(version) != m_ProtocolVersion)
        record->kind = version == 0 ? 1 : 2;
    return QueueRecord(record, immediate);
}

bool CloudSessionService::QueueRecord(QueuedCloudEvent* record, bool immediate)
{
    if (m_Handler != nullptr && (immediate || GetState() == kSessionServiceRunning))
    {
        const int32_t result = m_Handler->QueueEvent(record);
        record->Release();
        return result != 0;
    }
    Mutex::AutoLock lock(m_PendingLock);
    if (m_PendingRecords.size() >= kMaxPendingRecords)
    {
        m_PendingRecords.front()->Release();
        m_PendingRecords.erase(m_PendingRecords.begin());
    }
    m_PendingRecords.push_back(record);
    return true;
}

size_t CloudSessionService::GetPendingRecordCount()
{
    Mutex::AutoLock lock(m_PendingLock);
    return m_PendingRecords.size();
}

std::string CloudSessionService::GetPendingRecordText(size_t index, int32_t* kind)
{
    Mutex::AutoLock lock(m_PendingLock);
    if (index >= m_PendingRecords.size())
        return std::string();
    if (kind != nullptr)
        *kind = m_PendingRecords[index]->kind;
    return m_PendingRecords[index]->text;
}

void CloudSessionService::LoadValues()
{
    if (m_Values == nullptr)
        return;
    std::string text;
    if (m_HasPersistentDataFolder)
    {
        if (m_Handler != nullptr && m_Handler->ReadFile(kValuesFileName, text) != 0)
            m_Values->FromJsonString(text);
        return;
    }
    text = GetPrefString(kValuesPreference, std::string());
    if (!text.empty())
        m_Values->FromJsonString(text);
}

void CloudSessionService::SaveValues()
{
    SendAppRunning();
    WriteValues();
}

void CloudSessionService::SendAppRunning()
{
    const uint64_t durationS = m_SessionElapsedMs / 1000;
    if (durationS == 0)
        return;
    AppRunningEvent running(static_cast<uint32_t>(durationS), static_cast<uint32_t>(m_FocusDurationMs / 1000),
                            static_cast<uint32_t>(m_PlayDurationMs / 1000),
                            static_cast<uint32_t>(m_UserDurationMs / 1000));
    running.localTimeOffset = GetLocalTimeOffsetMs();
    QueueEvent(running, m_EventPrefix.c_str(), static_cast<uint32_t>(m_ProtocolVersion), false);
}

void CloudSessionService::QueueApplicationEvents(bool newSession)
{
    if (m_Values == nullptr)
        return;
    const bool wasInstalled = m_Values->app_installed;
    const uint32_t version = static_cast<uint32_t>(m_ProtocolVersion);
    if (newSession)
    {
        AppStartEvent start;
        QueueEvent(start, m_EventPrefix.c_str(), version, true);
        if (!wasInstalled)
        {
            AppInstallEvent install;
            install.zanthVersion = GetEngineVersionText();
            install.appVersion = GetAppVersionText();
            QueueEvent(install, m_EventPrefix.c_str(), version, true);
            m_Values->app_installed = true;
        }
    }
    CheckAppVersionAndDeviceInfo(wasInstalled);
}

void CloudSessionService::CheckAppVersionAndDeviceInfo(bool wasInstalled)
{
    const uint32_t version = static_cast<uint32_t>(m_ProtocolVersion);
    DeviceInfoEvent device;
    const uint32_t hash = m_DeviceInfoCache.Update(device, m_Values->app_info_hash);
    if (hash == m_Values->app_info_hash)
        return;
    m_Values->app_info_hash = hash;
    const std::string engineVersion = GetEngineVersionText();
    const std::string appVersion = GetAppVersionText();
    bool versionChanged = false;
    if (wasInstalled)
    {
        AppUpdateEvent update;
        if (engineVersion != m_Values->engine_ver)
        {
            update.zanthVersion = engineVersion;
            versionChanged = true;
        }
        if (appVersion != m_Values->app_ver)
        {
            update.appVersion = appVersion;
            versionChanged = true;
        }
        if (versionChanged)
            QueueEvent(update, m_EventPrefix.c_str(), version, true);
    }
    QueueEvent(device, m_EventPrefix.c_str(), version, true);
    if (!wasInstalled || versionChanged)
    {
        m_Values->engine_ver = engineVersion;
        m_Values->app_ver = appVersion;
    }
}

void CloudSessionService::WriteValues()
{
    if (m_Values == nullptr)
        return;
    std::string text;
    m_Values->ToJsonString(text);
    if (m_HasPersistentDataFolder)
    {
        if (m_Handler != nullptr)
            m_Handler->WriteFile(kValuesFileName, text);
    }
    else
        SetPrefString(kValuesPreference, text);
}

void CloudSessionService::FillHeaderIdentity()
{
    m_Header.appid = m_AppId;
    m_Header.userid = GetCloudUserIdText();
    m_Header.sdk_ver = "u" + GetEngineVersionText();
    m_Header.platform = GetPlatformNameText();
    m_Header.platformid = static_cast<uint32_t>(GetPlatformIdNumber());
    m_Header.localprojectid = m_LocalProjectId;
    m_Header.deviceid = GetDeviceUniqueIdText();
}

void CloudSessionService::ConfigureHandler()
{
    CloudHeaderMap headers;
    if (IsDebugBuild())
        headers["debug_device"] = "true";
    const ConfigValue& config = m_ConnectConfig.m_Config;
    const GroupingConfig& grouping = config.session.grouping;
    m_ServiceConfig.eventsUrl = !m_TestEventUrl.empty() ? m_TestEventUrl : config.events_end_point;
    m_ServiceConfig.eventsUrl2 = !m_TestEventUrl2.empty() ? m_TestEventUrl2 : config.events_new_end_point;
    m_ServiceConfig.bodyFormat = m_ProtocolVersion == 0 ? 1 : 2;
    m_ServiceConfig.maxEventsPerRequest = static_cast<int32_t>(grouping.max_num_in_group);
    m_ServiceConfig.archivedSessionExpirySec = static_cast<int32_t>(grouping.archived_session_expiry_time_in_sec);
    m_ServiceConfig.maxContinuousRequests = static_cast<int32_t>(grouping.max_continuous_request);
    m_ServiceConfig.continuousPauseSec = static_cast<int32_t>(grouping.max_continuous_request_timeout_in_sec);
    m_ServiceConfig.retryIntervalsSec = config.session.dispatch_retry_in_sec;
    m_Handler->Configure(m_ServiceConfig, headers);
}

AnalyticsSessionService::AnalyticsSessionService() : CloudSessionService(kAnalyticsEventPrefix)
{
    m_Values = &m_SessionValues;
    RegisterSessionCallback();
}

AnalyticsSessionService::~AnalyticsSessionService()
{
    UnregisterSessionCallback();
    Shutdown();
}

CloudServiceHandler* AnalyticsSessionService::CreateServiceHandler()
{
    CloudWebServicesManager* manager = GetCloudWebServicesManagerOrNull();
    return manager != nullptr ? manager->GetServiceHandler(kCloudServiceAnalytics) : nullptr;
}

void AnalyticsSessionService::OnAdvertisingIdentifier(const std::string& identifier, bool trackingEnabled,
                                                      const std::string& error)
{
    if (!error.empty() || identifier.empty())
        return;
    DeviceInfoEvent device(identifier, trackingEnabled);
    QueueEvent(device, m_EventPrefix.c_str(), static_cast<uint32_t>(m_ProtocolVersion), false);
}

void AnalyticsSessionService::RegisterSessionCallback()
{
    m_RegisteredForSessions = true;
    GetEngineCallbackLists().analyticsSessionChanged.Register(&OnSessionNotice, static_cast<CloudSessionService*>(this));
    m_RemoteSettings.Register(GetSectionRegistry());
}

void AnalyticsSessionService::UnregisterSessionCallback()
{
    if (!m_RegisteredForSessions)
        return;
    m_RegisteredForSessions = false;
    GetEngineCallbackLists().analyticsSessionChanged.Unregister(&OnSessionNotice,
                                                                static_cast<CloudSessionService*>(this));
    m_RemoteSettings.Unregister(GetSectionRegistry());
}

AnalyticsSessionService& GetAnalyticsSessionService()
{
    if (g_Service == nullptr)
        CreateAnalyticsSessionService(nullptr);
    return *g_Service;
}

void CreateAnalyticsSessionService(void* userData)
{
    (void)userData;
    if (g_Service == nullptr)
        g_Service = ZANTH_NEW(AnalyticsSessionService, kMemDefault)();
}

void DestroyAnalyticsSessionService(void* userData)
{
    (void)userData;
    if (g_Service != nullptr)
        ZANTH_DELETE(g_Service, kMemDefault);
    g_Service = nullptr;
}
