#pragma once
// The player's sessions: a stretch of use that survives trips to the background of up to 30
// minutes. The one PlayerSessionTracker keeps the session id, the foreground time and the moment
// the application last went away, stores them in the player preferences so a session also survives
// a restart, and announces every state change on the engine's session list (list 23, with
// (state, id, elapsed, id changed, state is Paused)). It also sends the usage ping, a small form
// posted on a resume after more than 1800 s away. Main thread; holds no lock.
//
// The session code's clock (GetCurrentTimeMs, the seconds the usage ping compares, the session id
// seed) comes from one wall clock that tests can set.

#include <cstdint>
#include <string>

class LoadedObjectQueue;
class WWW;

enum PlayerSessionState : uint32_t
{
    kPlayerSessionStopped = 0,
    kPlayerSessionStarted = 1,
    kPlayerSessionPaused = 2,
    kPlayerSessionResumed = 3,
};

// The wall clock: seconds and microseconds since the epoch; false when it cannot be read.
typedef bool (*SessionWallClock)(uint64_t& seconds, uint32_t& microseconds);
// Null: gettimeofday.
void SetSessionWallClock(SessionWallClock clock);

// Milliseconds since the epoch; 0 when the clock cannot be read.
uint64_t GetCurrentTimeMs();
// UTC minus local time in milliseconds: negative east of Greenwich.
int32_t GetLocalTimeOffsetMs();
uint64_t GetLocalTimeMs();
// A new id from the clock's nanoseconds: the low half any 32-bit value, the high half the same
// without bit 31.
uint64_t GenerateSessionId();
uint64_t SessionIdFromSeed(uint32_t seed);

class AdvertisingIdListener
{
public:
    virtual void OnAdvertisingIdentifier(const std::string& identifier, bool trackingEnabled,
                                         const std::string& error) = 0;
    virtual ~AdvertisingIdListener() = default;
};

class PlayerSessionTracker : public AdvertisingIdListener
{
public:
    // Registers the five engine callbacks with the tracker as user data.
    PlayerSessionTracker();
    // Unregisters them and releases the last usage ping.
    ~PlayerSessionTracker() override;
    PlayerSessionTracker(const PlayerSessionTracker&) = delete;
    PlayerSessionTracker& operator=(const PlayerSessionTracker&) = delete;

    void OnAdvertisingIdentifier(const std::string& identifier, bool trackingEnabled,
                                 const std::string& error) override;

    // The whole state logic: banks or restores the times, starts or continues the session, sends
    // the usage ping when it is due, then notifies.
    void UpdateState(PlayerSessionState newState);
    // Nothing for the current state, or for anything but Started while Stopped.
    void SetState(PlayerSessionState newState);
    // With the flag the time is stamped; without it the ping goes when more than 1800 s passed.
    void CheckUsagePing(bool stamp);

    // Whether the project lets the player report usage: player settings with submitAnalytics set,
    // and a human at the controls.
    static bool CanSubmitHardwareStatistics();

    // The engine callbacks (user data: the tracker).
    static void OnApplicationPause(void* tracker, bool paused);
    static void OnStopEvent(void* tracker);
    static void OnSceneLoaded(void* tracker, int scene, LoadedObjectQueue* loadData, int loadMode);

    PlayerSessionState m_State = kPlayerSessionStopped;
    uint64_t m_SessionId = 0;
    uint64_t m_SessionElapsedMs = 0;
    uint64_t m_LastResumeTimeMs = 0;
    uint64_t m_BackgroundTimeMs = 0;
    std::string m_AdvertisingId;
    uint32_t m_LastUsagePingTime = 0;
    WWW* m_UsagePingRequest = nullptr;
};

// Builds the usage form and posts it to the usage endpoint; the tracker keeps the new request and
// releases the one before.
void SendPlayerUsagePing(PlayerSessionTracker& tracker);
// The form's body: "&zanthId=…&zanth=…&os=…", then "&idfa=…" or "&uuid=…", then "&projectId=…".
std::string BuildPlayerUsagePingBody(const PlayerSessionTracker& tracker);

// The tracker, made on first use.
PlayerSessionTracker& GetPlayerSessionTracker();
// The runtime initialisation entry's pair.
void CreatePlayerSessionTracker(void* userData);
void DestroyPlayerSessionTracker(void* userData);

// The preference keys of the three stored values.
extern const char kPlayerSessionIdKey[];
extern const char kPlayerSessionElapsedTimeKey[];
extern const char kPlayerSessionBackgroundTimeKey[];
