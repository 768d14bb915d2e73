#include "Runtime/Web/Services/Analytics/AnalyticsService.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/SceneLoadOperation.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Web/Services/Analytics/AnalyticsEventRecords.h"
#include "Runtime/Web/Services/Analytics/AnalyticsSessionService.h"
#include "Runtime/Web/Services/Connect/ConfigJson.h"
#include "Runtime/Web/Services/Connect/ConfigSectionRegistry.h"
#include "Runtime/Web/Services/Session/PlayerSessionTracker.h"

#include <cstring>
#include <ctime>

constinit ClassRecord g_ZanthAnalyticsManagerClassRecord = {
    nullptr, nullptr, "[UNREGISTERED]", "", -1, -1, kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace
{
const char kAnalyticsSection[] = "analytics";
const char kSceneLoadEventName[] = "zanth.sceneLoad";

uint64_t SceneDurationNanoseconds(float milliseconds)
{
    const float nanoseconds = milliseconds * 1000000.0f;
    return nanoseconds > 0.0f ? static_cast<uint64_t>(nanoseconds) : 0;
}
} // namespace

void AnalyticsConfigListener::Register(ConfigSectionRegistry& registry)
{
    if (registered)
        return;
    registry.GetList(kAnalyticsSection).Register(&OnAnalyticsConfig, this);
    registered = true;
}

void AnalyticsConfigListener::Unregister(ConfigSectionRegistry& registry)
{
    if (!registered)
        return;
    registry.GetList(kAnalyticsSection).Unregister(&OnAnalyticsConfig, this);
    registered = false;
}

void OnAnalyticsConfig(void* listener, const char* sectionName, const JsonValue& root)
{
    (void)sectionName;
    ReadAnalyticsConfig(root, static_cast<AnalyticsConfigListener*>(listener)->config, kAnalyticsSection);
}

void ReadAnalyticsConfig(const JsonValue& root, AnalyticsConfigValue& config, const char* memberName)
{
    if (!root.IsObject())
        return;
    const JsonValue* analytics = FindConfigMember(root, memberName);
    if (analytics == nullptr || !analytics->IsObject())
        return;
    if (const JsonValue* enabled = FindConfigMember(*analytics, "enabled"))
        config.enabled = ConfigValueToBool(*enabled);
    const JsonValue* events = FindConfigMember(*analytics, "events");
    if (events == nullptr || !events->IsObject())
        return;
    const JsonValue* customEvent = FindConfigMember(*events, "custom_event");
    if (customEvent == nullptr || !customEvent->IsObject())
        return;
    ReadConfigUnsigned(*customEvent, config.max_name_size, "max_name_size");
    ReadConfigUnsigned(*customEvent, config.max_event_per_hour, "max_event_per_hour");
    ReadConfigUnsigned(*customEvent, config.max_num_of_items, "max_num_of_items");
    ReadConfigUnsigned(*customEvent, config.max_total_items_size, "max_total_items_size");
}

void ReadConfigUnsigned(const JsonValue& object, uint32_t& destination, const char* memberName)
{
    if (!object.IsObject())
        return;
    if (const JsonValue* value = FindConfigMember(object, memberName))
        destination = ConfigValueToUInt(*value);
}

int64_t NewRandomId64()
{
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t nanoseconds = static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
    const uint32_t low = static_cast<uint32_t>(nanoseconds);
    return static_cast<int64_t>((static_cast<uint64_t>(low & 0x7FFFFFFFu) << 32) | low);
}

AnalyticsService::AnalyticsService() : m_Core(&GetAnalyticsSessionService()) {}

AnalyticsService::~AnalyticsService()
{
    Stop();
}

void AnalyticsService::Release()
{
    if (m_ReferenceCount.fetch_sub(1) == 1)
        ZANTH_DELETE(this, kMemCloudService);
}

void AnalyticsService::Start()
{
    m_Started = true;
    GetEngineCallbackLists().sceneLoaded.Register(&OnSceneLoaded, this);
    GetSceneLoadTimingCallbacks().Register(&OnSceneLoadTimed, this);
    if (m_ConfigStore == nullptr)
    {
        m_ConfigStore = m_Core->GetSectionRegistry();
        m_ConfigStore->Retain();
    }
    m_Listener.Register(*m_ConfigStore);
}

void AnalyticsService::Stop()
{
    if (!m_Started)
        return;
    m_Started = false;
    GetEngineCallbackLists().sceneLoaded.Unregister(&OnSceneLoaded, this);
    GetSceneLoadTimingCallbacks().Unregister(&OnSceneLoadTimed, this);
    if (m_ConfigStore != nullptr)
    {
        m_Listener.Unregister(*m_ConfigStore);
        m_ConfigStore->Release();
        m_ConfigStore = nullptr;
    }
}

int32_t AnalyticsService::QueueEvent(CloudEvent& event, bool sendNow)
{
    const bool queued = m_Core->QueueEvent(event, m_Core->m_EventPrefix.c_str(),
                                           static_cast<uint32_t>(m_Core->m_ProtocolVersion), sendNow);
    return queued ? kAnalyticsResultOk : kAnalyticsResultNotInitialized;
}

int32_t AnalyticsService::SetUserId(const std::string& userId)
{
    UserInfoEvent event;
    event.custom_userid = userId;
    return SendUserInfo(event);
}

int32_t AnalyticsService::SetUserGender(int32_t gender)
{
    UserInfoEvent event;
    event.sex = gender == 0 ? "M" : gender == 1 ? "F" : "U";
    return SendUserInfo(event);
}

int32_t AnalyticsService::SetUserBirthYear(int32_t year)
{
    UserInfoEvent event;
    event.birth_year = year;
    return SendUserInfo(event);
}

int32_t AnalyticsService::SendUserInfo(UserInfoEvent& event)
{
    if (const int32_t result = CheckEnabled())
        return result;
    QueueEvent(event, false);
    return kAnalyticsResultOk;
}

int32_t AnalyticsService::SendTransaction(const std::string& productId, double amount, const std::string& currency)
{
    return SendTransactionWithReceipt(productId, amount, currency, std::string(), std::string(), false);
}

int32_t AnalyticsService::SendTransactionWithReceipt(const std::string& productId, double amount,
                                                     const std::string& currency, const std::string& receiptData,
                                                     const std::string& signature, bool usingIapService)
{
    if (const int32_t result = CheckEnabled())
        return result;
    if (productId.empty() || currency.empty())
        return kAnalyticsResultInvalidData;
    TransactionEvent event(productId, amount, currency, receiptData, signature,
                           static_cast<uint64_t>(NewRandomId64()), usingIapService);
    QueueEvent(event, false);
    return kAnalyticsResultOk;
}

int32_t AnalyticsService::SendCustomEvent(UserCustomEvent& event)
{
    if (const int32_t result = CheckEnabled())
        return result;
    const AnalyticsConfigValue& limits = m_Listener.config;
    if (event.GetEventName().size() > limits.max_name_size)
        return kAnalyticsResultSizeLimitReached;
    if (event.GetItemCount() > limits.max_num_of_items)
        return kAnalyticsResultTooManyItems;
    if (event.GetTotalSize() > limits.max_total_items_size)
        return kAnalyticsResultSizeLimitReached;
    // The window lives in the saved values, so the quota holds across restarts; it is fixed, and a
    // clock that went back opens a new one through the unsigned difference.
    AnalyticsSessionValues& window = m_Core->m_SessionValues;
    const uint64_t now = GetCurrentTimeMs();
    if (now - window.custom_event_time < kCustomEventWindowMs)
    {
        const uint32_t count = window.custom_event_count + 1;
        if (count > limits.max_event_per_hour)
            return kAnalyticsResultTooManyRequests;
        window.custom_event_count = count;
    }
    else
    {
        window.custom_event_time = now;
        window.custom_event_count = 1;
    }
    QueueEvent(event, false);
    return kAnalyticsResultOk;
}

int32_t AnalyticsService::SendCustomEventName(const std::string& name)
{
    if (const int32_t result = CheckEnabled())
        return result;
    UserCustomEvent event(name);
    return SendCustomEvent(event);
}

bool AnalyticsService::HasEventDispatcher() const
{
    return m_Core->m_Handler != nullptr;
}

bool AnalyticsService::FlushEvents()
{
    if (m_Core->m_Handler == nullptr)
        return false;
    m_Core->m_Handler->Flush();
    return true;
}

void AnalyticsService::OnSceneLoaded(void* userData, int sceneHandle, LoadedObjectQueue* loadData, int loadMode)
{
    (void)loadData;
    (void)loadMode;
    AnalyticsService& service = *static_cast<AnalyticsService*>(userData);
    RuntimeSceneManager* scenes = GetRuntimeSceneManager();
    RuntimeScene* scene = scenes != nullptr ? scenes->GetSceneByHandle(sceneHandle) : nullptr;
    if (scene == nullptr || service.CheckEnabled() != kAnalyticsResultOk)
        return;
    if (scene->name.size() == 0 || scene->buildIndex < 0)
        return;
    const BuildSettings* build = GetBuildSettingsPtr();
    UserCustomEvent event(kSceneLoadEventName);
    event.AddString("level_name", std::string(scene->name.c_str(), scene->name.size()));
    event.AddInt32("level_num", scene->buildIndex);
    event.AddUInt32("total_levels", build != nullptr ? static_cast<uint32_t>(build->GetSceneCount()) : 0);
    service.QueueEvent(event, false);
}

void AnalyticsService::OnSceneLoadTimed(void* userData, float background, float integrate, float tsIntegrate,
                                        float total, const char* operationName)
{
    AnalyticsService& service = *static_cast<AnalyticsService*>(userData);
    if (service.CheckEnabled() != kAnalyticsResultOk)
        return;
    SceneLoadingTimeEvent event;
    event.Fill(operationName != nullptr ? operationName : "", SceneDurationNanoseconds(background),
               SceneDurationNanoseconds(integrate), SceneDurationNanoseconds(tsIntegrate),
               SceneDurationNanoseconds(total));
    service.QueueEvent(event, false);
}

ZanthAnalyticsManager::ZanthAnalyticsManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    RegisterSessionHook();
}

ZanthAnalyticsManager::~ZanthAnalyticsManager()
{
    UnregisterSessionHook();
    if (m_Service != nullptr)
    {
        m_Service->Release();
        m_Service = nullptr;
    }
}

const ClassRecord* ZanthAnalyticsManager::GetClassRecord() const
{
    return &g_ZanthAnalyticsManagerClassRecord;
}

template<class TransferFunction>
void ZanthAnalyticsManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(ZanthAnalyticsManager);

AnalyticsService* ZanthAnalyticsManager::GetService()
{
    if (m_Service == nullptr)
    {
        m_Service = ZANTH_NEW(AnalyticsService, kMemCloudService)();
        m_Service->Start();
    }
    return m_Service;
}

void ZanthAnalyticsManager::RegisterSessionHook()
{
    m_SessionHookRegistered = true;
    GetEngineCallbackLists().analyticsSessionChanged.Register(&OnSessionStateChanged, this);
}

void ZanthAnalyticsManager::UnregisterSessionHook()
{
    if (!m_SessionHookRegistered)
        return;
    m_SessionHookRegistered = false;
    GetEngineCallbackLists().analyticsSessionChanged.Unregister(&OnSessionStateChanged, this);
}

void ZanthAnalyticsManager::OnSessionStateChanged(void* userData, int state, uint64_t sessionId, uint64_t elapsedMs,
                                                  bool changed, bool paused)
{
    (void)sessionId;
    (void)elapsedMs;
    (void)changed;
    (void)paused;
    ZanthAnalyticsManager& manager = *static_cast<ZanthAnalyticsManager*>(userData);
    if (state == kPlayerSessionStarted && manager.m_Service == nullptr)
        manager.GetService();
}

ZanthAnalyticsManager& GetZanthAnalyticsManager()
{
    return *static_cast<ZanthAnalyticsManager*>(GetGlobalManager(kZanthAnalyticsManagerSlot));
}

ZanthAnalyticsManager* GetZanthAnalyticsManagerPtr()
{
    return static_cast<ZanthAnalyticsManager*>(GetGlobalManagerOrNull(kZanthAnalyticsManagerSlot));
}

void RegisterZanthAnalyticsManagerClass(TypeRegistry& registry)
{
    if (registry.FindByID(ZanthAnalyticsManager::kClassID) == nullptr)
        RegisterClass(registry,
                      ClassRegistration{&g_GlobalGameManagerClassRecord, &ObjectFactory<ZanthAnalyticsManager>,
                                        "ZanthAnalyticsManager", "", ZanthAnalyticsManager::kClassID,
                                        static_cast<int32_t>(sizeof(ZanthAnalyticsManager)), kClassRecordUnnumbered,
                                        0, false, false, false, false, false, &g_ZanthAnalyticsManagerClassRecord,
                                        nullptr, nullptr, nullptr});
}
