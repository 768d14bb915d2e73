#pragma once
// The client side of the analytics back end. It follows the player session tracker and turns each
// session change into the life of one cloud service handler of type Analytics: it starts the handler
// for the project, reads and requests the remote configuration, starts and pauses the event queue,
// configures the dispatcher, keeps the analytics values and queues the events handed in. A six-state
// machine whose transitions one rule table resolves.
//
// Threads: session notices, state entries, OnDownloadFinished, the configuration-ready step and
// QueueEvent run on the main thread; OnFileRead runs on the handler's worker, which hands every
// further step to the main thread (the background worker's main-thread callbacks), so the handler's
// download list and the preferences are only touched there. The state is read and exchanged
// atomically; pendingRecords has its own lock.

#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Web/Services/Analytics/AnalyticsValues.h"
#include "Runtime/Web/Services/Analytics/ApplicationEvents.h"
#include "Runtime/Web/Services/Analytics/CommonHeader.h"
#include "Runtime/Web/Services/Cloud/CloudEventDispatcher.h"
#include "Runtime/Web/Services/Cloud/CloudServiceHandler.h"
#include "Runtime/Web/Services/Connect/ConfigSectionRegistry.h"
#include "Runtime/Web/Services/Connect/ConnectConfig.h"
#include "Runtime/Web/Services/Session/PlayerSessionTracker.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CloudEvent;
struct QueuedCloudEvent;

enum SessionServiceState : int32_t
{
    kSessionServiceNotStarted = 0,
    kSessionServiceStarting = 1,
    kSessionServiceAwaitingConfig = 2,
    kSessionServiceRunning = 3,
    kSessionServiceSuspended = 4,
    kSessionServiceStopped = 5,
};

class CloudSessionService : public CloudServiceListener
{
public:
    // Events that wait for a configuration beyond this count push out the oldest: a service that
    // never hears from its configuration endpoint must not grow without bound.
    static constexpr size_t kMaxPendingRecords = 1000;

    explicit CloudSessionService(const char* eventPrefix);
    ~CloudSessionService() override;
    CloudSessionService(const CloudSessionService&) = delete;
    CloudSessionService& operator=(const CloudSessionService&) = delete;

    void OnDownloadFinished(const std::string& fileName, const std::string& etag, bool changed,
                            int32_t statusCode) override;
    void OnFileRead(const std::string& fileName, const std::string& content, bool success) override;

    // The handler to use; null when there is none to be had.
    virtual CloudServiceHandler* CreateServiceHandler() = 0;

    // The session list's entry (main thread).
    bool OnSessionStateChanged(int32_t sessionState, uint64_t sessionId, uint64_t sessionElapsedMs);
    // The event typed with the prefix and version, queued at once when running (or immediate),
    // else kept until the service runs. False when the handler refuses it.
    bool QueueEvent(CloudEvent& event, const char* prefix, uint32_t version, bool immediate);
    // Takes the caller's reference.
    bool QueueRecord(QueuedCloudEvent* record, bool immediate);

    // Starts from the connect settings: false without them, while their master switch is off, or
    // outside test mode when no human controls the player.
    bool StartFromConnectSettings();
    bool SetProjectIds(const std::string& cloudProjectId, const std::string& localProjectId, int32_t startFlags);
    // Queues the conditional download of the configuration into "config".
    void RequestConfiguration();
    // Stops the service and lets its handler go; false when it never started or no handler is held.
    bool Shutdown();

    // The transition table; false when not taken or a transition is already running.
    bool RequestState(SessionServiceState requested);
    SessionServiceState GetState() const { return m_State.load(); }

    // The configuration-ready step; posted by OnFileRead (main thread).
    void OnConfigurationReady();
    void LoadValues();
    // Sends appRunning first, then writes the values.
    void SaveValues();
    // appRunning for at least one whole second of the session, not immediate.
    virtual void SendAppRunning();

    ConfigSectionRegistry* GetSectionRegistry() const { return m_SectionRegistry; }
    size_t GetPendingRecordCount();
    // The text and kind of a record waiting for the service to run; empty text past the end.
    std::string GetPendingRecordText(size_t index, int32_t* kind = nullptr);

    // State groups as the service's steps use them.
    std::atomic<SessionServiceState> m_State{kSessionServiceNotStarted};
    int32_t m_ProtocolVersion = 0;
    std::string m_EventPrefix;

    std::string m_AppId;
    std::string m_CloudProjectId;
    std::string m_LocalProjectId;
    uint64_t m_SessionId = 0;
    uint64_t m_SessionElapsedMs = 0;
    uint64_t m_FocusDurationMs = 0;
    uint64_t m_PlayDurationMs = 0;
    uint64_t m_UserDurationMs = 0;

    bool m_SessionChanged = false;
    bool m_HasPersistentDataFolder = false;
    bool m_ConfigReceived = false;
    std::atomic<bool> m_ConfigRequested{false};
    bool m_AnalyticsEnabled = true;
    bool m_TransitionGuard = false;

    std::string m_TestConfigUrl;
    std::string m_TestEventUrl;
    std::string m_TestEventUrl2;

    CloudServiceConfig m_ServiceConfig;
    CloudServiceHandler* m_Handler = nullptr;
    int32_t m_StartFlags = 0;
    CommonHeader m_Header;
    ConfigSectionRegistry* m_SectionRegistry = nullptr;
    ConnectConfigListener m_ConnectConfig;
    AnalyticsSessionValues* m_Values = nullptr;
    DeviceInfoChangeRecord m_DeviceInfoCache;

protected:
    virtual void EnterStarted();
    virtual void EnterAwaitingConfig();
    virtual void EnterRunning();
    virtual void EnterSuspended();
    virtual void EnterStopped();

private:
    void FillHeaderIdentity();
    void ConfigureHandler();
    void WriteValues();
    void QueueApplicationEvents(bool newSession);
    void CheckAppVersionAndDeviceInfo(bool wasInstalled);

    Mutex m_PendingLock;
    std::vector<QueuedCloudEvent*> m_PendingRecords;
};

class AnalyticsSessionService : public CloudSessionService, public AdvertisingIdListener
{
public:
    AnalyticsSessionService();
    ~AnalyticsSessionService() override;

    CloudServiceHandler* CreateServiceHandler() override;
    void OnAdvertisingIdentifier(const std::string& identifier, bool trackingEnabled,
                                 const std::string& error) override;

    // The session list's entry and the remote settings' "prefs" handler, added and removed together.
    void RegisterSessionCallback();
    void UnregisterSessionCallback();

    RemoteSettingsStore& GetRemoteSettings() { return m_RemoteSettings; }

    AnalyticsSessionValues m_SessionValues;

private:
    RemoteSettingsStore m_RemoteSettings;
    bool m_RegisteredForSessions = false;
};

// The service, made on first use (main thread).
AnalyticsSessionService& GetAnalyticsSessionService();
// The runtime initialisation entry's pair.
void CreateAnalyticsSessionService(void* userData);
void DestroyAnalyticsSessionService(void* userData);
