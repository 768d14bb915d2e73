#include "Runtime/Web/Services/Session/PlayerSessionTracker.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Web/Services/Connect/ConnectConfig.h"
#include "Runtime/Web/Services/Connect/ZanthConnectSettings.h"
#include "Runtime/Web/Services/Session/SystemInformation.h"
#include "Runtime/Web/WWW.h"

#include <sys/time.h>
#include <time.h>

const char kPlayerSessionIdKey[] = "zanth.player_sessionid";
const char kPlayerSessionElapsedTimeKey[] = "zanth.player_session_elapsed_time";
const char kPlayerSessionBackgroundTimeKey[] = "zanth.player_session_background_time";

namespace
{
// Coming back within this time continues the session.
constexpr int64_t kSessionResumeLimitMs = 1800000;
// The usage ping goes on a resume after more than this time away.
constexpr uint32_t kUsagePingIntervalSeconds = 1800;
// The first scene loaded at start-up, and the loader's other full load.
constexpr int kFirstSceneLoadMode = 2;
constexpr int kFullSceneLoadMode = 4;

constinit SessionWallClock g_WallClock = nullptr;
constinit PlayerSessionTracker* g_Tracker = nullptr;

bool ReadWallClock(uint64_t& seconds, uint32_t& microseconds)
{
    if (g_WallClock != nullptr)
        return g_WallClock(seconds, microseconds);
    timeval now;
    if (gettimeofday(&now, nullptr) != 0)
        return false;
    seconds = static_cast<uint64_t>(now.tv_sec);
    microseconds = static_cast<uint32_t>(now.tv_usec);
    return true;
}

uint32_t WallClockSeconds()
{
    uint64_t seconds = 0;
    uint32_t microseconds = 0;
    ReadWallClock(seconds, microseconds);
    return static_cast<uint32_t>(seconds);
}

void NotifySessionState(const PlayerSessionTracker& tracker, bool sessionChanged)
{
    GetEngineCallbackLists().analyticsSessionChanged.Invoke(static_cast<int>(tracker.m_State), tracker.m_SessionId,
                                                            tracker.m_SessionElapsedMs, sessionChanged,
                                                            tracker.m_State == kPlayerSessionPaused);
}
} // namespace

void SetSessionWallClock(SessionWallClock clock)
{
    g_WallClock = clock;
}

uint64_t GetCurrentTimeMs()
{
    uint64_t seconds = 0;
    uint32_t microseconds = 0;
    if (!ReadWallClock(seconds, microseconds))
        return 0;
    return seconds * 1000 + microseconds / 1000;
}

int32_t GetLocalTimeOffsetMs()
{
    const time_t now = static_cast<time_t>(WallClockSeconds());
    tm local;
    tm utc;
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    const double difference = static_cast<double>(mktime(&utc)) - static_cast<double>(mktime(&local));
    return static_cast<int32_t>(difference * 1000.0);
}

uint64_t GetLocalTimeMs()
{
    return GetCurrentTimeMs() - static_cast<uint64_t>(static_cast<int64_t>(GetLocalTimeOffsetMs()));
}

uint64_t SessionIdFromSeed(uint32_t seed)
{
    const uint32_t x = seed;
    const uint32_t w = seed * 1790253981u + 1900727103u;
    const uint32_t t = x ^ (x << 11);
    const uint32_t r = w ^ (w >> 19) ^ t ^ (t >> 8);
    return (static_cast<uint64_t>(r & 0x7FFFFFFFu) << 32) | r;
}

uint64_t GenerateSessionId()
{
    uint64_t seconds = 0;
    uint32_t microseconds = 0;
    ReadWallClock(seconds, microseconds);
    const uint64_t nanoseconds = seconds * 1000000000ull + static_cast<uint64_t>(microseconds) * 1000ull;
    return SessionIdFromSeed(static_cast<uint32_t>(nanoseconds));
}

PlayerSessionTracker::PlayerSessionTracker()
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    lists.applicationPause.Register(&OnApplicationPause, this);
    lists.applicationQuit.Register(&OnStopEvent, this);
    lists.registrationOnly31.Register(&OnStopEvent, this);
    lists.scriptAssembliesLoaded.Register(&OnStopEvent, this);
    lists.sceneLoaded.Register(&OnSceneLoaded, this);
}

PlayerSessionTracker::~PlayerSessionTracker()
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    lists.applicationPause.Unregister(&OnApplicationPause, this);
    lists.applicationQuit.Unregister(&OnStopEvent, this);
    lists.registrationOnly31.Unregister(&OnStopEvent, this);
    lists.scriptAssembliesLoaded.Unregister(&OnStopEvent, this);
    lists.sceneLoaded.Unregister(&OnSceneLoaded, this);
    if (m_UsagePingRequest != nullptr)
        m_UsagePingRequest->Release();
    m_UsagePingRequest = nullptr;
}

void PlayerSessionTracker::OnAdvertisingIdentifier(const std::string& identifier, bool trackingEnabled,
                                                   const std::string& error)
{
    (void)trackingEnabled;
    (void)error;
    m_AdvertisingId = identifier;
}

void PlayerSessionTracker::UpdateState(PlayerSessionState newState)
{
    const uint64_t now = GetCurrentTimeMs();
    const uint64_t previousId = m_SessionId;
    m_State = newState;
    if (newState == kPlayerSessionPaused || newState == kPlayerSessionStopped)
    {
        m_SessionElapsedMs += now - m_LastResumeTimeMs;
        m_BackgroundTimeMs = now;
        SetPrefUInt64(kPlayerSessionElapsedTimeKey, m_SessionElapsedMs);
        SetPrefUInt64(kPlayerSessionBackgroundTimeKey, m_BackgroundTimeMs);
        if (CanSubmitHardwareStatistics())
            m_LastUsagePingTime = WallClockSeconds();
        NotifySessionState(*this, m_SessionId != previousId);
        return;
    }
    if (newState == kPlayerSessionStarted)
    {
        m_SessionId = GetPrefUInt64(kPlayerSessionIdKey, 0);
        m_SessionElapsedMs = GetPrefUInt64(kPlayerSessionElapsedTimeKey, 0);
        m_BackgroundTimeMs = GetPrefUInt64(kPlayerSessionBackgroundTimeKey, 0);
    }
    else if (CanSubmitHardwareStatistics() && WallClockSeconds() - m_LastUsagePingTime > kUsagePingIntervalSeconds)
    {
        m_LastUsagePingTime = 0;
        SendPlayerUsagePing(*this);
    }
    m_LastResumeTimeMs = now;
    const bool resumeTooLate = static_cast<int64_t>(now - m_BackgroundTimeMs) > kSessionResumeLimitMs;
    if (m_SessionId == 0 || resumeTooLate || m_SessionElapsedMs == 0)
    {
        m_SessionElapsedMs = 0;
        m_SessionId = GenerateSessionId();
        SetPrefUInt64(kPlayerSessionIdKey, m_SessionId);
        SetPrefUInt64(kPlayerSessionElapsedTimeKey, 0);
    }
    NotifySessionState(*this, m_SessionId != previousId);
}

void PlayerSessionTracker::SetState(PlayerSessionState newState)
{
    if (newState == m_State || (m_State == kPlayerSessionStopped && newState != kPlayerSessionStarted))
        return;
    UpdateState(newState);
}

void PlayerSessionTracker::CheckUsagePing(bool stamp)
{
    if (!CanSubmitHardwareStatistics())
        return;
    if (stamp)
        m_LastUsagePingTime = WallClockSeconds();
    else if (WallClockSeconds() - m_LastUsagePingTime > kUsagePingIntervalSeconds)
    {
        m_LastUsagePingTime = 0;
        SendPlayerUsagePing(*this);
    }
}

bool PlayerSessionTracker::CanSubmitHardwareStatistics()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetSubmitAnalytics() && IsHumanControllingUs();
}

void PlayerSessionTracker::OnApplicationPause(void* tracker, bool paused)
{
    PlayerSessionTracker& self = *static_cast<PlayerSessionTracker*>(tracker);
    const PlayerSessionState target = paused ? kPlayerSessionPaused : kPlayerSessionResumed;
    if (target != self.m_State && self.m_State != kPlayerSessionStopped)
        self.UpdateState(target);
}

void PlayerSessionTracker::OnStopEvent(void* tracker)
{
    PlayerSessionTracker& self = *static_cast<PlayerSessionTracker*>(tracker);
    if (self.m_State != kPlayerSessionStopped)
        self.UpdateState(kPlayerSessionStopped);
}

void PlayerSessionTracker::OnSceneLoaded(void* tracker, int scene, LoadedObjectQueue* loadData, int loadMode)
{
    (void)scene;
    (void)loadData;
    PlayerSessionTracker& self = *static_cast<PlayerSessionTracker*>(tracker);
    if ((loadMode == kFirstSceneLoadMode || loadMode == kFullSceneLoadMode) && self.m_State != kPlayerSessionStarted)
        self.UpdateState(kPlayerSessionStarted);
}

std::string BuildPlayerUsagePingBody(const PlayerSessionTracker& tracker)
{
    std::string body;
    if (ZanthConnectSettings* settings = GetZanthConnectSettingsPtr())
        body += "&zanthId=" + settings->GetCloudUserId();
    body += "&zanth=" + GetEngineVersionText();
    body += "&os=" + GetOperatingSystemDescriptionText();
    if (!tracker.m_AdvertisingId.empty())
        body += "&idfa=" + tracker.m_AdvertisingId;
    else
    {
        const std::string identifier = GetDeviceUniqueIdText();
        if (!identifier.empty())
            body += "&uuid=" + identifier;
    }
    const std::string projectId = GetCloudProjectIdText();
    if (!projectId.empty())
        body += "&projectId=" + projectId;
    return body;
}

void SendPlayerUsagePing(PlayerSessionTracker& tracker)
{
    const std::string body = BuildPlayerUsagePingBody(tracker);
    WWWHeaders headers;
    headers["Content-Type"] = "application/x-www-form-urlencoded";
    if (tracker.m_UsagePingRequest != nullptr)
        tracker.m_UsagePingRequest->Release();
    tracker.m_UsagePingRequest = CreateWWW(GetServiceEndpoints().usagePingEndPoint.c_str(), body.data(),
                                           static_cast<int32_t>(body.size()), headers);
}

PlayerSessionTracker& GetPlayerSessionTracker()
{
    if (g_Tracker == nullptr)
        CreatePlayerSessionTracker(nullptr);
    return *g_Tracker;
}

void CreatePlayerSessionTracker(void* userData)
{
    (void)userData;
    if (g_Tracker == nullptr)
        g_Tracker = ZANTH_NEW(PlayerSessionTracker, kMemDefault)();
}

void DestroyPlayerSessionTracker(void* userData)
{
    (void)userData;
    if (g_Tracker != nullptr)
        ZANTH_DELETE(g_Tracker, kMemDefault);
    g_Tracker = nullptr;
}
