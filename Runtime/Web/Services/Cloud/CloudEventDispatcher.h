#pragma once
// The event dispatcher of one cloud service handler: it sends data blocks to the events endpoints
// one request at a time through the handler's request object. It takes a closed block from the
// queue when idle, else finds stored blocks in the archive itself; a block goes out in pieces of at
// most maxEventsPerRequest events, sent events are removed and the folder is deleted once the block
// is empty. Failed sends wait the configured retry intervals; after maxContinuousRequests requests
// in a row it pauses; blocks older than the expiry are dropped unread and counted.
//
// Threads: Initialize, Configure, Pause, Stop, Shutdown, ResetRetry, Tick and OnRequestDone on the
// main thread; the preparation, the archive walk and the bookkeeping on the handler's worker, so
// they never overlap one another. The main thread changes the state and the retry fields and posts
// jobs, the worker changes the current block; one request is in flight at a time. The one lock,
// the settings lock, keeps a resume's Configure, which replaces the settings record and the
// request's headers on the main thread, from the worker while it reads the record or fills and
// starts the request: the worker owns the request for a whole preparation.

#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Web/Services/Cloud/CloudEventQueue.h"
#include "Runtime/Web/Services/Cloud/CloudWebRequest.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CloudJobScheduler;

// The dispatch settings of a service handler, replaced as a whole by its Configure.
struct CloudServiceConfig
{
    int32_t bodyFormat = 1;
    int32_t maxEventsPerRequest = 1;
    int32_t archivedSessionExpirySec = 2592000;
    int32_t maxContinuousRequests = 20;
    int32_t continuousPauseSec = 60;
    std::string headerKey = "header";
    std::string commonKey = "common";
    std::string eventsKey = "events";
    std::string eventsUrl;
    std::string eventsUrl2;
    std::vector<int32_t> retryIntervalsSec;
};

class CloudRequestListener
{
public:
    virtual void OnRequestDone() = 0;
    virtual ~CloudRequestListener() {}
};

// The dispatcher's response handler: bodies are discarded, outcomes go to the listener.
class ResponseCompletionSink : public CloudResponseHandler
{
public:
    uint32_t OnData(const uint8_t*, uint32_t size) override { return size; }
    void SetExpectedSize(uint32_t) override {}
    void OnSuccess() override;
    void OnFailure() override;
    bool IsDone() override { return done != 0; }
    bool HasFailed() override { return failed != 0; }
    void Reset() override { done = failed = 0; }

    uint8_t done = 0;
    uint8_t failed = 0;
    CloudRequestListener* listener = nullptr;
};

class CloudEventDispatcher : public CloudBlockListener, public CloudRequestListener
{
public:
    // The wait after a retryable failure when no retry interval is configured.
    enum { kDefaultRetryWaitSec = 60 };

    explicit CloudEventDispatcher(CloudWebRequest& request);
    CloudEventDispatcher(const CloudEventDispatcher&) = delete;
    CloudEventDispatcher& operator=(const CloudEventDispatcher&) = delete;
    ~CloudEventDispatcher() override;

    // Only from state 0.
    int32_t Initialize(const std::string& archiveFolder, char* buffer, int32_t bufferSize,
                       CloudJobScheduler* scheduler);
    // 0 in state 0; nothing while running; else takes the settings and runs, and looks for work.
    int32_t Configure(const CloudServiceConfig* config);
    // Held by whoever writes the record Configure was given or the request's headers while the
    // dispatcher may be working (recursive: Configure takes it again).
    Mutex& GetSettingsLock() { return m_SettingsLock; }
    int32_t Pause();
    int32_t Stop();
    int32_t Shutdown();
    // The retry walk starts over; a pending wait becomes the first interval.
    void ResetRetry();
    // Polls the request and times the waits, once per frame.
    void Tick();
    // Posts DispatchNext (the handler's Flush).
    void PostDispatchNext();

    void OnBlockSaved(EventDataBlock& block) override;
    void OnBlockReady(EventDataBlock& block) override;
    void OnRequestDone() override;

    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    bool IsIdle() const { return m_Idle.load(std::memory_order_acquire) != 0; }
    int32_t GetWaitSec() const { return m_WaitSec.load(std::memory_order_acquire); }
    int32_t GetRetryIndex() const { return m_RetryIndex; }
    int32_t GetDroppedSessions() const { return m_DroppedSessions; }
    size_t GetUndeletableCount() const { return m_Undeletable.size(); }

    // Worker: the stored block to send next, restored into the dispatcher's own block; null when
    // the walk finds none. Exposed for the archive tests.
    EventDataBlock* FindArchivedBlock();

private:
    bool IsRunningOrPaused() const
    {
        const int32_t state = GetState();
        return state == kCloudStateRunning || state == kCloudStatePaused;
    }
    void ReleaseCurrent();
    // Worker steps.
    EventDataBlock* DispatchNext();
    int32_t PrepareRequest(EventDataBlock& block);
    void AddRequestHeaders();
    void SendRequest();
    void FinishRequest();
    void RetryRequest();
    void ReportDeleteFailure(EventDataBlock& block);
    bool WalkArchiveOnce(uint32_t now, EventDataBlock*& found);

    static void DispatchNextJob(void* userData);
    static void ResumeAfterStopJob(void* userData);
    static void FinishRequestJob(void* userData);
    static void RetryRequestJob(void* userData);

    std::atomic<int32_t> m_State{kCloudStateUninitialized};
    Mutex m_SettingsLock;
    const CloudServiceConfig* m_Config = nullptr;
    std::string m_ArchiveFolder;
    CloudJobScheduler* m_Scheduler = nullptr;
    std::string m_FillingBlockName;
    std::atomic<uint8_t> m_Idle{1};
    char* m_Buffer = nullptr;
    int32_t m_BufferSize = 0;
    int32_t m_RequestEventCount = 0;
    int32_t m_BodyCount = 0;
    int32_t m_RetryCount = 0;
    int32_t m_RetryIndex = 0;
    int32_t m_FailTime = 0;
    std::atomic<int32_t> m_WaitSec{0};
    int32_t m_ContinuousCount = 0;
    int32_t m_DroppedSessions = 0;
    CloudWebRequest& m_Request;
    ResponseCompletionSink m_Sink;
    std::string m_Body;
    std::atomic<EventDataBlock*> m_Current{nullptr};
    EventDataBlock m_OwnBlock;
    std::map<std::string, int32_t> m_Undeletable;
};
