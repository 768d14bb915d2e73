#pragma once
// The player-side front end of analytics. ZanthAnalyticsManager (class 303, global slot 21) holds
// no data; it waits for the player session to start and then makes the one AnalyticsService, a
// reference-counted object that sends a custom event for every scene of the build list that loads,
// the durations of each asynchronous scene load, follows the "analytics" section of the remote
// configuration (the enabled switch and the custom-event limits) and offers the senders behind the
// script handler. Every event goes to the analytics session service, which stamps, writes and
// queues it.
//
// Threads: the session and scene hooks and the senders run on the main thread; the configuration
// listener runs where the configuration is delivered and writes the limits unlocked. The reference
// count alone is atomic.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/JsonDocument.h"

#include <atomic>
#include <cstdint>
#include <string>

class AnalyticsSessionService;
class CloudEvent;
class ConfigSectionRegistry;

class TypeRegistry;
class UserCustomEvent;
class UserInfoEvent;
class LoadedObjectQueue;

// The senders' result codes, passed unchanged to scripts.
enum AnalyticsResult : int32_t
{
    kAnalyticsResultOk = 0,
    kAnalyticsResultNotInitialized = 1,
    kAnalyticsResultAnalyticsDisabled = 2,
    kAnalyticsResultTooManyItems = 3,
    kAnalyticsResultSizeLimitReached = 4,
    kAnalyticsResultTooManyRequests = 5,
    kAnalyticsResultInvalidData = 6,
};

// The "analytics" section's values, with their defaults.
struct AnalyticsConfigValue
{
    bool enabled = true;
    uint32_t max_name_size = 100;
    uint32_t max_event_per_hour = 100;
    uint32_t max_num_of_items = 10;
    uint32_t max_total_items_size = 500;
};

struct AnalyticsConfigListener
{
    // Adds OnAnalyticsConfig to the registry's "analytics" list once.
    void Register(ConfigSectionRegistry& registry);
    void Unregister(ConfigSectionRegistry& registry);

    bool registered = false;
    AnalyticsConfigValue config;
};

// The section handler (user data: the listener); the section name is not used.
void OnAnalyticsConfig(void* listener, const char* sectionName, const JsonValue& root);
// Reads the member memberName of the root object into config; absent members change nothing.
void ReadAnalyticsConfig(const JsonValue& root, AnalyticsConfigValue& config, const char* memberName);
// The member of an object as an unsigned 32-bit value by the lenient rules; nothing when absent.
void ReadConfigUnsigned(const JsonValue& object, uint32_t& destination, const char* memberName);
// A non-negative identifier mixed from the low 32 bits of the clock's nanoseconds.
int64_t NewRandomId64();

class AnalyticsService
{
public:
    static constexpr uint64_t kCustomEventWindowMs = 3600000;

    // One reference, the creator's.
    AnalyticsService();
    virtual ~AnalyticsService();
    AnalyticsService(const AnalyticsService&) = delete;
    AnalyticsService& operator=(const AnalyticsService&) = delete;

    void AddRef() { m_ReferenceCount.fetch_add(1); }
    // The release that reaches 0 stops and frees the service.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(); }

    // The scene hooks and the configuration listener; Stop takes them out again.
    void Start();
    void Stop();
    bool IsStarted() const { return m_Started; }

    virtual bool IsEnabled() const { return m_Listener.config.enabled; }
    int32_t CheckEnabled() const { return IsEnabled() ? kAnalyticsResultOk : kAnalyticsResultAnalyticsDisabled; }
    // Stamps, writes and queues the event with the session service; the caller keeps the event.
    int32_t QueueEvent(CloudEvent& event, bool sendNow);

    int32_t SetUserId(const std::string& userId);
    int32_t SetUserGender(int32_t gender);
    int32_t SetUserBirthYear(int32_t year);
    int32_t SendTransaction(const std::string& productId, double amount, const std::string& currency);
    int32_t SendTransactionWithReceipt(const std::string& productId, double amount, const std::string& currency,
                                       const std::string& receiptData, const std::string& signature,
                                       bool usingIapService);
    // Through the limits and the hourly quota; the event stays the caller's.
    int32_t SendCustomEvent(UserCustomEvent& event);
    int32_t SendCustomEventName(const std::string& name);
    // Whether the session service can flush; FlushEvents hands the events to its dispatcher.
    bool HasEventDispatcher() const;
    bool FlushEvents();

    static void OnSceneLoaded(void* service, int sceneHandle, LoadedObjectQueue* loadData, int loadMode);
    static void OnSceneLoadTimed(void* service, float background, float integrate, float tsIntegrate, float total,
                                 const char* operationName);

    AnalyticsConfigListener m_Listener;

private:
    // User properties share one path: refused while disabled, not rate-limited.
    int32_t SendUserInfo(UserInfoEvent& event);

    AnalyticsSessionService* m_Core;
    std::atomic<int32_t> m_ReferenceCount{1};
    bool m_Started = false;
    ConfigSectionRegistry* m_ConfigStore = nullptr;
};

class ZanthAnalyticsManager : public GlobalGameManager
{
public:
    enum { kClassID = 303 };

    ZanthAnalyticsManager(MemoryLabel label, ObjectCreationMode mode);
    ~ZanthAnalyticsManager() override;
    const ClassRecord* GetClassRecord() const override;

    DECLARE_OBJECT_SERIALIZE();

    // The service, made and started when the session has not done so yet (not a counted reference).
    AnalyticsService* GetService();
    AnalyticsService* GetServiceIfCreated() const { return m_Service; }

    void RegisterSessionHook();
    void UnregisterSessionHook();
    static void OnSessionStateChanged(void* manager, int state, uint64_t sessionId, uint64_t elapsedMs,
                                      bool changed, bool paused);

private:
    AnalyticsService* m_Service = nullptr;
    bool m_SessionHookRegistered = false;
};

ZanthAnalyticsManager& GetZanthAnalyticsManager();
ZanthAnalyticsManager* GetZanthAnalyticsManagerPtr();
// Class 303 with the type registry, when it lacks it.
void RegisterZanthAnalyticsManagerClass(TypeRegistry& registry);

extern ClassRecord g_ZanthAnalyticsManagerClassRecord;
